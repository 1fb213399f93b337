#include "cli/PortSession.h"

#include "cli/ExitCode.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cerrno>

namespace cli {

namespace {
std::atomic<bool> g_stop = false;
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
}

PortSession::~PortSession()
{
    m_port.ClosePort();
}

int PortSession::Open(std::ostream& err)
{
    m_port.ClosePort();
    m_port.SetPortParams(m_wnd.GetSafeHwnd(), m_spec.comNumber, m_spec.baud, m_spec.dataBits, m_spec.parity,
                         m_spec.stopBits);
    m_port.SetDevicePath(m_spec.devicePath);
    if (m_port.OpenPort() == 1)
        return kExitOk;

    err << "quorvane-cli: cannot open " << m_spec.Name();
    if (m_spec.devicePath.empty())
        err << " (" << DevicePathOfPort(m_spec.comNumber) << ")";
    err << ": " << m_port.GetOpenErrorText() << "\n";
    if (m_port.GetOpenErrno() == EACCES || m_port.GetOpenErrno() == EPERM)
        err << "  Serial devices belong to the group dialout: sudo usermod -aG dialout \"$USER\", then log in "
               "again.\n";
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

bool PortSession::SendPacket(const AddressedFrame& frame, bool master)
{
    return Write(PacketLineOf(frame, master).View());
}

LRESULT PortSession::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const Bytes bytes(reinterpret_cast<const std::uint8_t*>(lParam), static_cast<size_t>(wParam));
    if (message == WM_COMM_RXDATA && m_onBytes)
        m_onBytes(bytes);
    else if (message == WM_COMM_TXDATA)
        ++m_writes;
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
