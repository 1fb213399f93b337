// libFuzzer entry of the slip target; the target itself is in targets/SlipTarget.cpp.
#include "fuzz/targets/SlipTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzSlip(data, size);
}
