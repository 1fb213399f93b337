#include "cli/PortSession.h"

#include "cli/ExitCode.h"
#include "protocol/PacketParser.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace cli {

namespace {
std::atomic<bool> g_stop = false;

std::string ComVariable(int n)
{
    return "QUORVANE_COM" + std::to_string(n);
}
} // namespace

void RequestStop()
{
    g_stop = true;
}
bool StopRequested()
{
    return g_stop;
}
void ClearStopRequest()
{
    g_stop = false;
}

PortSession::PortSession(const PortSpec& spec)
    : m_spec(spec),
      m_wnd([this](UINT message, WPARAM wParam, LPARAM lParam) { return Handle(message, wParam, lParam); })
{
    // Each command is a fresh start of the port's SLIP decoder, as each run of the program is.
    g_slipDecoder.Reset();
}

PortSession::~PortSession()
{
    m_port.ClosePort();
    if (m_pathSet) {
        const std::string var = ComVariable(m_spec.comNumber);
        if (m_savedPath)
            setenv(var.c_str(), m_savedPath->c_str(), 1);
        else
            unsetenv(var.c_str());
    }
}

int PortSession::Open(std::ostream& err)
{
    // The port object opens COM1..COM6 only; a device path is opened as COM<n> with the
    // platform's QUORVANE_COMn pointing at it for the life of this session.
    if (!m_spec.devicePath.empty()) {
        const std::string var = ComVariable(m_spec.comNumber);
        if (const char* old = std::getenv(var.c_str()))
            m_savedPath = old;
        setenv(var.c_str(), m_spec.devicePath.c_str(), 1);
        m_pathSet = true;
    }
    m_port.ClosePort();
    m_port.SetPortParams(m_wnd.GetSafeHwnd(), m_spec.comNumber, m_spec.baud, m_spec.dataBits, m_spec.parity,
                         m_spec.stopBits);
    if (m_port.OpenPort() == 1)
        return kExitOk;

    const std::string path = DevicePathOfPort(m_spec.comNumber);
    err << "quorvane-cli: cannot open " << m_spec.Name();
    if (m_spec.devicePath.empty())
        err << " (" << path << ")";
    if (access(path.c_str(), F_OK) != 0) {
        err << ": " << std::strerror(errno) << "\n";
    } else if (access(path.c_str(), R_OK | W_OK) != 0) {
        err << ": " << std::strerror(errno)
            << "\n  Serial devices belong to the group dialout: sudo usermod -aG dialout \"$USER\", then log in "
               "again.\n";
    } else {
        err << ": in use by another program, or not a serial device\n";
    }
    return kExitNoPort;
}

bool PortSession::Write(Bytes bytes)
{
    const long before = m_writes;
    m_port.BeginTx();
    for (std::uint8_t b : bytes)
        m_port.PutTxByte(b);
    m_port.FlushTx();
    return m_writes != before;
}

bool PortSession::SendPacket(Bytes addressedFrame, bool master)
{
    if (!master)
        return Write(addressedFrame.subspan(2));
    const long before = m_writes;
    m_port.SendFrame(static_cast<int>(addressedFrame.size()), addressedFrame.data());
    return m_writes != before;
}

LRESULT PortSession::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const Bytes bytes(reinterpret_cast<const std::uint8_t*>(lParam), static_cast<size_t>(wParam));
    if (message == WM_COMM_RXDATA && m_onBytes)
        m_onBytes(bytes);
    else if (message == WM_COMM_TXDATA)
        ++m_writes;
    else if (message == WM_SLIP_FRAME && m_onFrame)
        m_onFrame(bytes);
    return 0;
}

bool PortSession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // A timer wakes the loop now and then, so that the deadline and a stop request are
    // seen even when nothing arrives.
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (StopRequested() || std::chrono::steady_clock::now() >= end)
            return done();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void PortSession::Pause(std::chrono::milliseconds span)
{
    WaitUntil([] { return false; }, span);
}

} // namespace cli
