// Window timers: one QTimer per (window, id). Qt runs timers in every event loop, so
// WM_TIMER also arrives while a modal dialog or message box is open, as on Windows.
#include "platform/mfc/WindowState.h"

#include <algorithm>

namespace {
// Windows raises shorter intervals to this minimum; a 0 ms timer would spin the loop.
constexpr UINT kMinimumElapse = 10;
} // namespace

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void*)
{
    if (!m_pState || !m_pState->widget)
        return 0;
    WindowState::Timer& entry = m_pState->timers[nIDEvent];
    QPointer<QTimer>& timer = entry.timer;
    if (!timer) {
        // Parented to the widget, so it cannot outlive the window.
        timer = new QTimer(m_pState->widget);
        // Qt's default coarse timers may fire up to 5 % early or late, to gather wake-ups;
        // the transmit test's pauses (750 ms and more in Slave mode) must not come short.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [this, nIDEvent] { WindowProc(WM_TIMER, static_cast<WPARAM>(nIDEvent), 0); });
    }
    // Setting a running timer again restarts it with the new interval.
    entry.elapse = nElapse;
    timer->start(static_cast<int>(std::max(nElapse, kMinimumElapse)));
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    if (!m_pState)
        return FALSE;
    auto it = m_pState->timers.find(nIDEvent);
    if (it == m_pState->timers.end())
        return FALSE;
    QPointer<QTimer> timer = it->second.timer;
    m_pState->timers.erase(it);
    if (!timer)
        return FALSE;
    // The handler that kills its own timer runs inside that timer's signal: delete later.
    timer->stop();
    timer->deleteLater();
    return TRUE;
}

UINT CWnd::GetTimerElapse(UINT_PTR nIDEvent) const
{
    if (!m_pState)
        return 0;
    auto it = m_pState->timers.find(nIDEvent);
    if (it == m_pState->timers.end() || !it->second.timer || !it->second.timer->isActive())
        return 0;
    return it->second.elapse;
}

void CWnd::WindowState::KillAllTimers()
{
    for (auto& [id, entry] : timers) {
        if (entry.timer) {
            entry.timer->stop();
            entry.timer->deleteLater();
        }
    }
    timers.clear();
}
