# read_settings() on an open session, N times: the in-process cost of one read.
import sys, time, quorvane
n = int(sys.argv[2])
with quorvane.open(sys.argv[1]) as module:
    module.read_settings()
    times = []
    for _ in range(n):
        t = time.perf_counter()
        module.read_settings()
        times.append((time.perf_counter() - t) * 1000)
times.sort()
print(f"read_settings() on an open session: median {times[n // 2]:.2f} ms, min {times[0]:.2f}, max {times[-1]:.2f} ({n} reads)")
