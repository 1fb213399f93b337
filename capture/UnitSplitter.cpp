/*
 * Cuts a byte stream into units one byte at a time, keeping the unit in progress and its kind
 * between calls. Feed passes each byte to Take, where the SLIP decoder, the packet parser or the
 * line rule tells whether the unit goes on, is complete or has failed. Start opens a unit after
 * giving out what was held, and Emit hands the held bytes over and falls back to Other. A stream
 * has to end with Flush, or an unfinished unit stays held.
 */
#include "capture/UnitSplitter.h"

namespace capture {

namespace {
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kCr = 0x0D;

bool StartsLine(std::uint8_t byte)
{
    return byte == '$' || byte == '%';
}

bool StartsUnit(std::uint8_t byte)
{
    return byte == protocol::kSlipEnd || byte == kStx || StartsLine(byte);
}
} // namespace

void UnitSplitter::Feed(std::span<const std::uint8_t> bytes, const Sink& sink)
{
    for (const std::uint8_t byte : bytes)
        Take(byte, sink);
    if (m_kind == UnitKind::Other && !m_held.empty())
        Emit(UnitKind::Other, sink);
}

void UnitSplitter::Flush(const Sink& sink)
{
    if (!m_held.empty())
        Emit(UnitKind::Other, sink);
}

void UnitSplitter::Emit(UnitKind kind, const Sink& sink)
{
    // The sink gets a view of m_held that the next line empties, so it must copy what it keeps.
    sink(kind, m_held);
    m_held.clear();
    m_kind = UnitKind::Other;
}

void UnitSplitter::Start(std::uint8_t byte, const Sink& sink)
{
    // Plain bytes before the opening byte go out first, which keeps the units in stream order.
    if (!m_held.empty())
        Emit(UnitKind::Other, sink);
    if (byte == protocol::kSlipEnd) {
        m_kind = UnitKind::SlipFrame;
        m_slip.Reset();
        // The decoder steps over the opening END too, so its state matches the held bytes from the
        // first one on.
        m_slip.Step(byte);
    } else if (byte == kStx) {
        m_kind = UnitKind::RadioPacket;
        m_parser.Reset();
        m_parser.Step(byte);
    } else {
        m_kind = UnitKind::SettingLine;
    }
    m_held.push_back(byte);
}

void UnitSplitter::Take(std::uint8_t byte, const Sink& sink)
{
    switch (m_kind) {
    case UnitKind::Other:
        if (StartsUnit(byte))
            Start(byte, sink);
        else
            m_held.push_back(byte);
        return;
    case UnitKind::SlipFrame: {
        // A run of ENDs before any data is one delimiter: the frame starts at the first.
        const int before = m_slip.state;
        // Held before the step, so that the closing END is part of the unit emitted.
        m_held.push_back(byte);
        if (!m_slip.Step(byte).empty()) {
            Emit(UnitKind::SlipFrame, sink);
        } else if (m_slip.state == protocol::SLIP_HUNT) {
            // A bad escape or an over-long frame: the decoder drops it.
            m_kind = UnitKind::Other;
        } else if (m_slip.state == protocol::SLIP_START && before == protocol::SLIP_DATA) {
            // ESC END: the frame is dropped and this END opens the next one.
            m_held.pop_back();
            // Example: after END A ESC END, the held END A ESC goes out as Other from Start, and
            // the last END, popped above, is held afresh and so lands in one unit only.
            m_kind = UnitKind::Other;
            Start(byte, sink);
        }
        return;
    }
    case UnitKind::RadioPacket:
        m_held.push_back(byte);
        if (!m_parser.Step(byte).empty())
            Emit(UnitKind::RadioPacket, sink);
        else if (m_parser.state == protocol::PKT_WAIT_STX)
            m_kind = UnitKind::Other; // dropped: the byte that ended it is not a new STX
        return;
    case UnitKind::SettingLine:
        m_held.push_back(byte);
        if (byte == kCr)
            Emit(UnitKind::SettingLine, sink);
        else if (m_held.size() > kMaxSettingLine)
            m_kind = UnitKind::Other;
        return;
    }
}

std::vector<Unit> SplitUnits(std::span<const std::uint8_t> bytes)
{
    std::vector<Unit> units;
    UnitSplitter splitter;
    const UnitSplitter::Sink sink = [&](UnitKind kind, std::span<const std::uint8_t> unit) {
        units.push_back(Unit{kind, {unit.begin(), unit.end()}});
    };
    splitter.Feed(bytes, sink);
    splitter.Flush(sink);
    return units;
}

const char* UnitKindName(UnitKind kind)
{
    switch (kind) {
    case UnitKind::SlipFrame:
        return "frame";
    case UnitKind::RadioPacket:
        return "packet";
    case UnitKind::SettingLine:
        return "line";
    case UnitKind::Other:
        break;
    }
    return "other";
}

} // namespace capture
