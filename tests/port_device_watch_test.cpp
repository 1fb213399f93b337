// The plain device watch (port/DeviceWatch.h) driven by a poll loop, as quorvane-cli would:
// no event loop, only the descriptor and Consume().
#include "port/DeviceWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed with everything in it.
struct TempDir
{
    TempDir()
    {
        char name[] = "/tmp/port_device_watch_XXXXXX";
        if (mkdtemp(name))
            path = name;
        else
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

// Polls the watch until Consume() answers something, as a loop would (bounded only so that
// a broken watch cannot hang the test).
port::DeviceWatch::Consumed NextChange(port::DeviceWatch& watch)
{
    for (int i = 0; i < 600; ++i) {
        pollfd p{watch.Fd(), POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            const port::DeviceWatch::Consumed got = watch.Consume();
            if (got != port::DeviceWatch::Consumed::Nothing)
                return got;
        }
    }
    return port::DeviceWatch::Consumed::Nothing;
}

TEST(PortDeviceWatch, APathThatComesBackIsSeenThroughTheDescriptor)
{
    TempDir dir;
    // Under a folder that does not exist yet, as /dev/serial/by-id after the last adapter.
    const std::string path = dir.path + "/by-id/adapter";
    port::DeviceWatch watch;
    ASSERT_EQ(watch.Watch(path), port::WatchKind::Changes);
    ASSERT_GE(watch.Fd(), 0);
    EXPECT_FALSE(watch.PathExists());

    fs::create_directory(dir.path + "/by-id");
    ASSERT_EQ(NextChange(watch), port::DeviceWatch::Consumed::Changed);
    EXPECT_FALSE(watch.PathExists()) << "the folder alone is no device";

    const int file = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    close(file);
    ASSERT_EQ(NextChange(watch), port::DeviceWatch::Consumed::Changed);
    EXPECT_TRUE(watch.PathExists());

    watch.Stop();
    EXPECT_FALSE(watch.IsWatching());
    fs::remove(path);
    const int again = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(again, 0);
    close(again);
    pollfd p{watch.Fd(), POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
        EXPECT_EQ(watch.Consume(), port::DeviceWatch::Consumed::Nothing) << "no change after Stop";
    }
}

TEST(PortDeviceWatch, AWatchThatCannotBeArmedLooksByPolling)
{
    port::InotifyCalls& calls = port::DeviceWatchInotifyCalls();
    const port::InotifyCalls saved = calls;
    calls.addWatch = [](int, const char*, std::uint32_t) {
        errno = ENOSPC;
        return -1;
    };
    TempDir dir;
    port::DeviceWatch watch;
    EXPECT_EQ(watch.Watch(dir.path + "/ttyUSB0"), port::WatchKind::Polling);
    EXPECT_EQ(watch.Kind(), port::WatchKind::Polling);
    EXPECT_TRUE(watch.IsWatching());
    calls = saved;
}

} // namespace

// A network port has no node to watch: the watch says so, and the caller's tries come after
// pauses that grow to a bound, never faster and never never.
TEST(PortDeviceWatch, ANetworkPortIsTriedAgainAfterGrowingPauses)
{
    port::DeviceWatch watch;
    EXPECT_EQ(watch.Watch("rfc2217://bench-pi:3001"), port::WatchKind::Retrying);
    EXPECT_TRUE(watch.PathExists()); // only a try can tell
    EXPECT_EQ(watch.Watch("tcp://10.0.0.7:4001"), port::WatchKind::Retrying);
    const struct
    {
        unsigned attempt;
        int pauseMs;
    } cases[] = {{0, 1000}, {1, 2000}, {2, 4000}, {3, 8000}, {4, 8000}, {1000, 8000}, {~0u, 8000}};
    for (const auto& c : cases)
        EXPECT_EQ(port::RetryPauseMs(c.attempt), c.pauseMs) << c.attempt;
}
