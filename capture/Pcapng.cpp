/*
 * Writes and reads pcapng capture data in memory. The Append functions each add one complete block
 * to the caller's vector, with numbers in the machine's own byte order; the order must be section
 * header, interfaces, then the packets that refer to them by number. ParsePcapng walks such bytes
 * block by block in either byte order and converts timestamps to microseconds with a tick rate
 * kept per interface. On trouble it stops and sets the result's error text, keeping the packets
 * gathered so far. ReadPcapng loads a whole file and passes it to the parser.
 */
#include "capture/Pcapng.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace capture {

namespace {
constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescription = 1;
constexpr std::uint32_t kEnhancedPacket = 6;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;

constexpr std::uint16_t kOptEnd = 0;
constexpr std::uint16_t kShbUserAppl = 4;
constexpr std::uint16_t kIfName = 2;
constexpr std::uint16_t kIfDescription = 3;
constexpr std::uint16_t kIfTsresol = 9;
constexpr std::uint16_t kEpbFlags = 2;

template <typename T> T ByteSwap(T value)
{
    T swapped{};
    auto* from = reinterpret_cast<const std::uint8_t*>(&value);
    auto* to = reinterpret_cast<std::uint8_t*>(&swapped);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        to[i] = from[sizeof(T) - 1 - i];
    return swapped;
}

// T fixes the width of the field on disk, which is why callers spell out types such as
// std::uint32_t{0}.
template <typename T> void Put(std::vector<std::uint8_t>& out, T value)
{
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

// Counts from the start of the vector, not of the block, so it aligns a block's fields only if the
// block itself began on a multiple of 4.
void Pad(std::vector<std::uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

void PutOption(std::vector<std::uint8_t>& out, std::uint16_t code, Bytes value)
{
    Put(out, code);
    // The length excludes the padding: a 5-byte value is recorded as 5 but takes 8 bytes, and
    // ForEachOption rounds up again to find the next option.
    Put(out, static_cast<std::uint16_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    Pad(out);
}

void PutOption(std::vector<std::uint8_t>& out, std::uint16_t code, std::string_view text)
{
    if (!text.empty())
        PutOption(out, code, Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A block: type, total length, body, total length again. Blocks start 4-byte aligned, and
// every body here is padded to 4, so `start` is where this block begins.
class Block
{
public:
    Block(std::vector<std::uint8_t>& out, std::uint32_t type) : m_out(out), m_start(out.size())
    {
        Put(out, type);
        Put(out, std::uint32_t{0}); // filled in by the destructor
    }
    // Runs when the Append function returns, after its last Put, so the block must be declared
    // before anything is written to the body. An interface with no name or description has 20
    // bytes by then; the added 4 count the trailing length still to come, giving 24 in both
    // places.
    ~Block()
    {
        Pad(m_out);
        const auto length = static_cast<std::uint32_t>(m_out.size() - m_start + 4);
        std::memcpy(m_out.data() + m_start + 4, &length, 4);
        Put(m_out, length);
    }
    // A copy would have its own destructor and close the same block a second time.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

private:
    std::vector<std::uint8_t>& m_out;
    std::size_t m_start;
};

// Reads numbers of the section's byte order from a block.
class Reader
{
public:
    Reader(Bytes bytes, bool swap) : m_bytes(bytes), m_swap(swap) {}
    // Does no bounds check, so the caller must know that `at` plus sizeof(T) lies inside the
    // bytes. memcpy lets `at` have any alignment.
    template <typename T> T Get(std::size_t at) const
    {
        T value{};
        std::memcpy(&value, m_bytes.data() + at, sizeof(T));
        return m_swap ? ByteSwap(value) : value;
    }

private:
    Bytes m_bytes;
    bool m_swap;
};

// Walks the options from `at` to `end`: fn(code, value) for each.
template <typename Fn> void ForEachOption(Bytes block, const Reader& r, std::size_t at, std::size_t end, Fn fn)
{
    while (at + 4 <= end) {
        const auto code = r.Get<std::uint16_t>(at);
        const auto length = r.Get<std::uint16_t>(at + 2);
        // An option that claims to run past `end` finishes the walk quietly, and the options
        // before it still count.
        if (code == kOptEnd || at + 4 + length > end)
            return;
        fn(code, block.subspan(at + 4, length));
        at += 4 + ((length + 3u) & ~3u);
    }
}

std::string Text(Bytes value)
{
    std::string text(value.begin(), value.end());
    // Writers may end the text with a zero byte.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Ticks per second of an if_tsresol value: a power of ten, or of two with bit 7 set.
std::uint64_t TicksPerSecond(std::uint8_t tsresol)
{
    std::uint64_t ticks = 1;
    const int exponent = tsresol & 0x7F;
    // The bound stops the growth before 64 bits overflow, and the result is at least 1, so it can
    // be divided by. For example, 9 gives 1000000000 and 0x8A gives 2^10 = 1024.
    for (int i = 0; i < exponent && ticks < (1ull << 62) / 10; ++i)
        ticks *= (tsresol & 0x80) ? 2 : 10;
    return ticks;
}
} // namespace

void AppendSectionHeader(std::vector<std::uint8_t>& out, std::string_view application)
{
    Block block(out, kSectionHeader);
    Put(out, kByteOrderMagic);
    Put(out, std::uint16_t{1}); // version 1.0
    Put(out, std::uint16_t{0});
    Put(out, std::int64_t{-1}); // section length not given: the file is written as it goes
    PutOption(out, kShbUserAppl, application);
    Put(out, std::uint32_t{0}); // opt_endofopt
}

void AppendInterface(std::vector<std::uint8_t>& out, const Interface& interface)
{
    Block block(out, kInterfaceDescription);
    Put(out, interface.linkType);
    Put(out, std::uint16_t{0});
    Put(out, std::uint32_t{0}); // snaplen: no limit
    PutOption(out, kIfName, interface.name);
    PutOption(out, kIfDescription, interface.description);
    // No if_tsresol: the default, microseconds.
    Put(out, std::uint32_t{0});
}

void AppendPacket(std::vector<std::uint8_t>& out, std::uint32_t interface, std::uint64_t timestampUs,
                  Direction direction, Bytes data)
{
    Block block(out, kEnhancedPacket);
    Put(out, interface);
    Put(out, static_cast<std::uint32_t>(timestampUs >> 32));
    Put(out, static_cast<std::uint32_t>(timestampUs));
    Put(out, static_cast<std::uint32_t>(data.size()));
    Put(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    Pad(out);
    // With an unknown direction no options follow the data, not even an end marker. Five data
    // bytes then make a block of 40 bytes, or 52 with the flags.
    if (direction != Direction::Unknown) {
        std::uint8_t flags[4];
        const auto value = static_cast<std::uint32_t>(direction);
        std::memcpy(flags, &value, 4);
        PutOption(out, kEpbFlags, Bytes(flags));
        Put(out, std::uint32_t{0});
    }
}

CaptureFile ParsePcapng(Bytes file)
{
    CaptureFile result;
    std::vector<std::uint64_t> ticks; // per interface
    bool swap = false;
    std::size_t at = 0;
    bool inSection = false;
    while (at < file.size()) {
        if (file.size() - at < 12) {
            result.error = "the file ends inside a block";
            break;
        }
        std::uint32_t type = 0;
        std::memcpy(&type, file.data() + at, 4);
        // The section header's type reads the same in both byte orders, so it can be recognised
        // before `swap` is known for the section.
        if (type == kSectionHeader) {
            std::uint32_t magic = 0;
            std::memcpy(&magic, file.data() + at + 8, 4);
            if (magic != kByteOrderMagic && magic != ByteSwap(kByteOrderMagic)) {
                result.error = "not a pcapng file (bad byte-order magic)";
                break;
            }
            swap = magic != kByteOrderMagic;
            inSection = true;
            ticks.clear();
            result.interfaces.clear();
        } else if (!inSection) {
            result.error = "not a pcapng file (no section header)";
            break;
        }
        // Made anew for each block, because a section header may just have changed `swap`.
        const Reader r(file, swap);
        type = r.Get<std::uint32_t>(at);
        const auto length = r.Get<std::uint32_t>(at + 4);
        // The minimum of 12 also guarantees that `at` moves forward; a length of 0 would loop
        // forever.
        if (length < 12 || length % 4 != 0) {
            result.error = "bad block length";
            break;
        }
        if (length > file.size() - at) {
            result.error = "the file ends inside a block";
            break;
        }
        const Bytes block = file.subspan(at, length);
        const Reader b(block, swap);
        const std::size_t bodyEnd = length - 4;
        // 20 is the 8-byte block header, 8 bytes of fixed fields and the trailing length. Block
        // types not handled here are stepped over by their length.
        if (type == kInterfaceDescription && length >= 20) {
            Interface interface;
            interface.linkType = b.Get<std::uint16_t>(8);
            // 10^6 ticks per second unless a one-byte option says otherwise, which matches
            // AppendInterface leaving the option out.
            std::uint8_t tsresol = 6;
            ForEachOption(block, b, 16, bodyEnd, [&](std::uint16_t code, Bytes value) {
                if (code == kIfName)
                    interface.name = Text(value);
                else if (code == kIfDescription)
                    interface.description = Text(value);
                else if (code == kIfTsresol && value.size() == 1)
                    tsresol = value[0];
            });
            result.interfaces.push_back(interface);
            // Pushed together with the interface, so that a packet's interface number indexes both
            // lists.
            ticks.push_back(TicksPerSecond(tsresol));
        } else if (type == kEnhancedPacket && length >= 32) {
            Packet packet;
            packet.interface = b.Get<std::uint32_t>(8);
            const std::uint64_t raw = (std::uint64_t{b.Get<std::uint32_t>(12)} << 32) | b.Get<std::uint32_t>(16);
            const auto captured = b.Get<std::uint32_t>(20);
            // Data is padded to 4, so 5 captured bytes put the options at 28 + 8 = 36.
            const std::size_t dataEnd = 28 + ((std::size_t{captured} + 3) & ~std::size_t{3});
            if (packet.interface >= ticks.size() || dataEnd > bodyEnd) {
                result.error = "bad enhanced packet block";
                break;
            }
            const std::uint64_t perSecond = ticks[packet.interface];
            // Whole seconds and the remainder are scaled separately, because raw * 1000000 would
            // overflow for present-day nanosecond times. At 10^9 ticks per second, 1500000123
            // gives 1000000 + 500000 = 1500000.
            packet.timestampUs =
                perSecond == 1000000 ? raw : raw / perSecond * 1000000 + raw % perSecond * 1000000 / perSecond;
            const Bytes data = block.subspan(28, captured);
            // Copied, so the packet stays valid after ReadPcapng's buffer is gone.
            packet.data.assign(data.begin(), data.end());
            ForEachOption(block, b, dataEnd, bodyEnd, [&](std::uint16_t code, Bytes value) {
                if (code == kEpbFlags && value.size() == 4)
                    packet.direction = static_cast<Direction>(Reader(value, swap).Get<std::uint32_t>(0) & 3);
            });
            result.packets.push_back(std::move(packet));
        }
        at += length;
    }
    return result;
}

// A file that can't be opened is reported through `error`, like a parse failure.
CaptureFile ReadPcapng(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        CaptureFile result;
        result.error = "cannot open " + path.string();
        return result;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParsePcapng(bytes);
}

} // namespace capture
