// How a fuzz target reports a broken expectation. Under libFuzzer the default handler
// prints the expectation and aborts, so libFuzzer keeps the input as a crash; the
// regression test installs a handler that records a test failure and lets the replay go on.
#pragma once

using FuzzFailureHandler = void (*)(const char* what, const char* file, int line);

// Returns the previous handler; null restores the aborting default.
FuzzFailureHandler SetFuzzFailureHandler(FuzzFailureHandler handler);
void FuzzFail(const char* what, const char* file, int line);

#define FUZZ_CHECK(cond) ((cond) ? static_cast<void>(0) : FuzzFail(#cond, __FILE__, __LINE__))
