/*
 * Find answers from the table through Lookup and, on a miss, has ExtendTo replay the generator for
 * more positions before trying again. ExtendTo resumes from m_state and m_indexed, which move
 * together, so no position is generated twice. Entries are never removed, which lets an empty slot
 * end a probe.
 */
#include "link/SequenceIndex.h"

#include <algorithm>
#include <bit>

namespace {
std::uint32_t KeyOf(const TestPayload& payload)
{
    return static_cast<std::uint32_t>(payload[0]) | static_cast<std::uint32_t>(payload[1]) << 8 |
           static_cast<std::uint32_t>(payload[2]) << 16 | static_cast<std::uint32_t>(payload[3]) << 24;
}
} // namespace

// A chunk of 0 becomes 1, since doubling 0 would never advance Find's loop.
SequenceIndex::SequenceIndex(std::uint32_t chunk, std::uint32_t reach)
    : m_chunk(std::max<std::uint32_t>(chunk, 1)), m_reach(std::clamp<std::uint32_t>(reach, 1, kSequenceCycle))
{
}

std::size_t SequenceIndex::SlotOf(std::uint32_t key) const
{
    // The keys come from one LCG and carry its structure (positions 2^14 apart share the
    // low 16 bits of every state); a full avalanche mix (MurmurHash3's finaliser) spreads them.
    key ^= key >> 16;
    key *= 0x85EBCA6Bu;
    key ^= key >> 13;
    key *= 0xC2B2AE35u;
    key ^= key >> 16;
    return static_cast<std::size_t>(key >> m_shift);
}

std::optional<std::uint32_t> SequenceIndex::Lookup(const TestPayload& payload) const
{
    // Also keeps SlotOf from shifting by 32, the value m_shift has before the first Rehash.
    if (m_slots.empty())
        return std::nullopt;
    const std::uint32_t key = KeyOf(payload);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = SlotOf(key);; i = (i + 1) & mask) {
        const std::uint64_t slot = m_slots[i];
        if (slot == 0)
            return std::nullopt;
        // Positions that share a key hold separate slots, so a failed comparison moves on to the
        // next slot.
        if (static_cast<std::uint32_t>(slot >> 32) == key) {
            const auto position = static_cast<std::uint32_t>(slot) - 1u;
            if (TestPayloadAt(position) == payload)
                return position;
        }
    }
}

std::optional<std::uint32_t> SequenceIndex::Find(const TestPayload& payload, bool extend)
{
    // The first chunk is built even when extend is false.
    if (m_indexed == 0)
        ExtendTo(std::min(m_chunk, m_reach));
    for (;;) {
        if (auto position = Lookup(payload))
            return position;
        if (!extend || m_indexed >= m_reach)
            return std::nullopt;
        ExtendTo(static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{m_indexed} * 2, m_reach)));
    }
}

void SequenceIndex::ExtendTo(std::uint32_t positions)
{
    std::size_t slots = std::max<std::size_t>(m_slots.size(), 16);
    // Growing before inserting leaves at least half the slots empty, so the probe loops end; 65536
    // positions take 131072 slots.
    while (slots < std::size_t{positions} * 2)
        slots *= 2;
    if (slots != m_slots.size())
        Rehash(slots);
    for (; m_indexed < positions; ++m_indexed) {
        TestPayload head{};
        // All 20 draws are made though four are kept, or m_state would fall out of step with
        // m_indexed.
        for (int i = 0; i < kDrawsPerTick; ++i) {
            const int v = GeneratorDraw(m_state);
            if (i < 4)
                head[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v & 0xFF);
        }
        Insert(KeyOf(head), m_indexed);
    }
}

void SequenceIndex::Insert(std::uint32_t key, std::uint32_t position)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = SlotOf(key);
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_slots[i] = static_cast<std::uint64_t>(key) << 32 | (position + 1u);
}

void SequenceIndex::Rehash(std::size_t slots)
{
    std::vector<std::uint64_t> old(slots, 0);
    old.swap(m_slots);
    // The new shift (28 for 16 slots) must be set before Insert, since it decides each key's home
    // slot.
    m_shift = 32 - std::countr_zero(slots);
    for (const std::uint64_t slot : old)
        if (slot != 0)
            Insert(static_cast<std::uint32_t>(slot >> 32), static_cast<std::uint32_t>(slot) - 1u);
}
