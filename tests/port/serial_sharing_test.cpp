// The serial device among other programs: one that holds it by its lock, and one that set
// the exclusive mark itself. (The port's own mark, set while it holds the device and taken
// away at the close, is in serial_test.cpp.)
#include "port/SerialPort.h"

#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Whether TIOCEXCL is set on the device (it is one mark for all its descriptors).
int Exclusive(int fd)
{
    int on = -1;
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &on), 0) << std::strerror(errno);
    return on;
}
} // namespace

// TIOCEXCL stays on the device while any descriptor of it is open, so the port sets it only
// once the lock is held and only when nobody else did: otherwise a refused open would lock
// everyone else out of another program's device.
TEST(SerialSharing, ExclusiveMarkOnlyWhileHeld)
{
    PtyPair pty;
    const int other = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0) << std::strerror(errno);
    ASSERT_EQ(Exclusive(other), 0);

    // Another program holds the device by its lock, as picocom does.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    port::SerialPort port;
    EXPECT_EQ(port.Open(pty.SlavePath()).error, port::PortError::Busy);
    EXPECT_EQ(Exclusive(other), 0) << "refused, and the other program's device left as it was";
    ASSERT_EQ(flock(other, LOCK_UN), 0);

    // A mark set by another holder is not ours to clear. Only root opens past it.
    ASSERT_EQ(ioctl(other, TIOCEXCL), 0);
    const port::PortStatus status = port.Open(pty.SlavePath());
    if (geteuid() == 0) {
        EXPECT_TRUE(status.Ok()) << status.text;
        port.Close();
    } else {
        EXPECT_FALSE(status.Ok());
    }
    EXPECT_EQ(Exclusive(other), 1);
    ioctl(other, TIOCNXCL);
    close(other);
}
