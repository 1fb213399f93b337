#include "port/SerialPort.h"

namespace port {
SerialPort::~SerialPort() = default;
} // namespace port
