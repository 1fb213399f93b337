// Cuts the bytes of one direction of the serial line into units, the packets of a recording:
//
// - a SLIP frame with its ENDs: from an END to the END that closes a frame, as the SLIP
//   decoder step sees it (a run of ENDs before the frame belongs to it);
// - a bare radio packet: from an STX to the ETX that the packet parser step completes it with;
// - a setting line: from '$' or '%' to its CR, at most 200 bytes before the CR;
// - a run of other bytes: anything else, and any frame, packet or line that its own step
//   drops (a bad escape, a byte other than ETX where the end is due, an over-long line).
//
// Every byte ends up in exactly one unit, in order; nothing is dropped. A unit may arrive in
// several pieces (the reader's chunks): Feed keeps a frame, packet or line that is not yet
// complete until its last byte comes. A run of other bytes ends where a frame, packet or line
// begins, or at the end of the piece that was fed. Flush gives what is held as a run of other
// bytes, for the end of a write, of a recording or of a port.
#pragma once

#include "protocol/PacketParser.h"
#include "protocol/SlipDecoder.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace capture {

enum class UnitKind : std::uint8_t { SlipFrame, RadioPacket, SettingLine, Other };

struct Unit
{
    UnitKind kind;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Unit&) const = default;
};

inline constexpr int kMaxSettingLine = 200; // bytes before the CR

class UnitSplitter
{
public:
    using Sink = std::function<void(UnitKind, std::span<const std::uint8_t>)>;

    void Feed(std::span<const std::uint8_t> bytes, const Sink& sink);
    void Flush(const Sink& sink);
    bool Holding() const { return !m_held.empty(); }

private:
    void Take(std::uint8_t byte, const Sink& sink);
    void Start(std::uint8_t byte, const Sink& sink);
    void Emit(UnitKind kind, const Sink& sink);

    UnitKind m_kind = UnitKind::Other;
    std::vector<std::uint8_t> m_held;
    protocol::SlipDecoder m_slip;
    protocol::PacketParser m_parser;
};

// All the units of a whole stream (Feed, then Flush).
std::vector<Unit> SplitUnits(std::span<const std::uint8_t> bytes);

const char* UnitKindName(UnitKind kind);

} // namespace capture
