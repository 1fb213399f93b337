// libFuzzer entry of the position target; the target itself is in targets/PositionTarget.cpp.
#include "fuzz/targets/PositionTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzPosition(data, size);
}
