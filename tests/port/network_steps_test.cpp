// The network port's pure steps: the bounded queue of received bytes and the server's last
// words before it closes.
#include "port/InputQueue.h"
#include "port/ServerWords.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

TEST(PortInputQueue, HoldsUpToItsBoundInOrderAndCountsWhatItDrops)
{
    port::InputQueue queue(8);
    Bytes in(20);
    std::iota(in.begin(), in.end(), 0);
    EXPECT_EQ(queue.Push(std::span(in).first(5)), 0u);
    Bytes out(3);
    EXPECT_EQ(queue.Take(out), 3u);
    EXPECT_EQ(out, (Bytes{0, 1, 2}));
    // Across the end of the ring; beyond the bound the rest is dropped and counted.
    EXPECT_EQ(queue.Push(std::span(in).subspan(5)), 9u);
    EXPECT_EQ(queue.Size(), 8u);
    EXPECT_EQ(queue.Dropped(), 9u);
    out.assign(16, 0);
    ASSERT_EQ(queue.Take(out), 8u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Take(out), 0u);
    EXPECT_EQ(port::InputQueue().Capacity(), 64u * 1024);
}

TEST(PortServerWords, TheTextThatEndsTheStreamIsQuotedAndNothingElse)
{
    const std::string longText(300, 'x');
    const struct
    {
        Bytes tail;
        std::string words;
    } cases[] = {
        {Text("Port already in use\r\n"), "Port already in use"},
        {Text("\x01\x02\xC0Port already in use\r\n\r\n"), "Port already in use"}, // after binary data
        {Text("Busy:\r\n  try again\n"), "Busy: try again"},                      // lines joined
        {Bytes{0xC0, 0x00, 0x15, 0xC0}, ""},                                      // binary data only
        {Text("\xC0"
              "12\r\n"),
         ""},                // no letter
        {Text("ok"), ""},    // too short
        {Text("a\xFF"), ""}, // ends in binary
        {{}, ""},
        {Text(longText), longText.substr(0, port::kMaxServerWords)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(port::ServerWords(c.tail), c.words) << std::string(c.tail.begin(), c.tail.end());
}
} // namespace
