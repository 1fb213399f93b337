// Quorvane: the command line first (--help, --version, arguments it refuses, and a display to show the window on), then
// Qt's display options and application (the platform layer's windows live in it), then the application object, which
// runs the main dialog until the operator closes it.
#include "app/CommandLine.h"
#include "app/Quorvane.h"
#include "platform/mfc/DisplayOptions.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (const auto answer = EarlyAnswer(argc, argv)) {
        std::fputs(answer->out.c_str(), stdout);
        std::fputs(answer->err.c_str(), stderr);
        return answer->status;
    }
    // Qt aborts (SIGABRT) when its platform plugin finds no display; say so and end instead.
    if (const std::string missing = MissingDisplay(argc, argv, [](const char* name) { return std::getenv(name); });
        !missing.empty()) {
        std::fputs(missing.c_str(), stderr);
        return EXIT_FAILURE;
    }
    platform::SetDisplayOptions();
    QApplication qtApp(argc, argv);
    CQuorvaneApp theApp;
    theApp.InitInstance();
    return 0;
}
