// The output of one port's session when several run at once: its text, as the command
// writes it, goes to the shared stream in whole lines, each prefixed with the port, so that
// the lines of different sessions never mix within a line. The lines are held until the
// stream is flushed or the session ends (or 64 KiB wait), so that a report or a set of
// figures stays together.
//
// A line on standard error that is a message ("quorvane-cli: ...") gets the port after the
// program's name ("quorvane-cli: COM1: ..."), so that every message still begins with it; any
// other line begins with the port ("COM1: ..."). The line break LF CR of the module's report
// becomes LF: a CR after the prefix would send a terminal's cursor back over it.
#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace cli {

// One stream shared by the sessions; each Put writes whole lines under the lock.
class LineSink
{
public:
    explicit LineSink(std::ostream& out) : m_out(out) {}
    void Put(const std::string& lines);

private:
    std::mutex m_mutex;
    std::ostream& m_out;
};

class PortLines : public std::streambuf
{
public:
    enum class Kind { Output, Messages };
    // An empty prefix passes the lines on as they are (still whole).
    PortLines(LineSink& sink, std::string port, Kind kind);
    ~PortLines() override; // a last line without its LF gets one
    PortLines(const PortLines&) = delete;
    PortLines& operator=(const PortLines&) = delete;

    bool WroteAnything() const { return m_wrote; }
    // The first message's text, after "quorvane-cli: "; empty when none came.
    const std::string& FirstMessage() const { return m_firstMessage; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    void Take(char c);
    void EndLine();
    void Emit();

    LineSink& m_sink;
    std::string m_port;
    Kind m_kind;
    std::string m_line;    // the line being written, without its prefix
    std::string m_pending; // whole lines, prefixed, not yet handed to the sink
    bool m_afterBreak = false;
    bool m_wrote = false;
    std::string m_firstMessage;
};

} // namespace cli
