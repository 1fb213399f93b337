// What a server said just before it closed a connection ("Port already in use" from a
// ser2net whose device another client holds), so that the hang-up or the failed opening
// names the server's reason instead of a bare "closed the connection".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace port {

// The longest text of a server's last words that a message quotes.
inline constexpr std::size_t kMaxServerWords = 200;

// The run of text (printable ASCII, spaces, tabs, line ends) that ends tail, trimmed, its
// line ends made spaces, at most kMaxServerWords of its last characters; "" when it is
// shorter than 3 characters or has no letter (binary data, a stray byte).
std::string ServerWords(std::span<const std::uint8_t> tail);

} // namespace port
