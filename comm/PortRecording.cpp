/*
 * Joins a port's tap to a recorder and sorts out how a recording ends. Traffic passes from the tap
 * through m_units to the recorder; a close or a failed write is reported through the shared Ends,
 * while Stop itself reports nothing.
 */
#include "comm/PortRecording.h"

#include "platform/serial/Serial.h"
#include "port/PortNames.h"

CPortRecording::CPortRecording(CRS232& port, std::unique_ptr<capture::Recorder> recorder)
    : m_port(port), m_recorder(std::move(recorder))
{
}

std::shared_ptr<CPortRecording> CPortRecording::Start(CRS232& port, const std::filesystem::path& path,
                                                      std::string& error)
{
    if (!port.m_hComm) {
        error = "the port is not open";
        return nullptr;
    }
    auto recorder = capture::Recorder::Create(path, kApplication, error);
    if (!recorder)
        return nullptr;
    std::shared_ptr<CPortRecording> recording(new CPortRecording(port, std::move(recorder)));
    recording->m_units.emplace(
        *recording->m_recorder,
        recording->m_recorder->AddInterface(
            {capture::kLinkType, port::DevicePathOfPort(port.m_nPort),
             capture::LineSettingsText(port.m_nBaud, port.m_nDataBits, port.m_nParity, port.m_nStopBits)}));
    recording->m_recorder->OnFailure([ends = recording->m_ends](const std::string& reason) { ends->Notify(reason); });
    // Attached last, since OnReceived and OnSent dereference m_units from the first byte on.
    port.SetTap(recording);
    return recording;
}

void CPortRecording::Stop()
{
    m_stopped = true;
    // m_portGone is tested before m_port is touched, and a tap that belongs to another recording
    // is left in place.
    if (!m_portGone && m_port.Tap().get() == this)
        m_port.SetTap(nullptr);
    m_recorder->Stop();
}

void CPortRecording::Hold()
{
    if (m_stopped || m_held.exchange(true))
        return;
    // With the tap off, ClosePort finds nothing to notify, so OnClosed does not end the recording.
    if (m_port.Tap().get() == this)
        m_port.SetTap(nullptr);
    m_recorder->CutHeldUnits();
}

void CPortRecording::Resume()
{
    // The exchange comes last: a Resume refused because the port is not open leaves m_held set,
    // and a later one can still succeed.
    if (m_stopped || !m_port.m_hComm || !m_held.exchange(false))
        return;
    m_port.SetTap(shared_from_this());
}

void CPortRecording::OnReceived(std::span<const std::uint8_t> bytes)
{
    m_units->OnReceived(bytes);
}

void CPortRecording::OnSent(std::span<const std::uint8_t> bytes)
{
    m_units->OnSent(bytes);
}

void CPortRecording::OnClosed()
{
    m_portGone = true;
    m_recorder->Stop();
    if (!m_stopped.exchange(true))
        m_ends->Notify("");
}

void CPortRecording::OnEnded(EndedHandler handler)
{
    m_ends->Set(std::move(handler));
}

void CPortRecording::Ends::Set(EndedHandler h)
{
    std::vector<std::string> earlier;
    {
        std::lock_guard lock(mutex);
        handler = h;
        earlier.swap(pending);
    }
    // Called outside the lock, so a handler may call OnEnded again without locking the mutex
    // twice.
    if (h)
        for (const std::string& reason : earlier)
            h(reason);
}

void CPortRecording::Ends::Notify(const std::string& reason)
{
    EndedHandler h;
    {
        std::lock_guard lock(mutex);
        if (!handler) {
            pending.push_back(reason);
            return;
        }
        h = handler;
    }
    h(reason);
}
