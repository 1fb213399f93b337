// The cost of showing the traffic texts: a received pane of ten lines of hexadecimal, as the
// main dialog shows it at most ten times a second, on a window that is on (offscreen)
// screen, so that Qt lays the text out as it does for the operator.
#include "platform/mfc/WidgetText.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>

namespace {
// Ten lines of 38 bytes in hexadecimal, CR LF ended, shifted by one line per picture as
// the pane scrolls.
std::string PaneText(int first)
{
    std::string text;
    for (int line = first; line < first + 10; ++line) {
        for (int b = 0; b < 38; ++b) {
            std::array<char, 4> hex{};
            std::snprintf(hex.data(), hex.size(), "%02X ", (line * 7 + b) & 0xFF);
            text += hex.data();
        }
        text += "\r\n";
    }
    return text;
}

void BM_PaneText(benchmark::State& state)
{
    QWidget window;
    window.resize(400, 200);
    QPlainTextEdit pane(&window);
    pane.setReadOnly(true);
    pane.resize(380, 180);
    window.show();
    QApplication::processEvents();
    std::array<QString, 16> texts;
    for (int i = 0; i < 16; ++i)
        texts[i] = QString::fromStdString(PaneText(i));
    int i = 0;
    for (auto _ : state) {
        platform::SetWidgetText(&pane, texts[i++ & 15]);
        QApplication::processEvents(); // the repaint that follows each picture
    }
}
BENCHMARK(BM_PaneText)->Unit(benchmark::kMicrosecond);

void BM_CounterLabel(benchmark::State& state)
{
    QWidget window;
    window.resize(200, 60);
    QLabel label(&window);
    label.resize(120, 20);
    window.show();
    QApplication::processEvents();
    int count = 0;
    for (auto _ : state) {
        platform::SetWidgetTextCoalesced(&label, std::to_string(++count));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CounterLabel)->Unit(benchmark::kMicrosecond);
} // namespace
