/*
 * Turns what a PacketStream delivers from a session into output lines, as text or as JSON objects.
 * The stream's handlers call a Printer, which collects the fields of a frame, packet or reply;
 * Emit then adds time and kind and hands the line to the caller's callback. For packets the JSON
 * fields are worked out first and the readable description is derived from them, so both forms
 * rest on one interpretation.
 */
#include "session/EventLines.h"

#include "link/TestPosition.h"
#include "protocol/Cp949Text.h"
#include "protocol/MonitorText.h"
#include "protocol/PacketFrames.h"
#include "protocol/PacketParser.h"
#include "protocol/SettingReply.h"
#include "session/JsonText.h"
#include "session/PacketStream.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

using namespace protocol;

namespace session {

namespace {
using Clock = std::chrono::system_clock;
using linkstats::CheckTestPacket;
using linkstats::PositionOf;
using linkstats::TestPacketKind;

std::string Hex(Bytes bytes)
{
    std::string text = HexText(bytes);
    // pop_back on an empty string is undefined, so an empty span has to skip it.
    if (!text.empty())
        text.pop_back(); // the pane's blank after the last byte
    return text;
}

// "11:22:33.456" local time for people, "2026-12-17T11:22:33.456Z" for machines.
std::string Timestamp(Clock::time_point t, bool iso)
{
    const std::time_t seconds = Clock::to_time_t(t);
    // The remainder within the second: 1500456 ms since the epoch leave 456, printed as ".456".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    std::tm parts{};
    if (iso)
        gmtime_r(&seconds, &parts);
    else
        localtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", &parts);
    char out[48];
    std::snprintf(out, sizeof out, iso ? "%s.%03dZ" : "%s.%03d", text, static_cast<int>(ms));
    return out;
}

// What a packet means, as fields of its JSON line. A sound test packet is named by its
// position in the stream of a freshly started sender.
nlohmann::ordered_json Meaning(Bytes packet)
{
    nlohmann::ordered_json j;
    // The type is the second byte, read without a length check: callers must pass at least two
    // bytes.
    switch (packet[1]) {
    case PKT_LED:
        j["type"] = "led";
        // Without a decoded command, "led" and "state" stay absent; Describe tests for "led"
        // before it reads either.
        if (const auto led = LedCommandOf(packet)) {
            j["led"] = led->led;
            j["state"] = led->state ? 1 : 0;
        }
        break;
    case PKT_TEXT:
        j["type"] = "text";
        j["text"] = Cp949ToUtf8(ReceivedTextOf(packet));
        break;
    case PKT_TEST: {
        j["type"] = "test";
        const auto check = CheckTestPacket(packet);
        j["checksum_ok"] = check.kind == TestPacketKind::Sound;
        const auto position = j["checksum_ok"] == true ? PositionOf(check.payload) : std::nullopt;
        // The key is present for every test packet, null when the checksum fails or no position is
        // found, so Describe can read it unconditionally.
        j["position"] = position ? nlohmann::ordered_json(*position) : nlohmann::ordered_json();
        break;
    }
    default:
        // Here "type" is a number, not a string. An unlisted byte 200 stays 200 in JSON, fails
        // Describe's string comparisons and ends as "type 0xC8".
        j["type"] = packet[1];
        break;
    }
    return j;
}

std::string Describe(const nlohmann::ordered_json& m)
{
    const auto& type = m["type"];
    if (type == "led")
        return m.contains("led") ? "LED " + std::to_string(m["led"].get<int>()) + (m["state"] == 1 ? " on" : " off")
                                 : "LED (short)";
    if (type == "text")
        return "text \"" + m["text"].get<std::string>() + "\"";
    if (type == "test" && m["checksum_ok"] != true)
        return "test packet, bad checksum";
    if (type == "test")
        return m["position"].is_null() ? "test packet at no position" : "test packet #" + m["position"].dump();
    char text[16];
    std::snprintf(text, sizeof text, "type 0x%02X", type.get<int>());
    return text;
}

class Printer
{
public:
    Printer(bool json, std::function<void(const std::string&)> out) : m_json(json), m_out(std::move(out)) {}

    void Frame(Bytes frame)
    {
        // Needs at least one byte; a frame of just one reports da as 0.
        Emit("frame", Hex(frame), {{"rp", frame[0]}, {"da", frame.size() > 1 ? frame[1] : 0}}, "");
    }
    void Packet(Bytes packet)
    {
        const auto meaning = Meaning(packet);
        Emit("packet", Hex(packet), meaning, Describe(meaning));
    }
    void Reply(Bytes line)
    {
        const SettingReply r = ParseReplyLine(line);
        // Indexed by the numeric value of SettingReply::Kind, so the names must keep the enum's
        // order and a new kind needs an entry here.
        static constexpr const char* kNames[] = {"", "uart", "channel", "id", "da", "rp"};
        nlohmann::ordered_json fields{{"setting", kNames[static_cast<int>(r.kind)]}};
        std::string text = std::string(kNames[static_cast<int>(r.kind)]) + " ";
        if (r.kind == SettingReply::Kind::Speed) {
            fields["uart_baud"] = r.baud;
            fields["uart_parity"] = std::string(1, static_cast<char>(r.parityLetter));
            text += std::to_string(r.baud) + " " + static_cast<char>(r.parityLetter);
        } else {
            fields["value"] = r.value;
            text += std::to_string(r.value);
        }
        // A reply is passed on as its own characters, not as hex; JsonText replaces those that are
        // not UTF-8.
        Emit("reply", std::string(line.begin(), line.end()), fields, text);
    }

private:
    void Emit(const char* kind, const std::string& bytes, const nlohmann::ordered_json& fields, const std::string& text)
    {
        const auto now = Clock::now();
        std::string line;
        if (m_json) {
            nlohmann::ordered_json j{{"time", Timestamp(now, true)}, {"kind", kind}};
            j[std::string(kind) == "reply" ? "line" : "bytes"] = bytes;
            // Merged last, so time, kind and bytes lead the object; a field with one of those
            // names would overwrite it.
            j.update(fields);
            line = JsonText(j);
        } else {
            char head[32];
            // Padding to seven columns lines up the bytes after "frame", "packet" and "reply".
            std::snprintf(head, sizeof head, "%-7s", kind);
            line = Timestamp(now, false) + " " + head + bytes + (text.empty() ? "" : "  " + text);
        }
        m_out(line);
    }

    bool m_json;
    std::function<void(const std::string&)> m_out;
};
PacketStream::Handlers HandlersOf(Printer& printer)
{
    // The order is frame, packet, reply. The lambdas keep a reference to the printer, which must
    // outlive the stream and stay at its address.
    return {[&](Bytes f) { printer.Frame(f); }, [&](Bytes p) { printer.Packet(p); },
            [&](Bytes l) { printer.Reply(l); }};
}
} // namespace

struct EventLines::Listening
{
    Listening(PortSession& session, bool master, bool json, std::function<void(const std::string&)> line)
        : printer(json, std::move(line)), stream(session, master, HandlersOf(printer))
    {
    }
    // Declared before stream, so it exists when the handlers are made and is destroyed after the
    // stream that calls it.
    Printer printer;
    PacketStream stream;
};

EventLines::EventLines(PortSession& session, bool master, bool json, std::function<void(const std::string&)> line)
    : m_listening(std::make_unique<Listening>(session, master, json, std::move(line)))
{
}

// Defined here because unique_ptr can delete Listening only where the type is complete.
EventLines::~EventLines() = default;

} // namespace session
