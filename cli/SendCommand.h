// send: one text or LED packet, exactly as the dialog's "Send" and LED buttons send it (the
// frame builders and the send rule of protocol/PacketFrames.h), and with --echo the wait for
// it to come back from an echoing far end.
#pragma once

#include "cli/Arguments.h"
#include "cli/CommandOptions.h"
#include "cli/Io.h"
#include "protocol/PacketFrames.h"
#include "session/Send.h"

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace cli {

struct SendOptions
{
    PortSpec port; // the session's
    // One of several ports: JSON on one line with "port".
    bool severalPorts = false;
    bool master = false;
    protocol::AddressedFrame frame; // RP, DA and the packet, built from the options
    bool echo = false;
    std::chrono::milliseconds echoWait{3000};
    bool json = false;
};

// --text: UTF-8 to the code page 949 bytes the packet carries. Refused: more than 20 bytes
// (the dialog's edit takes no more), or a character code page 949 cannot hold (it would go
// out as '?').
struct SendText
{
    std::string cp949;
};
Parsed<SendText> ParseSendText(std::string_view utf8);

struct LedSwitch
{
    int led = 1;   // 1..3
    int state = 0; // 1 on, 0 off
};
// --led N:on|off, N 1..3: the buttons "LED1 On" .. "LED3 Off".
Parsed<LedSwitch> ParseLedSwitch(std::string_view text);

// One session per port, all at once when there are several (cli/ManyPorts.h).
int RunSend(const SendOptions& options, std::span<const PortSpec> ports, Io io);

// The command with its options; once the arguments name it, its callback checks them, builds
// the packet and binds the command to them in `choice`.
void AddSendCommand(CLI::App& app, CommandChoice& choice);

} // namespace cli
