// libFuzzer entry of the reply target; the target itself is in targets/ReplyTarget.cpp.
#include "fuzz/targets/ReplyTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzReply(data, size);
}
