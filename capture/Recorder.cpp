#include "capture/Recorder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace capture {

std::unique_ptr<Recorder> Recorder::Create(const std::filesystem::path& path, std::string_view application,
                                           std::string& error, Limits limits)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<Recorder> recorder(new Recorder(fd, limits));
    AppendSectionHeader(recorder->m_waiting, application);
    recorder->m_writer = std::thread(&Recorder::Run, recorder.get());
    return recorder;
}

Recorder::Recorder(int fd, Limits limits)
    : m_limits(limits), m_wallStart(std::chrono::system_clock::now()), m_steadyStart(std::chrono::steady_clock::now()),
      m_fd(fd)
{
}

Recorder::~Recorder()
{
    Stop();
}

void Recorder::OnFailure(FailureHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_onFailure = std::move(handler);
}

std::uint32_t Recorder::AddInterface(const Interface& interface)
{
    std::lock_guard lock(m_mutex);
    AppendInterface(m_waiting, interface);
    m_ports.emplace_back();
    return static_cast<std::uint32_t>(m_ports.size() - 1);
}

std::uint64_t Recorder::NowUs() const
{
    using namespace std::chrono;
    const auto now = m_wallStart + duration_cast<system_clock::duration>(steady_clock::now() - m_steadyStart);
    return static_cast<std::uint64_t>(duration_cast<microseconds>(now.time_since_epoch()).count());
}

void Recorder::Append(std::uint32_t interface, Direction direction, Bytes unit)
{
    // The stamp is taken under the lock, so blocks from the reader thread and from the
    // writing thread are in the file in the order of their stamps.
    m_lastStampUs = std::max(m_lastStampUs, NowUs());
    AppendPacket(m_waiting, interface, m_lastStampUs, direction, unit);
    ++m_units;
}

void Recorder::Record(std::uint32_t interface, Direction direction, Bytes bytes, Boundary boundary)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_failed || interface >= m_ports.size())
        return;
    UnitSplitter& splitter = direction == Direction::Outbound ? m_ports[interface].out : m_ports[interface].in;
    const UnitSplitter::Sink sink = [&](UnitKind, Bytes unit) { Append(interface, direction, unit); };
    splitter.Feed(bytes, sink);
    if (boundary == Boundary::Ends)
        splitter.Flush(sink);
    if (m_waiting.size() >= m_limits.writeAt)
        m_wake.notify_one();
}

void Recorder::FlushHeld()
{
    for (std::uint32_t i = 0; i < m_ports.size(); ++i) {
        for (const Direction direction : {Direction::Inbound, Direction::Outbound}) {
            UnitSplitter& splitter = direction == Direction::Outbound ? m_ports[i].out : m_ports[i].in;
            splitter.Flush([&](UnitKind, Bytes unit) { Append(i, direction, unit); });
        }
    }
}

int Recorder::WriteAll(const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void Recorder::Fail(const std::string& reason)
{
    m_failed = true;
    m_failure = reason;
    m_waiting.clear();
    m_waiting.shrink_to_fit();
}

void Recorder::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, m_limits.flushInterval,
                        [&] { return m_stopping || m_waiting.size() >= m_limits.writeAt; });
        if (m_stopping)
            FlushHeld();
        std::string failure;
        if (m_waiting.size() > m_limits.maxWaiting) {
            failure = "the disk does not keep up with the line";
        } else if (!m_waiting.empty()) {
            std::vector<std::uint8_t> batch;
            batch.swap(m_waiting);
            // The bytes producers add meanwhile wait for the next round.
            lock.unlock();
            const int err = WriteAll(batch);
            lock.lock();
            if (err)
                failure = std::strerror(err);
        }
        if (!failure.empty()) {
            Fail(failure);
            if (m_onFailure) {
                FailureHandler handler = m_onFailure;
                lock.unlock();
                handler(failure);
                lock.lock();
            }
        }
        if (m_stopping || m_failed)
            break;
    }
    ::close(m_fd);
    m_fd = -1;
}

std::string Recorder::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_writer.joinable())
        m_writer.join();
    std::lock_guard lock(m_mutex);
    return m_failure;
}

bool Recorder::Failed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

std::uint64_t Recorder::UnitsRecorded() const
{
    std::lock_guard lock(m_mutex);
    return m_units;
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
