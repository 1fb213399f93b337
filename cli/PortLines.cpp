/*
 * A stream buffer that cuts one session's text into whole lines and prefixes them. Characters
 * gather in m_line, EndLine moves the finished line to m_pending, and Emit hands that to the
 * shared LineSink, whose lock keeps blocks from different sessions apart.
 */
#include "cli/PortLines.h"

#include <string_view>

namespace cli {

namespace {
constexpr std::string_view kProgram = "quorvane-cli: ";
constexpr std::size_t kMostHeld = 64 * 1024;
} // namespace

void LineSink::Put(const std::string& lines)
{
    const std::lock_guard lock(m_mutex);
    m_out << lines << std::flush;
}

PortLines::PortLines(LineSink& sink, std::string port, Kind kind) : m_sink(sink), m_port(std::move(port)), m_kind(kind)
{
}

PortLines::~PortLines()
{
    if (!m_line.empty()) {
        m_line += '\n';
        EndLine();
    }
    Emit();
}

// An unfinished line stays in m_line; a flush passes on whole lines only.
int PortLines::sync()
{
    Emit();
    return 0;
}

PortLines::int_type PortLines::overflow(int_type c)
{
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        Take(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize PortLines::xsputn(const char* text, std::streamsize count)
{
    for (std::streamsize i = 0; i < count; ++i)
        Take(text[i]);
    return count;
}

void PortLines::Take(char c)
{
    // Only a CR right after an LF is dropped, and only with a prefix: "a\n\rb\n" for COM1 becomes
    // "COM1: a\nCOM1: b\n".
    const bool crOfBreak = c == '\r' && m_afterBreak && !m_port.empty();
    m_afterBreak = false;
    if (crOfBreak)
        return;
    m_wrote = true;
    m_line += c;
    if (c == '\n') {
        EndLine();
        m_afterBreak = true;
        if (m_pending.size() >= kMostHeld)
            Emit();
    }
}

void PortLines::EndLine()
{
    const bool message = m_kind == Kind::Messages && std::string_view(m_line).starts_with(kProgram);
    // The line ends with its LF here, and the final - 1 leaves that out.
    if (message && m_firstMessage.empty())
        m_firstMessage = m_line.substr(kProgram.size(), m_line.size() - kProgram.size() - 1);
    if (m_port.empty())
        m_pending += m_line;
    else if (message)
        m_pending += std::string(kProgram) + m_port + ": " + m_line.substr(kProgram.size());
    else
        m_pending += m_port + ": " + m_line;
    m_line.clear();
}

void PortLines::Emit()
{
    if (m_pending.empty())
        return;
    m_sink.Put(m_pending);
    m_pending.clear();
}

} // namespace cli
