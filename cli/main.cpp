// quorvane-cli: the bench tool without a window. The native core only (the module
// session on the port, the protocol, the link figures, the capture): each command waits on
// the port's descriptor in a poll loop of its own.
#include "cli/Cli.h"
#include "session/Stop.h"

#include <iostream>

int main(int argc, char** argv)
{
    // Ctrl+C ends a monitor or a link test with its figures, and closes the port properly;
    // a second one ends the program at once.
    session::InstallStopSignals();
    std::ios::sync_with_stdio(true);
    return cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
