/*
 * Decodes CP949 bytes to UTF-8 one unit at a time, and fills a table of test rows with the
 * results. The byte ranges here alone decide where a unit ends; iconv is only asked which
 * character a complete pair stands for, so its own error recovery cannot move a boundary.
 */
#include "tests/support/Cp949Rule.h"

#include <iconv.h>

#include <optional>

namespace testsupport {
namespace {
bool IsLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool IsTrail(unsigned char b)
{
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

// glibc's character for the two bytes taken whole, if it gives exactly one.
std::optional<std::string> GlibcPair(std::string_view pair)
{
    static const iconv_t cd = iconv_open("UTF-8", "CP949");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // The descriptor is shared by all calls, so its state is reset before each pair.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(pair.data());
    std::size_t inLeft = pair.size();
    char buf[16];
    char* out = buf;
    std::size_t outLeft = sizeof buf;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 || out == buf)
        return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(out - buf));
}
} // namespace

std::string Cp949ByTheRule(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += bytes[i++];
        } else if (i + 1 < bytes.size() && IsLead(b) && IsTrail(static_cast<unsigned char>(bytes[i + 1]))) {
            out += GlibcPair(bytes.substr(i, 2)).value_or("\uFFFD");
            i += 2;
        } else {
            // Only one byte is used up: in 'A' 0x81 0x20 'B' the 0x20 is read next as a space,
            // giving A, U+FFFD, space, B. A lead byte at the very end lands here too.
            out += "\uFFFD";
            ++i;
        }
    }
    return out;
}

const std::vector<Cp949Row>& Cp949Table()
{
    static const std::vector<Cp949Row> table = [] {
        std::vector<Cp949Row> rows;
        // 128 first bytes times 256 second bytes: 32768 rows.
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            for (int second = 0x00; second <= 0xFF; ++second) {
                const std::string bytes{'A', static_cast<char>(lead), static_cast<char>(second), 'B'};
                rows.push_back({lead, second, bytes, Cp949ByTheRule(bytes)});
            }
        }
        return rows;
    }();
    return table;
}

} // namespace testsupport
