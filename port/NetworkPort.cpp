/*
 * Carries a serial port's calls over one non-blocking TCP socket, as raw bytes or as Telnet with
 * the COM-PORT-OPTION. Open resolves, connects and, for Telnet, negotiates. Incoming bytes enter
 * through Pump, which sorts them into data for Read, negotiation to reply to, and answers that Ask
 * collects; the thread holding m_readLock does this for the others and wakes them through
 * m_changed. Outgoing bytes pass through SendAll under m_writeLock. m_state may be taken while
 * either of those locks is held, but not the reverse, because sending can end in HangUp, which
 * locks m_state.
 */
#include "port/NetworkPort.h"

#include "port/ComPortControl.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

namespace port {

namespace {
using Clock = std::chrono::steady_clock;

// A wait of up to timeoutMs (-1: none) that began at start: what is left of it, in ms.
int Remaining(Clock::time_point start, int timeoutMs)
{
    // A negative bound becomes -1, which poll takes as no limit; a bound that has run out gives 0,
    // which callers test for. With 5000 ms allowed and 1200 spent, 3800 is left.
    if (timeoutMs < 0)
        return -1;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return static_cast<int>(std::max<long long>(0, timeoutMs - spent));
}

// Whole seconds are shown as seconds, other values stay in milliseconds: 5000 gives "5 s", 1500
// gives "1500 ms".
std::string Seconds(int ms)
{
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

PortStatus Failure(PortError error, std::string text, int err = 0)
{
    return {error, err, std::move(text), {}};
}

// The name lookup, bounded: getaddrinfo has no time-out of its own (a missing DNS server
// holds it for tens of seconds), so it runs on a thread of its own and the caller waits
// for it at most timeoutMs. A lookup given up on finishes on its own and frees what it made.
struct Lookup
{
    std::mutex mutex;
    std::condition_variable done;
    // Predicate of the wait in Resolve: it covers spurious wake-ups and a lookup that ends before
    // the caller starts waiting.
    bool finished = false;
    int result = 0;
    addrinfo* list = nullptr;
    // Runs when the last shared owner lets go: the caller after walking the list, or the detached
    // thread if the caller gave up.
    ~Lookup()
    {
        if (list)
            freeaddrinfo(list);
    }
};

// Null means time-out. Otherwise the thread has made its last write to result and list, so Connect
// reads them without the lock.
std::shared_ptr<Lookup> Resolve(const std::string& host, std::uint16_t service, int timeoutMs)
{
    auto lookup = std::make_shared<Lookup>();
    // The thread may outlive this call and the port itself, so it holds its own copies and touches
    // no NetworkPort.
    std::thread([lookup, host, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // The service is already a number, so no service name is looked up; AI_ADDRCONFIG leaves
        // out address families this machine has no address for.
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        addrinfo* list = nullptr;
        const int result = getaddrinfo(host.c_str(), std::to_string(service).c_str(), &hints, &list);
        // Locked after getaddrinfo has returned: holding the mutex during the lookup would stop
        // wait_for from returning on time.
        std::lock_guard guard(lookup->mutex);
        lookup->result = result;
        lookup->list = list;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    if (!lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return lookup->finished; }))
        return nullptr;
    return lookup;
}

// One connection attempt to one address, bounded. The socket is non-blocking and stays so.
int ConnectOne(const addrinfo& ai, int timeoutMs, int& err)
{
    // Non-blocking makes connect, send and recv return at once, leaving the bounds to poll;
    // close-on-exec keeps the socket out of programs this process starts.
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
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do
        ready = poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // Becoming writable says that the attempt has ended, not how. SO_ERROR gives the outcome, 0
    // for connected, and overwrites an err left by an earlier address.
    socklen_t length = sizeof err;
    if (ready <= 0) {
        err = ready == 0 ? ETIMEDOUT : errno;
    } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) < 0) {
        err = errno;
    }
    if (err != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Options we agree to perform on the server's DO. For its WILL, OnControl takes the same set
// without the COM-PORT-OPTION.
bool Accepted(std::uint8_t option)
{
    return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead ||
           option == telnet::kOptionComPort;
}

// SET-PARITY and SET-STOPSIZE values, in the order of the Parity and StopBits enumerators.
constexpr std::uint8_t kParityCodes[] = {rfc2217::kParityNone, rfc2217::kParityOdd, rfc2217::kParityEven,
                                         rfc2217::kParityMark, rfc2217::kParitySpace};
// SetLine indexes kParityCodes by enumerator value, so an enumerator inserted before Space must
// stop the build rather than shift the codes.
static_assert(static_cast<int>(Parity::Space) == 4);
constexpr std::uint8_t kStopCodes[] = {rfc2217::kStopOne, rfc2217::kStopOneAndHalf, rfc2217::kStopTwo};
static_assert(static_cast<int>(StopBits::Two) == 2);
} // namespace

NetworkPort::~NetworkPort()
{
    Close();
}

// The old connection goes first, so even a malformed URL leaves the port closed. m_address must be
// set before Connect and Rfc2217(), which read it.
PortStatus NetworkPort::Open(std::string_view url)
{
    Close();
    std::string error;
    const auto address = ParseNetworkAddress(url, error);
    if (!address)
        return Failure(PortError::BadSetting, error);
    m_address = *address;
    m_path = std::string(url);
    PortStatus status = Connect();
    if (status.Ok() && Rfc2217())
        status = Negotiate();
    // Close resets m_path and m_hangUpStatus, but status is a copy with its text already built, so
    // the reason survives.
    if (!status.Ok())
        Close();
    return status;
}

PortStatus NetworkPort::Connect()
{
    const std::string where = m_address.host + ":" + std::to_string(m_address.port);
    const auto lookup = Resolve(m_address.host, m_address.port, m_timeouts.connectMs);
    if (!lookup)
        return Failure(PortError::TimedOut,
                       "cannot resolve " + m_address.host + ": no answer within " + Seconds(m_timeouts.connectMs));
    if (lookup->result != 0)
        return Failure(PortError::NotFound, "cannot resolve " + m_address.host + ": " + gai_strerror(lookup->result));
    int err = 0;
    const auto start = Clock::now();
    // Addresses are tried in getaddrinfo's order and share one allowance: of 5000 ms, a first
    // address refused after 10 ms leaves 4990 for the second. If none connects, the last err is
    // reported.
    for (const addrinfo* ai = lookup->list; ai; ai = ai->ai_next) {
        const int left = Remaining(start, m_timeouts.connectMs);
        if (left == 0) {
            err = ETIMEDOUT;
            break;
        }
        m_fd = ConnectOne(*ai, left, err);
        if (m_fd >= 0)
            break;
    }
    if (m_fd < 0) {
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
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return {};
}

// Sends the offers in one go, then reads until the server takes or refuses the COM-PORT-OPTION.
// Answers on the other two options are processed but not waited for.
PortStatus NetworkPort::Negotiate()
{
    std::vector<std::uint8_t> offer;
    // Offered options are marked as on before sending. The server's DO or WILL then changes
    // nothing in OnControl and draws no reply, while DONT or WONT clears the mark.
    for (auto [verb, option] : {std::pair{telnet::kWill, telnet::kOptionBinary},
                                {telnet::kDo, telnet::kOptionBinary},
                                {telnet::kWill, telnet::kOptionSuppressGoAhead},
                                {telnet::kDo, telnet::kOptionSuppressGoAhead},
                                {telnet::kWill, telnet::kOptionComPort}}) {
        const auto n = telnet::Negotiation(verb, option);
        offer.insert(offer.end(), n.begin(), n.end());
        (verb == telnet::kWill ? m_will : m_do)[option] = true;
    }
    SendRaw(offer);
    const auto start = Clock::now();
    for (;;) {
        {
            std::lock_guard guard(m_state);
            if (m_comPortAgreed)
                return {};
            if (m_comPortRefused)
                return Failure(PortError::BadSetting,
                               m_path + " refuses the COM-PORT-OPTION: use tcp:// for raw bytes");
        }
        if (m_hungUp)
            return m_hangUpStatus;
        const int left = Remaining(start, m_timeouts.answerMs);
        if (left == 0)
            return Failure(PortError::TimedOut,
                           m_path + " does not speak RFC 2217: no answer to the COM-PORT-OPTION within " +
                               Seconds(m_timeouts.answerMs));
        // One Pump may bring nothing or just the answers on other options, so the flags are
        // checked again after it.
        std::lock_guard reading(m_readLock);
        Pump(left);
    }
}

// No other thread may be inside a call here: m_fd, m_path and m_lines are reset outside m_state,
// and a closed descriptor number can be reused. m_address stays, so Rfc2217() keeps answering for
// the last address.
void NetworkPort::Close()
{
    if (m_fd >= 0) {
        // A close with unread bytes queued makes the kernel reset the connection and drop
        // what is not sent yet; shutting down the sending side first lets the last write go.
        shutdown(m_fd, SHUT_WR);
        close(m_fd);
    }
    m_fd = -1;
    m_path.clear();
    m_hungUp = false;
    m_hangUpStatus = {};
    m_lines = 0;
    std::lock_guard guard(m_state);
    m_decoder = {};
    m_data.clear();
    m_pending.clear();
    m_will = {};
    m_do = {};
    m_comPortAgreed = false;
    m_comPortRefused = false;
    m_notes.clear();
    m_noted.clear();
    m_silent.clear();
    m_replies.clear();
}

// A hang-up makes the port unusable though its descriptor is still open. Calls that still answer
// after a hang-up, such as InputQueued, test IsOpen instead.
PortStatus NetworkPort::Usable() const
{
    if (!IsOpen())
        return FailureOf(PortError::NotOpen);
    // m_hangUpStatus is written before m_hungUp is set and never again.
    if (m_hungUp)
        return m_hangUpStatus;
    return {};
}

// The first cause is kept: a later failure returns its own status but does not replace
// m_hangUpStatus. Call it without m_state held, as that mutex is not recursive.
PortStatus NetworkPort::HangUp(PortStatus status)
{
    status.error = PortError::HungUp;
    {
        std::lock_guard guard(m_state);
        if (!m_hungUp) {
            m_hangUpStatus = status;
            m_hungUp = true;
        }
    }
    m_changed.notify_all();
    return status;
}

// Ok covers both input handled and no input, so callers look at m_data or the flags to learn what
// happened. A failing poll is reported without a hang-up; end of stream and receive errors are
// hang-ups.
PortStatus NetworkPort::Pump(int timeoutMs)
{
    if (m_hungUp)
        return m_hangUpStatus;
    pollfd p{m_fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? PortStatus{} : FailureFromErrno(errno, "poll");
    if (ready == 0)
        return {};
    std::array<std::uint8_t, 4096> buffer;
    const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), 0);
    if (n == 0)
        return HangUp(Failure(PortError::HungUp, m_path + " closed the connection"));
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return {};
        return HangUp(FailureFromErrno(errno, m_path));
    }
    std::vector<std::uint8_t> replies;
    {
        std::lock_guard guard(m_state);
        const auto in = std::span(buffer.data(), static_cast<std::size_t>(n));
        if (!Rfc2217()) {
            m_data.insert(m_data.end(), in.begin(), in.end());
        } else {
            // Feed appends data to m_data and passes control input to OnControl, which relies on
            // the lock taken above.
            m_decoder.Feed(in, m_data, [this](const telnet::Input& input) { OnControl(input); });
        }
        // Replies are taken out so that they can be sent without m_state: SendRaw may wait for the
        // network and, on failure, reaches HangUp, which would deadlock on that lock.
        replies.swap(m_replies);
    }
    m_changed.notify_all();
    if (!replies.empty())
        SendRaw(replies);
    return {};
}

// Caller holds m_state. The answers to the server's negotiation are queued in m_replies
// and sent once the state is let go. An option is answered only when its state changes, so
// that two ends never answer each other's answers forever.
void NetworkPort::OnControl(const telnet::Input& input)
{
    using telnet::Input;
    auto reply = [&](std::uint8_t verb, std::uint8_t option) {
        const auto n = telnet::Negotiation(verb, option);
        m_replies.insert(m_replies.end(), n.begin(), n.end());
    };
    if (input.kind == Input::Kind::Negotiation) {
        const std::uint8_t option = input.option;
        switch (input.byte) {
        case telnet::kDo:
            // After our own WILL the mark is already set, so the server's DO is plain agreement
            // and gets no reply. An option outside Accepted gets WONT and leaves no state.
            if (Accepted(option) && !m_will[option]) {
                m_will[option] = true;
                reply(telnet::kWill, option);
            } else if (!Accepted(option)) {
                reply(telnet::kWont, option);
            }
            if (option == telnet::kOptionComPort)
                m_comPortAgreed = true;
            break;
        case telnet::kDont:
            // The mark limits the WONT to the first DONT. A server without the COM-PORT-OPTION
            // turns down our offer this way, which ends Negotiate.
            if (m_will[option]) {
                m_will[option] = false;
                reply(telnet::kWont, option);
            }
            if (option == telnet::kOptionComPort)
                m_comPortRefused = true;
            break;
        case telnet::kWill:
            // Binary and no go-ahead from the server too; its echo or anything else: no.
            if (Accepted(option) && option != telnet::kOptionComPort) {
                if (!m_do[option]) {
                    m_do[option] = true;
                    reply(telnet::kDo, option);
                }
            } else {
                reply(telnet::kDont, option);
            }
            break;
        case telnet::kWont:
            if (m_do[option]) {
                m_do[option] = false;
                reply(telnet::kDont, option);
            }
            break;
        default:
            break;
        }
        return;
    }
    if (input.kind == Input::Kind::Subnegotiation && input.option == telnet::kOptionComPort && !input.payload.empty()) {
        // The oldest request of that command takes the answer; notifications the server
        // sends of its own (line and modem state) match nothing and are let go.
        for (Pending& p : m_pending)
            if (!p.answered && input.payload[0] == p.command + rfc2217::kServerOffset) {
                // Once marked, the entry is passed over, so a second answer goes to the next
                // request of the same command. Ask removes the entry.
                p.answered = true;
                p.answer.assign(input.payload.begin(), input.payload.end());
                break;
            }
    }
}

// The bound starts once the write lock is held and covers the whole buffer. With 0, what the
// kernel takes at once goes out and a remainder gives TimedOut. sent also holds on failure;
// WriteAll relies on that.
PortStatus NetworkPort::SendAll(std::span<const std::uint8_t> bytes, int boundMs, std::size_t& sent)
{
    std::lock_guard guard(m_writeLock);
    const auto start = Clock::now();
    sent = 0;
    while (sent < bytes.size()) {
        if (m_hungUp)
            return m_hangUpStatus;
        // Without MSG_NOSIGNAL, sending on a broken connection raises SIGPIPE, which by default
        // ends the process; here it becomes an error and then a hang-up.
        const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return HangUp(FailureFromErrno(errno, m_path));
        // The send buffer is full or a signal came in. An interrupted poll leads to another send,
        // with the time spent still counted.
        pollfd p{m_fd, POLLOUT, 0};
        const int left = Remaining(start, boundMs);
        if (left == 0 || poll(&p, 1, left) == 0)
            return Failure(PortError::TimedOut, "timed out");
    }
    return {};
}

void NetworkPort::SendRaw(std::span<const std::uint8_t> bytes)
{
    // A request or a negotiation answer that the network does not take within the bound is
    // dropped; a hang-up is noted by SendAll for the next call to report.
    std::size_t sent = 0;
    SendAll(bytes, m_timeouts.writeMs, sent);
}

// Caller holds m_state. Keys stay in m_noted after TakeNotes has emptied m_notes, so a note is not
// repeated until Close clears both.
void NetworkPort::Note(const std::string& key, const std::string& text)
{
    if (std::find(m_noted.begin(), m_noted.end(), key) != m_noted.end())
        return;
    m_noted.push_back(key);
    m_notes.push_back(text);
}

std::vector<std::string> NetworkPort::TakeNotes()
{
    std::lock_guard guard(m_state);
    std::vector<std::string> notes;
    notes.swap(m_notes);
    return notes;
}

// Ok covers three outcomes: the server agreed, it did not answer in time, or it is already known
// not to answer. An answer that Check does not accept for value is BadSetting.
PortStatus NetworkPort::Ask(const std::vector<std::uint8_t>& wire, std::uint8_t command, const std::string& what,
                            const std::vector<std::uint8_t>& value)
{
    bool silent;
    {
        std::lock_guard guard(m_state);
        // A server that left this request unanswered once does not answer it: it is sent
        // without waiting again, so that no later call stalls for the bound.
        silent = std::find(m_silent.begin(), m_silent.end(), command) != m_silent.end();
        // Registered before sending, since another thread could decode the answer before this one
        // starts waiting, and OnControl drops an answer without a matching entry.
        if (!silent)
            m_pending.push_back({command, false, {}});
    }
    SendRaw(wire);
    if (silent)
        return m_hungUp ? m_hangUpStatus : PortStatus{};
    const auto start = Clock::now();
    std::vector<std::uint8_t> answer;
    bool answered = false;
    for (;;) {
        {
            std::unique_lock lock(m_state);
            auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                   [&](const Pending& p) { return p.command == command; });
            if (it != m_pending.end() && it->answered) {
                answer = std::move(it->answer);
                answered = true;
            }
            // The entry goes under the same lock as the last look at it, so an answer arriving
            // after the bound finds nothing to match.
            if (answered || m_hungUp || Remaining(start, m_timeouts.answerMs) == 0) {
                if (it != m_pending.end())
                    m_pending.erase(it);
                break;
            }
        }
        // Read the socket ourselves unless a reader does; then wait for it to hand the
        // answer over. Short slices, so that a reader waiting for the lock is not held long.
        const int slice = std::min(Remaining(start, m_timeouts.answerMs), 20);
        // Only tried, because a thread in Read may hold m_readLock for its whole time-out, even
        // without limit, and blocking on it would break answerMs.
        std::unique_lock reading(m_readLock, std::try_to_lock);
        if (reading.owns_lock()) {
            Pump(slice);
        } else {
            std::unique_lock lock(m_state);
            // An answer decoded between the check above and this wait has already been notified;
            // the slice limits the delay to 20 ms.
            m_changed.wait_for(lock, std::chrono::milliseconds(slice));
        }
    }
    if (m_hungUp)
        return m_hangUpStatus;
    if (!answered) {
        // With answerMs at 500, a server that ignores a command costs 500 ms once per connection,
        // not once per call.
        std::lock_guard guard(m_state);
        m_silent.push_back(command);
        Note("no answer " + std::to_string(command),
             m_path + " did not answer " + what + " within " + Seconds(m_timeouts.answerMs) + "; going on without it");
        return {};
    }
    const rfc2217::Request request{command, value};
    if (rfc2217::Check(request, answer) == rfc2217::Answer::Agrees)
        return {};
    return Failure(PortError::BadSetting,
                   "the server refused " + what + ": it answered " + rfc2217::DescribeAnswer(answer));
}

PortStatus NetworkPort::SetLine(const LineSettings& settings)
{
    if (const PortStatus usable = Usable(); !usable.Ok())
        return usable;
    if (!Rfc2217()) {
        std::lock_guard guard(m_state);
        Note("line", m_path + " is raw TCP: the line settings are the server's own and cannot be set from here");
        m_line = settings;
        return {};
    }
    // In RFC 2217 a baud rate of 0 asks for the current one, so it cannot be sent as a setting.
    if (settings.dataBits < 5 || settings.dataBits > 8 || settings.baud == 0)
        return FailureOf(PortError::BadSetting);
    for (const rfc2217::Request& request :
         {rfc2217::SetBaudrate(settings.baud), rfc2217::SetDatasize(static_cast<std::uint8_t>(settings.dataBits)),
          rfc2217::SetParity(kParityCodes[static_cast<int>(settings.parity)]),
          rfc2217::SetStopsize(kStopCodes[static_cast<int>(settings.stopBits)])}) {
        PortStatus status = Ask(rfc2217::Encode(request), request.command, rfc2217::Describe(request), request.value);
        if (!status.Ok())
            return status;
    }
    m_line = settings;
    return {};
}

PortStatus NetworkPort::GetLine(LineSettings& settings) const
{
    if (const PortStatus usable = Usable(); !usable.Ok())
        return usable;
    settings = m_line;
    return {};
}

// DTR and RTS need a request each, as SET-CONTROL carries one value. Raising both asks kDtrOn,
// then kRtsOn. They share a command, so if DTR goes unanswered, RTS is sent without waiting.
PortStatus NetworkPort::SetModemLines(unsigned lines, bool raised)
{
    if (const PortStatus usable = Usable(); !usable.Ok())
        return usable;
    if (!Rfc2217()) {
        std::lock_guard guard(m_state);
        Note("lines", m_path + " is raw TCP: DTR and RTS cannot be switched from here");
        m_lines = raised ? (m_lines | lines) : (m_lines & ~lines);
        return {};
    }
    for (auto [line, on, off] :
         {std::tuple{kDtr, rfc2217::kDtrOn, rfc2217::kDtrOff}, std::tuple{kRts, rfc2217::kRtsOn, rfc2217::kRtsOff}}) {
        if (!(lines & line))
            continue;
        const auto request = rfc2217::SetControl(raised ? on : off);
        PortStatus status = Ask(rfc2217::Encode(request), request.command, rfc2217::Describe(request), request.value);
        if (!status.Ok())
            return status;
    }
    m_lines = raised ? (m_lines | lines) : (m_lines & ~lines);
    return {};
}

// Works after a hang-up too, since it reads a remembered value and not the line.
PortStatus NetworkPort::GetModemLines(unsigned& lines) const
{
    if (!IsOpen())
        return FailureOf(PortError::NotOpen);
    lines = m_lines;
    return {};
}

// Moves out the oldest decoded bytes; 0 means that none were waiting or the buffer is empty. It
// needs no m_readLock, so data can be taken while another thread reads the socket.
std::size_t NetworkPort::TakeData(std::span<std::uint8_t> buffer)
{
    std::lock_guard guard(m_state);
    const std::size_t n = std::min(buffer.size(), m_data.size());
    std::copy_n(m_data.begin(), n, buffer.begin());
    m_data.erase(m_data.begin(), m_data.begin() + static_cast<long>(n));
    return n;
}

ReadResult NetworkPort::ReadAvailable(std::span<std::uint8_t> buffer)
{
    return Read(buffer, 0);
}

ReadResult NetworkPort::Read(std::span<std::uint8_t> buffer, int timeoutMs)
{
    if (!IsOpen())
        return {ReadResult::Kind::Failed, 0, FailureOf(PortError::NotOpen)};
    const auto start = Clock::now();
    for (;;) {
        // Decoded bytes are handed out before a hang-up is reported, so what the server sent just
        // before closing still reaches the caller.
        if (const std::size_t n = TakeData(buffer))
            return {ReadResult::Kind::Bytes, n, {}};
        if (m_hungUp)
            return {ReadResult::Kind::HungUp, 0, m_hangUpStatus};
        const int left = Remaining(start, timeoutMs);
        PortStatus status;
        {
            std::lock_guard reading(m_readLock);
            status = Pump(left);
        }
        if (!status.Ok() && status.error != PortError::HungUp)
            return {ReadResult::Kind::Failed, 0, status};
        // Even a time-out of 0 gets here after one Pump, which is how ReadAvailable picks up bytes
        // held by the kernel. Input may have been Telnet control alone, hence the look at m_data.
        if (left == 0) {
            const std::size_t n = TakeData(buffer);
            if (n)
                return {ReadResult::Kind::Bytes, n, {}};
            return m_hungUp ? ReadResult{ReadResult::Kind::HungUp, 0, m_hangUpStatus} : ReadResult{};
        }
    }
}

// Consumes nothing on the caller's behalf: data stays in m_data, and wakeFd is polled but not
// read, so until it is emptied the next Wait returns Woken. With forInput false, arriving data is
// still decoded but does not end the wait. A hang-up is reported ahead of waiting data.
Readiness NetworkPort::Wait(int timeoutMs, int wakeFd, bool forInput, PortStatus* failure)
{
    if (!IsOpen()) {
        if (failure)
            *failure = FailureOf(PortError::NotOpen);
        return Readiness::Failed;
    }
    const auto start = Clock::now();
    for (;;) {
        bool pending;
        {
            std::lock_guard guard(m_state);
            pending = forInput && !m_data.empty();
        }
        // The caller's wake descriptor wins over everything, as on a serial port, so it is
        // looked at even when the answer is known already.
        pollfd p[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // With the answer already known the time-out is 0, and poll just looks at the descriptors.
        // A negative wakeFd leaves out the second entry.
        const int ready = poll(p, wakeFd >= 0 ? 2 : 1, pending || m_hungUp ? 0 : Remaining(start, timeoutMs));
        if (ready < 0 && errno != EINTR) {
            if (failure)
                *failure = FailureFromErrno(errno, "poll");
            return Readiness::Failed;
        }
        if (ready > 0 && wakeFd >= 0 && (p[1].revents & POLLIN))
            return Readiness::Woken;
        if (m_hungUp)
            return Readiness::HungUp;
        if (pending)
            return Readiness::Readable;
        if (ready == 0)
            return Readiness::TimedOut;
        if (ready > 0 && p[0].revents) {
            // Readable may be Telnet negotiation alone: decode it to know.
            std::unique_lock reading(m_readLock, std::try_to_lock);
            if (reading.owns_lock()) {
                // Also reached on POLLHUP or POLLERR, where recv finds the cause and Pump records
                // the hang-up.
                Pump(0);
            } else {
                // Another thread is reading: sleep until it has decoded, rather than spin on a
                // socket that still polls readable.
                std::unique_lock lock(m_state);
                m_changed.wait_for(lock, std::chrono::milliseconds(20));
            }
        }
    }
}

WriteResult NetworkPort::WriteAll(std::span<const std::uint8_t> bytes, int timeoutMs)
{
    if (const PortStatus usable = Usable(); !usable.Ok())
        return {0, usable};
    std::vector<std::uint8_t> wire;
    if (Rfc2217())
        telnet::AppendEscaped(bytes, wire);
    else
        wire.assign(bytes.begin(), bytes.end());
    std::size_t sent = 0;
    const PortStatus status = SendAll(wire, timeoutMs < 0 ? m_timeouts.writeMs : timeoutMs, sent);
    // The data bytes whose whole encoding went out.
    std::size_t count = 0;
    // Walks the data again, adding up wire bytes. Over Telnet, 41 FF 42 travels as 41 FF FF 42;
    // with 2 bytes sent, wireAt goes to 1, then to 3, which exceeds 2, so count is 1: the
    // half-sent FF does not count.
    for (std::size_t wireAt = 0; count < bytes.size(); ++count) {
        wireAt += (Rfc2217() && bytes[count] == telnet::kIac) ? 2 : 1;
        if (wireAt > sent)
            break;
    }
    return {count, status};
}

// Success means that the kernel's send queue is empty, not that the far device has put the bytes
// on its line.
PortStatus NetworkPort::Drain()
{
    if (!IsOpen())
        return FailureOf(PortError::NotOpen);
    // TCP says nothing when its send queue empties: look at it now and then, within a bound.
    const auto start = Clock::now();
    for (;;) {
        if (m_hungUp)
            return m_hangUpStatus;
        std::size_t queued = 0;
        if (const PortStatus status = OutputQueued(queued); !status.Ok())
            return status;
        if (queued == 0)
            return {};
        if (Remaining(start, m_timeouts.writeMs) == 0)
            return Failure(PortError::TimedOut, "timed out");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

PortStatus NetworkPort::Purge(bool input, bool output)
{
    if (const PortStatus usable = Usable(); !usable.Ok())
        return usable;
    if (input) {
        std::lock_guard guard(m_state);
        m_data.clear();
    }
    if (!Rfc2217() || (!input && !output))
        return {};
    const auto request = rfc2217::PurgeData(input && output ? rfc2217::kPurgeBoth
                                            : input         ? rfc2217::kPurgeReceive
                                                            : rfc2217::kPurgeTransmit);
    return Ask(rfc2217::Encode(request), request.command, rfc2217::Describe(request), request.value);
}

PortStatus NetworkPort::OutputQueued(std::size_t& count) const
{
    if (!IsOpen())
        return FailureOf(PortError::NotOpen);
    int queued = 0;
    if (ioctl(m_fd, SIOCOUTQ, &queued) < 0)
        return FailureFromErrno(errno, "SIOCOUTQ");
    count = static_cast<std::size_t>(queued);
    return {};
}

// Counts decoded bytes; what the kernel still holds joins them after a Pump, less any Telnet
// control.
PortStatus NetworkPort::InputQueued(std::size_t& count) const
{
    if (!IsOpen())
        return FailureOf(PortError::NotOpen);
    std::lock_guard guard(m_state);
    count = m_data.size();
    return {};
}

} // namespace port
