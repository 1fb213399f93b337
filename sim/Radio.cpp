#include "sim/Radio.h"

#include <bit>
#include <memory>

namespace sim {

std::chrono::microseconds DeliveryDelay(std::uint8_t rp, const RadioConfig& config)
{
    return config.baseDelay + config.perHopDelay * std::popcount(static_cast<unsigned>(rp & 0x7F));
}

Radio::Radio(const RadioConfig& config, TimerQueue& timers, Logger log)
    : m_config(config), m_timers(timers), m_log(std::move(log)), m_random(config.seed)
{
}

void Radio::Attach(RadioStation& station)
{
    m_stations.push_back(&station);
}

std::size_t Radio::Transmit(const RadioStation& from, const Transmission& t)
{
    auto shared = std::make_shared<const Transmission>(t);
    auto delay = DeliveryDelay(t.rp, m_config);
    std::size_t scheduled = 0;
    for (RadioStation* station : m_stations) {
        if (station == &from || (t.destination != kBroadcast && station->RadioId() != t.destination)) {
            continue;
        }
        // Draw for every delivery, even at rate 0 or 1, so that the sequence of draws depends
        // only on the traffic and a seed repeats a run exactly.
        if (m_uniform(m_random) < m_config.lossRate) {
            ++m_lost;
            if (m_log) {
                m_log("radio: packet from ID " + std::to_string(t.senderId) + " to ID " +
                      std::to_string(station->RadioId()) + " lost");
            }
            continue;
        }
        m_timers.ScheduleAfter(delay, [this, station, shared] {
            ++m_delivered;
            station->Receive(*shared);
        });
        ++scheduled;
    }
    return scheduled;
}

} // namespace sim
