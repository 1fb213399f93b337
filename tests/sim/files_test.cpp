// The simulator's own files: the EEPROM files and the info file are written whole, through
// temporary files nobody else can plant or redirect; what killed runs left is cleared at
// start; only regular files are read as EEPROM contents.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/AtomicFile.h"
#include "sim/Eeprom.h"
#include "sim/Simulator.h"
#include "tests/support/sim_support.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace sim;
using simtest::readTextFile;
using simtest::TempDir;

namespace {

namespace fs = std::filesystem;

const Settings kFactory{10, 10, 0, 0, 3, 'N'};
const Settings kStored{42, 42, 0x81, 19, 5, 'E'};

void writeText(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::set<std::string> namesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

} // namespace

// A shared directory such as /tmp: another user plants a symlink to a file of ours, or a file
// of their own, at the name a temporary file would have had (the target's name, ".tmp." and
// our process ID), or a symlink at the target itself.
TEST(SimFiles, NothingPlantedAtTheTemporaryNamesIsFollowedOrReused)
{
    struct Writer
    {
        const char* target;
        std::function<void(const fs::path&)> write;
        std::string expected;
    };
    const Writer writers[] = {
        {"info", [](const fs::path& p) { ASSERT_EQ(WriteFileAtomically(p, "QUORVANE_COM1=/dev/pts/9\n", false), 0); },
         "QUORVANE_COM1=/dev/pts/9\n"},
        {"module1.eeprom", [](const fs::path& p) { Eeprom(p, kFactory).Store(kStored); }, FormatSettingsFile(kStored)},
    };
    enum class Plant { SymlinkAtTemporary, FileAtTemporary, SymlinkAtTarget };
    for (const Writer& w : writers) {
        for (Plant plant : {Plant::SymlinkAtTemporary, Plant::FileAtTemporary, Plant::SymlinkAtTarget}) {
            SCOPED_TRACE(std::string(w.target) + ", plant " + std::to_string(static_cast<int>(plant)));
            TempDir shared;
            TempDir elsewhere;
            const fs::path victim = elsewhere.path() / "victim";
            writeText(victim, "keep\n");
            const fs::path target = shared.path() / w.target;
            const fs::path planted = plant == Plant::SymlinkAtTarget
                                         ? target
                                         : fs::path(target.string() + ".tmp." + std::to_string(::getpid()));
            if (plant == Plant::FileAtTemporary) {
                writeText(planted, "QUORVANE_COM1=$(rm -rf ~)\n");
                fs::permissions(planted, fs::perms::all);
            } else {
                fs::create_symlink(victim, planted);
            }
            struct stat plantedStat
            {
            };
            ASSERT_EQ(::lstat(planted.c_str(), &plantedStat), 0);

            w.write(target);

            EXPECT_EQ(readTextFile(victim), "keep\n");
            struct stat st
            {
            };
            ASSERT_EQ(::lstat(target.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_NE(st.st_ino, plantedStat.st_ino);
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(st.st_mode & 077, 0u) << "a file of ours that others may write";
            EXPECT_EQ(readTextFile(target), w.expected);
            // Nothing else is left in the directory: no temporary file of ours, and a planted
            // entry (not ours to remove) where it was.
            std::set<std::string> expected{w.target};
            expected.insert(planted.filename().string());
            EXPECT_EQ(namesIn(shared.path()), expected);
        }
    }
}

TEST(SimFiles, TemporaryFilesOfKilledRunsAreRemovedAtStartAndNothingElse)
{
    TempDir state;
    TempDir elsewhere;
    writeText(elsewhere.path() / "victim", "keep\n");
    writeText(state.path() / "module1.eeprom", FormatSettingsFile(kStored));
    const std::set<std::string> leftovers{"module1.eeprom.tmp.4242", "module2.eeprom.tmp.aB3dE9",
                                          "module17.eeprom.tmp.1"};
    for (const std::string& name : leftovers) {
        writeText(state.path() / name, "ID=1\n");
    }
    fs::create_symlink(elsewhere.path() / "victim", state.path() / "module1.eeprom.tmp.4243");
    const std::set<std::string> others{"module1.eeprom",
                                       "module1.eeprom.tmp",
                                       "module1.eeprom.tmp.toolong",
                                       "module1.eeprom.tmp.a-b",
                                       "modulex.eeprom.tmp.123",
                                       "info.tmp.123456",
                                       "notes.txt",
                                       "module3.eeprom.tmp.777"};
    for (const std::string& name : others) {
        if (name == "module3.eeprom.tmp.777") {
            fs::create_directory(state.path() / name); // not a file a store could have left
        } else if (name != "module1.eeprom") {
            writeText(state.path() / name, "x\n");
        }
    }

    SimulatorConfig c;
    c.stateDir = state.path();
    c.modules = {{kFactory}, {kFactory}};
    testing::internal::CaptureStderr();
    Simulator sim(c);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(namesIn(state.path()), others);
    EXPECT_EQ(readTextFile(elsewhere.path() / "victim"), "keep\n");
    EXPECT_EQ(sim.GetSettings(0), kStored);
    for (const std::string& name : leftovers) {
        EXPECT_NE(err.find(name), std::string::npos) << err;
    }
}

TEST(SimFiles, StoreOverADirectoryFailsWithItsReasonAndLeavesNothing)
{
    TempDir dir;
    const fs::path file = dir.path() / "module1.eeprom";
    fs::create_directory(file);
    testing::internal::CaptureStderr();
    Eeprom e(file, kFactory);
    e.Store(kStored);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.GetSettings(), kStored);
    EXPECT_NE(err.find("cannot store EEPROM file"), std::string::npos) << err;
    EXPECT_NE(err.find(std::strerror(EISDIR)), std::string::npos) << err;
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"module1.eeprom"});
}

#endif
