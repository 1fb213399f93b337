// quorvane._core: the module session for Python, on the same session code as quorvane-cli.
// The Python side (quorvane/__init__.py) gives it its shape: settings and figures as
// objects, events() as an iterator, the context manager.
//
// Every call that waits releases the GIL (several modules run at once from Python threads)
// and takes the session's own lock (one call at a time on one session). Ctrl+C: the waits on
// the calling thread are cut in slices; between them the GIL is taken again to let Python run
// its signal handlers, and the exception one raises (KeyboardInterrupt) ends the wait as a
// stop request ends one of quorvane-cli, and is raised when the call returns.
#include "cli/Arguments.h"
#include "cli/SendCommand.h"
#include "cli/SettingsCommands.h"
#include "protocol/MonitorText.h"
#include "protocol/PacketFrames.h"
#include "session/EventLines.h"
#include "session/ExitCode.h"
#include "session/JsonText.h"
#include "session/LinkTest.h"
#include "session/ModuleSettings.h"
#include "session/PortSession.h"
#include "session/Send.h"
#include "session/SessionRecording.h"
#include "session/Stop.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace {

// The exceptions of the package, by the exit code quorvane-cli would give.
struct Error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
// Raised for kExitNoPort. Besides the codes the session calls return, this file picks it for a
// partial settings write, a link test whose write failed or whose device went away, and an event
// wait on a lost port.
struct PortError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
struct NoAnswer : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
// Raised for kExitFailed; WriteSettings picks that code when the values read back differ from
// those written.
struct VerifyError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The colon and the blank belong to the prefix, so cutting off kProgram.size() characters leaves
// the bare message.
constexpr std::string_view kProgram = "quorvane-cli: ";

// What the session code wrote for a failure, as one message without the program's name: the
// last message (the command's own line, after the device's) and the hint lines under it.
std::string Reason(const std::string& text)
{
    // Each prefixed line starts the reason afresh, which is how the last message wins.
    // "quorvane-cli: a", "quorvane-cli: b", "  hint" gives "b" and "  hint" on two lines;
    // unprefixed lines ahead of the first message are dropped.
    std::string reason;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(kProgram))
            reason = line.substr(kProgram.size());
        else if (!reason.empty() && !line.empty())
            reason += "\n" + line;
    }
    // A text without a prefixed line is handed on whole, so a failure keeps whatever words it had.
    return reason.empty() ? text : reason;
}

// Since it cannot return, callers may use a result straight after the check that calls it, as
// ReadSettings does with *settings.
[[noreturn]] void Raise(int code, const std::string& reason)
{
    switch (code) {
    case session::kExitNoPort:
        throw PortError(reason);
    case session::kExitNoAnswer:
        throw NoAnswer(reason);
    case session::kExitFailed:
        throw VerifyError(reason);
    case session::kExitUsage:
        throw py::value_error(reason);
    default:
        throw Error(reason);
    }
}

// A value's message names the keyword, not the command-line option.
template <typename T> T Take(const cli::Parsed<T>& parsed)
{
    // The variant holds either the value or the refusal's message, told apart by type, so T cannot
    // itself be std::string.
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        if (!message->starts_with("--"))
            throw py::value_error(*message);
        // "--uart-baud must ..." as "uart_baud must ...".
        std::string text = message->substr(2);
        // Dashes change up to the first blank, so a value such as -1 later in the message keeps
        // its sign. With no blank, find gives npos and min cuts it to the text's size, so the
        // whole text is converted.
        std::replace(text.begin(), text.begin() + static_cast<long>(std::min(text.find(' '), text.size())), '-', '_');
        throw py::value_error(text);
    }
    return std::get<T>(parsed);
}

// The number goes through the command line's own parser as text, so keyword and option share one
// check, and Take turns a refusal into ValueError. The bounds are inclusive, and the upper ones
// used here, at most 100000000, fit an int.
int InRange(const char* name, long value, long low, long high)
{
    return Take(cli::ParseInRange(name, std::to_string(value), low, high));
}

// Python's signal handlers, run between the slices of a wait on the calling thread.
class PythonInterrupt : public session::ThreadStopSource
{
public:
    // Called by a waiting thread that has given up the GIL. Once a handler has raised, the answer
    // stays true without asking Python again, so every later wait in the same call ends too and
    // the first exception is kept.
    bool Requested() override
    {
        if (m_raised)
            return true;
        // Python is asked at most once in 20 ms, because taking the GIL can mean waiting for other
        // Python threads. Calls in between answer false, and a signal is seen at the next request
        // that is due.
        const auto now = std::chrono::steady_clock::now();
        if (now < m_next)
            return false;
        m_next = now + std::chrono::milliseconds(20);
        py::gil_scoped_acquire gil;
        // Constructing error_already_set fetches the exception and clears Python's error
        // indicator, so none is left pending when the GIL is given up again. On threads other than
        // Python's main one PyErr_CheckSignals runs no handler and returns 0.
        if (PyErr_CheckSignals() != 0)
            m_raised.emplace(); // takes the exception the handler raised
        return m_raised.has_value();
    }
    std::chrono::milliseconds Slice() const override { return std::chrono::milliseconds(50); }

    // With the GIL held: the handler's exception, if one was raised.
    void RaiseIfInterrupted()
    {
        // The exception is moved out and the optional emptied before the throw, so it is raised
        // once. It owns Python references, hence the need for the GIL.
        if (m_raised) {
            py::error_already_set e = std::move(*m_raised);
            m_raised.reset();
            throw e;
        }
    }

private:
    std::chrono::steady_clock::time_point m_next{};
    std::optional<py::error_already_set> m_raised;
};

// One port and what runs on it. m_session is set while the port is open and null after Close;
// m_events and m_recording are built on it and must end before it does. Port work goes through
// Blocking, which gives up the GIL, takes the lock and watches for Ctrl+C, while arguments are
// checked before it with the GIL held.
class Session
{
public:
    Session(const std::string& port, int baud, int dataBits, const std::string& parity, int stopBits)
    {
        // The numbers are turned back into text so that ParsePort applies the command line's
        // checks. A refusal throws here, before a port object exists.
        cli::PortArguments args;
        args.port = port;
        args.baud = std::to_string(baud);
        args.dataBits = std::to_string(dataBits);
        args.parity = parity;
        args.stopBits = std::to_string(stopBits);
        m_spec = Take(cli::ParsePort(args));
        // Created before Open because Blocking refuses to run while m_session is null.
        m_session = std::make_unique<session::PortSession>(m_spec);
        std::ostringstream err;
        int code = 0;
        Blocking([&] { code = m_session->Open(err); });
        if (code != session::kExitOk) {
            m_session.reset();
            Raise(code, Reason(err.str()));
        }
    }

    // Reads the stored spec, not the session, so the name is still there after Close.
    std::string Port() const { return m_spec.Name(); }
    bool Closed() const { return !m_session; }

    void Close()
    {
        // Blocking raises on a closed session; returning first makes a second close() harmless.
        if (!m_session)
            return;
        Blocking(
            [&] {
                // Events and recording go before the session they were started on. The recording's
                // closing message is discarded here; a caller who needs it calls StopRecording
                // first.
                m_events.reset();
                if (m_recording) {
                    std::ostringstream ignored;
                    m_recording->Finish(ignored);
                    m_recording.reset();
                }
                m_session.reset();
            },
            true);
    }

    // Both a silent module and an interrupted wait leave settings empty, but Blocking raises the
    // handler's exception first, so Ctrl+C is not reported as a missing answer.
    std::string ReadSettings(int timeoutMs)
    {
        InRange("timeout_ms", timeoutMs, 1, 3600000);
        std::optional<session::ModuleSettings> settings;
        Blocking([&] { settings = Read(std::chrono::milliseconds(timeoutMs)); });
        if (!settings)
            RaiseNoAnswer(timeoutMs);
        return session::JsonText(session::ReadJson(*settings));
    }

    // Reads the module, applies the given changes, writes the full set back and, with verify,
    // reads once more to compare. An argument left as None keeps the value just read. All
    // arguments are checked before the port is used, so a bad one leaves the module as it was.
    std::string WriteSettings(std::optional<int> id, std::optional<int> da, std::optional<int> rp,
                              std::optional<int> channel, std::optional<int> uartBaud,
                              std::optional<std::string> uartParity, bool verify, int timeoutMs)
    {
        cli::SettingChanges changes;
        // This tests whether a value was given, not whether it is non-zero: id 0 is a real change.
        if (id)
            changes.id = InRange("id", *id, 0, 255);
        if (da)
            changes.da = InRange("da", *da, 0, 255);
        if (rp)
            changes.rp = InRange("rp", *rp, 0, 255);
        if (channel)
            changes.channel = InRange("channel", *channel, 0, 19);
        if (uartBaud)
            changes.rate = Take(cli::ParseModuleBaud(std::to_string(*uartBaud)));
        if (uartParity)
            changes.parity = Take(cli::ParseParityLetter("uart_parity", *uartParity));
        InRange("timeout_ms", timeoutMs, 1, 3600000);
        const std::chrono::milliseconds limit(timeoutMs);

        std::optional<session::ModuleSettings> current, stored;
        session::ModuleSettings wanted;
        int written = 0;
        Blocking([&] {
            // A stop that arrives during the first read ends the work before anything is written;
            // for Ctrl+C, Blocking then raises and the checks below are not reached.
            if (!(current = Read(limit)) || session::StopRequested())
                return;
            wanted = changes.AppliedTo(*current);
            written = session::WriteSettings(*m_session, wanted, [](const std::string&) {});
            // Reading back makes sense once all setting lines are out; after a partial write the
            // count in written is the failure to report.
            if (written == session::kSettingLines && verify && !session::StopRequested())
                stored = Read(limit);
        });
        // The checks follow the order of the steps, so the earliest failure is the one reported.
        // The suffix on the last tells a silent read-back from a silent first read.
        if (!current)
            RaiseNoAnswer(timeoutMs);
        if (written != session::kSettingLines)
            Raise(session::kExitNoPort, session::PartialWriteText(m_spec.Name(), written));
        if (verify && !stored)
            RaiseNoAnswer(timeoutMs, " (the verify after the write)");
        if (verify) {
            const auto differences = session::Differences(wanted, *stored);
            if (!differences.empty()) {
                std::string text = "verify failed, written -> read back:";
                for (const std::string& d : differences)
                    text += "\n  " + d;
                Raise(session::kExitFailed, text);
            }
        }
        // Returns the values written, not those read back. Without verify they are what was sent,
        // unconfirmed.
        return session::JsonText(session::ReadJson(wanted));
    }

    // The common end of SendText and SendLed, not bound to Python itself. The result is the echo
    // time in milliseconds, None in Python when there is no time to give: 12.34567 becomes 12346 /
    // 1000 = 12.346.
    std::optional<double> Send(const protocol::AddressedFrame& frame, bool master, bool echo, int echoWaitMs)
    {
        InRange("echo_wait_ms", echoWaitMs, 1, 3600000);
        session::SendOutcome o;
        Blocking([&] {
            o = session::SendOnSession(*m_session, frame, master, echo, std::chrono::milliseconds(echoWaitMs));
        });
        if (o.code != session::kExitOk)
            Raise(o.code, o.failure);
        // To a thousandth of a millisecond, as send --json gives it.
        if (o.echoMs)
            return std::round(*o.echoMs * 1000.0) / 1000.0;
        return std::nullopt;
    }

    std::optional<double> SendText(const std::string& text, bool master, int da, int rp, bool echo, int echoWaitMs)
    {
        const cli::SendText cp949 = Take(cli::ParseSendText(text));
        // C++ leaves the order of these two range checks open, so with both rp and da out of range
        // either may be the one named.
        return Send(protocol::BuildTextFrame(InRange("rp", rp, 0, 255),
                                             static_cast<unsigned>(InRange("da", da, 0, 255)), cp949.cp949),
                    master, echo, echoWaitMs);
    }

    std::optional<double> SendLed(int number, bool on, bool master, int da, int rp, bool echo, int echoWaitMs)
    {
        InRange("number", number, 1, 3);
        // With rp 0, da 7, number 2 and on true the frame is 00 07 02 15 02 02 01 03; Slave mode
        // sends it from the third byte on.
        return Send(protocol::BuildLedFrame(InRange("rp", rp, 0, 255), static_cast<unsigned>(InRange("da", da, 0, 255)),
                                            number, on ? 1 : 0),
                    master, echo, echoWaitMs);
    }

    // The figures as linktest --json gives them.
    std::string LinkTest(std::optional<long> count, std::optional<double> duration, bool master, int da, int rp,
                         std::optional<int> intervalMs, int echoWaitMs, bool receive)
    {
        session::LinkSetup setup;
        setup.master = master;
        setup.da = InRange("da", da, 0, 255);
        setup.rp = InRange("rp", rp, 0, 255);
        setup.receive = receive;
        if (count && duration)
            throw py::value_error("linktest takes count or duration, not both");
        // A receiving test may go without either limit; a sending one must have exactly one.
        if (!receive && !count && !duration)
            throw py::value_error("linktest needs count or duration");
        if (count)
            setup.count = InRange("count", *count, 1, 100000000);
        if (duration) {
            // Written as a negated "in range" so that NaN, for which both comparisons are false,
            // is refused too. The upper limit is 365 days.
            if (!(*duration > 0 && *duration <= 31536000))
                throw py::value_error("duration must be more than 0 and at most 31536000 seconds, not " +
                                      std::to_string(*duration));
            // The cast cuts off fractions of a millisecond: 1.2345 s becomes 1234 ms.
            setup.duration = std::chrono::milliseconds(static_cast<long>(*duration * 1000));
        }
        if (intervalMs)
            setup.intervalMs = InRange("interval_ms", *intervalMs, 1, 3600000);
        // Zero is accepted here, unlike the echo wait of a send, which starts at 1.
        setup.echoWait = std::chrono::milliseconds(InRange("echo_wait_ms", echoWaitMs, 0, 3600000));
        session::LinkOutcome o;
        Blocking([&] { o = session::TestLink(*m_session, setup); });
        // A failed write or a lost device is reported ahead of silence, since either can be the
        // reason that nothing came.
        if (!o.writeFailed.empty())
            Raise(session::kExitNoPort, o.writeFailed);
        if (!o.lostDevice.empty())
            Raise(session::kExitNoPort, o.lostDevice);
        if (o.nothingCame)
            Raise(session::kExitNoAnswer, receive ? "no sound test packet arrived" : "no echo came back");
        return session::JsonText(o.json);
    }

    // events(): the monitor's JSON lines from start until stop, taken in batches.
    void StartEvents(bool master)
    {
        Usable();
        if (m_events)
            throw Error("events() is already running on this session");
        Blocking(
            [&] {
                // Emptied before the new EventLines exists, so its first line cannot follow
                // leftovers. The callback holds this, so the events must not outlive the Session.
                m_lines.clear();
                m_events = std::make_unique<session::EventLines>(
                    *m_session, master, true, [this](const std::string& line) { m_lines.push_back(line); });
            },
            true);
    }
    // What arrived, waiting up to waitMs for the first; empty when nothing came in time.
    std::vector<std::string> NextEvents(double waitMs)
    {
        if (!m_events)
            throw Error("events() is not running");
        std::vector<std::string> lines;
        bool lost = false;
        Blocking(
            [&] {
                // A negative wait counts as 0, and so does NaN, because max returns its first
                // argument when the comparison is false.
                m_session->WaitUntil([&] { return !m_lines.empty(); },
                                     std::chrono::milliseconds(static_cast<long>(std::max(0.0, waitMs))));
                // Copied and cleared in one locked step, so no line is handed out twice.
                lines.assign(m_lines.begin(), m_lines.end());
                m_lines.clear();
                lost = m_session->Lost();
            },
            true);
        // Lines that came before the port was lost are returned first; the error follows on a
        // later call that finds none.
        if (lines.empty() && lost)
            Raise(session::kExitNoPort, m_session->LostReason());
        return lines;
    }
    void StopEvents()
    {
        if (!m_session || !m_events)
            return;
        Blocking(
            [&] {
                // The source ends before the queue is cleared, so a line it may still add while
                // ending is discarded as well.
                m_events.reset();
                m_lines.clear();
            },
            true);
    }

    void Record(const std::string& path)
    {
        // Checked first so that a closed session is reported as such, whatever the path is.
        Usable();
        if (m_recording)
            throw Error("already recording to a file; stop_recording() first");
        if (path.empty())
            throw py::value_error("record() needs a file name");
        // Held locally until Start succeeds: after a failure m_recording is still empty and
        // record() can be called again.
        auto recording = std::make_unique<session::SessionRecording>();
        std::ostringstream err;
        int code = 0;
        Blocking([&] { code = recording->Start(*m_session, path, err); }, true);
        if (code != session::kExitOk)
            throw Error(Reason(err.str()));
        m_recording = std::move(recording);
    }
    void StopRecording()
    {
        if (!m_session || !m_recording)
            return;
        std::ostringstream err;
        bool whole = true;
        Blocking([&] { whole = m_recording->Finish(err); }, true);
        // Dropped before the result is looked at, so even a recording that did not finish whole is
        // over and a new one can start.
        m_recording.reset();
        if (!whole)
            throw Error(Reason(err.str()));
    }

private:
    void Usable() const
    {
        if (!m_session)
            throw Error("the session is closed");
    }

    // Runs work without the GIL, under the session's lock and with Python's signal handlers
    // asked between the slices of its waits; raises what a handler raised. Calls other than
    // the events' own are refused while events() runs.
    template <typename Work> void Blocking(Work work, bool eventsCall = false)
    {
        Usable();
        if (m_events && !eventsCall)
            throw Error("events() is running on this session: end its loop first");
        // Lives outside the inner block: it must outlast the scope that points to it, and it is
        // destroyed with the GIL held again, as a stored Python exception requires.
        PythonInterrupt interrupt;
        {
            // The GIL must go before the lock is taken. A thread waiting for the lock with the GIL
            // in hand would block the lock's holder, whose interrupt check needs the GIL, and
            // neither could go on. On the way out the order reverses: stop scope, lock, then GIL.
            py::gil_scoped_release released;
            std::lock_guard lock(m_mutex);
            const session::ThreadStopScope scope(&interrupt);
            // Closed by another thread meanwhile: nothing to do.
            if (m_session)
                work();
        }
        interrupt.RaiseIfInterrupted();
    }

    // Runs inside Blocking's work, so the lock is already held and the GIL is not.
    std::optional<session::ModuleSettings> Read(std::chrono::milliseconds limit)
    {
        session::ReplyCollector replies;
        // The handler refers to the local collector, which is why it is taken off again before the
        // return. A fresh collector for each read keeps answers to an earlier request from
        // counting.
        m_session->OnBytes([&](session::Bytes bytes) { replies.Feed(bytes); });
        auto settings = session::ReadSettings(*m_session, replies, limit);
        m_session->OnBytes(nullptr);
        return settings;
    }

    // Why no answer came, as quorvane-cli tells it: the port went away or the request could
    // not be written (PortError), or the module is silent (NoAnswer).
    [[noreturn]] void RaiseNoAnswer(int timeoutMs, const std::string& when = "") const
    {
        const session::Failure why = session::WhyNoAnswer(*m_session, std::chrono::milliseconds(timeoutMs));
        Raise(why.code, why.message + when);
    }

    session::PortSpec m_spec;
    std::mutex m_mutex;
    // Members are destroyed in reverse order, so events and recording, declared below, go before
    // the session even when close() was not called.
    std::unique_ptr<session::PortSession> m_session;
    std::unique_ptr<session::SessionRecording> m_recording;
    std::unique_ptr<session::EventLines> m_events;
    // Filled by the events' callback, emptied by NextEvents.
    std::deque<std::string> m_lines;
};

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The module session of quorvane (use the package quorvane, not this module)";
    m.attr("__version__") = QUORVANE_VERSION;
    static py::exception<Error> error(m, "Error", PyExc_Exception);
    // The C++ types are unrelated to Error; passing it as the base makes "except Error" in Python
    // catch these three as well.
    py::register_exception<PortError>(m, "PortError", error.ptr());
    py::register_exception<NoAnswer>(m, "NoAnswer", error.ptr());
    py::register_exception<VerifyError>(m, "VerifyError", error.ptr());

    // The keywords have no defaults, so the Python caller passes every argument, with None for an
    // optional one. Renaming a py::arg breaks calls that use the keyword.
    py::class_<Session>(m, "Session")
        .def(py::init<const std::string&, int, int, const std::string&, int>(), py::arg("port"), py::arg("baud"),
             py::arg("data_bits"), py::arg("parity"), py::arg("stop_bits"))
        .def_property_readonly("port", &Session::Port)
        .def_property_readonly("closed", &Session::Closed)
        .def("close", &Session::Close)
        .def("read_settings", &Session::ReadSettings, py::arg("timeout_ms"))
        .def("write_settings", &Session::WriteSettings, py::arg("id"), py::arg("da"), py::arg("rp"), py::arg("channel"),
             py::arg("uart_baud"), py::arg("uart_parity"), py::arg("verify"), py::arg("timeout_ms"))
        .def("send_text", &Session::SendText, py::arg("text"), py::arg("master"), py::arg("da"), py::arg("rp"),
             py::arg("echo"), py::arg("echo_wait_ms"))
        .def("send_led", &Session::SendLed, py::arg("number"), py::arg("on"), py::arg("master"), py::arg("da"),
             py::arg("rp"), py::arg("echo"), py::arg("echo_wait_ms"))
        .def("linktest", &Session::LinkTest, py::arg("count"), py::arg("duration"), py::arg("master"), py::arg("da"),
             py::arg("rp"), py::arg("interval_ms"), py::arg("echo_wait_ms"), py::arg("receive"))
        .def("start_events", &Session::StartEvents, py::arg("master"))
        .def("next_events", &Session::NextEvents, py::arg("wait_ms"))
        .def("stop_events", &Session::StopEvents)
        .def("record", &Session::Record, py::arg("path"))
        .def("stop_recording", &Session::StopRecording);
}
