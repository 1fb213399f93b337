// Finds a test packet's position in the generator's stream from its 19 payload bytes.
//
// Usage:
//   SequenceIndex index;                          // empty; built on first use
//   if (auto k = index.Find(payload)) ...         // k: 0-based position, modulo kSequenceCycle
//
// The index maps the first four payload bytes of every indexed position to the position, in
// an open-addressing table of 8-byte slots kept at most half full (so 8 to 16 bytes per
// position). It starts with one chunk (65536 positions, about 0.5 to 1 MB) and, when a payload
// is not found, doubles its reach until the payload is found or the whole cycle of 2^22
// positions is indexed (32 to 64 MB, built once in one to two seconds of CPU). Every hit is
// verified against the full 19 bytes recomputed at that position, so a shared prefix never
// gives a wrong position.
#pragma once

#include "link/TestSequence.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class SequenceIndex
{
public:
    static constexpr std::uint32_t kDefaultChunk = 1u << 16;

    // `reach` caps how many positions the index may ever hold (at most kSequenceCycle).
    explicit SequenceIndex(std::uint32_t chunk = kDefaultChunk, std::uint32_t reach = kSequenceCycle);

    // The position of the payload; with `extend`, a miss grows the index (doubling) up to its
    // reach before giving up.
    std::optional<std::uint32_t> Find(const TestPayload& payload, bool extend = true);

    std::uint32_t IndexedPositions() const { return m_indexed; }
    std::size_t MemoryBytes() const { return m_slots.capacity() * sizeof(std::uint64_t); }

private:
    std::optional<std::uint32_t> Lookup(const TestPayload& payload) const;
    void ExtendTo(std::uint32_t positions);
    void Insert(std::uint32_t key, std::uint32_t position);
    void Rehash(std::size_t slots);
    std::size_t SlotOf(std::uint32_t key) const;

    std::uint32_t m_chunk;
    std::uint32_t m_reach;
    std::uint32_t m_indexed = 0;
    std::uint32_t m_state = 1; // the generator's state at position m_indexed
    int m_shift = 32;
    // Slot: key (first four payload bytes) in the high half, position + 1 in the low; 0 is empty.
    std::vector<std::uint64_t> m_slots;
};
