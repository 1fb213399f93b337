// The port's owner window in tests: keeps a copy of every received chunk, written message
// and SLIP frame (their pointers are valid only during the call), and counts hang-up notices.
#pragma once

#include "comm/RS232.h"
#include "comm/SLIP.h"
#include "platform/core/Message.h"

#include <cstddef>
#include <functional>
#include <vector>

class PortOwner : public CMessageTarget
{
public:
    using Bytes = std::vector<BYTE>;

    PortOwner() : m_hWnd(AfxRegisterWindow(this)) {}
    ~PortOwner() override { AfxUnregisterWindow(m_hWnd); }
    PortOwner(const PortOwner&) = delete;
    PortOwner& operator=(const PortOwner&) = delete;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The hang-up notice carries no bytes: only the three byte messages point at any.
        if (message == WM_COMM_HANGUP) {
            ++hangUps;
            return 0;
        }
        const auto* p = reinterpret_cast<const BYTE*>(lParam);
        const Bytes bytes(p, p + wParam);
        if (message == WM_COMM_RXDATA)
            rx.push_back(bytes);
        else if (message == WM_COMM_TXDATA)
            tx.push_back(bytes);
        else if (message == WM_SLIP_FRAME)
            frames.push_back(bytes);
        if (onMessage)
            onMessage(message, bytes);
        if (onBytes)
            onBytes(message, p, static_cast<std::size_t>(wParam));
        return 0;
    }

    HWND Handle() const { return m_hWnd; }

    // Every received byte, in order of delivery.
    Bytes Received() const
    {
        Bytes all;
        for (const Bytes& chunk : rx)
            all.insert(all.end(), chunk.begin(), chunk.end());
        return all;
    }

    std::vector<Bytes> rx, tx, frames;
    int hangUps = 0;
    std::function<void(UINT, const Bytes&)> onMessage;
    // Called after onMessage with the message's own bytes (lParam), valid during the call.
    std::function<void(UINT, const BYTE*, std::size_t)> onBytes;

private:
    HWND m_hWnd;
};
