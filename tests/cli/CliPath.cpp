// The built program's path, given to this one source only (tests/CMakeLists.txt): the other
// tests' objects then hold no path of the clone, and ccache shares them between clones.
#include "tests/cli/CliProcess.h"

const char* clitest::CliProgramPath()
{
    return QUORVANE_CLI_PATH;
}
