/*
 * Parses one line with both the real parser and the model and compares the replies. CheckRange
 * looks at the real reply alone, so a value out of range is reported even if the model should
 * agree with it.
 */
#include "fuzz/targets/ReplyTarget.h"

#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/ReplyModel.h"
#include "protocol/SettingReply.h"

#include <algorithm>

using protocol::SettingReply;

namespace {
constexpr std::size_t kMaxLine = 200;

void CheckRange(const SettingReply& reply)
{
    using Kind = SettingReply::Kind;
    switch (reply.kind) {
    case Kind::None:
        break;
    case Kind::Speed:
        FUZZ_CHECK(reply.value >= 0 && reply.value <= 5);
        FUZZ_CHECK(reply.parity >= 0 && reply.parity <= 2);
        // The clamp keeps the index valid when the range check above has failed and the handler
        // returned; the same holds for the baud table below.
        FUZZ_CHECK(reply.parityLetter == "NOE"[std::clamp(reply.parity, 0, 2)]);
        FUZZ_CHECK(reply.baud == protocol::kModuleBaud[static_cast<std::size_t>(std::clamp(reply.value, 0, 5))]);
        break;
    case Kind::Channel:
        FUZZ_CHECK(reply.value >= 0 && reply.value <= 19);
        break;
    case Kind::Id:
    case Kind::Da:
    case Kind::Rp:
        FUZZ_CHECK(reply.value >= 0 && reply.value <= 255);
        break;
    }
}
} // namespace

int FuzzReply(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> line(data, std::min(size, kMaxLine));
    const SettingReply reply = protocol::ParseReplyLine(line);
    const SettingReply expected = ExpectedReply(line);

    CheckRange(reply);
    FUZZ_CHECK(reply.kind == expected.kind);
    // Values are compared only when the kinds agree, so a wrong kind is reported once and not
    // again for each field. For None the other fields are left unchecked.
    if (reply.kind == expected.kind && reply.kind != SettingReply::Kind::None) {
        FUZZ_CHECK(reply.value == expected.value);
        if (reply.kind == SettingReply::Kind::Speed)
            FUZZ_CHECK(reply.parity == expected.parity && reply.parityLetter == expected.parityLetter &&
                       reply.baud == expected.baud);
    }
    return 0;
}
