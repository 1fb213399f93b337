// The plain device watch (port/DeviceWatch.h) driven by a poll loop, as quorvane-cli would:
// no event loop, only the descriptor and Consume().
#include "port/DeviceWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// A pseudo-terminal named by its own path is never waited for: once it has gone, the next
// terminal any program asks for may get its number. A link to one, and any other device
// path, is watched as ever.
TEST(PortDeviceWatch, APseudoTerminalNamedByItsOwnPathIsNotWaitedFor)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0) << std::strerror(errno);
    TempDir dir;
    const std::string link = dir.path + "/com1";
    ASSERT_EQ(symlink(name, link.c_str()), 0);
    const struct
    {
        const char* what;
        std::string path;
        port::WatchKind kind;
    } cases[] = {
        {"a live terminal by its own path", name, port::WatchKind::Manual},
        {"the same, spelt with a dot", std::string("/dev/pts/./") + fs::path(name).filename().string(),
         port::WatchKind::Manual},
        {"a number no terminal has now", "/dev/pts/4000000", port::WatchKind::Manual},
        {"a link to a terminal", link, port::WatchKind::Changes},
        {"a serial device", dir.path + "/ttyUSB0", port::WatchKind::Changes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        port::DeviceWatch watch;
        EXPECT_EQ(watch.Watch(c.path), c.kind);
        EXPECT_EQ(port::IsOwnPseudoTerminalPath(c.path), c.kind == port::WatchKind::Manual);
        if (c.kind == port::WatchKind::Manual) {
            EXPECT_FALSE(watch.PathExists()) << "a Manual wait never finds its path back";
        }
    }
    close(slave);
    close(master);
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

// The pauses over the losses of one port: a loss after a steady connection starts them
// afresh, a connection that ends within 10 s of its opening (a flapping server, a kick for
// another client) carries them on, the operator's own opening resets them; none is shorter
// than 1 s after the loss.
TEST(PortDeviceWatch, ReconnectPausesCarryOnOverShortConnections)
{
    struct Step
    {
        enum { Lost, Failed, Reset } what;
        std::int64_t upMs = 0; // Lost: how long the connection was open
        int pauseMs = 0;       // the pause answered (none for Reset)
    };
    using S = Step;
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a server that is down",
         {{S::Lost, 3'600'000, 1000},
          {S::Failed, 0, 2000},
          {S::Failed, 0, 4000},
          {S::Failed, 0, 8000},
          {S::Failed, 0, 8000},
          {S::Failed, 0, 8000}}},
        {"a server that closes every connection after 0.2 s",
         {{S::Lost, 200, 1000},
          {S::Lost, 200, 2000},
          {S::Lost, 200, 4000},
          {S::Lost, 200, 8000},
          {S::Lost, 200, 8000}}},
        {"kicked at once, again and again", {{S::Lost, 0, 1000}, {S::Lost, 0, 2000}, {S::Lost, 1, 4000}}},
        {"failed tries and short connections count alike",
         {{S::Lost, 60'000, 1000}, {S::Failed, 0, 2000}, {S::Lost, 300, 4000}, {S::Failed, 0, 8000}}},
        {"a steady connection starts afresh",
         {{S::Lost, 200, 1000},
          {S::Lost, 200, 2000},
          {S::Lost, 200, 4000},
          {S::Lost, 10'000, 1000},
          {S::Lost, 200, 2000}}},
        {"just short of steady", {{S::Lost, 200, 1000}, {S::Lost, 9'999, 2000}, {S::Lost, 10'000, 1000}}},
        {"the operator's opening starts afresh",
         {{S::Lost, 200, 1000}, {S::Failed, 0, 2000}, {S::Failed, 0, 4000}, {S::Reset}, {S::Lost, 200, 1000}}},
        {"pauses stay bounded",
         [] {
             std::vector<Step> steps = {{S::Lost, 60'000, 1000}, {S::Failed, 0, 2000}, {S::Failed, 0, 4000}};
             steps.resize(1000, Step{S::Failed, 0, 8000});
             return steps;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port::RetryBackOff backOff;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.what == S::Reset) {
                backOff.Reset();
                continue;
            }
            const int pause = step.what == S::Lost ? backOff.Lost(step.upMs) : backOff.Failed();
            EXPECT_EQ(pause, step.pauseMs) << "step " << i;
        }
    }
}
