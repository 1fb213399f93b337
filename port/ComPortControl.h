// The Telnet COM-PORT-OPTION (RFC 2217): the requests a client sends a serial device
// server for the line settings, the modem lines and the purges, and the check of the
// server's answers.
//
// A request travels as IAC SB 44 <command> <value> IAC SE. The server answers each one
// with the command plus 100 and the value now in force, so an answer whose value differs
// from the request says the server did not take it (a server may also answer a baud rate
// it rounded). Values on the wire:
//   SET-BAUDRATE  1  four bytes, most significant first
//   SET-DATASIZE  2  5..8
//   SET-PARITY    3  1 none, 2 odd, 3 even, 4 mark, 5 space
//   SET-STOPSIZE  4  1 one, 2 two, 3 one and a half
//   SET-CONTROL   5  8 DTR on, 9 DTR off, 11 RTS on, 12 RTS off
//   PURGE-DATA   12  1 receive buffer, 2 transmit buffer, 3 both
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace port::rfc2217 {

inline constexpr std::uint8_t kSetBaudrate = 1;
inline constexpr std::uint8_t kSetDatasize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopsize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kPurgeData = 12;
inline constexpr std::uint8_t kServerOffset = 100;

inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kParityOdd = 2;
inline constexpr std::uint8_t kParityEven = 3;
inline constexpr std::uint8_t kParityMark = 4;
inline constexpr std::uint8_t kParitySpace = 5;

inline constexpr std::uint8_t kStopOne = 1;
inline constexpr std::uint8_t kStopTwo = 2;
inline constexpr std::uint8_t kStopOneAndHalf = 3;

inline constexpr std::uint8_t kDtrOn = 8;
inline constexpr std::uint8_t kDtrOff = 9;
inline constexpr std::uint8_t kRtsOn = 11;
inline constexpr std::uint8_t kRtsOff = 12;

inline constexpr std::uint8_t kPurgeReceive = 1;
inline constexpr std::uint8_t kPurgeTransmit = 2;
inline constexpr std::uint8_t kPurgeBoth = 3;

struct Request
{
    std::uint8_t command = 0;
    std::vector<std::uint8_t> value;
};

Request SetBaudrate(std::uint32_t baud);
Request SetDatasize(std::uint8_t bits);
Request SetParity(std::uint8_t parity);
Request SetStopsize(std::uint8_t stop);
Request SetControl(std::uint8_t control);
Request PurgeData(std::uint8_t which);

// The request as it goes on the wire (a whole Telnet subnegotiation, escaped).
std::vector<std::uint8_t> Encode(const Request& request);

enum class Answer {
    Unrelated, // not an answer to this request (another command, or not a server's answer)
    Agrees,    // the server took the value asked for
    Differs,   // the server answered with another value: it did not take it
};
// payload: a COM-PORT-OPTION subnegotiation's payload as the Telnet decoder gives it.
Answer Check(const Request& request, std::span<const std::uint8_t> payload);

// "SET-BAUDRATE 9600", "SET-CONTROL DTR on", ... for messages; the value of an answer
// payload is described the same way with DescribeAnswer.
std::string Describe(const Request& request);
std::string DescribeAnswer(std::span<const std::uint8_t> payload);

} // namespace port::rfc2217
