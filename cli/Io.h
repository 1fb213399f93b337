// What every command writes to: its output and its messages.
#pragma once

#include "cli/Session.h"

#include <ostream>

namespace cli {

struct Io
{
    std::ostream& out;
    std::ostream& err;
};

} // namespace cli
