// The simulated module's EEPROM: its settings file and the factory fallback.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/Eeprom.h"
#include "tests/support/sim_support.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sim;
using simtest::TempDir;

namespace {

namespace fs = std::filesystem;

// The speed argument is an index, one less than the digit in the text forms: 3 with 'N' is written
// "4N". The arguments are in the order Settings is initialized with, and five of them share one
// type, so two swapped numbers would still compile.
Settings settings(std::uint8_t id, std::uint8_t da, std::uint8_t rp, std::uint8_t ch, std::uint8_t speed, char parity)
{
    return Settings{id, da, rp, ch, speed, parity};
}

void writeText(const std::filesystem::path& p, const std::string& text)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller goes on to read it. Truncating lets one path be rewritten with
    // shorter contents.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Loads file and expects the factory values, as for a corrupt file, with a warning that
// names the file and holds warning.
void expectFactoryForCorrupt(const std::filesystem::path& file, const Settings& factory, const std::string& warning)
{
    // The capture has to start before the constructor runs, as the file is loaded and the warning
    // printed there.
    testing::internal::CaptureStderr();
    Eeprom e(file, factory);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.GetSource(), Eeprom::Source::FactoryCorrupt);
    EXPECT_EQ(e.GetSettings(), factory);
    EXPECT_NE(err.find(warning), std::string::npos) << err;
    EXPECT_NE(err.find(file.string()), std::string::npos) << err;
}

} // namespace

TEST(SimSettingsList, AcceptsTheFactoryForm)
{
    EXPECT_EQ(ParseSettingsList("10,10,0,0,4N"), settings(10, 10, 0, 0, 3, 'N'));
    // Blanks around a field are accepted, and this line holds upper ends: ID 255, channel 19 and
    // speed digit 6, which becomes index 5.
    EXPECT_EQ(ParseSettingsList(" 255 ,0,129,19,6E"), settings(255, 0, 129, 19, 5, 'E'));
    EXPECT_EQ(ParseSettingsList("1,2,3,9,1O"), settings(1, 2, 3, 9, 0, 'O'));
    EXPECT_EQ(FormatSettingsList(settings(20, 10, 129, 19, 5, 'E')), "20,10,129,19,6E");
}

TEST(SimSettingsList, RejectsWhatIsNotFiveValidFields)
{
    // Most entries break a single rule: a number beyond a byte (256), a channel past 19, a speed
    // digit outside 1 to 6, a parity letter that is unknown, missing or doubled, an empty field,
    // or one field too few or too many.
    for (const char* bad : {"", "10,10,0,0", "10,10,0,0,4N,1", "256,10,0,0,4N", "10,-1,0,0,4N", "10,10,0,20,4N",
                            "10,10,0,0,7N", "10,10,0,0,0N", "10,10,0,0,4X", "10,10,0,0,4", "10,10,0,0,4NN",
                            "a,10,0,0,4N", "10,,0,0,4N", "1000,10,0,0,4N"}) {
        EXPECT_FALSE(ParseSettingsList(bad).has_value()) << bad;
    }
}

TEST(SimSettingsFile, ReadsWhatItWritesAndToleratesCommentsAndOrder)
{
    Settings s = settings(42, 7, 0x81, 12, 0, 'O');
    EXPECT_EQ(ParseSettingsFile(FormatSettingsFile(s)), s);
    // The keys come in reverse order, with a comment, a blank line and one CR LF ending among
    // them; "2E" gives speed index 1 and parity 'E'.
    EXPECT_EQ(ParseSettingsFile("SP=2E\n# note\n\nCH=3\r\nRP=1\nDA=2\nID=0\n"), settings(0, 2, 1, 3, 1, 'E'));
}

TEST(SimSettingsFile, CorruptContentsAreRejected)
{
    // Complete on its own, so a repeated ID or an unknown key appended to it is the sole reason
    // for the rejection. The entry with a NUL byte passes its length explicitly, since a string
    // built from the bare literal would end at "ID=1".
    const std::string good = "ID=10\nDA=10\nRP=0\nCH=0\nSP=4N\n";
    for (const std::string& bad :
         {std::string(""), std::string("ID=10\nDA=10\nRP=0\nCH=0\n"), good + "ID=11\n", good + "XX=1\n",
          std::string("ID=300\nDA=10\nRP=0\nCH=0\nSP=4N\n"), std::string("ID=10\nDA=10\nRP=0\nCH=20\nSP=4N\n"),
          std::string("ID=10\nDA=10\nRP=0\nCH=0\nSP=9N\n"), std::string("ID=10\nDA=10\nRP=0\nCH=0\nSP=4N\ngarbage\n"),
          std::string("ID=1\0\nDA=10\nRP=0\nCH=0\nSP=4N\n", 27)}) {
        EXPECT_FALSE(ParseSettingsFile(bad).has_value()) << bad;
    }
}

TEST(SimSettings, MasterStationIsIdEqualsDaOutsideTheRepeaterRange)
{
    struct Case
    {
        std::uint8_t id, da;
        bool master;
    };
    // Equal addresses count at 0, 8, 10 and 254, but not at 1, 7 or 255; 20 with 10 fails because
    // the two differ.
    for (Case c : {Case{0, 0, true}, Case{8, 8, true}, Case{254, 254, true}, Case{10, 10, true}, Case{1, 1, false},
                   Case{7, 7, false}, Case{255, 255, false}, Case{20, 10, false}}) {
        // The casts print the addresses as numbers; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(IsMasterStation(settings(c.id, c.da, 0, 0, 3, 'N')), c.master) << int(c.id) << "/" << int(c.da);
    }
}

TEST(SimEeprom, StoredSettingsSurviveANewEeprom)
{
    TempDir dir;
    auto file = dir.path() / "module1.eeprom";
    Settings factory = settings(10, 10, 0, 0, 3, 'N');
    // Each field differs from its factory value, so one that was not stored or not read back shows
    // up in the comparison.
    Settings changed = settings(42, 42, 0x81, 19, 5, 'E');
    {
        Eeprom e(file, factory);
        EXPECT_EQ(e.GetSource(), Eeprom::Source::FactoryMissing);
        EXPECT_EQ(e.GetSettings(), factory);
        e.Store(changed);
        EXPECT_EQ(e.GetSettings(), changed);
    }
    // The same factory values are passed again, so the changed ones can only have come from the
    // file.
    Eeprom again(file, factory);
    EXPECT_EQ(again.GetSource(), Eeprom::Source::File);
    EXPECT_EQ(again.GetSettings(), changed);
    // Written through a temporary file that is renamed: nothing else is left in the directory.
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(SimEeprom, CorruptFileGivesFactoryValuesAndAWarning)
{
    TempDir dir;
    auto file = dir.path() / "module1.eeprom";
    Settings factory = settings(20, 10, 0, 0, 3, 'N');
    // Binary bytes, a settings text cut off after "DA=", and a file far longer than any valid one;
    // each replaces the one before it at the same path.
    for (const std::string& contents :
         {std::string("\x01\x02\xff garbage"), std::string("ID=10\nDA="), std::string(100000, 'A')}) {
        writeText(file, contents);
        expectFactoryForCorrupt(file, factory, "corrupt");
    }
}

// Opened so that nothing can block the start (a FIFO without a writer would, in open()), and
// nothing is followed elsewhere.
TEST(SimEeprom, AnythingButARegularFileIsCorruptAndNeverBlocks)
{
    struct Case
    {
        const char* what;
        // Returns void because ASSERT_EQ needs that; a failed assertion leaves only the lambda,
        // and the loop below still goes on.
        std::function<void(const fs::path& file, const fs::path& dir)> make;
    };
    const Case cases[] = {
        {"directory", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }},
        {"FIFO without a writer", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"symlink to a valid file",
         [](const fs::path& f, const fs::path& dir) {
             // The link's target holds valid settings unlike the factory's, so following it would
             // give 42 as ID and File as source instead of passing unnoticed.
             writeText(dir / "elsewhere", FormatSettingsFile(settings(42, 42, 0x81, 19, 5, 'E')));
             fs::create_symlink(dir / "elsewhere", f);
         }},
        {"symlink to a device", [](const fs::path& f, const fs::path&) { fs::create_symlink("/dev/zero", f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case keeps the name free for the next entry to be created.
        TempDir dir;
        const fs::path file = dir.path() / "module1.eeprom";
        c.make(file, dir.path());
        expectFactoryForCorrupt(file, settings(10, 10, 0, 0, 3, 'N'), "corrupt (not a regular file)");
    }
}

TEST(SimEeprom, UnwritableFileKeepsTheSettingsInMemory)
{
    TempDir dir;
    writeText(dir.path() / "plain-file", "x");
    // A directory below a plain file cannot exist, so the write fails even for root.
    Eeprom e(dir.path() / "plain-file" / "module1.eeprom", Settings{});
    Settings changed = settings(1, 2, 3, 4, 0, 'O');
    // Capturing starts after the constructor, so the text checked below is what Store printed and
    // not a warning from loading.
    testing::internal::CaptureStderr();
    e.Store(changed);
    std::string err = testing::internal::GetCapturedStderr();
    // A failed write does not undo the change: the new settings are in force for as long as this
    // object lives.
    EXPECT_EQ(e.GetSettings(), changed);
    EXPECT_NE(err.find("cannot"), std::string::npos) << err;
    // ENOTDIR is the error for a path that goes through a plain file as if it were a directory.
    EXPECT_NE(err.find(std::strerror(ENOTDIR)), std::string::npos) << "the reason is missing: " << err;
}

#endif
