// One opening of the module's port for a command: the dialog's port object (a CSLIP) with
// a message-only window as its owner, and a way to wait for what the module sends.
//
// The reader thread hands received bytes over with a synchronous WM_COMM_RXDATA, which
// runs on the user-interface thread only while that thread runs Qt's event loop: every
// wait here (WaitUntil, Pause) therefore turns the loop, and the byte handler runs inside
// it. A QCoreApplication must exist.
#pragma once

#include "cli/Arguments.h"
#include "cli/Stop.h"
#include "comm/SLIP.h"
#include "platform/core/MessageOnlyWnd.h"
#include "protocol/PacketFrames.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>

namespace cli {

class PortSession
{
public:
    explicit PortSession(const PortSpec& spec);
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    // kExitOk, or kExitNoPort with the reason (and the dialout hint) on err.
    int Open(std::ostream& err);

    // Received bytes, in order, in the reader's chunks.
    void OnBytes(std::function<void(Bytes)> handler) { m_onBytes = std::move(handler); }

    // One message through the transmit buffer (BeginTx, PutTxByte, FlushTx); true when the
    // write succeeded.
    bool Write(Bytes bytes);
    // A radio packet as the dialog sends it (PacketLineOf); true when the write succeeded.
    bool SendPacket(const AddressedFrame& frame, bool master);
    CSLIP& Port() { return m_port; }

    // Turns the event loop until done() holds, the time is up, a stop was asked for
    // (StopRequested) or the device went away (Lost); returns done().
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    void Pause(std::chrono::milliseconds span);

    // The device went away while open (an unplugged adapter, a closed far end): the reader
    // reported the hang-up. Nothing more arrives, and writes fail.
    bool Lost() const { return m_lost; }
    // "the device /dev/ttyUSB0 went away ...", for the command's message.
    std::string LostReason() const;

private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Close();

    PortSpec m_spec;
    CMessageOnlyWnd m_wnd;
    CSLIP m_port;
    std::function<void(Bytes)> m_onBytes;
    long m_writes = 0;
    bool m_lost = false;
};

} // namespace cli
