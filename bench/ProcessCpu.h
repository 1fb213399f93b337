// CPU time of the whole process (user + system), for the benchmarks' CPU-per-second figures.
#pragma once

#include <sys/resource.h>

namespace bench {
inline double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace bench
