#include "session/PacketStream.h"

#include "protocol/PacketFrames.h"
#include "protocol/SettingReply.h"

namespace session {

PacketStream::PacketStream(PortSession& session, bool master, Handlers handlers)
    : m_session(session), m_master(master), m_handlers(std::move(handlers))
{
    m_session.OnBytes([this](Bytes bytes) { OnBytes(bytes); });
}

PacketStream::~PacketStream()
{
    m_session.OnBytes(nullptr);
}

void PacketStream::OnBytes(Bytes bytes)
{
    for (std::uint8_t b : bytes) {
        // A reply line never spans a frame's END or a packet's end: a CR inside a packet's
        // payload must not start the next line in the middle of binary bytes.
        bool boundary = false;
        if (m_master) {
            const Bytes frame = m_slip.Step(b);
            if (!frame.empty())
                OnFrame(frame);
            boundary = !frame.empty() || b == protocol::kSlipEnd;
        } else {
            boundary = ParseByte(b);
        }
        if (boundary) {
            m_lineLength = 0;
        } else if (b == '\r') {
            const Bytes line(m_line.data(), static_cast<size_t>(m_lineLength));
            if (m_handlers.reply && protocol::ParseReplyLine(line).kind != protocol::SettingReply::Kind::None)
                m_handlers.reply(line);
            m_lineLength = 0;
        } else if (b != '\n') {
            protocol::StoreLineByte(m_line, m_lineLength, b);
        }
    }
}

void PacketStream::OnFrame(Bytes frame)
{
    if (m_handlers.frame)
        m_handlers.frame(frame);
    // As the dialog: a frame holds the two address bytes and at least an empty packet.
    if (frame.size() < static_cast<size_t>(protocol::kMinFrameBytes))
        return;
    for (std::uint8_t b : frame.subspan(2))
        ParseByte(b);
}

bool PacketStream::ParseByte(std::uint8_t b)
{
    const Bytes packet = m_parser.Step(b);
    if (!packet.empty() && m_handlers.packet)
        m_handlers.packet(packet);
    return !packet.empty();
}

} // namespace session
