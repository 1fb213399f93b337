/*
 * Builds, encodes and names COM-PORT-OPTION requests and matches a server's answers against them.
 * The Set functions and PurgeData yield a Request, which Encode turns into the bytes to send;
 * Check later compares a received payload with that same Request, so the caller keeps it until the
 * answer comes. Requests and answers are described by one shared switch and so read alike in
 * messages. Nothing here holds state or does I/O.
 */
#include "port/ComPortControl.h"

#include "port/Telnet.h"

#include <algorithm>

namespace port::rfc2217 {

namespace {
Request One(std::uint8_t command, std::uint8_t value)
{
    return {command, {value}};
}

std::string Describe(std::uint8_t command, std::span<const std::uint8_t> value)
{
    // Looks up a one-byte value by name. A code outside the list, or a longer value, shows its
    // first byte as a number: 9 for SET-DATASIZE gives "value 9".
    auto pick = [&](std::initializer_list<std::pair<std::uint8_t, const char*>> names) -> std::string {
        if (value.size() == 1)
            for (const auto& [code, name] : names)
                if (code == value[0])
                    return name;
        return value.empty() ? "(no value)" : "value " + std::to_string(value[0]);
    };
    switch (command) {
    case kSetBaudrate:
        if (value.size() != 4)
            return "SET-BAUDRATE (bad length)";
        // The bytes are widened to unsigned 32 bits first, because a top byte of 128 or more
        // shifted by 24 would not fit an int. 00 00 25 80 gives 0x2580, or 9600.
        return "SET-BAUDRATE " + std::to_string(std::uint32_t{value[0]} << 24 | std::uint32_t{value[1]} << 16 |
                                                std::uint32_t{value[2]} << 8 | value[3]);
    case kSetDatasize:
        return "SET-DATASIZE " + pick({{5, "5"}, {6, "6"}, {7, "7"}, {8, "8"}});
    case kSetParity:
        return "SET-PARITY " + pick({{kParityNone, "none"},
                                     {kParityOdd, "odd"},
                                     {kParityEven, "even"},
                                     {kParityMark, "mark"},
                                     {kParitySpace, "space"}});
    case kSetStopsize:
        return "SET-STOPSIZE " + pick({{kStopOne, "1"}, {kStopTwo, "2"}, {kStopOneAndHalf, "1.5"}});
    case kSetControl:
        return "SET-CONTROL " +
               pick({{kDtrOn, "DTR on"}, {kDtrOff, "DTR off"}, {kRtsOn, "RTS on"}, {kRtsOff, "RTS off"}});
    case kPurgeData:
        return "PURGE-DATA " + pick({{kPurgeReceive, "receive"}, {kPurgeTransmit, "transmit"}, {kPurgeBoth, "both"}});
    default:
        return "command " + std::to_string(command);
    }
}
} // namespace

Request SetBaudrate(std::uint32_t baud)
{
    // Each cast keeps the low eight bits of its shift: 115200 is 0x0001C200 and goes out as 00 01
    // C2 00.
    return {kSetBaudrate,
            {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
             static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)}};
}
Request SetDatasize(std::uint8_t bits)
{
    return One(kSetDatasize, bits);
}
Request SetParity(std::uint8_t parity)
{
    return One(kSetParity, parity);
}
Request SetStopsize(std::uint8_t stop)
{
    return One(kSetStopsize, stop);
}
Request SetControl(std::uint8_t control)
{
    return One(kSetControl, control);
}
Request PurgeData(std::uint8_t which)
{
    return One(kPurgeData, which);
}

std::vector<std::uint8_t> Encode(const Request& request)
{
    std::vector<std::uint8_t> payload{request.command};
    payload.insert(payload.end(), request.value.begin(), request.value.end());
    return telnet::Subnegotiation(telnet::kOptionComPort, payload);
}

Answer Check(const Request& request, std::span<const std::uint8_t> payload)
{
    // The sum is an int and cannot wrap round to a small byte. SET-CONTROL (5) is matched only by
    // 105.
    if (payload.empty() || payload[0] != request.command + kServerOffset)
        return Answer::Unrelated;
    const auto value = payload.subspan(1);
    // Given both ends of both ranges, std::equal compares lengths too, so an answer with a missing
    // or longer value is Differs.
    return std::equal(value.begin(), value.end(), request.value.begin(), request.value.end()) ? Answer::Agrees
                                                                                              : Answer::Differs;
}

std::string Describe(const Request& request)
{
    return Describe(request.command, request.value);
}

std::string DescribeAnswer(std::span<const std::uint8_t> payload)
{
    // Codes below the offset are turned away first, so the subtraction cannot go negative.
    if (payload.empty() || payload[0] < kServerOffset)
        return "not an answer";
    return Describe(static_cast<std::uint8_t>(payload[0] - kServerOffset), payload.subspan(1));
}

} // namespace port::rfc2217
