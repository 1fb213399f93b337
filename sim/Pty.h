// The pseudo-terminal of one simulated module. The simulator holds the master side; the slave
// path is the PC side that the tool opens (through QUORVANE_COMn).
//
// The simulator keeps no descriptor of the slave open: the tool sets TIOCEXCL on its
// descriptor, and the kernel clears that flag only at the last close, so a descriptor of ours
// would make every later open by a non-root tool fail with EBUSY. Instead, while no PC has the
// slave open the master reports POLLHUP; the loop then leaves it out of poll() and asks
// Probe() again after a while, so a closed PC side costs a check now and then, never a spin.
// Any look can find the PC gone (a read, a write, a probe); each such finding is reported to
// the owner, which must start that watch: a gone PC that nobody watches for is never served
// again.
//
// Writes never block the owner's loop: what the terminal does not take at once waits in a
// queue of our own, which the owner sends on (Flush()) when poll() reports the master
// writable. A PC that reads slower than it is written to gets every byte, later; only a PC
// that leaves more than the queue's bound unread loses bytes, and those are counted for the
// owner's log (TakeDropped()).
#pragma once

#include "sim/RadioPacket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sim {

class Pty
{
public:
    // Called (on the thread that made the look) each time a PC that had the port open is
    // found gone, whichever call found it; never from the constructor.
    using GoneHandler = std::function<void()>;

    // The most bytes that wait for a PC that does not read: far more than any module's
    // answers, and a few seconds of a replay at its highest speed.
    static constexpr std::size_t kDefaultMaxPending = 1024 * 1024;

    // Creates the pair and puts the slave into raw mode, so that nothing is echoed or
    // translated before the tool sets its own line settings. Throws std::system_error.
    explicit Pty(GoneHandler onGone = {}, std::size_t maxPending = kDefaultMaxPending);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int MasterFd() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

    // Whether a PC had the slave open at the last look.
    bool PcConnected() const { return m_connected; }
    // Looks again without waiting; returns PcConnected(). A PC that wrote and closed the port
    // since the last look counts as there until what it wrote has been read. When the PC is
    // found gone, what it left unread is discarded, so that the next opener starts clean.
    bool Probe();
    // Reads what the PC wrote (at most a bounded amount per call, so that one busy PC cannot
    // starve the others) and appends it to out. When the read fails or poll() reported a
    // hang-up (hangUpSeen), it takes what the PC left and then looks again: the PC is marked
    // gone only when no PC has the port open now. Returns PcConnected().
    bool ReadAvailable(ByteVector& out, bool hangUpSeen);
    // Bytes for the PC. The port is looked at again first, so a PC that has just opened it
    // gets them; when no PC has it open they are dropped, so that the next opener does not
    // read stale traffic, and false is returned. A PC found gone right after the write (it
    // had closed the port before the write, or closed it during the write) leaves nothing
    // of it for the next opener either. What the terminal does not take now is queued
    // behind what waits already; what does not fit the queue's bound is dropped and
    // counted.
    bool Write(std::span<const std::uint8_t> bytes);
    // Hands queued bytes to the terminal, as many as it takes without blocking, with the
    // same look afterwards as Write(). Returns HasPending().
    bool Flush();
    // Bytes wait for the terminal: poll the master for POLLOUT and Flush().
    bool HasPending() const { return m_pendingFrom < m_pending.size(); }
    // Bytes dropped because the queue was full, since the last call.
    std::size_t TakeDropped();

private:
    // Probe(), where bytes left in the master's input count as a PC only when unreadCounts.
    bool Look(bool unreadCounts);
    // Records what a look found; a PC found gone leaves nothing unread for the next one.
    void SetConnected(bool connected);
    void DiscardUnread();
    // After a write: when the PC has gone meanwhile, what it left unread (the bytes just
    // written too) is discarded.
    void TakeBackFromGonePc();

    int m_master = -1;
    std::vector<std::uint8_t> m_pending; // sent from m_pendingFrom on
    std::size_t m_pendingFrom = 0;
    std::size_t m_maxPending;
    std::size_t m_dropped = 0;
    std::string m_slavePath;
    bool m_connected = false;
    GoneHandler m_onGone;
};

} // namespace sim
