// The kind of port a path names: the one place that knows every kind, so that the interface
// (port/Port.h) and its users need not.
#pragma once

#include "port/Port.h"

#include <memory>
#include <string_view>

namespace port {

// A NetworkPort for rfc2217:// and tcp://, a SerialPort for anything else; not yet open.
std::unique_ptr<Port> MakePort(std::string_view path);

} // namespace port
