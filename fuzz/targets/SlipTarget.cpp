#include "fuzz/targets/SlipTarget.h"

#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/SlipModel.h"
#include "protocol/SlipDecoder.h"

#include <algorithm>
#include <memory>

using namespace protocol;

int FuzzSlip(const std::uint8_t* data, std::size_t size)
{
    // Each input starts where the program starts. Both live across inputs so that the
    // model's buffer is allocated once. The decoder is on the heap: this file is built without
    // the sanitizers, and AddressSanitizer puts its redzones around heap blocks whoever
    // allocates them, so a step that writes past its own buffer is still caught.
    static const std::unique_ptr<SlipDecoder> ownDecoder = std::make_unique<SlipDecoder>();
    SlipDecoder& decoder = *ownDecoder;
    static SlipModel model;
    decoder.Reset();
    model.Reset();

    for (std::size_t i = 0; i < size; ++i) {
        const int lengthBefore = decoder.length;
        const std::span<const std::uint8_t> frame = decoder.Step(data[i]);
        const auto expected = model.Step(data[i]);

        FUZZ_CHECK(decoder.state >= SLIP_HUNT && decoder.state <= SLIP_DONE);
        FUZZ_CHECK(!decoder.escape || decoder.state == SLIP_DATA);
        FUZZ_CHECK(decoder.length >= 0 && decoder.length <= kSlipMaxFrame);
        FUZZ_CHECK(decoder.state == model.state());
        FUZZ_CHECK((decoder.escape != 0) == model.escape());
        FUZZ_CHECK(decoder.length == static_cast<int>(model.held().size()));
        // A stored byte is the model's; bytes held earlier are compared at each delivery.
        if (decoder.length == lengthBefore + 1 && decoder.length == static_cast<int>(model.held().size()))
            FUZZ_CHECK(decoder.frame[static_cast<std::size_t>(decoder.length - 1)] == model.held().back());

        if (!expected) {
            FUZZ_CHECK(frame.empty());
            continue;
        }
        FUZZ_CHECK(expected->size() >= 1 && expected->size() <= static_cast<std::size_t>(kSlipMaxFrame));
        // The frame is the decoder's own buffer from its start, and the model's bytes.
        FUZZ_CHECK(frame.data() == decoder.frame.data());
        FUZZ_CHECK(std::ranges::equal(frame, *expected));
    }
    return 0;
}
