#include "protocol/SlipDecoder.h"

namespace protocol {

// The decoder's table. "Empty" sets the length to 0; "store" appends the byte, and a byte
// beyond the 128th drops the frame (HUNT) so an over-long frame never reaches the owner.
//
//   escape pending  DC: store C0   DD: store DB   C0: START, empty (the END opens a new
//                   frame)         others: HUNT (a bad escape drops the frame)
//   HUNT            C0: START, empty              others: discarded
//   START           C0: START, empty   DB: DATA, escape   others: DATA, store
//   DATA            C0: DONE, deliver  DB: escape         others: store
//   DONE            C0: START, empty   DB: DATA, empty, escape   others: DATA, empty, store
//
// A run of ENDs is one delimiter (START stays START), and after a delivery the closing END
// has already opened the next frame (DONE takes data at once).

void SlipDecoder::Store(std::uint8_t byte)
{
    if (length >= 0 && length < kSlipMaxFrame) {
        frame[static_cast<size_t>(length++)] = byte;
        return;
    }
    state = SLIP_HUNT;
}

std::span<const std::uint8_t> SlipDecoder::Step(std::uint8_t byte)
{
    if (escape) {
        escape = 0;
        switch (byte) {
        case kSlipEscEnd:
            Store(kSlipEnd);
            break;
        case kSlipEscEsc:
            Store(kSlipEsc);
            break;
        case kSlipEnd: // drops the frame under way and opens a new one
            state = SLIP_START;
            length = 0;
            break;
        default: // a bad escape drops the frame up to the next END
            state = SLIP_HUNT;
            break;
        }
        return {};
    }

    switch (state) {
    case SLIP_START:
    case SLIP_DONE:
        length = 0;
        if (byte == kSlipEnd) {
            state = SLIP_START;
        } else if (byte == kSlipEsc) {
            state = SLIP_DATA;
            escape = 1;
        } else {
            state = SLIP_DATA;
            Store(byte);
        }
        return {};
    case SLIP_DATA:
        if (byte == kSlipEnd) {
            // The fields are public: a length set from outside that no frame can have is
            // dropped rather than handed on.
            if (length < 1 || length > kSlipMaxFrame) {
                state = SLIP_START;
                length = 0;
                return {};
            }
            state = SLIP_DONE;
            return {frame.data(), static_cast<size_t>(length)};
        }
        if (byte == kSlipEsc)
            escape = 1;
        else
            Store(byte);
        return {};
    default: // SLIP_HUNT, and any value that is no state
        if (byte == kSlipEnd) {
            state = SLIP_START;
            length = 0;
        } else {
            state = SLIP_HUNT;
        }
        return {};
    }
}

} // namespace protocol
