#include "bench/dialog/Traffic.h"

#include "protocol/PacketFrames.h"

#include <cstdio>
#include <string>

using protocol::ETX;
using protocol::PKT_LED;
using protocol::PKT_TEST;
using protocol::PKT_TEXT;
using protocol::STX;

namespace benchdialog {
namespace {
constexpr std::uint8_t kEnd = 0xC0;
constexpr std::uint8_t kEsc = 0xDB;
} // namespace

Traffic::Traffic(Mode mode, std::uint32_t seed) : m_mode(mode), m_rng(seed)
{
}

// STX type length payload ETX: an LED, text or test packet.
std::vector<std::uint8_t> Traffic::Packet()
{
    std::vector<std::uint8_t> p;
    switch (Pick(3)) {
    case 0:
        p = {STX, PKT_LED, 2, static_cast<std::uint8_t>(1 + Pick(3)), static_cast<std::uint8_t>(Pick(2)), ETX};
        break;
    case 1: {
        const int n = 1 + Pick(20);
        p = {STX, PKT_TEXT, static_cast<std::uint8_t>(n + 2)};
        for (int i = 0; i < n; ++i)
            p.push_back(static_cast<std::uint8_t>('A' + Pick(26)));
        p.insert(p.end(), {0x0D, 0x0A, ETX});
        break;
    }
    default:
        // Payload bytes are data, STX and ETX values included.
        p = {STX, PKT_TEST, 20};
        for (int i = 0; i < 20; ++i)
            p.push_back(Byte());
        p.push_back(ETX);
        break;
    }
    return p;
}

void Traffic::Frame(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& data)
{
    out.push_back(kEnd);
    for (std::uint8_t b : data) {
        if (b == kEnd)
            out.insert(out.end(), {kEsc, 0xDC});
        else if (b == kEsc)
            out.insert(out.end(), {kEsc, 0xDD});
        else
            out.push_back(b);
    }
    out.push_back(kEnd);
}

void Traffic::Garbage(std::vector<std::uint8_t>& out)
{
    const int n = 1 + Pick(300);
    for (int i = 0; i < n; ++i) {
        std::uint8_t b = Byte();
        if (b == STX || (m_mode == Mode::Setting && (b == '%' || b == '$')))
            b = 0xFF;
        out.push_back(b);
    }
    garbageBytes += n;
    if (m_mode == Mode::Setting)
        out.push_back(0x0D);
}

// kind: 0 ID, 1 DA, 2 RP, 3 CH, 4 SP; the prefix is '%' or '$' at random.
void Traffic::ReplyLine(std::vector<std::uint8_t>& out, int kind)
{
    char line[16];
    const char prefix = Pick(2) ? '%' : '$';
    if (kind >= 0 && kind <= 2) {
        static constexpr const char* kThreeDigitNames[] = {"ID", "DA", "RP"};
        std::snprintf(line, sizeof line, "%c%s%03d", prefix, kThreeDigitNames[kind], Pick(256));
    } else if (kind == 3) {
        std::snprintf(line, sizeof line, "%cCH%02d", prefix, Pick(16));
    } else {
        std::snprintf(line, sizeof line, "%cSP%c%c", prefix, '1' + Pick(6), "NOE"[Pick(3)]);
    }
    out.insert(out.end(), line, line + std::string(line).size());
    out.push_back(0x0D);
    // A module may end its lines with CR LF; the LF is ignored.
    if (Pick(2))
        out.push_back(0x0A);
    ++replyLines;
}

void Traffic::Generate(std::vector<std::uint8_t>& out, size_t n)
{
    const size_t target = out.size() + n;
    while (out.size() < target) {
        const int what = Pick(10);
        if (m_mode == Mode::Setting) {
            if (what < 4) {
                // One complete set, in any order, gives one report.
                int kinds[5] = {0, 1, 2, 3, 4};
                for (int i = 4; i > 0; --i)
                    std::swap(kinds[i], kinds[Pick(i + 1)]);
                for (int kind : kinds)
                    ReplyLine(out, kind);
                ++replySets;
            } else if (what < 7) {
                Garbage(out);
            } else {
                // A packet's bytes are just a line here.
                // A packet's bytes are just a line here; none of its lines may start like a
                // reply, so '%' and '$' in a test payload become 0xFF.
                auto p = Packet();
                for (std::uint8_t& b : p)
                    if (b == '%' || b == '$')
                        b = 0xFF;
                out.insert(out.end(), p.begin(), p.end());
                out.push_back(0x0D);
            }
            continue;
        }
        if (what < 5) {
            const auto p = Packet();
            if (m_mode == Mode::Master) {
                std::vector<std::uint8_t> frame = {Byte(), Byte()}; // RP flags, DA: any value
                frame.insert(frame.end(), p.begin(), p.end());
                Frame(out, frame);
            } else {
                out.insert(out.end(), p.begin(), p.end());
            }
            ++packets;
        } else if (what < 8) {
            Garbage(out);
        } else if (what < 9) {
            // Lines a module sends in setting mode: no packet.
            ReplyLine(out, Pick(5));
        } else {
            // A packet with a wrong ETX, or one announcing more than 252 bytes: dropped.
            std::vector<std::uint8_t> p = Pick(2) ? std::vector<std::uint8_t>{STX, PKT_LED, 2, 1, 1, 0x04}
                                                  : std::vector<std::uint8_t>{STX, PKT_TEXT, 0xFF};
            ++brokenPackets;
            if (m_mode == Mode::Master) {
                std::vector<std::uint8_t> frame = {Byte(), Byte()};
                frame.insert(frame.end(), p.begin(), p.end());
                Frame(out, frame);
                // A frame too long for the decoder, and a bad escape: both dropped.
                std::vector<std::uint8_t> tooLong(129 + static_cast<size_t>(Pick(50)), 0x55);
                Frame(out, tooLong);
                out.insert(out.end(), {kEnd, 0x41, kEsc, 0x41, 0x42, kEnd});
            } else {
                out.insert(out.end(), p.begin(), p.end());
            }
        }
    }
}
} // namespace benchdialog
