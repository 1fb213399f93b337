/*
 * Reads this process's own threads from /proc/self/task, one directory per thread. A thread may
 * end while the directory is walked; its files then fail to open, and it is not counted or is left
 * out of the snapshot. MostCpuMs compares two snapshots that OtherThreadsCpu took.
 */
#include "tests/support/ThreadProbe.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace testsupport {
int WorkerThreadCount()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            // The kernel keeps at most 15 characters of a thread's name, and this one has exactly
            // 15.
            n += name == "quorvane-worker";
        }
        closedir(dir);
    }
    return n;
}

// Time on the CPU from /proc/self/task/TID/schedstat, else utime + stime of .../stat.
std::map<int, long long> OtherThreadsCpu()
{
    std::map<int, long long> cpu;
    const int self = static_cast<int>(syscall(SYS_gettid));
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const int tid = std::atoi(entry->d_name);
            if (tid == self)
                continue;
            const std::string base = std::string("/proc/self/task/") + entry->d_name;
            long long ns = -1;
            // The first field is the time spent running, already in nanoseconds.
            if (std::ifstream sched(base + "/schedstat"); sched >> ns) {
                cpu[tid] = ns;
                continue;
            }
            std::ifstream statFile(base + "/stat");
            std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
            // The thread's name stands in parentheses and may itself hold spaces or a ')', so
            // fields are counted from the last one.
            const auto close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            // Skips ") ", so index 0 is the state, the file's third field; utime (14th) is then
            // index 11 and stime (15th) index 12.
            std::istringstream fields(stat.substr(close + 2));
            std::string field;
            long long utime = 0, stime = 0;
            for (int i = 0; i < 13 && fields >> field; ++i) {
                if (i == 11)
                    utime = std::atoll(field.c_str());
                if (i == 12)
                    stime = std::atoll(field.c_str());
            }
            // With 100 ticks a second a tick is 10,000,000 ns, so 25 ticks give 250 ms.
            cpu[tid] = (utime + stime) * (1'000'000'000LL / sysconf(_SC_CLK_TCK));
        }
        closedir(dir);
    }
    return cpu;
}

double MostCpuMs(const std::map<int, long long>& before, const std::map<int, long long>& after)
{
    long long most = 0;
    for (const auto& [tid, ns] : after) {
        // A thread missing from before counts from 0, and one missing from after is ignored. With
        // {7: 2000000} before and {7: 5000000, 9: 1000000} after, the result is 3.0.
        auto it = before.find(tid);
        most = std::max(most, ns - (it == before.end() ? 0 : it->second));
    }
    return most / 1e6;
}
} // namespace testsupport
