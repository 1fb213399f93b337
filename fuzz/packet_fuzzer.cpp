// libFuzzer entry of the packet target; the target itself is in targets/PacketTarget.cpp.
#include "fuzz/targets/PacketTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzPacket(data, size);
}
