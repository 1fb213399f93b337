// The reply-line table once more, for the fuzz targets to compare ParseReplyLine with.
// Written as lookups in the character sets each position allows, not as range tests.
#pragma once

#include "protocol/SettingReply.h"

#include <cstdint>
#include <span>

protocol::SettingReply ExpectedReply(std::span<const std::uint8_t> line);
