#include "comm/PortRecording.h"

#include "platform/serial/Serial.h"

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
    recording->m_interface = recording->m_recorder->AddInterface(
        {capture::kLinkType, DevicePathOfPort(port.m_nPort),
         capture::LineSettingsText(port.m_nBaud, port.m_nDataBits, port.m_nParity, port.m_nStopBits)});
    std::weak_ptr<CPortRecording> weak = recording;
    recording->m_recorder->OnFailure([weak](const std::string& reason) {
        if (auto self = weak.lock())
            self->NotifyEnded(reason);
    });
    port.SetTap(recording);
    return recording;
}

std::string CPortRecording::Stop()
{
    m_ended = true;
    if (!m_portGone && m_port.Tap().get() == this)
        m_port.SetTap(nullptr);
    return m_recorder->Stop();
}

void CPortRecording::OnReceived(std::span<const std::uint8_t> bytes)
{
    m_recorder->Record(m_interface, capture::Direction::Inbound, bytes, capture::Boundary::Continues);
}

void CPortRecording::OnSent(std::span<const std::uint8_t> bytes)
{
    // One write is one message: a frame, a packet or a setting line.
    m_recorder->Record(m_interface, capture::Direction::Outbound, bytes, capture::Boundary::Ends);
}

void CPortRecording::OnClosed()
{
    m_portGone = true;
    NotifyEnded(m_recorder->Stop());
}

void CPortRecording::OnEnded(EndedHandler handler)
{
    std::optional<std::string> pending;
    {
        std::lock_guard lock(m_handlerMutex);
        m_onEnded = std::move(handler);
        pending.swap(m_pendingEnd);
    }
    if (pending && m_onEnded)
        m_onEnded(*pending);
}

void CPortRecording::NotifyEnded(const std::string& reason)
{
    if (m_ended.exchange(true))
        return;
    EndedHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        if (!m_onEnded) {
            m_pendingEnd = reason;
            return;
        }
        handler = m_onEnded;
    }
    handler(reason);
}
