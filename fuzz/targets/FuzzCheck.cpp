/*
 * Sends every failed check to one replaceable global handler. A handler that returns lets the
 * checking code run on, so statements after a check must cope with the failed condition.
 */
#include "fuzz/targets/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace {
void AbortOnFailure(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
    std::abort();
}

FuzzFailureHandler handler = AbortOnFailure;
} // namespace

FuzzFailureHandler SetFuzzFailureHandler(FuzzFailureHandler next)
{
    FuzzFailureHandler previous = handler;
    handler = next ? next : AbortOnFailure;
    return previous;
}

void FuzzFail(const char* what, const char* file, int line)
{
    handler(what, file, line);
}
