/*
 * Replays received bytes on plain containers. Receive splits by mode: setting bytes gather in rx
 * until a CR runs CompleteLine, while traffic bytes pass through the SLIP decoder or the packet
 * parser on their way to Dispatch. Both modes share rx, so bytes left by one are still there when
 * the other takes over.
 */
#include "fuzz/targets/ReceiveModel.h"

#include "fuzz/targets/ReplyModel.h"
#include "protocol/EepromReport.h"

#include <algorithm>

namespace {
constexpr std::size_t kLineMax = 200;
constexpr std::size_t kHistoryMax = 100;
} // namespace

void ReceiveModel::AddLine(std::string text)
{
    // The oldest line drops out and the last slot is free for the new text, so the number of lines
    // never changes.
    std::shift_left(lines.begin(), lines.end(), 1);
    lines.back() = std::move(text) + "\r\n";
}

void ReceiveModel::Dispatch(std::span<const std::uint8_t> packet)
{
    ++rxCount;
    const PacketEffect effect = EffectOf(packet);
    if (effect.led != 0)
        ledLit[static_cast<std::size_t>(effect.led - 1)] = effect.ledOn;
    if (effect.hasText)
        rxText.assign(effect.text.begin(), effect.text.end());
}

void ReceiveModel::ParsePacketByte(std::uint8_t byte)
{
    if (parser.Step(byte) != 0)
        Dispatch(parser.packet());
}

void ReceiveModel::SlipFrame(bool master, std::span<const std::uint8_t> frame)
{
    if (!master || frame.size() < 6)
        return;
    // A 6-byte frame hands over 4 bytes, just enough for a packet without payload. The parser
    // keeps its state between frames, so a packet may begin in one and end in the next.
    for (std::uint8_t b : frame.subspan(2))
        ParsePacketByte(b);
}

void ReceiveModel::CompleteLine()
{
    const protocol::SettingReply reply = ExpectedReply(rx);
    using Kind = protocol::SettingReply::Kind;
    switch (reply.kind) {
    // For "%SP4N" the rate is index 3 and the parity 0, while the report slots take the letter N
    // and 9600.
    case Kind::Speed:
        rate = reply.value;
        parity = reply.parity;
        eepParity = reply.parityLetter;
        eepBaud = reply.baud;
        break;
    case Kind::Channel:
        channel = eepCh = reply.value;
        break;
    case Kind::Id:
        id = eepId = reply.value;
        break;
    case Kind::Da:
        da = eepDa = reply.value;
        break;
    case Kind::Rp:
        rpFlags = eepRp = reply.value;
        break;
    case Kind::None:
        break;
    }
    // A line without a reply prefix is only shown; any other line may complete the set.
    const bool prefixed = !rx.empty() && (rx[0] == '%' || rx[0] == '$');
    // The reply was applied above, so the line that fills the last empty slot also triggers the
    // report. Only kEmpty marks a slot as empty; a received 0 counts as filled.
    const std::array slots = {eepId, eepDa, eepRp, eepCh, eepParity, eepBaud};
    if (prefixed && std::ranges::none_of(slots, [](int slot) { return slot == kEmpty; })) {
        reports.push_back(protocol::EepromReportText(eepId, eepDa, eepRp, eepBaud, eepParity, eepCh));
        eepId = eepDa = eepRp = eepCh = eepParity = eepBaud = kEmpty;
    }

    std::string text;
    for (std::uint8_t b : rx)
        if (b != 0)
            text += static_cast<char>(b);
    AddLine(std::move(text));
    rx.clear();
}

void ReceiveModel::Receive(int mode, bool master, std::span<const std::uint8_t> bytes)
{
    for (std::uint8_t b : bytes) {
        if (mode == 3) {
            if (b == 0x0A)
                continue;
            if (b == 0x0D) {
                CompleteLine();
                continue;
            }
            if (rx.size() >= kLineMax)
                rx.erase(rx.begin());
            rx.push_back(b);
            continue;
        }

        // At exactly 100 bytes the resize changes nothing and only the oldest byte goes. After a
        // 150-byte setting line it first cuts the tail, so 99 bytes remain before the new one is
        // added.
        if (rx.size() >= kHistoryMax) {
            rx.resize(kHistoryMax);
            rx.erase(rx.begin());
        }
        rx.push_back(b);
        std::size_t completed = 0;
        const bool traffic = mode == 1 || mode == 2;
        if (traffic && master) {
            if (const auto frame = slip.Step(b)) {
                completed = frame->size();
                SlipFrame(master, *frame);
            }
        } else if (traffic) {
            if (parser.Step(b) != 0) {
                completed = parser.packet().size();
                Dispatch(parser.packet());
            }
        }
        // With the Master box ticked this is the frame's length, not that of a packet inside it. A
        // shorter frame or packet leaves the history in place, so its bytes appear at the front of
        // a later dump.
        if (completed >= 6) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            std::string text;
            for (std::uint8_t h : rx) {
                text += kHex[h >> 4];
                text += kHex[h & 0x0F];
                text += ' ';
            }
            rx.clear();
            AddLine(std::move(text));
        }
    }
}
