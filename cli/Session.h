// cli/ is built on the module session (session/): the module session, its stop request and
// exit codes, the setting exchange, the recording. Its names are used in cli/ as its own.
#pragma once

#include "session/PortSpec.h"

namespace session {
}

namespace cli {
using namespace session;
}
