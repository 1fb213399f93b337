#include "capture/Recorder.h"

#include "capture/UnitSplitter.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace capture {

namespace {
// The writer threads of the process, counted so that a program that ends can wait for them.
// Each writer holds the count as well: one that outlives the wait (a disk that hangs) never
// touches a destroyed object while the program goes down.
struct Writers
{
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};
// At namespace scope, so it is made before main and outlives the function-local statics (the
// dialog's recording) that wait for the writers as they are destroyed.
const std::shared_ptr<Writers> g_writers = std::make_shared<Writers>();

constexpr const char* kNotRegular = "not a regular file (a FIFO, a device or a directory): give a file name";
constexpr const char* kNotKeepingUp = "the disk does not keep up with the line";
} // namespace

struct Recorder::State
{
    State(int file, Limits l)
        : limits(l), wallStart(std::chrono::system_clock::now()), steadyStart(std::chrono::steady_clock::now()),
          fd(file)
    {
    }

    struct Port
    {
        UnitSplitter in;
        UnitSplitter out;
    };

    const Limits limits;
    const std::chrono::system_clock::time_point wallStart;
    const std::chrono::steady_clock::time_point steadyStart;

    std::mutex mutex;
    std::condition_variable wake;     // the writer's: bytes to write, a stop or a failure
    std::condition_variable finished; // Run has closed the file
    int fd;
    std::vector<std::uint8_t> waiting;
    std::vector<Port> ports;
    std::uint64_t lastStampUs = 0;
    std::uint64_t units = 0;
    bool stopping = false;
    bool failed = false;
    bool reported = false; // the handler has been given the failure
    bool closed = false;
    std::string failure;
    FailureHandler onFailure;

    std::uint64_t NowUs() const
    {
        using namespace std::chrono;
        const auto now = wallStart + duration_cast<system_clock::duration>(steady_clock::now() - steadyStart);
        return static_cast<std::uint64_t>(duration_cast<microseconds>(now.time_since_epoch()).count());
    }

    // With mutex held, as every member below.
    void Fail(const std::string& reason)
    {
        if (failed)
            return;
        failed = true;
        failure = reason;
        waiting.clear();
        waiting.shrink_to_fit();
        wake.notify_one();
    }

    void Append(std::uint32_t interface, Direction direction, Bytes unit)
    {
        if (failed)
            return;
        // The stamp is taken under the lock, so blocks from the reader thread and from the
        // writing thread are in the file in the order of their stamps.
        lastStampUs = std::max(lastStampUs, NowUs());
        AppendPacket(waiting, interface, lastStampUs, direction, unit);
        ++units;
        // Checked here, where units are queued: a write that hangs cannot let memory grow.
        if (waiting.size() > limits.maxWaiting)
            Fail(kNotKeepingUp);
    }

    void FlushHeld()
    {
        for (std::uint32_t i = 0; i < ports.size(); ++i) {
            for (const Direction direction : {Direction::Inbound, Direction::Outbound}) {
                UnitSplitter& splitter = direction == Direction::Outbound ? ports[i].out : ports[i].in;
                splitter.Flush([&](UnitKind, Bytes unit) { Append(i, direction, unit); });
            }
        }
    }

    // The handler to call, once the lock is let go, when a failure is still to be reported.
    FailureHandler TakeReport()
    {
        if (!failed || reported || !onFailure)
            return nullptr;
        reported = true;
        return onFailure;
    }

    // Calls the handler of a failure found meanwhile, without the lock.
    void Report(std::unique_lock<std::mutex>& lock)
    {
        FailureHandler handler = TakeReport();
        if (!handler)
            return;
        const std::string reason = failure;
        lock.unlock();
        handler(reason);
        lock.lock();
    }

    int WriteAll(const std::vector<std::uint8_t>& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : ENOSPC;
            done += static_cast<std::size_t>(n);
        }
        return 0;
    }

    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait_for(lock, limits.flushInterval,
                          [&] { return stopping || failed || waiting.size() >= limits.writeAt; });
            // A stop seen here is the last round: no unit is queued after it.
            const bool last = stopping;
            if (last)
                FlushHeld();
            if (!failed && !waiting.empty()) {
                std::vector<std::uint8_t> batch;
                batch.swap(waiting);
                // The bytes producers add meanwhile wait for the next round.
                lock.unlock();
                const int err = WriteAll(batch);
                lock.lock();
                if (err)
                    Fail(std::strerror(err));
            }
            Report(lock);
            if (last || failed)
                break;
        }
        const int file = fd;
        fd = -1;
        lock.unlock();
        const int err = ::close(file) == 0 ? 0 : errno;
        lock.lock();
        if (err) {
            Fail(std::strerror(err));
            Report(lock);
        }
        closed = true;
        finished.notify_all();
    }
};

std::unique_ptr<Recorder> Recorder::Create(const std::filesystem::path& path, std::string_view application,
                                           std::string& error, Limits limits)
{
    // A target that is no regular file is refused before it is opened: opening a serial
    // port would already switch its modem lines.
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        error = kNotRegular;
        return nullptr;
    }
    // Without blocking: a FIFO (made in between) would otherwise wait for a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        // ENXIO: a FIFO without a reader.
        error = errno == ENXIO ? kNotRegular : std::strerror(errno);
        return nullptr;
    }
    if (::fstat(fd, &st) != 0)
        error = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        error = kNotRegular;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0)
        error = std::strerror(errno);
    else
        return Create(fd, application, limits);
    ::close(fd);
    return nullptr;
}

std::unique_ptr<Recorder> Recorder::Create(int fd, std::string_view application, Limits limits)
{
    auto state = std::make_shared<State>(fd, limits);
    AppendSectionHeader(state->waiting, application);
    {
        std::lock_guard lock(g_writers->mutex);
        ++g_writers->running;
    }
    std::thread([state, writers = g_writers] {
        state->Run();
        {
            std::lock_guard lock(writers->mutex);
            --writers->running;
        }
        writers->ended.notify_all();
    }).detach();
    return std::unique_ptr<Recorder>(new Recorder(std::move(state)));
}

Recorder::Recorder(std::shared_ptr<State> state) : m_state(std::move(state))
{
}

Recorder::~Recorder()
{
    Stop();
}

void Recorder::OnFailure(FailureHandler handler)
{
    std::unique_lock lock(m_state->mutex);
    m_state->onFailure = std::move(handler);
    m_state->Report(lock);
}

std::uint32_t Recorder::AddInterface(const Interface& interface)
{
    std::lock_guard lock(m_state->mutex);
    AppendInterface(m_state->waiting, interface);
    m_state->ports.emplace_back();
    return static_cast<std::uint32_t>(m_state->ports.size() - 1);
}

void Recorder::Record(std::uint32_t interface, Direction direction, Bytes bytes, Boundary boundary)
{
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    if (s.stopping || s.failed || interface >= s.ports.size())
        return;
    UnitSplitter& splitter = direction == Direction::Outbound ? s.ports[interface].out : s.ports[interface].in;
    const UnitSplitter::Sink sink = [&](UnitKind, Bytes unit) { s.Append(interface, direction, unit); };
    splitter.Feed(bytes, sink);
    if (boundary == Boundary::Ends)
        splitter.Flush(sink);
    if (s.waiting.size() >= s.limits.writeAt)
        s.wake.notify_one();
    s.Report(lock);
}

void Recorder::CutHeldUnits()
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->stopping || m_state->failed)
        return;
    m_state->FlushHeld();
    m_state->wake.notify_one();
    m_state->Report(lock);
}

void Recorder::Stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_one();
}

std::optional<std::string> Recorder::WaitFinished(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_state->mutex);
    if (!m_state->finished.wait_for(lock, bound, [&] { return m_state->closed; }))
        return std::nullopt;
    return m_state->failure;
}

bool Recorder::Failed() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->failed;
}

std::uint64_t Recorder::UnitsRecorded() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->units;
}

bool Recorder::WaitForWriters(std::chrono::milliseconds bound)
{
    std::unique_lock lock(g_writers->mutex);
    return g_writers->ended.wait_for(lock, bound, [] { return g_writers->running == 0; });
}

std::string LineSettingsText(int baud, int dataBits, int parity, int stopBits)
{
    static constexpr char kParity[] = "NOEMS";
    static constexpr const char* kStop[] = {"1", "1.5", "2"};
    const char p = parity >= 0 && parity < 5 ? kParity[parity] : '?';
    const char* s = stopBits >= 0 && stopBits < 3 ? kStop[stopBits] : "?";
    return std::to_string(baud) + " " + std::to_string(dataBits) + "-" + p + "-" + s;
}

} // namespace capture
