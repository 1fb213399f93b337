// A hand-played far end on a pseudo-terminal (COM1) that sends a stream while a command
// runs. It sends once the port is configured, because opening the port discards whatever
// was queued before: the command is run at 19200 bit/s, which the terminal shows once the
// port has applied its settings, seen through a descriptor opened before the port (which
// then holds the device exclusively).
#pragma once

#include "tests/cli/CliRun.h"
#include "tests/support/PtyPair.h"

#include <fcntl.h>
#include <functional>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace clitest {

class FarEnd
{
public:
    FarEnd() : m_watch(open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~FarEnd()
    {
        if (m_watch >= 0)
            close(m_watch);
    }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    // Runs the command (which must ask for --baud 19200) while the stream is sent.
    Result SendDuring(const std::vector<unsigned char>& stream, const std::vector<std::string>& args)
    {
        return RunWhenConfigured(args, [&] { pty.Send(stream); });
    }
    // Runs the command and closes the far end (the device goes away) once the port is open.
    Result HangUpDuring(const std::vector<std::string>& args)
    {
        return RunWhenConfigured(args, [&] { pty.CloseMaster(); });
    }

    PtyPair pty;

private:
    Result RunWhenConfigured(const std::vector<std::string>& args, const std::function<void()>& act)
    {
        std::thread actor([&] {
            const bool configured = simtest::waitFor([&] {
                termios tio{};
                return tcgetattr(m_watch, &tio) == 0 && cfgetospeed(&tio) == B19200;
            });
            EXPECT_TRUE(configured) << "the port never applied 19200 bit/s";
            if (configured)
                act();
        });
        Result r = Cli(args);
        actor.join();
        return r;
    }

    int m_watch;
};

} // namespace clitest
