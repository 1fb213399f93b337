/*
 * Sends one text or LED packet and can time its echo. The work has two stages: the callback in
 * AddSendCommand checks the option texts through choice.check and builds the frame, then leaves a
 * closure in choice.run. That calls RunSend, which works out the longest wait and hands SendOne to
 * RunCommandOnPorts with the ports. SendOne opens a session, sends through SendOnSession and
 * reports the outcome; its return value is the exit code.
 */
#include "cli/SendCommand.h"

#include "cli/ManyPorts.h"
#include "protocol/Cp949Text.h"
#include "protocol/MonitorText.h"
#include "session/ExitCode.h"
#include "session/JsonText.h"
#include "session/PortSession.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace cli {

Parsed<SendText> ParseSendText(std::string_view utf8)
{
    // A '?' that was typed survives the round trip, while one put in for another character does
    // not match. The length is counted after the conversion: a Hangul syllable takes 3 bytes in
    // UTF-8 but 2 in code page 949, so ten of them make 20 and fit.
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
    // The size is tested first, so the indexing stays within the text. "2:on" gives LED 2 and
    // state 1; "12:on" fails at the colon and "2:ON" at the state, as case counts.
    if (text.size() >= 3 && text[0] >= '1' && text[0] <= '3' && text[1] == ':') {
        const std::string_view state = text.substr(2);
        if (state == "on" || state == "off")
            return LedSwitch{text[0] - '0', state == "on" ? 1 : 0};
    }
    return "--led must be LED:STATE with LED 1, 2 or 3 and STATE on or off (2:on), not \"" + std::string(text) + "\"";
}

namespace {

std::string Hex(Bytes bytes)
{
    std::string text = protocol::HexText(bytes);
    // pop_back on an empty string is undefined, and nothing sent gives an empty text.
    if (!text.empty())
        text.pop_back(); // the pane's blank after the last byte
    return text;
}

int SendOne(const SendOptions& options, Io io)
{
    PortSession session(options.port);
    if (options.severalPorts)
        session.NameInNotes();
    if (const int code = session.Open(io.err))
        return code;
    const SendOutcome o = SendOnSession(session, options.frame, options.master, options.echo, options.echoWait);
    // With the port gone and nothing sent there is no result: io.out stays empty, even with
    // --json, and only the reason is printed.
    if (o.code == kExitNoPort && o.sent.empty()) {
        io.err << "quorvane-cli: " << o.failure << "\n";
        return o.code;
    }
    // What was sent is printed in any case: it is on the line.
    const std::string sent = Hex(o.sent);
    if (!options.json) {
        io.out << sent << "\n";
        if (o.echoMs) {
            char text[48];
            std::snprintf(text, sizeof text, "echo after %.1f ms\n", *o.echoMs);
            io.out << text;
        }
    } else {
        nlohmann::ordered_json j;
        if (options.severalPorts)
            j["port"] = options.port.Name();
        j["sent"] = sent;
        // The key appears only with --echo, and is null when no echo was timed. The rounding keeps
        // three decimals: 12.34567 becomes 12346 and then 12.346.
        if (options.echo)
            j["echo_ms"] = o.echoMs ? nlohmann::ordered_json(std::round(*o.echoMs * 1000.0) / 1000.0) : nullptr;
        // An indent of -1 is the JSON library's form without line breaks, so that with several
        // ports each report is a single line.
        io.out << JsonText(j, options.severalPorts ? -1 : 2) << "\n";
    }
    // Flushed before the failure is written, so the result does not wait in a buffer behind its
    // message.
    io.out << std::flush;
    if (!o.failure.empty())
        io.err << "quorvane-cli: " << o.failure << "\n";
    return o.code;
}
} // namespace

int RunSend(const SendOptions& options, std::span<const PortSpec> ports, Io io)
{
    // At most: the write with its bound, then the echo's wait.
    const auto waits = std::chrono::milliseconds(PortSession::kWriteTimeoutMs) + options.echoWait;
    return RunCommandOnPorts(options, ports, PortOutput{!options.json, options.json}, io, waits, SendOne);
}

void AddSendCommand(CLI::App& app, CommandChoice& choice)
{
    // The options are bound to these fields and filled in after this function has returned, so the
    // struct is shared with the closures. Numbers stay text until the callback, where defaults and
    // typed values pass the same range checks.
    struct Texts
    {
        PortOptionTexts port;
        std::vector<PortSpec> ports = {}; // checked, once the command is named
        SendOptions options;
        std::string da = "255", rp = "0", text, led, echoWait = "3000";
    };
    auto t = std::make_shared<Texts>();
    SendOptions& so = t->options;
    auto* send = app.add_subcommand("send", "send a text or LED packet as the dialog's \"Send\" and LED buttons do");
    AddPortOptions(send, t->port, true);
    send->add_flag("--master", so.master, "send an SLIP frame addressed by --da and --rp (else the bare packet)");
    AddAddressOptions(send, t->da, t->rp);
    auto* textOpt =
        send->add_option("--text", t->text, "a text packet: at most 20 bytes in code page 949, CR LF after it")
            ->type_name("TEXT");
    auto* ledOpt =
        send->add_option("--led", t->led, "an LED packet: LED 1..3, on or off (2:on)")->type_name("N:on|off");
    // Giving both is refused by the command-line parser; giving neither is left to the callback.
    textOpt->excludes(ledOpt);
    send->add_flag("--echo", so.echo, "wait for the packet to come back and print its round trip");
    auto* echoWaitOpt =
        send->add_option("--echo-wait-ms", t->echoWait, "how long the echo may take (exit 4 after that)")
            ->type_name("MS")
            ->capture_default_str();
    send->add_flag("--json", so.json, "JSON instead of text");
    send->callback([t, textOpt, ledOpt, echoWaitOpt, &choice] {
        Checker& check = choice.check;
        SendOptions& options = t->options;
        t->ports = Ports(check, t->port, nullptr);
        options.port = FirstPort(t->ports);
        // A refused value comes back empty and the checks go on, so one bad option does not hide
        // the next.
        const auto da = check.Take(ParseInRange("--da", t->da, 0, 255));
        const auto rp = check.Take(ParseInRange("--rp", t->rp, 0, 255));
        if (const auto ms = check.Take(ParseInRange("--echo-wait-ms", t->echoWait, 1, 3600000)))
            options.echoWait = std::chrono::milliseconds(*ms);
        // count() tells a typed value from the default; comparing the text would miss a typed
        // 3000.
        if (echoWaitOpt->count() && !options.echo)
            check.Fail("send --echo-wait-ms needs --echo");
        if (textOpt->count()) {
            // The text is parsed before da and rp are looked at, so its own error is reported even
            // when an address is bad. The frame is built only when all three passed; note that rp
            // goes before da.
            if (const auto text = check.Take(ParseSendText(t->text)); text && da && rp)
                options.frame = protocol::BuildTextFrame(*rp, static_cast<unsigned>(*da), text->cp949);
        } else if (ledOpt->count()) {
            if (const auto led = check.Take(ParseLedSwitch(t->led)); led && da && rp)
                options.frame = protocol::BuildLedFrame(*rp, static_cast<unsigned>(*da), led->led, led->state);
        } else {
            check.Fail("send needs --text TEXT or --led N:on|off");
        }
        // Set even when a check failed: choice.check, not the presence of run, tells whether the
        // options were accepted.
        choice.run = [t, io = choice.io] { return RunSend(t->options, t->ports, io); };
    });
}

} // namespace cli
