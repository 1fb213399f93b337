#include "platform/serial/DeviceWatcher.h"

#include "platform/core/Message.h"

#include <QSocketNotifier>
#include <QTimer>

struct CDeviceWatcher::Impl
{
    port::DeviceWatch watch;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll;
    std::unique_ptr<QTimer> retry; // a network port's next try, after a growing pause
    port::RetryBackOff backOff;
    HWND hWnd = nullptr;
    UINT message = 0;
    // Counts the waits, so that a look whose message handler started another one stops.
    unsigned generation = 0;

    ~Impl() { notifier.reset(); }

    // The notifier, made once for the watch's descriptor (kept across waits).
    void Notify()
    {
        if (notifier || watch.Fd() < 0)
            return;
        notifier = std::make_unique<QSocketNotifier>(watch.Fd(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    }

    void StartPolling()
    {
        if (!poll) {
            poll = std::make_unique<QTimer>();
            poll->setInterval(port::kPollMs);
            QObject::connect(poll.get(), &QTimer::timeout, [this] { Look(); });
        }
        poll->start();
    }

    void Disarm()
    {
        watch.Stop();
        if (poll)
            poll->stop();
        if (retry)
            retry->stop();
    }

    // A network port: a try after each pause until the receiver stops the wait.
    void StartRetrying(std::chrono::milliseconds connectedFor)
    {
        if (!retry) {
            retry = std::make_unique<QTimer>();
            retry->setSingleShot(true);
            retry->setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
            QObject::connect(retry.get(), &QTimer::timeout, [this] {
                const unsigned wait = generation;
                Look(); // may Stop or Watch again
                if (generation == wait && watch.IsWatching())
                    retry->start(backOff.Failed());
            });
        }
        retry->start(backOff.Lost(connectedFor.count()));
    }

    // Sends the message when the path exists.
    void Look() const
    {
        if (watch.IsWatching() && watch.PathExists())
            SendMessageA(hWnd, message, DEVICE_PATH_EXISTS, 0); // may Stop or Watch again
    }

    void OnReadable()
    {
        switch (watch.Consume()) {
        case port::DeviceWatch::Consumed::Nothing:
            return;
        case port::DeviceWatch::Consumed::ReadFailed:
            // Would stay readable and wake this thread for ever.
            notifier->setEnabled(false);
            return;
        case port::DeviceWatch::Consumed::TurnedToPolling: {
            StartPolling();
            const unsigned wait = generation;
            SendMessageA(hWnd, message, DEVICE_WATCH_POLLING, 0); // may Stop or Watch again
            if (generation != wait)
                return;
            break;
        }
        case port::DeviceWatch::Consumed::Changed:
            break;
        }
        Look();
    }
};

CDeviceWatcher::CDeviceWatcher() : m_impl(std::make_unique<Impl>())
{
}

CDeviceWatcher::~CDeviceWatcher() = default;

WatchKind CDeviceWatcher::Watch(const std::string& path, HWND hWnd, UINT message,
                                std::chrono::milliseconds connectedFor)
{
    Stop();
    Impl& w = *m_impl;
    ++w.generation;
    w.hWnd = hWnd;
    w.message = message;
    const WatchKind kind = w.watch.Watch(path);
    w.Notify();
    if (kind == WatchKind::Polling)
        w.StartPolling();
    else if (kind == WatchKind::Retrying)
        w.StartRetrying(connectedFor);
    return kind;
}

void CDeviceWatcher::ResetBackOff()
{
    m_impl->backOff.Reset();
}

void CDeviceWatcher::Stop()
{
    if (m_impl->watch.IsWatching())
        m_impl->Disarm();
}

BOOL CDeviceWatcher::IsWatching() const
{
    return m_impl->watch.IsWatching() ? TRUE : FALSE;
}

WatchKind CDeviceWatcher::Kind() const
{
    return m_impl->watch.Kind();
}

const std::string& CDeviceWatcher::Path() const
{
    return m_impl->watch.Path();
}

BOOL CDeviceWatcher::PathExists() const
{
    return m_impl->watch.PathExists() ? TRUE : FALSE;
}
