// The air between the simulated modules.
//
// A transmission reaches every other station whose ID equals its destination (255: every
// other station) after a delay that grows with the repeaters on its path: base + per-hop for
// each repeater bit R1..R7 (rp & 0x7F; the D/U bit 0x80 is no hop). Each delivery may be lost
// at the configured rate; the loss draws come from a seeded generator, so a run repeats.
// Stations are matched when the packet is sent. Deliveries run on the simulator's loop.
#pragma once

#include "sim/RadioPacket.h"
#include "sim/TimerQueue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace sim {

using Logger = std::function<void(const std::string&)>;

struct RadioConfig
{
    std::chrono::microseconds baseDelay = std::chrono::milliseconds(20);
    std::chrono::microseconds perHopDelay = std::chrono::milliseconds(50);
    double lossRate = 0.0; // 0..1, per delivery
    std::uint64_t seed = 1;
};

struct Transmission
{
    std::uint8_t rp = 0;
    std::uint8_t destination = 0;
    std::uint8_t senderId = 0;
    ByteVector packet;
    // Sent by an echo station in answer to another packet; echo stations do not answer echoes,
    // so two of them never keep a packet going between them for ever.
    bool echo = false;
};

class RadioStation
{
public:
    virtual ~RadioStation() = default;
    virtual std::uint8_t RadioId() const = 0;
    virtual void Receive(const Transmission& t) = 0;
};

std::chrono::microseconds DeliveryDelay(std::uint8_t rp, const RadioConfig& config);

class Radio
{
public:
    Radio(const RadioConfig& config, TimerQueue& timers, Logger log = {});

    // The station must outlive the radio's pending deliveries.
    void Attach(RadioStation& station);
    // Returns the number of deliveries scheduled (lost ones not counted).
    std::size_t Transmit(const RadioStation& from, const Transmission& t);

    std::uint64_t Lost() const { return m_lost.load(); }
    std::uint64_t Delivered() const { return m_delivered.load(); }

private:
    RadioConfig m_config;
    TimerQueue& m_timers;
    Logger m_log;
    std::vector<RadioStation*> m_stations;
    std::mt19937_64 m_random;
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
    std::atomic<std::uint64_t> m_lost{0};
    std::atomic<std::uint64_t> m_delivered{0};
};

} // namespace sim
