// The line a session opens: a COMn stands for the device the port's rule maps it to, a path
// or network port is opened as given; the opening's failure names the port as given and,
// for a COMn, the device it stood for.
#include "session/ExitCode.h"
#include "session/PortSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

// QUORVANE_COM3 stands in for whatever COM3 means on this machine.
class SessionPortSpec : public ::testing::Test
{
protected:
    SessionPortSpec() { setenv("QUORVANE_COM3", "/dev/quorvane-no-such-com3", 1); }
    ~SessionPortSpec() override { unsetenv("QUORVANE_COM3"); }
};

TEST_F(SessionPortSpec, AComNumberStandsForItsDeviceAndAPathForItself)
{
    struct Case
    {
        int comNumber;
        const char* devicePath;
        const char* name;
        const char* opened;
    };
    const Case cases[] = {
        {3, "", "COM3", "/dev/quorvane-no-such-com3"},
        // A path given wins over the COM number left at its default or set.
        {3, "/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {1, "tcp://127.0.0.1:4000", "tcp://127.0.0.1:4000", "tcp://127.0.0.1:4000"},
    };
    for (const Case& c : cases) {
        session::PortSpec spec;
        spec.comNumber = c.comNumber;
        spec.devicePath = c.devicePath;
        EXPECT_EQ(spec.Name(), c.name);
        EXPECT_EQ(spec.DevicePath(), c.opened);
        EXPECT_EQ(session::PortSession(spec).DevicePath(), c.opened);
    }
}

TEST_F(SessionPortSpec, AFailedOpeningNamesThePortOnceAndTheDeviceOfACom)
{
    struct Case
    {
        int comNumber;
        const char* devicePath;
        const char* message;
    };
    const Case cases[] = {
        {3, "", "quorvane-cli: cannot open COM3 (/dev/quorvane-no-such-com3): No such file or directory\n"},
        {3, "/dev/quorvane-no-such-port",
         "quorvane-cli: cannot open /dev/quorvane-no-such-port: No such file or "
         "directory\n"},
    };
    for (const Case& c : cases) {
        session::PortSpec spec;
        spec.comNumber = c.comNumber;
        spec.devicePath = c.devicePath;
        session::PortSession port(spec);
        std::ostringstream err;
        EXPECT_EQ(port.Open(err), session::kExitNoPort);
        EXPECT_EQ(err.str(), c.message);
    }
}

} // namespace
