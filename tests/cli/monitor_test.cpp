// quorvane-cli's monitor: what arrives, taken apart as the dialog takes it, one line each.
#include "link/TestSequence.h"
#include "tests/cli/FarEnd.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {
using namespace clitest;

TEST(CliMonitor, DecodesFramesPacketsAndRepliesInMasterMode)
{
    // A SLIP frame with an LED packet, one with a test packet (position 2, whose payload
    // holds a CR), a reply line, and noise outside any frame.
    std::vector<unsigned char> stream = {0x41, 0xC0, 0x00, 0x0A, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0xC0};
    const auto test = linkstats::MakeTestPacket(linkstats::TestPayloadAt(2));
    stream.insert(stream.end(), {0xC0, 0x00, 0x14});
    for (unsigned char b : test) {
        if (b == 0xC0 || b == 0xDB)
            stream.insert(stream.end(), {0xDB, static_cast<unsigned char>(b == 0xC0 ? 0xDC : 0xDD)});
        else
            stream.push_back(b);
    }
    stream.push_back(0xC0);
    for (char c : std::string("%ID010\r"))
        stream.push_back(static_cast<unsigned char>(c));

    simtest::TempDir dir;
    const std::string log = (dir.path() / "monitor.log").string();
    FarEnd farEnd;
    const Result r = farEnd.SendDuring(stream, {"monitor", "--port", "COM1", "--baud", "19200", "--master", "--json",
                                                "--duration", "1", "--log", log});
    ASSERT_EQ(r.code, 0) << r.err;

    std::vector<nlohmann::json> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 5u) << r.out;
    const std::pair<const char*, const char*> kinds[] = {{"frame", "00 0A 02 15 02 01 01 03"},
                                                         {"packet", "02 15 02 01 01 03"},
                                                         {"frame", nullptr},
                                                         {"packet", nullptr},
                                                         {"reply", nullptr}};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["kind"], kinds[i].first) << i;
        if (kinds[i].second) {
            EXPECT_EQ(lines[i]["bytes"], kinds[i].second) << i;
        }
        EXPECT_EQ(lines[i]["time"].get<std::string>().size(), 24u) << "ISO time with ms: " << lines[i]["time"];
    }
    EXPECT_EQ(lines[1]["type"], "led");
    EXPECT_EQ(lines[1]["led"], 1);
    EXPECT_EQ(lines[1]["state"], 1);
    EXPECT_EQ(lines[3]["type"], "test");
    EXPECT_EQ(lines[3]["position"], 2);
    EXPECT_EQ(lines[4]["line"], "%ID010");
    EXPECT_EQ(lines[4]["setting"], "id");
    EXPECT_EQ(lines[4]["value"], 10);

    std::ifstream logFile(log);
    std::stringstream logged;
    logged << logFile.rdbuf();
    EXPECT_EQ(logged.str(), r.out);
}

// A device that goes away (the far end closes, as an unplugged adapter) ends the command at
// once with the reason and exit 3, not with success at the end of the duration.
TEST(CliMonitor, ALostDeviceEndsTheCommand)
{
    const std::vector<std::string> commands[] = {
        {"monitor", "--port", "COM1", "--baud", "19200", "--duration", "600"},
        {"linktest", "--receive", "--port", "COM1", "--baud", "19200", "--duration", "600"},
    };
    for (const auto& args : commands) {
        FarEnd farEnd;
        const Result r = farEnd.HangUpDuring(args);
        EXPECT_EQ(r.code, 3) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("the device " + farEnd.pty.SlavePath() + " went away"), std::string::npos) << r.err;
    }
}

} // namespace
