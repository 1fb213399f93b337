// The pseudo-terminal of one simulated module. The simulator holds the master side; the slave
// path is the PC side that the tool opens (through QUORVANE_COMn).
//
// The simulator keeps no descriptor of the slave open: the tool sets TIOCEXCL on its
// descriptor, and the kernel clears that flag only at the last close, so a descriptor of ours
// would make every later open by a non-root tool fail with EBUSY. Instead, while no PC has the
// slave open the master reports POLLHUP; the loop then leaves it out of poll() and asks
// probe() again after a while, so a closed PC side costs a check now and then, never a spin.
// Any look can find the PC gone (a read, a write, a probe); each such finding is reported to
// the owner, which must start that watch: a gone PC that nobody watches for is never served
// again.
#pragma once

#include "sim/RadioPacket.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace quorvane::sim {

class Pty
{
public:
    // Called (on the thread that made the look) each time a PC that had the port open is
    // found gone, whichever call found it; never from the constructor.
    using GoneHandler = std::function<void()>;

    // Creates the pair and puts the slave into raw mode, so that nothing is echoed or
    // translated before the tool sets its own line settings. Throws std::system_error.
    explicit Pty(GoneHandler onGone = {});
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int masterFd() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }

    // Whether a PC had the slave open at the last look.
    bool pcConnected() const { return m_connected; }
    // Looks again without waiting; returns pcConnected(). When the PC is found gone, what it
    // left unread is discarded, so that the next opener starts clean.
    bool probe();
    // Reads what the PC wrote (at most a bounded amount per call, so that one busy PC cannot
    // starve the others) and appends it to out. When the read fails or poll() reported a
    // hang-up (hangUpSeen), it takes what the PC left and then looks again: the PC is marked
    // gone only when no PC has the port open now. Returns pcConnected().
    bool readAvailable(Bytes& out, bool hangUpSeen);
    // Bytes for the PC. The port is looked at again first, so a PC that has just opened it
    // gets them; when no PC has it open they are dropped, so that the next opener does not
    // read stale traffic. When the PC does not read and its queue is full, the rest is
    // dropped too.
    void write(std::span<const std::uint8_t> bytes);

private:
    // Records what a look found; a PC found gone leaves nothing unread for the next one.
    void setConnected(bool connected);
    void discardUnread();

    int m_master = -1;
    std::string m_slavePath;
    bool m_connected = false;
    GoneHandler m_onGone;
};

} // namespace quorvane::sim
