// What the kernel knows of this process's threads (/proc/self/task): how many worker
// threads run, and how much CPU each thread has used. Tests use it to see that a reader
// thread has left, and that no thread goes on running while the program idles.
#pragma once

#include <map>

namespace testsupport {
// Threads named as the platform names its worker threads ("quorvane-worker").
int WorkerThreadCount();
// CPU time in ns of every thread of this process but the calling one, by thread id.
std::map<int, long long> OtherThreadsCpu();
// The most CPU that any one thread used between two snapshots, in ms.
double MostCpuMs(const std::map<int, long long>& before, const std::map<int, long long>& after);
} // namespace testsupport
