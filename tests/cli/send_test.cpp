// quorvane-cli's send: the bytes on the line for each form of text and LED packet, compared
// with literal frames on a pseudo-terminal; the refusals that send nothing; and the echo's
// round trip through the simulator's echoing module.
#include "tests/cli/CliRun.h"
#include "tests/support/PtyPair.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {
using namespace clitest;
using nlohmann::json;

std::string Hex(const std::vector<unsigned char>& bytes)
{
    std::string text;
    for (unsigned char b : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", b);
        text += two;
    }
    return text;
}

std::vector<std::string> Send(std::initializer_list<std::string> more)
{
    std::vector<std::string> args{"send", "--port", "COM1"};
    args.insert(args.end(), more);
    return args;
}

struct Frame
{
    std::vector<std::string> args;
    std::vector<unsigned char> line; // what the far end receives
};

TEST(CliSend, WritesTheDialogsBytesForTextAndLeds)
{
    const Frame kFrames[] = {
        // Slave mode: the bare packet; the text in code page 949 with CR LF after it.
        {Send({"--text", "AB"}), {0x02, 0x16, 0x04, 'A', 'B', 0x0D, 0x0A, 0x03}},
        {Send({"--text", "가"}), {0x02, 0x16, 0x04, 0xB0, 0xA1, 0x0D, 0x0A, 0x03}},
        {Send({"--text", ""}), {0x02, 0x16, 0x02, 0x0D, 0x0A, 0x03}},
        // Twenty bytes, the most a packet holds.
        {Send({"--text", "가나다라마바사아자차"}),
         {0x02, 0x16, 0x16, 0xB0, 0xA1, 0xB3, 0xAA, 0xB4, 0xD9, 0xB6, 0xF3, 0xB8, 0xB6,
          0xB9, 0xD9, 0xBB, 0xE7, 0xBE, 0xC6, 0xC0, 0xDA, 0xC2, 0xF7, 0x0D, 0x0A, 0x03}},
        {Send({"--led", "1:off"}), {0x02, 0x15, 0x02, 0x01, 0x00, 0x03}},
        // DA and RP do not travel in Slave mode.
        {Send({"--led", "3:on", "--da", "7", "--rp", "1"}), {0x02, 0x15, 0x02, 0x03, 0x01, 0x03}},
        // Master mode: RP, DA and the packet in one SLIP frame, DA 255 and RP 0 unless given.
        {Send({"--master", "--led", "2:on"}), {0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x02, 0x01, 0x03, 0xC0}},
        {Send({"--master", "--text", "hi", "--da", "20", "--rp", "0x81"}),
         {0xC0, 0x81, 0x14, 0x02, 0x16, 0x04, 'h', 'i', 0x0D, 0x0A, 0x03, 0xC0}},
        // END and ESC inside the frame are escaped: RP 0xDB, DA 0xC0, the text's 0xC0.
        {Send({"--master", "--led", "3:off", "--da", "192", "--rp", "219"}),
         {0xC0, 0xDB, 0xDD, 0xDB, 0xDC, 0x02, 0x15, 0x02, 0x03, 0x00, 0x03, 0xC0}},
        {Send({"--master", "--text", "자"}),
         {0xC0, 0x00, 0xFF, 0x02, 0x16, 0x04, 0xDB, 0xDC, 0xDA, 0x0D, 0x0A, 0x03, 0xC0}},
    };
    for (const Frame& f : kFrames) {
        PtyPair pty;
        const std::string what = f.args[3] + " " + f.args.back();
        const Result r = Cli(f.args);
        ASSERT_EQ(r.code, 0) << what << ": " << r.err;
        // The command has ended: everything it wrote is in the terminal's queue.
        EXPECT_EQ(Hex(pty.ReceiveAvailable()), Hex(f.line)) << what;
        EXPECT_EQ(r.out, Hex(f.line) + "\n") << what;
        EXPECT_EQ(r.err, "") << what;
    }
}

TEST(CliSend, RefusesBadValuesAndSendsNothing)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* message;
    };
    const Case kCases[] = {
        {Send({"--text", "가나다라마바사아자차A"}), "--text is 21 bytes in code page 949"},
        {Send({"--text", "가나다라마바사아자차카"}), "--text is 22 bytes"},
        {Send({"--text", "\xF0\x9F\x98\x80"}), "code page 949 cannot carry"},
        {Send({"--text", "\xFF"}), "code page 949 cannot carry"},
        {Send({"--led", "4:on"}), "--led must be LED:STATE"},
        {Send({"--led", "0:off"}), "--led must be LED:STATE"},
        {Send({"--led", "2:dim"}), "--led must be LED:STATE"},
        {Send({"--led", "2"}), "--led must be LED:STATE"},
        {Send({"--led", "2:ON"}), "--led must be LED:STATE"},
        {Send({}), "send needs --text TEXT or --led N:on|off"},
        {Send({"--text", "a", "--led", "1:on"}), "excludes"},
        {Send({"--led", "1:on", "--da", "256"}), "--da must be a number from 0 to 255"},
        {Send({"--led", "1:on", "--echo-wait-ms", "100"}), "--echo-wait-ms needs --echo"},
        {Send({"--led", "1:on", "--echo", "--echo-wait-ms", "0"}), "--echo-wait-ms must be a number from 1"},
    };
    for (const Case& c : kCases) {
        PtyPair pty;
        const speed_t before = pty.LineSpeed();
        pty.Send({'x'});
        const Result r = Cli(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.message;
        // Nothing written, and the port never opened: the line is as it was, and the byte
        // waiting in it was not purged by an opening.
        EXPECT_EQ(Hex(pty.ReceiveAvailable()), "") << c.message;
        EXPECT_EQ(pty.LineSpeed(), before) << c.message;
    }
}

using CliSendEcho = SimulatorTest;

// The master station addresses the echoing module (ID 20); the slave on COM3 sends to it by
// its stored DA. Module 30 echoes nothing.
TEST_F(CliSendEcho, GivesTheRoundTripOrExitsFourWithoutAnEcho)
{
    Result r = Cli({"send", "--port", "COM1", "--master", "--da", "20", "--led", "2:on", "--echo", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    json j = json::parse(r.out);
    EXPECT_EQ(j["sent"], "C0 00 14 02 15 02 02 01 03 C0");
    EXPECT_GT(j["echo_ms"].get<double>(), 0.0);
    EXPECT_EQ(j.size(), 2u);

    r = Cli({"send", "--port", "COM3", "--text", "안녕", "--echo"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "02 16 06 BE C8 B3 E7 0D 0A 03");
    EXPECT_EQ(r.out.rfind("echo after ", std::string::npos), r.out.find('\n') + 1) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 4), " ms\n") << r.out;

    r = Cli({"send", "--port", "COM1", "--master", "--da", "30", "--text", "x", "--echo", "--echo-wait-ms", "300",
             "--json"});
    EXPECT_EQ(r.code, 4);
    j = json::parse(r.out);
    EXPECT_EQ(j["sent"], "C0 00 1E 02 16 03 78 0D 0A 03 C0");
    EXPECT_TRUE(j["echo_ms"].is_null());
    EXPECT_NE(r.err.find("quorvane-cli: no echo came back within 300 ms"), std::string::npos) << r.err;

    // Without --echo nothing is awaited, and no echo_ms is given.
    r = Cli({"send", "--port", "COM1", "--master", "--da", "30", "--led", "1:on", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), json::parse(R"({"sent": "C0 00 1E 02 15 02 01 01 03 C0"})"));
}

TEST_F(CliSendEcho, SeveralPortsEachSendAndGetTheirEcho)
{
    StartSimulator(0.0, {{sim::Settings{40, 20, 0, 0, 3, 'N'}, false}});
    const Result r = Cli({"send", "--port", "COM3", "--port", "COM4", "--led", "1:on", "--echo", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::map<std::string, nlohmann::ordered_json> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::ordered_json::parse(line);
        EXPECT_EQ(j.begin().key(), "port");
        lines[j["port"]] = j;
    }
    ASSERT_EQ(lines.size(), 2u) << r.out;
    for (const char* port : {"COM3", "COM4"}) {
        EXPECT_EQ(lines[port]["sent"], "02 15 02 01 01 03") << port;
        EXPECT_GT(lines[port]["echo_ms"].get<double>(), 0.0) << port;
    }

    // A port that cannot be opened ends only its own session, with its own line.
    const Result missing = Cli({"send", "--port", "COM3", "--port", "/dev/quorvane-none", "--led", "1:on", "--json"});
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.out.find(R"("port":"/dev/quorvane-none","exit":3)"), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find(R"({"port":"COM3","sent":"02 15 02 01 01 03"})"), std::string::npos) << missing.out;
}

} // namespace
