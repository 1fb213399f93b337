#include "cli/SendCommand.h"

#include "cli/ExitCode.h"
#include "cli/JsonText.h"
#include "cli/ManyPorts.h"
#include "cli/PacketStream.h"
#include "cli/PortSession.h"
#include "protocol/Cp949Text.h"
#include "protocol/MonitorText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace cli {

Parsed<SendText> ParseSendText(std::string_view utf8)
{
    std::string cp949 = protocol::Cp949FromUtf8(utf8);
    // A character that the code page cannot hold comes back as '?': the round trip tells.
    if (protocol::Cp949ToUtf8(cp949) != utf8)
        return "--text holds a character that code page 949 cannot carry (or is no UTF-8): \"" + std::string(utf8) +
               "\"";
    if (cp949.size() > static_cast<std::size_t>(protocol::kMaxTextBytes))
        return "--text is " + std::to_string(cp949.size()) + " bytes in code page 949; a text packet holds at most " +
               std::to_string(protocol::kMaxTextBytes) + " (10 Hangul syllables)";
    return SendText{std::move(cp949)};
}

Parsed<LedSwitch> ParseLedSwitch(std::string_view text)
{
    if (text.size() >= 3 && text[0] >= '1' && text[0] <= '3' && text[1] == ':') {
        const std::string_view state = text.substr(2);
        if (state == "on" || state == "off")
            return LedSwitch{text[0] - '0', state == "on" ? 1 : 0};
    }
    return "--led must be LED:STATE with LED 1, 2 or 3 and STATE on or off (2:on), not \"" + std::string(text) + "\"";
}

namespace {
using Clock = std::chrono::steady_clock;

std::string Hex(Bytes bytes)
{
    std::string text = protocol::HexText(bytes);
    if (!text.empty())
        text.pop_back(); // the pane's blank after the last byte
    return text;
}

int SendOne(const SendOptions& options, Io io)
{
    PortSession session(options.port);
    if (const int code = session.Open(io.err))
        return code;
    const Bytes packet = options.frame.Packet();
    std::optional<Clock::time_point> sentAt;
    std::optional<double> echoMs;
    // The echo is the same packet coming back (in Master mode inside a frame from the far
    // end's address); what came before the packet left is not its echo.
    PacketStream stream(session, options.master,
                        {nullptr,
                         [&](Bytes got) {
                             if (sentAt && !echoMs && std::equal(got.begin(), got.end(), packet.begin(), packet.end()))
                                 echoMs = std::chrono::duration<double, std::milli>(Clock::now() - *sentAt).count();
                         },
                         nullptr});

    const protocol::PacketLine line = protocol::PacketLineOf(options.frame, options.master);
    if (!session.Write(line.View())) {
        io.err << "quorvane-cli: writing to " << options.port.Name() << " failed\n";
        return kExitNoPort;
    }
    sentAt = Clock::now();
    int code = kExitOk;
    std::string failure;
    if (options.echo && !session.WaitUntil([&] { return echoMs.has_value(); }, options.echoWait)) {
        if (session.Lost()) {
            failure = session.LostReason();
            code = kExitNoPort;
        } else if (StopRequested()) {
            failure = "stopped before the echo came back";
            code = kExitStopped;
        } else {
            failure = "no echo came back within " + std::to_string(options.echoWait.count()) + " ms";
            code = kExitNoAnswer;
        }
    }

    // What was sent is printed in any case: it is on the line.
    const std::string sent = Hex(line.View());
    if (!options.json) {
        io.out << sent << "\n";
        if (echoMs) {
            char text[48];
            std::snprintf(text, sizeof text, "echo after %.1f ms\n", *echoMs);
            io.out << text;
        }
    } else {
        nlohmann::ordered_json j;
        if (options.severalPorts)
            j["port"] = options.port.Name();
        j["sent"] = sent;
        if (options.echo)
            j["echo_ms"] = echoMs ? nlohmann::ordered_json(std::round(*echoMs * 1000.0) / 1000.0) : nullptr;
        io.out << JsonText(j, options.severalPorts ? -1 : 2) << "\n";
    }
    io.out << std::flush;
    if (!failure.empty())
        io.err << "quorvane-cli: " << failure << "\n";
    return code;
}
} // namespace

int RunSend(const SendOptions& options, std::span<const PortSpec> ports, Io io)
{
    return RunCommandOnPorts(options, ports, PortOutput{!options.json, options.json}, io, SendOne);
}

} // namespace cli
