// The shipped Wireshark dissector (wireshark/quorvane.lua), run by tshark on captures made
// here: its texts against the dialog's CP949 rule, its test packet positions against the
// link engine's, and its loading beside another copy of itself.
#include "capture/Pcapng.h"
#include "link/TestPosition.h"
#include "tests/support/Cp949Rule.h"
#include "tests/support/sim_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <sys/wait.h>

using namespace linkstats;

namespace {
using capture::Direction;
using Raw = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const std::string kScript = QUORVANE_WIRESHARK_DIR "/quorvane.lua";

struct Result
{
    int status = -1; // the exit status, -1 when the command did not exit
    std::string out;
    std::string err;
};

// Runs a shell command; its standard error goes through a file in dir.
Result Shell(const std::string& command, const fs::path& dir)
{
    Result run;
    const fs::path errFile = dir / "stderr.txt";
    if (FILE* pipe = ::popen((command + " 2>" + errFile.string()).c_str(), "r")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            run.out.append(buf, n);
        const int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream err(errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    return run;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

fs::path WriteCapture(const fs::path& dir, const std::vector<Raw>& units)
{
    Raw file;
    capture::AppendSectionHeader(file, "test");
    capture::AppendInterface(file, {capture::kLinkType, "/dev/pts/1", "9600 8-N-1"});
    std::uint64_t time = 1'700'000'000'000'000ull;
    for (const Raw& unit : units)
        capture::AppendPacket(file, 0, time++, Direction::Inbound, unit);
    const fs::path path = dir / "units.pcapng";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path;
}

// One field of every packet, one line per packet, by tshark with the given script options.
Result Fields(const fs::path& capture, const std::string& field, const fs::path& dir, const std::string& options)
{
    return Shell(options + " -r " + capture.string() + " -T fields -e " + field, dir);
}

class Dissector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (Shell("command -v tshark", m_dir.path()).out.empty())
            FAIL() << "tshark is not installed (scripts/setup.sh installs it)";
    }
    const fs::path& dir() const { return m_dir.path(); }

private:
    simtest::TempDir m_dir;
};

// tshark's field output writes these control characters as C escapes.
std::string AsTsharkPrints(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\b')
            out += "\\b";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\f')
            out += "\\f";
        else
            out += c;
    }
    return out;
}

// Every lead byte 80..FF with every second byte between two letters, by the rule the dialog
// decodes with (tests/support/Cp949Rule.h). The text of a text packet runs to its first CR,
// LF or zero byte, as the receiving dialog shows it.
TEST_F(Dissector, TextsKeepTheDialogsRuleForEveryLeadAndSecondByte)
{
    const std::vector<testsupport::Cp949Row>& table = testsupport::Cp949Table();
    std::vector<Raw> units;
    for (const testsupport::Cp949Row& row : table) {
        Raw unit{0x02, 0x16, static_cast<std::uint8_t>(row.bytes.size())};
        unit.insert(unit.end(), row.bytes.begin(), row.bytes.end());
        unit.push_back(0x03);
        units.push_back(unit);
    }
    const Result run = Fields(WriteCapture(dir(), units), "quorvane.text", dir(), "tshark -X lua_script:" + kScript);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), units.size()) << run.err;
    int differ = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const testsupport::Cp949Row& row = table[i];
        const std::string shown = row.bytes.substr(0, row.bytes.find_first_of(std::string("\r\n\0", 3)));
        const std::string expected = AsTsharkPrints(testsupport::Cp949ByTheRule(shown));
        if (lines[i] != expected && ++differ <= 20) {
            ADD_FAILURE() << std::hex << "bytes 41 " << row.lead << " " << row.second << " 42: tshark \"" << lines[i]
                          << "\", by the rule \"" << expected << "\"";
        }
    }
    EXPECT_EQ(differ, 0) << "pairs that decode otherwise than the dialog";
}

// Positions across the cycle (its ends, where the low 16 bits of the state wrap, a spread of
// random ones) and payloads of no position (random bytes, a flipped bit, 19 bytes of the
// stream that start one draw off a packet's start), each in a test packet with a sound checksum.
TEST_F(Dissector, TestPacketPositionsAreTheLinkEngines)
{
    std::vector<TestPayload> payloads;
    for (const std::uint32_t k : {0u, 1u, 2u, 19u, 1u << 14, 1u << 16, (1u << 16) + 1, kSequenceCycle / 2,
                                  kSequenceCycle - 2, kSequenceCycle - 1})
        payloads.push_back(TestPayloadAt(k));
    std::mt19937 random(25);
    for (int i = 0; i < 2000; ++i)
        payloads.push_back(TestPayloadAt(random() % kSequenceCycle));
    for (int i = 0; i < 50; ++i) {
        TestPayload bytes{};
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        payloads.push_back(bytes);
        TestPayload flipped = TestPayloadAt(random() % kSequenceCycle);
        flipped[static_cast<std::size_t>(i) % flipped.size()] ^= 0x10;
        payloads.push_back(flipped);
    }
    for (const std::uint64_t draws : {std::uint64_t{2}, std::uint64_t{19}, 20 * std::uint64_t{123456} + 1}) {
        std::uint32_t state = GeneratorStateAfter(draws);
        TestPayload shifted{};
        for (auto& b : shifted)
            b = static_cast<std::uint8_t>(GeneratorDraw(state) & 0xFF);
        payloads.push_back(shifted);
    }
    std::vector<Raw> units;
    std::vector<std::string> expected;
    for (const TestPayload& payload : payloads) {
        const TestPacketBytes packet = MakeTestPacket(payload);
        units.emplace_back(packet.begin(), packet.end());
        const std::optional<std::uint32_t> k = PositionOf(payload);
        expected.push_back(k ? std::to_string(*k) : "");
    }
    const Result run =
        Fields(WriteCapture(dir(), units), "quorvane.test.position", dir(), "tshark -X lua_script:" + kScript);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), units.size()) << run.err;
    int found = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], expected[i]) << "packet " << i + 1;
        found += !expected[i].empty();
    }
    EXPECT_EQ(found, 2010); // the fixtures are what they say: every position found, no other
}

// A copy of the script that tells itself apart by its protocol column, optionally with a field
// of another name (as an older or newer version might have).
std::string Variant(const std::string& column, bool otherFields)
{
    std::ifstream in(kScript);
    std::string text(std::istreambuf_iterator<char>(in), {});
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace("pinfo.cols.protocol = \"Quorvane\"", "pinfo.cols.protocol = \"" + column + "\"");
    if (otherFields)
        replace("\"Payload length\"", "\"Length of the payload\"");
    return text;
}

// The installed plugin (here a personal one, in HOME) and a copy named with -X lua_script:
// the one named last decodes, and tshark runs without a Lua error, in either order. A copy
// whose fields differ from the loaded one's keeps out and says so.
TEST_F(Dissector, LoadsBesideAnotherCopyOfItself)
{
    struct Case
    {
        const char* what;
        std::string installed; // the script in the plugin folder
        std::string named;     // the script named with -X lua_script:
        const char* decodes;   // protocol column
        bool notUsed;          // the named copy says it is not used
    };
    const std::string shipped = Variant("Quorvane", false);
    const Case cases[] = {
        {"the same script twice", shipped, shipped, "Quorvane", false},
        {"another build installed", Variant("Installed", false), shipped, "Quorvane", false},
        {"another build named", shipped, Variant("Named", false), "Named", false},
        {"installed with other fields", Variant("Installed", true), shipped, "Installed", true},
    };
    const fs::path capture = WriteCapture(dir(), {{'$', '?', '\r'}});
    for (const Case& c : cases) {
        simtest::TempDir home;
        const fs::path plugins = home.path() / ".local/lib/wireshark/plugins";
        fs::create_directories(plugins);
        std::ofstream(plugins / "quorvane.lua") << c.installed;
        std::ofstream(home.path() / "named.lua") << c.named;
        const Result run =
            Fields(capture, "_ws.col.Protocol -e quorvane.setting", dir(),
                   "HOME=" + home.path().string() + " tshark -X lua_script:" + (home.path() / "named.lua").string());
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        EXPECT_EQ(run.out, std::string(c.decodes) + "\tread request\n") << c.what << "\n" << run.err;
        EXPECT_EQ(run.err.find("Lua: Error"), std::string::npos) << c.what << "\n" << run.err;
        EXPECT_EQ(run.err.find("is not used") != std::string::npos, c.notUsed) << c.what << "\n" << run.err;
    }
}
} // namespace
