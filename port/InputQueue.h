// The bytes a port has received and nobody has read yet, held up to a fixed bound as a
// serial driver's input queue holds them: what arrives while the queue is full is dropped
// and counted (an overrun), never grown into, whatever a peer sends while nobody reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace port {

class InputQueue
{
public:
    // The size of a serial driver's queue: 64 kB.
    static constexpr std::size_t kDefaultCapacity = 64 * 1024;

    explicit InputQueue(std::size_t capacity = kDefaultCapacity) : m_ring(capacity) {}

    // Appends what fits; returns how many of bytes were dropped for want of room.
    std::size_t Push(std::span<const std::uint8_t> bytes);
    void Push(std::uint8_t byte) { Push(std::span(&byte, 1)); }
    // Moves the oldest bytes into out, as many as fit; returns how many.
    std::size_t Take(std::span<std::uint8_t> out);
    void Clear() { m_head = m_size = 0; }

    std::size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    std::size_t Capacity() const { return m_ring.size(); }
    // Bytes dropped since the queue was made.
    std::uint64_t Dropped() const { return m_dropped; }

    // For telnet::Decoder::Feed, which appends one data byte at a time.
    void push_back(std::uint8_t byte) { Push(byte); }

private:
    std::vector<std::uint8_t> m_ring;
    std::size_t m_head = 0; // the oldest byte
    std::size_t m_size = 0;
    std::uint64_t m_dropped = 0;
};

} // namespace port
