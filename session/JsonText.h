// JSON text for the output of quorvane-cli and the module session. Strings from outside
// (device paths, bytes off the line) need not be UTF-8; a byte sequence that is not becomes
// U+FFFD instead of ending the program with the JSON library's exception.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace session {

inline std::string JsonText(const nlohmann::ordered_json& j, int indent = -1)
{
    return j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace session
