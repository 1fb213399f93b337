/*
 * Creates a QCoreApplication unless one exists; its arguments are static because Qt keeps
 * references to them.
 */
#include "fuzz/targets/FuzzApplication.h"

#include <QCoreApplication>

void EnsureFuzzApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorvane-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
