// Fuzz target: ParseReplyLine over one arbitrary line of 0..200 bytes (longer inputs are
// cut to their first 200, the most a line holds). Checked: the result equals the reply
// table's (ExpectedReply), and an accepted value is always in range: speed index 0..5 with
// its bit rate, parity 0..2 with its letter, channel 0..19, ID, DA and flags 0..255.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzReply(const std::uint8_t* data, std::size_t size);
