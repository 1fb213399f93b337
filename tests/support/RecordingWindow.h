// A message target for tests: registered under its own handle, it records every message it
// gets (and on which thread), and answers through an optional handler.
#pragma once

#include "platform/core/Message.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

struct ReceivedMessage
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool onUiThread;
};

class RecordingWindow : public CMessageTarget
{
public:
    RecordingWindow() : m_hWnd(AfxRegisterWindow(this)) {}
    ~RecordingWindow() override { AfxUnregisterWindow(m_hWnd); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        received.push_back({message, wParam, lParam, QThread::currentThread() == qApp->thread()});
        return onMessage ? onMessage(message, wParam, lParam) : 0;
    }

    HWND Handle() const { return m_hWnd; }

    std::vector<ReceivedMessage> received;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;

private:
    HWND m_hWnd;
};
