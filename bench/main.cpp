// Benchmark entry: a QApplication on the offscreen platform (the message core delivers to
// the thread that runs it), the dialog's delivery pace given to the layers as the program's
// dialog gives it, then Google Benchmark.
#include "app/DeliveryPace.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    delivery_pace::Apply();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
