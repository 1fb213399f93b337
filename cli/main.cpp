// quorvane-cli: the bench tool without a window. Qt Core only: the serial port's reader
// thread delivers through the message core, which runs in QCoreApplication's event loop.
#include "cli/Cli.h"
#include "cli/Stop.h"
#include "platform/core/MessageBox.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The platform layer's lines on standard error (a port that cannot be opened) begin with
    // the program's name, as quorvane-cli's own messages do, whatever the file is called.
    AfxSetAppName("quorvane-cli");
    // Ctrl+C ends a monitor or a link test with its figures, and closes the port properly;
    // a second one ends the program at once.
    cli::InstallStopSignals();
    std::ios::sync_with_stdio(true);
    return cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
