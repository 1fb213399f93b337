// Message delivery (SendMessageA) runs handlers only on the thread of a Qt application.
// The decoder targets need one; in the regression test it already exists, under libFuzzer
// the first input creates a QCoreApplication that lives until the process ends.
#pragma once

void EnsureFuzzApplication();
