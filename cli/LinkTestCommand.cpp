#include "cli/LinkTestCommand.h"

#include "cli/ExitCode.h"

namespace cli {
int RunLinkTest(const LinkTestOptions&, Io io)
{
    io.err << "not yet\n";
    return kExitUsage;
}
} // namespace cli
