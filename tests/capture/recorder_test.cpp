// The traffic recorder (capture/): how the line is cut into units, the pcapng blocks read
// back, the writer's failure, and the shipped Wireshark dissector reading a recording.
#include "capture/Recorder.h"
#include "capture/UnitSplitter.h"
#include "link/TestSequence.h"
#include "tests/support/FifoRescue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
using namespace capture;
using testsupport::FifoRescue;
using Raw = std::vector<std::uint8_t>;

Raw Ascii(const std::string& text)
{
    return Raw(text.begin(), text.end());
}

Raw Cat(std::initializer_list<Raw> parts)
{
    Raw all;
    for (const Raw& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class TempFile
{
public:
    explicit TempFile(const char* name)
        : m_path(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name))
    {
    }
    ~TempFile() { std::filesystem::remove(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

const Raw kLedFrame = {0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x02, 0x01, 0x03, 0xC0};
const Raw kStuffedFrame = {0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0xC0};
const Raw kLedPacket = {0x02, 0x15, 0x02, 0x01, 0x01, 0x03};
const Raw kTextPacket = {0x02, 0x16, 0x04, 0x41, 0x42, 0x0D, 0x0A, 0x03};

struct SplitCase
{
    const char* what;
    Raw stream;
    std::vector<Unit> units;
};

TEST(CaptureUnits, EachKindOfUnitAndWhatItsStepDrops)
{
    const Raw badEscape = {0xC0, 0x41, 0xDB, 0x41, 0x42};
    const Raw escEnd = {0xC0, 0x41, 0xDB};
    const Raw badEnd = {0x02, 0x15, 0x02, 0x01, 0x01, 0x00};
    const Raw longLine = Cat({Ascii("$"), Raw(200, 'A')});
    const SplitCase cases[] = {
        {"a frame with its ENDs", kLedFrame, {{UnitKind::SlipFrame, kLedFrame}}},
        {"escapes stay as on the line", kStuffedFrame, {{UnitKind::SlipFrame, kStuffedFrame}}},
        {"a run of ENDs opens the frame",
         Cat({{0xC0, 0xC0}, kLedFrame}),
         {{UnitKind::SlipFrame, Cat({{0xC0, 0xC0}, kLedFrame})}}},
        {"a bare packet; its payload's STX and ETX are data",
         Cat({kLedPacket, {0x02, 0x16, 0x03, 0x02, 0x03, 0x0D, 0x03}}),
         {{UnitKind::RadioPacket, kLedPacket}, {UnitKind::RadioPacket, {0x02, 0x16, 0x03, 0x02, 0x03, 0x0D, 0x03}}}},
        {"setting lines end at their CR",
         Ascii("$ID255\r%SP4N\r"),
         {{UnitKind::SettingLine, Ascii("$ID255\r")}, {UnitKind::SettingLine, Ascii("%SP4N\r")}}},
        {"other bytes until a unit starts",
         Cat({Ascii("xy\n"), kTextPacket, {0x55}}),
         {{UnitKind::Other, Ascii("xy\n")}, {UnitKind::RadioPacket, kTextPacket}, {UnitKind::Other, {0x55}}}},
        {"a bad escape drops the frame: other bytes",
         Cat({badEscape, kLedFrame}),
         {{UnitKind::Other, badEscape}, {UnitKind::SlipFrame, kLedFrame}}},
        {"ESC END drops the frame and opens the next at that END",
         Cat({escEnd, kLedFrame}),
         {{UnitKind::Other, escEnd}, {UnitKind::SlipFrame, kLedFrame}}},
        {"a packet without its ETX: other bytes",
         Cat({badEnd, kLedPacket}),
         {{UnitKind::Other, badEnd}, {UnitKind::RadioPacket, kLedPacket}}},
        {"a line of more than 200 bytes: other bytes",
         Cat({longLine, Ascii("B\r")}),
         {{UnitKind::Other, Cat({longLine, Ascii("B\r")})}}},
        {"what is cut short at the end is kept", {0x02, 0x15, 0x02}, {{UnitKind::Other, {0x02, 0x15, 0x02}}}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitUnits(c.stream), c.units) << c.what;
}

TEST(CaptureUnits, PiecesGiveTheUnitsOfTheWholeStream)
{
    // Units that are whole in any piece: frames, packets and lines wait for their rest.
    const Raw stream = Cat({kLedFrame, Ascii("%ID010\r"), kTextPacket, kStuffedFrame, kLedPacket});
    const std::vector<Unit> whole = SplitUnits(stream);
    ASSERT_EQ(whole.size(), 5u);
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        std::vector<Unit> units;
        UnitSplitter splitter;
        const UnitSplitter::Sink sink = [&](UnitKind kind, Bytes b) { units.push_back({kind, {b.begin(), b.end()}}); };
        splitter.Feed(Bytes(stream).first(cut), sink);
        splitter.Feed(Bytes(stream).subspan(cut), sink);
        splitter.Flush(sink);
        EXPECT_EQ(units, whole) << "cut at " << cut;
    }
}

TEST(CapturePcapng, BlocksReadBackAndACutFileKeepsItsWholeBlocks)
{
    Raw file;
    AppendSectionHeader(file, "test");
    const std::size_t headerEnd = file.size();
    AppendInterface(file, {kLinkType, "/dev/ttyUSB0", "9600 8-N-1"});
    const std::size_t interfaceEnd = file.size();
    const std::vector<Packet> packets = {
        {0, 1'700'000'000'123'456ull, Direction::Outbound, Ascii("$?\r")},
        {0, 1'700'000'000'223'456ull, Direction::Inbound, kLedFrame},
        {0, 1'700'000'001'000'000ull, Direction::Inbound, {0x41}},
    };
    std::vector<std::size_t> ends; // of the packet blocks
    for (const Packet& p : packets) {
        AppendPacket(file, p.interface, p.timestampUs, p.direction, p.data);
        ends.push_back(file.size());
    }
    const CaptureFile read = ParsePcapng(file);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.interfaces.size(), 1u);
    EXPECT_EQ(read.interfaces[0].name, "/dev/ttyUSB0");
    EXPECT_EQ(read.interfaces[0].description, "9600 8-N-1");
    EXPECT_EQ(read.interfaces[0].linkType, 156);
    ASSERT_EQ(read.packets.size(), packets.size());
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(read.packets[i].timestampUs, packets[i].timestampUs);
        EXPECT_EQ(read.packets[i].direction, packets[i].direction);
        EXPECT_EQ(read.packets[i].data, packets[i].data);
    }
    // Cut anywhere (a disk that filled up mid-block): the blocks before the cut, and a reason.
    for (std::size_t size = 0; size < file.size(); ++size) {
        const CaptureFile cut = ParsePcapng(Bytes(file).first(size));
        const auto whole =
            static_cast<std::size_t>(std::count_if(ends.begin(), ends.end(), [&](std::size_t e) { return e <= size; }));
        EXPECT_EQ(cut.packets.size(), whole) << size;
        // A cut between blocks leaves a shorter capture; one inside a block says so.
        const bool between = size == 0 || size == headerEnd || size == interfaceEnd ||
                             std::find(ends.begin(), ends.end(), size) != ends.end();
        EXPECT_EQ(cut.error.empty(), between) << size;
    }
    EXPECT_NE(ParsePcapng(Ascii("not a capture file")).error, "");
}

// A full disk mid-recording, made by a file size limit: the write fails with EFBIG instead of
// ENOSPC, through the same path. The limit applies to the whole process, so it is lifted at once.
TEST(CaptureRecorderThreaded, AWriteErrorEndsTheRecordingAndKeepsWhatWasWritten)
{
    TempFile file("recorder-limit.pcapng");
    std::string error;
    auto recorder = Recorder::Create(file.path(), "test", error, {std::chrono::milliseconds(10), 1, 1 << 20});
    ASSERT_TRUE(recorder) << error;
    std::string reason;
    std::atomic<int> failures{0};
    recorder->OnFailure([&](const std::string& r) {
        reason = r;
        ++failures;
    });
    const auto port = recorder->AddInterface({kLinkType, "/dev/pts/1", "9600 8-N-1"});
    recorder->Record(port, Direction::Outbound, Ascii("$?\r"), Boundary::Ends);
    while (ReadPcapng(file.path()).packets.size() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto written = std::filesystem::file_size(file.path());

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = written + 10; // room for part of the next block only
    setrlimit(RLIMIT_FSIZE, &small);
    recorder->Record(port, Direction::Inbound, kLedFrame, Boundary::Continues);
    while (!recorder->Failed())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);

    // Later bytes are ignored; the reason comes once and from the finished writer as well.
    recorder->Record(port, Direction::Inbound, kLedPacket, Boundary::Continues);
    recorder->Stop();
    EXPECT_EQ(recorder->WaitFinished(std::chrono::seconds(20)), reason);
    EXPECT_EQ(failures, 1);
    EXPECT_NE(reason, "");
    const CaptureFile read = ReadPcapng(file.path());
    ASSERT_EQ(read.packets.size(), 1u);
    EXPECT_EQ(read.packets[0].data, Ascii("$?\r"));
    EXPECT_NE(read.error, ""); // the half-written block
}

TEST(CaptureRecorderThreaded, UnitsOfTwoThreadsAreStampedInFileOrder)
{
    TempFile file("recorder-order.pcapng");
    std::string error;
    auto recorder = Recorder::Create(file.path(), "test", error);
    ASSERT_TRUE(recorder) << error;
    const auto port = recorder->AddInterface({kLinkType, "/dev/pts/1", "9600 8-N-1"});
    // The reader's side arrives in pieces that split its frames; the writer's in whole writes.
    std::thread reader([&] {
        for (int i = 0; i < 200; ++i) {
            recorder->Record(port, Direction::Inbound, Bytes(kLedFrame).first(4), Boundary::Continues);
            recorder->Record(port, Direction::Inbound, Bytes(kLedFrame).subspan(4), Boundary::Continues);
        }
    });
    for (int i = 0; i < 200; ++i)
        recorder->Record(port, Direction::Outbound, kLedPacket, Boundary::Ends);
    reader.join();
    recorder->Stop();
    EXPECT_EQ(recorder->WaitFinished(std::chrono::seconds(20)), "");
    const CaptureFile read = ReadPcapng(file.path());
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.packets.size(), 400u);
    int in = 0;
    for (std::size_t i = 0; i < read.packets.size(); ++i) {
        const Packet& p = read.packets[i];
        EXPECT_EQ(p.data, p.direction == Direction::Inbound ? kLedFrame : kLedPacket);
        in += p.direction == Direction::Inbound;
        if (i > 0) {
            EXPECT_GE(p.timestampUs, read.packets[i - 1].timestampUs);
        }
    }
    EXPECT_EQ(in, 200);
}

// Targets that are no regular file are refused at once, without being opened for long: a
// FIFO nobody reads (its opening would wait for a reader), one that has a reader, a device.
TEST(CaptureRecorder, TargetsThatAreNoRegularFileAreRefusedWithoutWaiting)
{
    TempFile lonely("recorder-lonely.fifo"), read("recorder-read.fifo");
    ASSERT_EQ(mkfifo(lonely.path().c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(read.path().c_str(), 0600), 0);
    const int reader = ::open(read.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const struct
    {
        std::filesystem::path path;
        const char* error;
    } cases[] = {{lonely.path(), "not a regular file"},
                 {read.path(), "not a regular file"},
                 {"/dev/null", "not a regular file"},
                 {std::filesystem::temp_directory_path(), "Is a directory"}};
    for (const auto& c : cases) {
        // Should the opening wait after all, a reader comes after a while and reads all: the
        // test then fails instead of hanging.
        FifoRescue rescue(lonely.path());
        std::string error;
        auto recorder = Recorder::Create(c.path, "test", error);
        EXPECT_FALSE(recorder) << c.path;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
        EXPECT_FALSE(rescue.Came()) << c.path << ": the opening waited for a reader";
    }
    ::close(reader);
}

// A reader that does not read (here a pipe): the writer hangs in its write, the queue is still
// bounded where units are queued and the failure is reported at once, and a stop returns
// without waiting for the writer, which finishes the file by itself once the line is free.
TEST(CaptureRecorderThreaded, AStuckWriteBoundsTheQueueAndNeverHoldsTheStop)
{
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const int capacity = ::fcntl(pipeFds[0], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    constexpr std::size_t kBound = 256 * 1024;
    auto recorder = Recorder::Create(pipeFds[1], "test", {std::chrono::milliseconds(1), 1, kBound});
    std::mutex mutex;
    std::string reason;
    recorder->OnFailure([&](const std::string& r) {
        std::lock_guard lock(mutex);
        reason = r;
    });
    const auto port = recorder->AddInterface({kLinkType, "/dev/pts/1", "9600 8-N-1"});
    // A unit twice the pipe's size: once the pipe holds half of it, the writer is in the middle
    // of its batch and cannot finish it while nobody reads.
    recorder->Record(port, Direction::Inbound, Raw(static_cast<std::size_t>(capacity) * 2, 0x55), Boundary::Ends);
    int inPipe = 0;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (::ioctl(pipeFds[0], FIONREAD, &inPipe) != 0 || inPipe < capacity / 2) &&
         std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(inPipe, capacity / 2);
    const Raw chunk(4096, 0x55);
    // The writer's batch in flight is at most the bound, the queue the bound: far fewer than
    // 1000 chunks fill them.
    int chunks = 0;
    while (!recorder->Failed() && chunks < 1000) {
        recorder->Record(port, Direction::Inbound, chunk, Boundary::Ends);
        ++chunks;
    }
    EXPECT_TRUE(recorder->Failed()) << chunks << " chunks queued";
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(reason, "the disk does not keep up with the line");
    }
    const std::uint64_t units = recorder->UnitsRecorded();
    recorder->Record(port, Direction::Inbound, chunk, Boundary::Ends);
    EXPECT_EQ(recorder->UnitsRecorded(), units) << "nothing is queued after the failure";

    FifoRescue rescue(pipeFds[0]); // should the stop wait for the writer after all
    recorder->Stop();
    EXPECT_FALSE(rescue.Came()) << "the stop waited for the writer";
    EXPECT_EQ(recorder->WaitFinished(std::chrono::milliseconds(0)), std::nullopt) << "the writer still writes";
    rescue.Now();
    EXPECT_EQ(recorder->WaitFinished(std::chrono::seconds(20)), "the disk does not keep up with the line");
    ::close(pipeFds[0]);
}

// The writer owns what it writes: a recording stopped and let go of is still written whole,
// and the program's end can wait for it.
TEST(CaptureRecorderThreaded, AStoppedRecordingIsFinishedWhenTheRecorderIsGone)
{
    TempFile file("recorder-gone.pcapng");
    std::string error;
    auto recorder = Recorder::Create(file.path(), "test", error, {std::chrono::hours(1), 1 << 30, 1 << 30});
    ASSERT_TRUE(recorder) << error;
    const auto port = recorder->AddInterface({kLinkType, "/dev/pts/1", "9600 8-N-1"});
    recorder->Record(port, Direction::Outbound, kLedPacket, Boundary::Ends);
    recorder->Record(port, Direction::Inbound, Raw(kLedFrame.begin(), kLedFrame.end() - 1), Boundary::Continues);
    recorder.reset(); // stops it
    ASSERT_TRUE(Recorder::WaitForWriters(std::chrono::seconds(20)));
    const CaptureFile read = ReadPcapng(file.path());
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.packets.size(), 2u);
    EXPECT_EQ(read.packets[0].data, kLedPacket);
    EXPECT_EQ(read.packets[1].data, Raw(kLedFrame.begin(), kLedFrame.end() - 1)) << "cut short: other bytes";
}

// The shipped dissector, run by tshark on a recording of one unit of each kind.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

Raw SlipFrame(const Raw& body)
{
    Raw frame = {0xC0};
    for (std::uint8_t b : body) {
        if (b == 0xC0 || b == 0xDB)
            frame.insert(frame.end(), {0xDB, static_cast<std::uint8_t>(b == 0xC0 ? 0xDC : 0xDD)});
        else
            frame.push_back(b);
    }
    frame.push_back(0xC0);
    return frame;
}

Raw TestPacket(std::uint64_t position)
{
    const auto p = linkstats::MakeTestPacket(linkstats::TestPayloadAt(position));
    return Raw(p.begin(), p.end());
}

TEST(CaptureDissector, TsharkDecodesEachKindOfUnit)
{
    if (Shell("command -v tshark").empty())
        FAIL() << "tshark is not installed (scripts/setup.sh installs it)";
    Raw badTest = TestPacket(3);
    badTest[10] ^= 0x01;
    // 전파 and 똠 (a syllable outside KS X 1001) in CP949.
    const Raw hangul = {0x02, 0x16, 0x08, 0xC0, 0xFC, 0xC6, 0xC4, 0x8C, 0x63, 0x0D, 0x0A, 0x03};
    struct Row
    {
        Direction direction;
        Raw unit;
        const char* fields; // direction|unit|rp|da|type|led|state|text|checksum_ok|position|setting|value
    };
    const Row rows[] = {
        {Direction::Outbound, Ascii("$?\r"), "2|3|||||||||read request|"},
        {Direction::Inbound, Ascii("%ID010\r"), "1|3|||||||||ID|10"},
        {Direction::Outbound, Ascii("$SP4N\r"), "2|3|||||||||SP|"},
        {Direction::Outbound, SlipFrame({0x81, 0xFF, 0x02, 0x15, 0x02, 0x02, 0x01, 0x03}),
         "2|1|0x81|255|0x15|2|1|||||"},
        {Direction::Inbound, hangul, "1|2|||0x16|||전파똠||||"},
        {Direction::Outbound, TestPacket(0), "2|2|||0x20||||1|0||"},
        {Direction::Outbound, SlipFrame(Cat({{0x00, 0x14}, TestPacket(123456)})), "2|1|0x00|20|0x20||||1|123456||"},
        {Direction::Inbound, badTest, "1|2|||0x20||||0|||"},
        {Direction::Inbound, {0x11, 0x22, 0x33}, "1|4||||||||||"},
    };
    TempFile file("dissector.pcapng");
    {
        std::string error;
        auto recorder = Recorder::Create(file.path(), "test", error);
        ASSERT_TRUE(recorder) << error;
        const auto port = recorder->AddInterface({kLinkType, "/dev/pts/1", "9600 8-N-1"});
        for (const Row& r : rows)
            recorder->Record(port, r.direction, r.unit, Boundary::Ends);
        recorder->Stop();
        ASSERT_EQ(recorder->WaitFinished(std::chrono::seconds(20)), "");
    }
    std::string command = "tshark -X lua_script:" QUORVANE_WIRESHARK_DIR "/quorvane.lua -r " + file.path().string() +
                          " -T fields -E separator='|'";
    for (const char* field : {"quorvane.direction", "quorvane.unit", "quorvane.rp", "quorvane.da", "quorvane.type",
                              "quorvane.led", "quorvane.led.state", "quorvane.text", "quorvane.test.checksum_ok",
                              "quorvane.test.position", "quorvane.setting", "quorvane.setting.value"})
        command += std::string(" -e ") + field;
    command += " 2>&1 | grep -v 'Running as user'";
    const std::string out = Shell(command);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    ASSERT_EQ(lines.size(), std::size(rows)) << out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], rows[i].fields) << "packet " << i + 1;
}
} // namespace
