/*
 * Drives a serial port behind a TCP connection, either raw or as Telnet with the COM-PORT-OPTION.
 * One I/O thread (Run) resolves, connects and negotiates, then Serve moves bytes between the
 * socket and the queues. The calls work on those queues under m_mutex, wait on m_changed and wake
 * the thread through m_wakeFd; methods ending in Locked expect m_mutex to be held. m_phase goes
 * from Opening to Ready and stays there until Close, while m_hungUp records the connection's end
 * in either phase. Close joins the thread before it resets the state for another opening.
 */
#include "port/NetworkPort.h"

#include "port/HostLookup.h"
#include "port/ServerWords.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

namespace port {

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The most negotiation answers waiting for a socket that does not take them.
constexpr std::size_t kMaxReplies = 1024;
// The most requests (settings, modem lines, purges) waiting for the socket.
constexpr std::size_t kMaxQueuedRequests = 4096;
// The most requests whose answers are looked for at once; older ones are let go.
constexpr std::size_t kMaxPending = 64;
// The data kept for the server's last words, and how close to the close they must be.
constexpr std::size_t kTailBytes = 256;
constexpr milliseconds kLastWordsWithin{1000};
// One receive or one send of the I/O thread at most.
constexpr std::size_t kRun = 16 * 1024;

std::string Seconds(int ms)
{
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

PortStatus Failure(PortError error, std::string text, int err = 0)
{
    return {error, err, std::move(text), {}};
}

// A poll time-out in ms from now to deadline, rounded up so that the deadline has passed
// when poll returns; -1 for no deadline.
int PollMs(Clock::time_point deadline, bool has)
{
    if (!has)
        return -1;
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    // A deadline more than 60 s away gives a poll of 60 s; the calling loops then find it still
    // ahead and poll again. One already past gives 0.
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

void Signal(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

// Reading an eventfd takes its whole count and leaves 0, so several signals become one wake-up.
// The descriptors are non-blocking, so with nothing signalled it returns at once.
void TakeSignal(int fd)
{
    std::uint64_t count;
    [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
}

// One connection attempt to one address, bounded, ended early by the close (wakeFd and
// stop). The socket is non-blocking and stays so.
int ConnectOne(const addrinfo& ai, Clock::time_point deadline, int wakeFd, const std::stop_token& stop, int& err)
{
    // SOCK_NONBLOCK makes connect return with EINPROGRESS, so that the loop below can bound the
    // wait. On success the caller owns the descriptor; on failure it is closed here and err holds
    // the reason.
    const int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (connect(fd, ai.ai_addr, ai.ai_addrlen) == 0)
        return fd;
    if (errno != EINPROGRESS) {
        err = errno;
        close(fd);
        return -1;
    }
    // Stands unless something else is learnt: running out of time leaves the loop with this value,
    // which Connect turns into its time-out message.
    err = ETIMEDOUT;
    while (!stop.stop_requested()) {
        const int left = PollMs(deadline, true);
        if (left == 0)
            break;
        pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(p, 2, left);
        if (ready < 0 && errno != EINTR) {
            err = errno;
            break;
        }
        if (ready > 0 && (p[1].revents & POLLIN))
            TakeSignal(wakeFd); // a call queued something: looked at once connected
        if (ready > 0 && p[0].revents) {
            // The attempt has ended, and SO_ERROR tells how: 0 means connected, anything else
            // replaces the ETIMEDOUT set above.
            socklen_t length = sizeof err;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) < 0)
                err = errno;
            if (err == 0)
                return fd;
            break;
        }
    }
    if (stop.stop_requested())
        err = ECANCELED;
    close(fd);
    return -1;
}

// The COM-PORT-OPTION is accepted here and not in ServerMayDo: this side performs it and the
// server agrees, which is why its state is read with Us().
bool WeDo(std::uint8_t option)
{
    return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead ||
           option == telnet::kOptionComPort;
}

// Binary and no go-ahead from the server too; its echo or anything else: no.
bool ServerMayDo(std::uint8_t option)
{
    return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead;
}

// Relies on the commands for baud rate, data size, parity and stop size having consecutive codes.
bool IsLineSetting(std::uint8_t command)
{
    return command >= rfc2217::kSetBaudrate && command <= rfc2217::kSetStopsize;
}

// SET-PARITY and SET-STOPSIZE values, in the order of the Parity and StopBits enumerators.
constexpr std::uint8_t kParityCodes[] = {rfc2217::kParityNone, rfc2217::kParityOdd, rfc2217::kParityEven,
                                         rfc2217::kParityMark, rfc2217::kParitySpace};
// SetLine indexes the table by the enumerator's value; a change that shifts Space stops the build
// instead of sending a wrong code.
static_assert(static_cast<int>(Parity::Space) == 4);
constexpr std::uint8_t kStopCodes[] = {rfc2217::kStopOne, rfc2217::kStopOneAndHalf, rfc2217::kStopTwo};
static_assert(static_cast<int>(StopBits::Two) == 2);

// Data bytes into the input queue, and the last of them into the tail.
struct DataSink
{
    InputQueue& input;
    std::vector<std::uint8_t>& tail;
    void push_back(std::uint8_t byte)
    {
        // A byte that a full input queue drops still reaches the tail, so the server's last words
        // survive an overrun.
        input.Push(byte);
        tail.push_back(byte);
    }
};
} // namespace

NetworkPort::NetworkPort() : NetworkPort(Timeouts{})
{
}

NetworkPort::NetworkPort(Timeouts timeouts)
    : m_timeouts(timeouts), m_options(telnet::Options::Policy{WeDo, ServerMayDo})
{
}

NetworkPort::~NetworkPort()
{
    Close();
}

PortStatus NetworkPort::Begin(std::string_view url)
{
    Close();
    std::string error;
    const auto address = ParseNetworkAddress(url, error);
    if (!address)
        return Failure(PortError::BadSetting, error);
    // m_levelFd is readable while there is unread input or a hang-up, m_hangFd from the hang-up
    // on, and m_wakeFd when the I/O thread should look at its queues.
    m_levelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_hangFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_levelFd < 0 || m_hangFd < 0 || m_wakeFd < 0) {
        // Kept before Close, whose own system calls may change errno.
        const int err = errno;
        Close();
        return FailureFromErrno(err, "eventfd");
    }
    m_address = *address;
    m_path = std::string(url);
    m_open = true;
    // Started last: the thread reads m_address, m_path and the descriptors without a lock, which
    // works because they are set before it starts and cleared only after Close has joined it.
    m_io = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
    return {};
}

PortStatus NetworkPort::Open(std::string_view url)
{
    if (PortStatus status = Begin(url); !status.Ok())
        return status;
    PortStatus failure;
    {
        // The I/O thread ends the opening within its own bounds; this one is a backstop.
        const auto backstop = Clock::now() + milliseconds(2 * m_timeouts.connectMs + m_timeouts.agreeMs + 1000);
        // The backstop covers the lookup and the connecting with connectMs each. With connectMs
        // 5000 and agreeMs 3000 it is 14 s.
        std::unique_lock lock(m_mutex);
        m_changed.wait_until(lock, backstop, [&] { return m_phase == Phase::Ready || m_hungUp; });
        // Once ready the port is open, also when the server closed a moment later: that is
        // the port's hang-up, as a device that goes away after its opening.
        if (m_phase == Phase::Ready)
            return {};
        // Neither ready nor hung up means that the backstop passed. Otherwise m_openFailure gives
        // the original kind of error, where m_hangUpStatus says HungUp.
        failure = !m_hungUp            ? Failure(PortError::TimedOut, m_path + ": the opening did not end in time")
                  : m_openFailure.Ok() ? m_hangUpStatus
                                       : m_openFailure;
    }
    // Called without the lock, since Close joins a thread that takes m_mutex and then takes it
    // itself. The failure is copied before Close clears it.
    Close();
    return failure;
}

PortStatus NetworkPort::StartOpen(std::string_view url)
{
    // Begin comes first because its Close clears m_background. A connection that fails later shows
    // up as a hang-up.
    PortStatus status = Begin(url);
    if (status.Ok())
        m_background = true; // read by the calls only, which start after this
    return status;
}

void NetworkPort::Close()
{
    if (m_io.joinable()) {
        // The stop request ends a lookup through its token; the signal ends a poll in ConnectOne
        // or Serve, which would otherwise sleep on until its time-out.
        m_io.request_stop();
        Signal(m_wakeFd);
        m_io.join();
    }
    m_io = {};
    if (m_socket >= 0) {
        // Shutting down the sending side first lets the last requests go before the close.
        shutdown(m_socket, SHUT_WR);
        close(m_socket);
    }
    for (int* fd : {&m_levelFd, &m_hangFd, &m_wakeFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    m_open = false;
    m_hungUp = false;
    m_background = false;
    m_path.clear();
    m_address = {};
    std::lock_guard guard(m_mutex);
    m_socket = -1;
    m_phase = Phase::Opening;
    m_hangUpStatus = {};
    m_openFailure = {};
    m_heardAnything = false;
    m_levelSet = false;
    m_decoder = {};
    m_options = telnet::Options(telnet::Options::Policy{WeDo, ServerMayDo});
    m_input = InputQueue();
    m_tail.clear();
    m_replies.clear();
    m_replySentOfUnit = 0;
    m_sentTotal = 0;
    m_writtenSentAt = 0;
    m_tx.clear();
    m_queuedRequests = 0;
    // m_nextId is not reset, so ids keep growing over openings. Setting m_txDoneId level with it
    // leaves the next write's id above it, as WriteAll's wait requires.
    m_txDoneId = m_nextId;
    m_pending.clear();
    m_line = {};
    m_lines = 0;
    m_notes.clear();
    m_details.clear();
    m_noted.clear();
    m_silent.clear();
}

bool NetworkPort::Connected() const
{
    std::lock_guard guard(m_mutex);
    return m_phase == Phase::Ready && !m_hungUp;
}

std::uint64_t NetworkPort::Dropped() const
{
    std::lock_guard guard(m_mutex);
    return m_input.Dropped();
}

// ---- The I/O thread ----

void NetworkPort::Run(std::stop_token stop)
{
    int fd = -1;
    const PortStatus connected = Connect(stop, fd);
    // Until it is stored in m_socket, the descriptor is known to this thread alone. Close would
    // not find it, so a stop that comes first must close it here.
    if (stop.stop_requested()) {
        if (fd >= 0)
            close(fd);
        return;
    }
    if (!connected.Ok()) {
        FailOpening(connected);
        return;
    }
    {
        std::lock_guard guard(m_mutex);
        m_socket = fd;
        // The offers are queued as replies, which SendSome sends during the opening while m_tx
        // waits for Ready. The server's answer to the COM-PORT-OPTION then settles the phase in
        // OnControlLocked. Raw TCP has nothing to agree on and is ready at once.
        if (Rfc2217()) {
            std::vector<telnet::Options::Send> offer;
            m_options.AskUs(telnet::kOptionBinary, true, offer);
            m_options.AskHim(telnet::kOptionBinary, true, offer);
            m_options.AskUs(telnet::kOptionSuppressGoAhead, true, offer);
            m_options.AskHim(telnet::kOptionSuppressGoAhead, true, offer);
            m_options.AskUs(telnet::kOptionComPort, true, offer);
            QueueRepliesLocked(offer);
        } else {
            ReadyLocked();
        }
    }
    Serve(stop);
}

PortStatus NetworkPort::Connect(const std::stop_token& stop, int& fd)
{
    const std::string where = m_address.host + ":" + std::to_string(m_address.port);
    const auto lookup = LookUpHost(m_address.host, m_address.port, m_timeouts.connectMs, stop);
    if (stop.stop_requested())
        return Failure(PortError::Interrupted, "closed");
    if (!lookup)
        return Failure(PortError::TimedOut,
                       "cannot resolve " + m_address.host + ": no answer within " + Seconds(m_timeouts.connectMs));
    if (lookup->result != 0)
        return Failure(PortError::NotFound, "cannot resolve " + m_address.host + ": " + gai_strerror(lookup->result));
    int err = ETIMEDOUT;
    // Counted from the end of the lookup, which had a connectMs of its own, so both together can
    // take twice that.
    const auto deadline = Clock::now() + milliseconds(m_timeouts.connectMs);
    // The addresses share one deadline: with 5 s allowed, a first address that stays silent uses
    // up the time of the second, while a refusal moves on at once. err keeps the last attempt's
    // reason.
    for (const addrinfo* ai = lookup->list; ai && fd < 0 && !stop.stop_requested(); ai = ai->ai_next) {
        if (Clock::now() >= deadline) {
            err = ETIMEDOUT;
            break;
        }
        fd = ConnectOne(*ai, deadline, m_wakeFd, stop, err);
    }
    if (fd < 0) {
        if (err == ETIMEDOUT)
            return Failure(PortError::TimedOut,
                           "no connection to " + where + " within " + Seconds(m_timeouts.connectMs), err);
        PortStatus status = FailureFromErrno(err, "connect " + where);
        if (err == ECONNREFUSED || err == EHOSTUNREACH || err == ENETUNREACH)
            status.error = PortError::NotFound; // nobody serves there (yet): as a device not there
        return status;
    }
    const int one = 1;
    // Test packets are a few bytes each: send them at once, not when a segment fills.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return {};
}

// Each round works out the next deadline under the lock, polls without it, receives, sends, and
// then looks for an overdue opening or answer. A hang-up returns at once; a stop goes on to the
// last sends below the loop.
void NetworkPort::Serve(const std::stop_token& stop)
{
    const int fd = m_socket; // written by this thread before, and constant until Close
    const auto agreeBy = Clock::now() + milliseconds(m_timeouts.agreeMs);
    std::array<std::uint8_t, kRun> buffer;
    while (!stop.stop_requested()) {
        bool wantOut;
        Clock::time_point next{};
        bool hasNext = false;
        {
            std::lock_guard guard(m_mutex);
            if (m_hungUp)
                return;
            const bool ready = m_phase == Phase::Ready;
            // Writability is asked for only when something can go: a socket with room is always
            // writable, and poll would return at once in every round. Chunks in m_tx cannot go
            // before Ready and do not count until then.
            wantOut = !m_replies.empty() || (ready && !m_tx.empty());
            if (!ready) {
                next = agreeBy;
                hasNext = true;
            }
            // Finds the earliest deadline among requests nobody waits for; SetLine times the
            // waited ones itself. During the opening only agreeBy counts.
            for (const Pending& p : m_pending)
                if (ready && !p.waited && !p.answered && (!hasNext || p.deadline < next)) {
                    next = p.deadline;
                    hasNext = true;
                }
        }
        pollfd p[2] = {{fd, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = poll(p, 2, PollMs(next, hasNext));
        if (ready < 0 && errno != EINTR) {
            HangUp(FailureFromErrno(errno, "poll"));
            return;
        }
        const bool woken = ready > 0 && (p[1].revents & POLLIN);
        if (woken)
            TakeSignal(m_wakeFd);
        if (ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                Received(std::span(buffer.data(), static_cast<std::size_t>(n)));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                const int err = n == 0 ? 0 : errno;
                std::lock_guard guard(m_mutex);
                HangUpLocked(err ? FailureFromErrno(err, m_path)
                                 : Failure(PortError::HungUp, m_path + " closed the connection"));
                return;
            }
        }
        // Woken: a call queued something, which the socket likely takes at once.
        if ((woken || (ready > 0 && (p[0].revents & POLLOUT))) && !SendSome(fd) && m_hungUp)
            return;
        const auto now = Clock::now();
        std::lock_guard guard(m_mutex);
        // Checked after every round and not only when poll times out, so a server that keeps
        // sending without settling the option is given up on as well.
        if (m_phase == Phase::Opening && now >= agreeBy) {
            const std::string text =
                m_heardAnything
                    ? m_path + ": connected, but the server did not take the COM-PORT-OPTION within " +
                          Seconds(m_timeouts.agreeMs)
                    : m_path + ": connected, but the server said nothing for " + Seconds(m_timeouts.agreeMs);
            HangUpLocked(Failure(PortError::TimedOut, text));
            return;
        }
        ExpireLocked(now);
    }
    // The close: what the calls queued last (DTR off, a purge) goes if the socket takes it
    // now, and what the server sent is read, so that the close does not reset the
    // connection over unread bytes.
    SendSome(fd);
    // At most 16 reads of 16 kB, 256 kB in all, so that a server that keeps sending cannot hold up
    // the close. The socket is non-blocking, so an empty one ends the loop.
    for (int i = 0; i < 16 && recv(fd, buffer.data(), buffer.size(), 0) > 0; ++i) {
    }
}

// Raw bytes go straight to the input queue and the tail; Telnet bytes pass through the decoder,
// which calls OnControlLocked while m_mutex is held, so nothing reached from there may lock it
// again.
void NetworkPort::Received(std::span<const std::uint8_t> bytes)
{
    {
        std::lock_guard guard(m_mutex);
        m_heardAnything = true;
        const std::uint64_t droppedBefore = m_input.Dropped();
        const std::size_t tailBefore = m_tail.size();
        if (!Rfc2217()) {
            m_input.Push(bytes);
            m_tail.insert(m_tail.end(), bytes.begin(), bytes.end());
        } else {
            DataSink sink{m_input, m_tail};
            m_decoder.Feed(bytes, sink, [this](const telnet::Input& input) { OnControlLocked(input); });
        }
        // Negotiation and answers leave the tail alone, so only data moves the time that
        // LastWordsLocked goes by.
        if (m_tail.size() != tailBefore)
            m_lastDataAt = Clock::now();
        // Cut back to 256 bytes only once past 512, so that small receives do not shift the tail
        // each time.
        if (m_tail.size() > 2 * kTailBytes)
            m_tail.erase(m_tail.begin(), m_tail.end() - static_cast<std::ptrdiff_t>(kTailBytes));
        if (m_input.Dropped() != droppedBefore)
            NoteLocked("overrun", m_path + ": received bytes dropped: more than " +
                                      std::to_string(m_input.Capacity() / 1024) +
                                      " kB arrived before they were read (an overrun)");
        UpdateLevelLocked();
    }
    m_changed.notify_all();
}

void NetworkPort::OnControlLocked(const telnet::Input& input)
{
    using telnet::Input;
    if (input.kind == Input::Kind::Negotiation) {
        std::vector<telnet::Options::Send> sends;
        m_options.Receive(input.byte, input.option, sends);
        QueueRepliesLocked(sends);
        if (m_phase == Phase::Opening && input.option == telnet::kOptionComPort) {
            // Any state other than Yes or No leaves the opening waiting until agreeBy.
            const auto state = m_options.Us(telnet::kOptionComPort);
            if (state == telnet::Options::State::Yes) {
                ReadyLocked();
            } else if (state == telnet::Options::State::No) {
                HangUpLocked(
                    Failure(PortError::BadSetting, m_path + " refuses the COM-PORT-OPTION: use tcp:// for raw bytes"));
            }
        }
        return;
    }
    // OnAnswerLocked reads payload[0], so an empty payload must stop here.
    if (input.kind == Input::Kind::Subnegotiation && input.option == telnet::kOptionComPort && !input.payload.empty())
        OnAnswerLocked(input.payload);
}

void NetworkPort::OnAnswerLocked(std::span<const std::uint8_t> payload)
{
    // The oldest request of that command takes the answer; notifications the server sends
    // of its own (line and modem state) match nothing and are let go.
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) {
        // An answer carries the request's command plus kServerOffset. Skipping answered entries
        // pairs two requests of one command with their two answers in the order they were queued.
        return !p.answered && payload[0] == p.request.command + rfc2217::kServerOffset;
    });
    if (it == m_pending.end())
        return;
    // A waited request stays in the list with its answer; SetLine, woken by Received, checks and
    // erases it.
    if (it->waited) {
        it->answered = true;
        it->answer.assign(payload.begin(), payload.end());
        return;
    }
    // Nobody waits: checked here, and a refusal said.
    if (rfc2217::Check(it->request, payload) == rfc2217::Answer::Differs) {
        const std::string what = rfc2217::Describe(it->request);
        const std::string text =
            m_path + ": the server refused " + what + ": it answered " + rfc2217::DescribeAnswer(payload);
        if (IsLineSetting(it->request.command))
            NoteLocked("refused " + what, text);
        else
            DetailLocked("refused " + what, text);
    }
    m_pending.erase(it);
}

void NetworkPort::QueueRepliesLocked(const std::vector<telnet::Options::Send>& sends)
{
    for (const telnet::Options::Send& s : sends) {
        // An answer takes 3 bytes, so about 1024 of them (3 kB) can wait. One beyond that is
        // dropped whole, which keeps the units in the queue intact.
        if (m_replies.size() / 3 >= kMaxReplies) {
            NoteLocked("replies", m_path + ": Telnet negotiation answers dropped: the server sends requests faster "
                                           "than it takes the answers");
            continue;
        }
        const auto n = telnet::Negotiation(s.verb, s.option);
        m_replies.insert(m_replies.end(), n.begin(), n.end());
    }
}

void NetworkPort::ReadyLocked()
{
    m_phase = Phase::Ready;
    // The requests kept during the opening are answered from now on.
    const auto deadline = Clock::now() + milliseconds(m_timeouts.answerMs);
    for (Pending& p : m_pending)
        p.deadline = deadline;
    m_changed.notify_all();
}

void NetworkPort::ExpireLocked(Clock::time_point now)
{
    if (m_phase != Phase::Ready)
        return;
    std::erase_if(m_pending, [&](const Pending& p) {
        if (p.waited || p.answered || now < p.deadline)
            return false;
        const std::string what = rfc2217::Describe(p.request);
        const std::string text =
            m_path + " did not answer " + what + " within " + Seconds(m_timeouts.answerMs) + "; going on without it";
        // The key holds the command and not the value, so two unanswered baud rates give one note.
        const std::string key = "no answer " + std::to_string(p.request.command);
        if (IsLineSetting(p.request.command)) {
            // Remembering the command keeps later SetLine calls from waiting for it until the port
            // is closed.
            if (!SilentLocked(p.request.command))
                m_silent.push_back(p.request.command);
            NoteLocked(key, text);
        } else {
            DetailLocked(key, text);
        }
        return true;
    });
}

// Each round copies a piece under the lock, sends it without the lock and then books the result
// under it, so the calls are not held up by the socket. False means that the socket took less than
// offered or failed; Serve tells these apart by m_hungUp.
bool NetworkPort::SendSome(int fd)
{
    std::array<std::uint8_t, kRun> out;
    for (;;) {
        std::size_t length = 0;
        bool replies = false;
        {
            std::lock_guard guard(m_mutex);
            const bool txStarted = !m_tx.empty() && m_tx.front().sent > 0;
            // A unit is sent whole before another begins: a negotiation answer never lands
            // inside a write's IAC pair or a request.
            replies = m_replySentOfUnit > 0 || (!txStarted && !m_replies.empty());
            if (replies) {
                length = std::min(out.size(), m_replies.size());
                std::copy_n(m_replies.begin(), length, out.begin());
            } else if (m_phase == Phase::Ready && !m_tx.empty()) {
                Chunk& chunk = m_tx.front();
                length = std::min(out.size(), chunk.bytes.size() - chunk.sent);
                std::copy_n(chunk.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.sent), length, out.begin());
                // Marks what send may be taking while the lock is off. WriteAll reads it on giving
                // up, so that it neither erases this chunk nor cuts it shorter than that.
                chunk.inFlight = length;
            }
        }
        if (length == 0)
            return true;
        const ssize_t n = send(fd, out.data(), length, MSG_NOSIGNAL | MSG_DONTWAIT);
        const int err = errno;
        {
            std::lock_guard guard(m_mutex);
            const std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
            m_sentTotal += sent;
            if (replies) {
                m_replies.erase(m_replies.begin(), m_replies.begin() + static_cast<std::ptrdiff_t>(sent));
                // With 7 of 9 bytes sent the remainder is 1: one byte of the third answer is out,
                // and the next round must send its other two first.
                m_replySentOfUnit = (m_replySentOfUnit + sent) % 3;
            } else {
                // Still the chunk chosen above: only this thread pops the front, and WriteAll does
                // not erase a chunk with bytes in flight.
                Chunk& chunk = m_tx.front();
                chunk.inFlight = 0;
                chunk.sent += sent;
                if (chunk.sent >= chunk.bytes.size()) {
                    // Ids rise along the queue, so a writer knows its chunk is done when
                    // m_txDoneId reaches its id. m_writtenSentAt keeps the total sent by then as
                    // Drain's target.
                    m_txDoneId = chunk.id;
                    m_writtenSentAt = m_sentTotal;
                    if (chunk.request)
                        --m_queuedRequests;
                    m_tx.pop_front();
                }
            }
            if (sent)
                m_changed.notify_all();
            if (n < 0 && err != EAGAIN && err != EINTR) {
                HangUpLocked(FailureFromErrno(err, m_path));
                return false;
            }
        }
        if (n < 0 || static_cast<std::size_t>(n) < length)
            return n < 0 && err == EINTR ? true : false;
    }
}

void NetworkPort::FailOpening(PortStatus status)
{
    std::lock_guard guard(m_mutex);
    HangUpLocked(std::move(status));
}

void NetworkPort::HangUp(PortStatus status)
{
    std::lock_guard guard(m_mutex);
    HangUpLocked(std::move(status));
}

// The server's last words go into the text, whichever step saw the end (a send that the
// server's reset refuses comes before the read of what it said).
void NetworkPort::HangUpLocked(PortStatus status)
{
    // The first reason stays; later failures of the same connection do not replace it.
    if (m_hungUp)
        return;
    if (const std::string words = LastWordsLocked(); !words.empty())
        status.text += " (the server said \"" + words + "\")";
    // Copied before error is overwritten: Open returns this one with its original kind, such as
    // NotFound or TimedOut, while the other calls get HungUp.
    if (m_phase == Phase::Opening && m_openFailure.Ok())
        m_openFailure = status;
    status.error = PortError::HungUp;
    m_hangUpStatus = std::move(status);
    m_hungUp = true;
    // Not taken back before Close, so every later Wait sees the hang-up.
    Signal(m_hangFd);
    UpdateLevelLocked();
    m_changed.notify_all();
}

std::string NetworkPort::LastWordsLocked() const
{
    if (m_tail.empty() || Clock::now() - m_lastDataAt > kLastWordsWithin)
        return {};
    const std::size_t n = std::min(m_tail.size(), kTailBytes);
    return ServerWords(std::span(m_tail).last(n));
}

void NetworkPort::WakeIo() const
{
    Signal(m_wakeFd);
}

// Keeps m_levelFd readable just while there is unread input or a hang-up. m_levelSet mirrors the
// descriptor, so its count is 0 or 1 and one read clears it. A change to m_input or m_hungUp needs
// this call afterwards; without it Wait would sleep over data or spin on an empty queue.
void NetworkPort::UpdateLevelLocked()
{
    const bool set = m_hungUp || !m_input.Empty();
    if (set == m_levelSet)
        return;
    if (set)
        Signal(m_levelFd);
    else
        TakeSignal(m_levelFd);
    m_levelSet = set;
}

// ---- The calls ----

void NetworkPort::NoteLocked(const std::string& key, const std::string& text)
{
    // A key is noted once per opening: m_noted outlives TakeNotes and is emptied by Close, so a
    // lasting condition does not repeat its message.
    if (std::find(m_noted.begin(), m_noted.end(), key) != m_noted.end())
        return;
    m_noted.push_back(key);
    m_notes.push_back(text);
}

void NetworkPort::DetailLocked(const std::string& key, const std::string& text)
{
    if (std::find(m_noted.begin(), m_noted.end(), key) != m_noted.end())
        return;
    m_noted.push_back(key);
    m_details.push_back(text);
}

bool NetworkPort::SilentLocked(std::uint8_t command) const
{
    return std::find(m_silent.begin(), m_silent.end(), command) != m_silent.end();
}

std::vector<std::string> NetworkPort::TakeNotes()
{
    std::lock_guard guard(m_mutex);
    std::vector<std::string> notes;
    notes.swap(m_notes);
    return notes;
}

std::vector<std::string> NetworkPort::TakeDetails()
{
    std::lock_guard guard(m_mutex);
    std::vector<std::string> details;
    details.swap(m_details);
    return details;
}

// A port that is still opening passes, so settings and writes can be queued ahead of Ready.
PortStatus NetworkPort::Usable() const
{
    if (!IsOpen())
        return FailureOf(PortError::NotOpen);
    if (m_hungUp) {
        std::lock_guard guard(m_mutex);
        return m_hangUpStatus;
    }
    return {};
}

// Enters the request both in the send queue and in the list of expected answers. Returns its id,
// or 0 when too many are queued. The caller wakes the I/O thread afterwards.
std::uint64_t NetworkPort::QueueRequestLocked(const rfc2217::Request& request, bool waited)
{
    const std::vector<std::uint8_t> wire = rfc2217::Encode(request);
    if (m_queuedRequests >= kMaxQueuedRequests) {
        NoteLocked("requests", m_path + ": settings not sent: the server does not take what is sent to it");
        return 0;
    }
    const std::uint64_t id = ++m_nextId;
    m_tx.push_back({id, wire, 0, 0, true});
    ++m_queuedRequests;
    // When all of them are waited for, none is let go and the list grows past kMaxPending, since
    // SetLine still has to find its entries.
    if (m_pending.size() >= kMaxPending) {
        // The oldest that nobody waits for is let go unchecked.
        const auto old = std::find_if(m_pending.begin(), m_pending.end(), [](const Pending& p) { return !p.waited; });
        if (old != m_pending.end())
            m_pending.erase(old);
    }
    m_pending.push_back({id, request, Clock::now() + milliseconds(m_timeouts.answerMs), waited, false, {}});
    return id;
}

// Queues four requests and waits up to answerMs in all for the answers. Over raw TCP it only
// records the settings. After StartOpen it does not wait, and OnAnswerLocked and ExpireLocked
// report refusals and silence instead.
PortStatus NetworkPort::SetLine(const LineSettings& settings)
{
    if (const PortStatus usable = Usable(); !usable.Ok())
        return usable;
    if (!Rfc2217()) {
        std::lock_guard guard(m_mutex);
        NoteLocked("line", m_path + " is raw TCP: the line settings are the server's own and cannot be set from here");
        m_line = settings;
        return {};
    }
    // In RFC 2217 a baud rate of 0 asks for the current rate instead of setting one.
    if (settings.dataBits < 5 || settings.dataBits > 8 || settings.baud == 0)
        return FailureOf(PortError::BadSetting);
    const rfc2217::Request requests[] = {rfc2217::SetBaudrate(settings.baud),
                                         rfc2217::SetDatasize(static_cast<std::uint8_t>(settings.dataBits)),
                                         rfc2217::SetParity(kParityCodes[static_cast<int>(settings.parity)]),
                                         rfc2217::SetStopsize(kStopCodes[static_cast<int>(settings.stopBits)])};
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard guard(m_mutex);
        for (const rfc2217::Request& request : requests) {
            // A server that left this setting unanswered once does not answer it: it is
            // sent without waiting again, so that no later call stalls for the bound.
            const bool waited = !m_background && !SilentLocked(request.command);
            const std::uint64_t id = QueueRequestLocked(request, waited);
            if (waited && id)
                ids.push_back(id);
        }
        if (m_background)
            m_line = settings;
    }
    WakeIo();
    if (m_background)
        return {};

    const auto deadline = Clock::now() + milliseconds(m_timeouts.answerMs);
    std::unique_lock lock(m_mutex);
    // With no ids, because each command is known to be silent, this holds at once and the call
    // does not wait.
    auto answered = [&] {
        return m_hungUp || std::all_of(ids.begin(), ids.end(), [&](std::uint64_t id) {
                   return std::any_of(m_pending.begin(), m_pending.end(),
                                      [&](const Pending& p) { return p.id == id && p.answered; });
               });
    };
    m_changed.wait_until(lock, deadline, answered);
    if (m_hungUp)
        return m_hangUpStatus;
    PortStatus result;
    // Goes on after a refusal, because a waited entry must be erased here: neither OnAnswerLocked
    // nor ExpireLocked removes it. The first refusal is the one returned.
    for (const std::uint64_t id : ids) {
        const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.id == id; });
        if (it == m_pending.end())
            continue;
        const std::string what = rfc2217::Describe(it->request);
        if (!it->answered) {
            m_silent.push_back(it->request.command);
            NoteLocked("no answer " + std::to_string(it->request.command),
                       m_path + " did not answer " + what + " within " + Seconds(m_timeouts.answerMs) +
                           "; going on without it");
        } else if (result.Ok() && rfc2217::Check(it->request, it->answer) != rfc2217::Answer::Agrees) {
            result = Failure(PortError::BadSetting,
                             "the server refused " + what + ": it answered " + rfc2217::DescribeAnswer(it->answer));
        }
        m_pending.erase(it);
    }
    // An unanswered setting counts as taken. After a refusal m_line keeps the earlier settings,
    // even though the server may have taken the others.
    if (result.Ok())
        m_line = settings;
    return result;
}

PortStatus NetworkPort::GetLine(LineSettings& settings) const
{
    if (const PortStatus usable = Usable(); !usable.Ok())
        return usable;
    std::lock_guard guard(m_mutex);
    settings = m_line;
    return {};
}

// Returns without waiting for answers. m_lines records what was asked for, also over raw TCP,
// where nothing is sent.
PortStatus NetworkPort::SetModemLines(unsigned lines, bool raised)
{
    if (const PortStatus usable = Usable(); !usable.Ok())
        return usable;
    {
        std::lock_guard guard(m_mutex);
        if (!Rfc2217()) {
            NoteLocked("lines", m_path + " is raw TCP: DTR and RTS cannot be switched from here");
        } else {
            for (auto [line, on, off] : {std::tuple{kDtr, rfc2217::kDtrOn, rfc2217::kDtrOff},
                                         std::tuple{kRts, rfc2217::kRtsOn, rfc2217::kRtsOff}})
                if (lines & line)
                    QueueRequestLocked(rfc2217::SetControl(raised ? on : off), false);
        }
        m_lines = raised ? (m_lines | lines) : (m_lines & ~lines);
    }
    WakeIo();
    return {};
}

// Tests IsOpen and not Usable, so it still answers after a hang-up with the lines as last set.
PortStatus NetworkPort::GetModemLines(unsigned& lines) const
{
    if (!IsOpen())
        return FailureOf(PortError::NotOpen);
    std::lock_guard guard(m_mutex);
    lines = m_lines;
    return {};
}

ReadResult NetworkPort::ReadAvailable(std::span<std::uint8_t> buffer)
{
    return Read(buffer, 0);
}

ReadResult NetworkPort::Read(std::span<std::uint8_t> buffer, int timeoutMs)
{
    if (!IsOpen())
        return {ReadResult::Kind::Failed, 0, FailureOf(PortError::NotOpen)};
    std::unique_lock lock(m_mutex);
    auto ready = [&] { return !m_input.Empty() || m_hungUp; };
    if (timeoutMs < 0)
        m_changed.wait(lock, ready);
    else if (timeoutMs > 0)
        m_changed.wait_until(lock, Clock::now() + milliseconds(timeoutMs), ready);
    // Taken before the hang-up is looked at, so bytes received before the connection ended are
    // still handed out; HungUp follows once the queue is empty.
    if (const std::size_t n = m_input.Take(buffer)) {
        UpdateLevelLocked();
        return {ReadResult::Kind::Bytes, n, {}};
    }
    if (m_hungUp)
        return {ReadResult::Kind::HungUp, 0, m_hangUpStatus};
    return {};
}

// Polls an eventfd of the port beside the caller's wakeFd, which is only looked at: emptying it is
// left to the caller.
Readiness NetworkPort::Wait(int timeoutMs, int wakeFd, bool forInput, PortStatus* failure)
{
    if (!IsOpen()) {
        if (failure)
            *failure = FailureOf(PortError::NotOpen);
        return Readiness::Failed;
    }
    const auto deadline = Clock::now() + milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // The caller's wake descriptor wins over everything, as on a serial port, so it is
        // looked at even when the answer is known already.
        pollfd p[2] = {{forInput ? m_levelFd : m_hangFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // Without forInput only m_hangFd is watched, because m_levelFd would be readable on unread
        // data and end each poll at once.
        const int ready = poll(p, wakeFd >= 0 ? 2 : 1, PollMs(deadline, timeoutMs >= 0));
        if (ready < 0 && errno != EINTR) {
            if (failure)
                *failure = FailureFromErrno(errno, "poll");
            return Readiness::Failed;
        }
        if (ready > 0 && wakeFd >= 0 && (p[1].revents & POLLIN))
            return Readiness::Woken;
        // Reported ahead of unread input, which Read still hands out.
        if (m_hungUp)
            return Readiness::HungUp;
        if (forInput) {
            std::lock_guard guard(m_mutex);
            if (!m_input.Empty())
                return Readiness::Readable;
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return Readiness::TimedOut;
        // Woken by data another reader took first, or by a signal: wait on for what is left.
    }
}

// Counts the data bytes that lie whole within wireLength bytes on the wire, where Telnet doubles
// 0xFF. For 41 FF 42 and a wireLength of 2, 41 ends at 1 and FF at 3, so the count is 1.
std::size_t NetworkPort::DataBytesWithin(std::span<const std::uint8_t> data, std::size_t wireLength) const
{
    std::size_t count = 0;
    for (std::size_t wireAt = 0; count < data.size(); ++count) {
        wireAt += (Rfc2217() && data[count] == telnet::kIac) ? 2 : 1;
        if (wireAt > wireLength)
            break;
    }
    return count;
}

// Queues the bytes as one chunk and waits until the kernel has taken them; whether the server has
// them is not known. When time runs out, the part not begun is withdrawn, and the count covers
// what went or is still to go.
WriteResult NetworkPort::WriteAll(std::span<const std::uint8_t> bytes, int timeoutMs)
{
    if (const PortStatus usable = Usable(); !usable.Ok())
        return {0, usable};
    if (bytes.empty())
        return {};
    std::vector<std::uint8_t> wire;
    if (Rfc2217())
        telnet::AppendEscaped(bytes, wire);
    else
        wire.assign(bytes.begin(), bytes.end());
    const auto deadline = Clock::now() + milliseconds(timeoutMs < 0 ? m_timeouts.writeMs : timeoutMs);
    std::unique_lock lock(m_mutex);
    // The id and the place in the queue are given under one lock, which keeps the ids in rising
    // order along m_tx.
    const std::uint64_t id = ++m_nextId;
    m_tx.push_back({id, std::move(wire), 0, 0, false});
    lock.unlock();
    WakeIo();
    lock.lock();
    if (m_changed.wait_until(lock, deadline, [&] { return m_txDoneId >= id || m_hungUp; }) && !m_hungUp)
        return {bytes.size(), {}};
    const auto it = std::find_if(m_tx.begin(), m_tx.end(), [&](const Chunk& c) { return c.id == id; });
    if (it == m_tx.end()) // sent whole just now
        return {bytes.size(), m_hungUp ? m_hangUpStatus : PortStatus{}};
    const PortStatus status = m_hungUp ? m_hangUpStatus : Failure(PortError::TimedOut, "timed out");
    // What a send has begun to take stays (an IAC pair is never cut); the rest is taken back.
    std::size_t keep = it->sent + it->inFlight;
    const std::size_t count = DataBytesWithin(bytes, keep);
    // After a hang-up nothing more goes, so bytes in flight are not counted.
    if (m_hungUp)
        return {DataBytesWithin(bytes, it->sent), status};
    std::size_t wireOfCount = 0;
    for (std::size_t i = 0; i < count; ++i)
        wireOfCount += (Rfc2217() && bytes[i] == telnet::kIac) ? 2 : 1;
    // Take 41 FF 42, on the wire 41 FF FF 42, with 2 bytes begun: count and wireOfCount are 1, so
    // keep becomes 1 + 2 = 3 and keepCount 2.
    std::size_t keepCount = count;
    if (keep > wireOfCount) { // the kept bytes end inside an IAC pair: the pair goes whole
        keep = wireOfCount + 2;
        ++keepCount;
    }
    if (keep <= it->sent) {
        // Nothing more of it goes: done as far as it went (a chunk begun is the front one).
        if (it->sent > 0) {
            // This chunk does not finish through SendSome, so its records are updated here;
            // otherwise Drain would aim at the end of an earlier write.
            m_txDoneId = id;
            m_writtenSentAt = m_sentTotal;
        }
        m_tx.erase(it);
    } else {
        it->bytes.resize(keep);
    }
    return {keepCount, status};
}

// Waits first for the queues to empty into the kernel, then for the kernel's own queue; writeMs
// bounds both stages together.
PortStatus NetworkPort::Drain()
{
    if (!IsOpen())
        return FailureOf(PortError::NotOpen);
    const auto deadline = Clock::now() + milliseconds(m_timeouts.writeMs);
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_until(lock, deadline, [&] { return m_hungUp || (m_tx.empty() && m_replies.empty()); }))
        return Failure(PortError::TimedOut, "timed out");
    // TCP says nothing when its send queue empties: look at it now and then, within the
    // bound, until the bytes handed to the kernel by now have left it (the negotiation
    // answers sent after them do not count), and give up sooner on a server that takes
    // nothing for answerMs (it does not read; its bytes stay the kernel's to send after the
    // close).
    const std::uint64_t target = m_writtenSentAt;
    std::uint64_t last = 0;
    auto moved = Clock::now();
    for (;;) {
        if (m_hungUp)
            return m_hangUpStatus;
        if (m_socket < 0)
            return {};
        int queued = 0;
        if (ioctl(m_socket, SIOCOUTQ, &queued) < 0)
            return FailureFromErrno(errno, "SIOCOUTQ");
        // A send that has not counted its bytes yet makes this smaller, never larger.
        const std::uint64_t left = m_sentTotal - std::min<std::uint64_t>(m_sentTotal, queued);
        // With 100 bytes sent in all and 30 still queued, left is 70; a target of 80 is met once
        // 20 or fewer are queued.
        if (left >= target)
            return {};
        const auto now = Clock::now();
        if (left != last) {
            last = left;
            moved = now;
        }
        if (now >= deadline || now - moved >= milliseconds(m_timeouts.answerMs))
            return Failure(PortError::TimedOut, "timed out");
        // Gives up the lock for up to 2 ms, so that the I/O thread can go on.
        m_changed.wait_for(lock, milliseconds(2));
    }
}

// Clears the input held here and asks the server to purge its side. The request joins the end of
// m_tx, so writes queued earlier go out before it. Raw TCP has no such request, so only the local
// input is cleared.
PortStatus NetworkPort::Purge(bool input, bool output)
{
    if (const PortStatus usable = Usable(); !usable.Ok())
        return usable;
    {
        std::lock_guard guard(m_mutex);
        if (input) {
            m_input.Clear();
            UpdateLevelLocked();
        }
        if (!Rfc2217() || (!input && !output))
            return {};
        QueueRequestLocked(rfc2217::PurgeData(input && output ? rfc2217::kPurgeBoth
                                              : input         ? rfc2217::kPurgeReceive
                                                              : rfc2217::kPurgeTransmit),
                           false);
    }
    WakeIo();
    return {};
}

PortStatus NetworkPort::OutputQueued(std::size_t& count) const
{
    if (!IsOpen())
        return FailureOf(PortError::NotOpen);
    std::lock_guard guard(m_mutex);
    // Counts bytes as they go on the wire, a doubled 0xFF as two: negotiation answers, the unsent
    // parts of the chunks and, below, what the kernel still holds.
    std::size_t queued = m_replies.size();
    for (const Chunk& c : m_tx)
        queued += c.bytes.size() - c.sent;
    int inKernel = 0;
    if (m_socket >= 0 && ioctl(m_socket, SIOCOUTQ, &inKernel) < 0)
        return FailureFromErrno(errno, "SIOCOUTQ");
    count = queued + static_cast<std::size_t>(inKernel);
    return {};
}

PortStatus NetworkPort::InputQueued(std::size_t& count) const
{
    if (!IsOpen())
        return FailureOf(PortError::NotOpen);
    std::lock_guard guard(m_mutex);
    count = m_input.Size();
    return {};
}

} // namespace port
