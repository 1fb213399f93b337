#include "platform/core/Thread.h"
#include "platform/core/MessageBox.h"
#include "platform/core/MessageQueue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace {
constexpr char kWorkerThreadName[] = "quorvane-worker";
}

struct CWinThread::Impl
{
    AFX_THREADPROC proc = nullptr;
    LPVOID param = nullptr;
    bool suspended = false;
    std::thread thread;
    // Held while the thread is being started, so that the new thread cannot finish (and
    // delete its object) before `thread` has been stored.
    std::mutex starting;
    std::atomic<UINT> exitCode{0};
};

CWinThread::CWinThread() : m_impl(std::make_shared<Impl>())
{
}

CWinThread::~CWinThread()
{
    if (!m_impl->thread.joinable())
        return;
    // An auto-deleting thread deletes its object as its last act, on itself.
    if (m_impl->thread.get_id() == std::this_thread::get_id())
        m_impl->thread.detach();
    else
        Join();
}

DWORD CWinThread::ResumeThread()
{
    if (!m_impl->suspended)
        return 0;
    // The thread keeps Impl alive by itself: with m_bAutoDelete set, the object (and its
    // reference) is gone before the thread function's caller finishes.
    auto run = [self = this, impl = m_impl] {
        {
            std::lock_guard started(impl->starting);
        }
        // Named, so that tools (and tests) can tell the platform's worker threads apart.
        pthread_setname_np(pthread_self(), kWorkerThreadName);
        impl->exitCode = impl->proc(impl->param);
        if (self->m_bAutoDelete)
            delete self;
    };
    std::lock_guard starting(m_impl->starting);
    try {
        m_impl->thread = std::thread(run);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "%s: cannot start a thread: %s\n", AfxGetAppName(), e.what());
        return static_cast<DWORD>(-1);
    }
    m_impl->suspended = false;
    return 1;
}

void CWinThread::Join()
{
    std::thread& t = m_impl->thread;
    if (!t.joinable() || t.get_id() == std::this_thread::get_id())
        return;
    const std::thread::id id = t.get_id();
    platform::RefuseSender(id);
    t.join();
    platform::ForgetSender(id);
}

UINT CWinThread::ExitCode() const
{
    return m_impl->exitCode.load();
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int /*nPriority*/, UINT /*nStackSize*/,
                           DWORD dwCreateFlags, void* /*lpSecurityAttrs*/)
{
    // Owned by itself (m_bAutoDelete) or by the caller, as the platform's thread objects are.
    auto* thread = new CWinThread;
    thread->m_impl->proc = pfnThreadProc;
    thread->m_impl->param = pParam;
    thread->m_impl->suspended = true;
    if (!(dwCreateFlags & CREATE_SUSPENDED) && thread->ResumeThread() == static_cast<DWORD>(-1)) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
