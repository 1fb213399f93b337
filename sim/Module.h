// One simulated Ostrel module: its EEPROM, its PC side and its radio.
//
// From the PC: setting lines are answered and stored in both roles; a master station's SLIP
// frames [RP flags][DA][packet] go on the air with that RP and DA; a slave's bare packets go
// to its stored DA with its stored RP flags. From the air: a master station hands the packet
// to its PC as the SLIP frame [RP flags][sender ID][packet], a slave the bare packet.
// An echo station also has a simulated PC of its own that sends every packet it receives
// straight back to the sender, unchanged, with the module's stored RP flags.
#pragma once

#include "sim/Eeprom.h"
#include "sim/PcDecoder.h"
#include "sim/Radio.h"
#include "sim/TimerQueue.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <span>

namespace sim {

struct ModuleSetup
{
    std::filesystem::path eepromFile;
    Settings factory;
    bool autoAnswer = false;
    // A frame, packet or line from the PC that stalls this long is dropped before the next
    // byte is taken, as the module's receiver would time out. Zero: never.
    TimerQueue::Duration pcIdleReset = std::chrono::milliseconds(500);
};

struct ModuleCounters
{
    std::atomic<std::uint64_t> received{0};     // packets from the air
    std::atomic<std::uint64_t> sent{0};         // packets put on the air (echoes included)
    std::atomic<std::uint64_t> settingLines{0}; // setting lines answered
    std::atomic<std::uint64_t> dropped{0};      // frames from the PC that carried no valid packet
};

class Module : public RadioStation
{
public:
    using PcSink = std::function<void(std::span<const std::uint8_t>)>;
    // Looks whether a PC has the port open now.
    using PcLook = std::function<bool()>;

    // number: 1-based, for messages. toPc gets every byte the module sends to its PC.
    // pcThere, when given, is asked before a packet from the air or the answer to a setting
    // line is counted, and what it finds holds for that packet or answer: one that arrives
    // while no PC has the port open is dropped, also when a PC opens it right after the
    // count, and one handed over is counted before the PC can read it. Whoever watches the
    // counts then sees them agree with the PC's side in either order.
    Module(std::size_t number, const ModuleSetup& setup, Radio& radio, PcSink toPc, Logger log = {},
           PcLook pcThere = {});

    // Bytes the PC wrote, received at time now.
    void FromPc(std::span<const std::uint8_t> bytes, TimerQueue::TimePoint now);
    // The PC closed the port: a frame, packet or line it left half-written is dropped, so
    // that the next PC's first bytes are not read as its tail.
    void PcGone();

    std::uint8_t RadioId() const override { return m_settings.id; }
    void Receive(const Transmission& t) override;

    std::size_t Number() const { return m_number; }
    Role GetRole() const { return m_decoder.GetRole(); }
    const Eeprom& GetEeprom() const { return m_eeprom; }
    const ModuleCounters& Counters() const { return m_counters; }

private:
    void Handle(const PcMessage& msg);
    void Send(Transmission t);
    void Log(const std::string& text) const;
    bool PcThere() const;

    const std::size_t m_number;
    Eeprom m_eeprom;
    Settings m_settings; // the loop's own copy of the EEPROM contents
    const bool m_autoAnswer;
    const TimerQueue::Duration m_idleReset;
    Radio& m_radio;
    PcSink m_toPc;
    PcLook m_pcThere;
    Logger m_log;
    PcDecoder m_decoder;
    std::optional<TimerQueue::TimePoint> m_lastPcByte;
    ModuleCounters m_counters;
};

} // namespace sim
