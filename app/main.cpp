// Quorvane: Qt's application first (the platform layer's windows live in it), then the
// application object, which runs the main dialog until the operator closes it.
#include "app/Quorvane.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    CQuorvaneApp theApp;
    theApp.InitInstance();
    return 0;
}
