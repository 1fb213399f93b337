// What a module sends in transmit/receive mode, taken apart as the dialog takes it: in
// Master mode SLIP frames whose packets follow their two address bytes, in Slave mode bare
// packets. The stream owns its SLIP decoder and its packet parser and feeds them the
// session's bytes itself.
// Reply lines that the reply parser accepts are reported too, in either mode.
#pragma once

#include "protocol/MonitorText.h"
#include "protocol/PacketParser.h"
#include "protocol/SlipDecoder.h"
#include "session/PortSession.h"

#include <functional>

namespace session {

class PacketStream
{
public:
    struct Handlers
    {
        std::function<void(Bytes frame)> frame;   // every SLIP frame, address bytes included
        std::function<void(Bytes packet)> packet; // every complete packet, STX to ETX
        std::function<void(Bytes line)> reply;    // an accepted reply line, without CR
    };

    // Listens on the session from now on.
    PacketStream(PortSession& session, bool master, Handlers handlers);
    // Stops listening: a session that outlives its stream hands its bytes to nobody.
    ~PacketStream();
    PacketStream(const PacketStream&) = delete;
    PacketStream& operator=(const PacketStream&) = delete;

private:
    void OnBytes(Bytes bytes);
    void OnFrame(Bytes frame);
    // True when the byte completed a packet.
    bool ParseByte(std::uint8_t b);

    PortSession& m_session;
    bool m_master;
    Handlers m_handlers;
    protocol::SlipDecoder m_slip;
    protocol::PacketParser m_parser;
    protocol::RxBuffer m_line{};
    int m_lineLength = 0;
};

} // namespace session
