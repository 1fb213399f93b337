// pcapng, the capture file format of Wireshark and tcpdump: the blocks a recording writes
// and a reader for the files (tests and replay read them back).
//
// A recording is one section: a Section Header Block, one Interface Description Block per
// serial port (if_name the device path, if_description its line settings, timestamps in
// microseconds, the default resolution), then one Enhanced Packet Block per unit on the line
// with its direction in the epb_flags option. Blocks are written in the host's byte order
// (the section header's magic tells a reader which); the reader takes either order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

using Bytes = std::span<const std::uint8_t>;

// The link type of every interface we write: LINKTYPE_USER9 (DLT 156), one of the sixteen
// link types set aside for local use. Its packets are the bytes of one unit as they were on
// the serial line; wireshark/quorvane.lua decodes them.
inline constexpr std::uint16_t kLinkType = 156;

// epb_flags bits 0-1.
enum class Direction : std::uint8_t {
    Unknown = 0,
    Inbound = 1,  // module to PC: bytes the reader took from the port
    Outbound = 2, // PC to module: bytes handed to the driver
};

struct Interface
{
    std::uint16_t linkType = kLinkType;
    std::string name;        // if_name: the device path
    std::string description; // if_description: the line settings, "9600 8-N-1"
};

struct Packet
{
    std::uint32_t interface = 0;
    std::uint64_t timestampUs = 0; // microseconds since 1970-01-01 UTC
    Direction direction = Direction::Unknown;
    std::vector<std::uint8_t> data;
};

// Blocks, each appended whole to out.
void AppendSectionHeader(std::vector<std::uint8_t>& out, std::string_view application);
void AppendInterface(std::vector<std::uint8_t>& out, const Interface& interface);
void AppendPacket(std::vector<std::uint8_t>& out, std::uint32_t interface, std::uint64_t timestampUs,
                  Direction direction, Bytes data);

struct CaptureFile
{
    std::vector<Interface> interfaces;
    std::vector<Packet> packets;
    // Empty when the whole file was read. Otherwise what stopped the reader (not pcapng, a
    // block cut short by the end of the file, ...); what came before it is kept.
    std::string error;
};

CaptureFile ParsePcapng(Bytes file);
CaptureFile ReadPcapng(const std::filesystem::path& path);

} // namespace capture
