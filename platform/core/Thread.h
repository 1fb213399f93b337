// Worker threads and pauses.
//
// AfxBeginThread starts a thread that runs the given function with the given parameter.
// With m_bAutoDelete set (the default) the CWinThread object deletes itself when the
// function returns; an owner that wants to wait for the thread starts it suspended,
// clears m_bAutoDelete, resumes it, and later calls Join and deletes the object.
// The threads are named "quorvane-worker" (as ps and /proc show them).
#pragma once

#include "platform/core/WinTypes.h"

#include <memory>

using AFX_THREADPROC = UINT (*)(LPVOID);

inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr DWORD CREATE_SUSPENDED = 0x4;

class CWinThread
{
public:
    ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts a thread created with CREATE_SUSPENDED; returns the previous suspend count.
    DWORD ResumeThread();

    // Blocks until the thread function has returned (at once if it never started).
    // Messages that this thread sends with SendMessageA while or after Join runs are
    // answered 0 without delivery, so a join on the user-interface thread never
    // deadlocks with a delivery in progress. Only for threads with m_bAutoDelete clear.
    void Join();

    // The exit code that the thread function returned; 0 until it has returned.
    UINT ExitCode() const;

    BOOL m_bAutoDelete = TRUE;

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD, void*);
    CWinThread();
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, void* lpSecurityAttrs = nullptr);

// Blocks the calling thread; on the user-interface thread no message is handled meanwhile.
void Sleep(DWORD milliseconds);
