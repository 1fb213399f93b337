// Byte strings for the tests: a run of one byte, and parts put one after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testsupport {
using Bytes = std::vector<std::uint8_t>;

inline Bytes Repeat(std::uint8_t byte, std::size_t n)
{
    return Bytes(n, byte);
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
} // namespace testsupport
