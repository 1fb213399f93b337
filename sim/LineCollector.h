// Collects one setting line from the PC, from its '$' up to the CR that ends it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {

class LineCollector
{
public:
    // The longest command is 6 bytes; anything much longer is not a command, so an over-long
    // line is dropped as a whole (up to its CR) instead of being cut and misread.
    static constexpr std::size_t kMaxLine = 32;

    enum class Status { Collecting, Complete, Dropped };

    // Takes one byte of the line under way. CR ends the line (Complete, or Dropped when it grew
    // over kMaxLine); LF is ignored wherever it stands.
    Status Feed(std::uint8_t byte);
    // The finished line without its CR; valid after Complete until the next Feed().
    std::span<const std::uint8_t> Line() const { return {m_buf.data(), m_len}; }
    void Reset();

private:
    std::array<std::uint8_t, kMaxLine> m_buf{};
    std::size_t m_len = 0;
    bool m_overflow = false;
    bool m_complete = false;
};

} // namespace sim
