/*
 * Carries traffic between one module's PC and the radio. Bytes from the PC run through FromPc into
 * the decoder, and each finished message goes to Handle, which answers a setting line or passes a
 * packet to Send. Receive is the way back: it hands a packet to the PC in the form the role asks
 * for and may send an echo. The current settings supply the sender ID, the role and a slave's
 * destination, so a stored change takes effect with the next message.
 */
#include "sim/Module.h"

#include "sim/SettingLine.h"
#include "sim/Slip.h"

#include <cstdio>

namespace sim {

namespace {

Role RoleOf(const Settings& s)
{
    return IsMasterStation(s) ? Role::Master : Role::Slave;
}

// The type is the byte at index 1, after the STX. A packet too short to have one is shown as type
// 0x00 instead of being read past its end.
std::string Describe(const ByteVector& packet)
{
    char buf[64];
    const char* kind = "type";
    switch (packet.size() > 1 ? packet[1] : 0) {
    case kPktLed:
        kind = "LED";
        break;
    case kPktText:
        kind = "text";
        break;
    case kPktTest:
        kind = "test";
        break;
    default:
        break;
    }
    std::snprintf(buf, sizeof buf, "%s packet (0x%02X, %zu bytes)", kind, packet.size() > 1 ? packet[1] : 0,
                  packet.size());
    return buf;
}

} // namespace

// Members are initialised in the order the class declares them: the EEPROM is read first, the
// settings are copied from it, and the decoder takes its role from that copy. Moving these fields
// in the class would break the chain.
Module::Module(std::size_t number, const ModuleSetup& setup, Radio& radio, PcSink toPc, Logger log, PcLook pcThere)
    : m_number(number), m_eeprom(setup.eepromFile, setup.factory), m_settings(m_eeprom.GetSettings()),
      m_autoAnswer(setup.autoAnswer), m_idleReset(setup.pcIdleReset), m_radio(radio), m_toPc(std::move(toPc)),
      m_pcThere(std::move(pcThere)), m_log(std::move(log)), m_decoder(RoleOf(m_settings))
{
}

bool Module::PcThere() const
{
    return !m_pcThere || m_pcThere();
}

void Module::Log(const std::string& text) const
{
    if (m_log) {
        m_log("module " + std::to_string(m_number) + " (ID " + std::to_string(m_settings.id) + "): " + text);
    }
}

void Module::PcGone()
{
    m_decoder.Reset();
    // Forgetting the time as well keeps the next PC's first byte from being measured against this
    // one's last.
    m_lastPcByte.reset();
}

void Module::FromPc(std::span<const std::uint8_t> bytes, TimerQueue::TimePoint now)
{
    if (bytes.empty()) {
        return;
    }
    // Only the gap between two calls counts, as the bytes of one call share a time. With 500 ms, a
    // last byte at 1000 ms and a next one at 1500 ms already resets.
    if (m_idleReset > TimerQueue::Duration::zero() && m_lastPcByte && now - *m_lastPcByte >= m_idleReset) {
        m_decoder.Reset();
    }
    m_lastPcByte = now;
    for (std::uint8_t b : bytes) {
        if (auto msg = m_decoder.Feed(b)) {
            Handle(*msg);
        }
    }
}

void Module::Handle(const PcMessage& msg)
{
    switch (msg.kind) {
    case PcMessage::Kind::SettingLine: {
        auto outcome = HandleSettingLine(msg.bytes, m_settings);
        if (outcome.store) {
            // The copy changes first because the store, the role and the log line below all read
            // it. A changed role resets the decoder, and the remaining bytes of the same FromPc
            // call are then decoded in the new role.
            m_settings = *outcome.store;
            m_eeprom.Store(m_settings);
            m_decoder.SetRole(RoleOf(m_settings));
            Log("stored " + FormatSettingsList(m_settings) +
                (IsMasterStation(m_settings) ? " (master station)" : " (slave)"));
        }
        if (!outcome.reply.empty()) {
            const bool handOver = PcThere();
            ++m_counters.settingLines;
            if (handOver) {
                m_toPc(std::span(reinterpret_cast<const std::uint8_t*>(outcome.reply.data()), outcome.reply.size()));
            }
        }
        return;
    }
    case PcMessage::Kind::Frame: {
        auto frame = ParseAddressedFrame(msg.bytes);
        if (!frame) {
            ++m_counters.dropped;
            Log("dropped a SLIP frame of " + std::to_string(msg.bytes.size()) + " bytes that holds no packet");
            return;
        }
        Send(Transmission{frame->rp, frame->address, m_settings.id, std::move(frame->packet), false});
        return;
    }
    case PcMessage::Kind::Packet:
        Send(Transmission{m_settings.rp, m_settings.da, m_settings.id, msg.bytes, false});
        return;
    }
}

void Module::Send(Transmission t)
{
    ++m_counters.sent;
    char rp[8];
    std::snprintf(rp, sizeof rp, "0x%02X", t.rp);
    Log(std::string(t.echo ? "echoes " : "sends ") + Describe(t.packet) + " to ID " + std::to_string(t.destination) +
        ", RP " + rp);
    m_radio.Transmit(*this, t);
}

void Module::Receive(const Transmission& t)
{
    Log("receives " + Describe(t.packet) + " from ID " + std::to_string(t.senderId));
    const bool handOver = PcThere();
    ++m_counters.received;
    if (IsMasterStation(m_settings)) {
        ByteVector frame = MakeAddressedFrame(t.rp, t.senderId, t.packet);
        // The length is compared before SLIP escaping. A frame that is too long has still been
        // counted as received, and can still be echoed below.
        if (frame.size() > SlipDecoder::kMaxFrame) {
            Log("cannot hand a frame of " + std::to_string(frame.size()) + " bytes to its PC (at most 128)");
        } else if (handOver) {
            m_toPc(SlipEncode(frame));
        }
    } else if (handOver) {
        m_toPc(t.packet);
    }
    // An echo is never echoed again; otherwise two answering modules would send one packet back
    // and forth without end.
    if (m_autoAnswer && !t.echo) {
        Send(Transmission{m_settings.rp, t.senderId, m_settings.id, t.packet, true});
    }
}

} // namespace sim
