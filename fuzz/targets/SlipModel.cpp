/*
 * Decodes SLIP one byte per Step call: a pending escape is settled first, and otherwise the byte
 * is judged by the current state. Both paths append through Store, where the frame limit is kept.
 * A delivered span views m_frame, so it holds until the next Step or Reset changes that vector.
 */
#include "fuzz/targets/SlipModel.h"

namespace {
constexpr std::uint8_t kEnd = 0xC0;
constexpr std::uint8_t kEsc = 0xDB;
constexpr std::uint8_t kEscEnd = 0xDC;
constexpr std::uint8_t kEscEsc = 0xDD;
constexpr std::size_t kMaxFrame = 128;
} // namespace

void SlipModel::Store(std::uint8_t byte)
{
    // Step sets Data before it stores, so the Hunt set on a full frame stands.
    if (m_frame.size() < kMaxFrame)
        m_frame.push_back(byte);
    else
        m_state = Hunt;
}

std::optional<std::span<const std::uint8_t>> SlipModel::Step(std::uint8_t byte)
{
    if (m_escape) {
        m_escape = false;
        if (byte == kEscEnd) {
            Store(kEnd);
        } else if (byte == kEscEsc) {
            Store(kEsc);
        } else if (byte == kEnd) {
            m_state = Start;
            m_frame.clear();
        } else {
            m_state = Hunt;
        }
        return std::nullopt;
    }

    switch (m_state) {
    case Hunt:
        if (byte == kEnd) {
            m_state = Start;
            m_frame.clear();
        }
        break;
    case Start:
    case Done:
        if (byte == kEnd) {
            m_state = Start;
            m_frame.clear();
            break;
        }
        m_frame.clear();
        m_state = Data;
        if (byte == kEsc)
            m_escape = true;
        else
            Store(byte);
        break;
    case Data:
        if (byte == kEnd) {
            // The frame stays filled for the returned span; the next byte clears it.
            m_state = Done;
            return std::span<const std::uint8_t>(m_frame);
        }
        if (byte == kEsc)
            m_escape = true;
        else
            Store(byte);
        break;
    }
    return std::nullopt;
}
