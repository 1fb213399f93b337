// quorvane-cli: the bench tool without a window. Qt Core only: the serial port's reader
// thread delivers through the message core, which runs in QCoreApplication's event loop.
#include "cli/Cli.h"
#include "cli/PortSession.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>

namespace {
extern "C" void OnSignal(int)
{
    cli::RequestStop();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Ctrl+C ends a monitor or a link test with its figures, and closes the port properly.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::ios::sync_with_stdio(true);
    return cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
