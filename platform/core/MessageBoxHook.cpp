/*
 * Decides who answers a message box and keeps the name that captions AfxMessageBox. The hook and
 * the name share one process-wide State behind one mutex. DispatchBox replaces null strings, then
 * calls the hook if there is one, else the presenter it was given. ShowOnTerminal prints a box and
 * hands back the answer its caller chose.
 */
#include "platform/core/MessageBoxHook.h"
#include "platform/core/MessageBox.h"

#include "platform/core/Codepage.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace {
struct State
{
    std::mutex mutex;
    MessageBoxHook hook;
    std::string appName;
    bool appNameSet = false;
};

State& TheState()
{
    static State state;
    return state;
}
} // namespace

namespace platform {
int DispatchBox(LPCSTR text, LPCSTR caption, UINT type, BoxPresenter present)
{
    const std::string_view textBytes = text ? text : "";
    const std::string_view captionBytes = caption ? caption : "Error";
    MessageBoxHook hook;
    {
        State& state = TheState();
        std::lock_guard guard(state.mutex);
        // Copied so that the call below runs without the lock: a hook may itself open a box, ask
        // for the application's name or set another hook, and each of these takes this
        // non-recursive mutex.
        hook = state.hook;
    }
    return hook ? hook(textBytes, captionBytes, type) : present(textBytes, captionBytes, type);
}

int ShowOnTerminal(std::string_view text, std::string_view caption, int answer)
{
    // A string_view need not end in a zero byte, so the precision bounds each read.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    return answer;
}
} // namespace platform

MessageBoxHook AfxSetMessageBoxHook(MessageBoxHook hook)
{
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    return std::exchange(state.hook, std::move(hook));
}

int AfxMessageBox(LPCSTR text, UINT type, UINT /*helpId*/)
{
    if (type == 0)
        type = MB_OK | MB_ICONWARNING;
    return MessageBoxA(nullptr, text, AfxGetAppName(), type);
}

LPCSTR AfxGetAppName()
{
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    // Worked out once (once the Qt application exists), so that the pointer handed out
    // before stays valid.
    if (!state.appNameSet) {
        const bool haveApp = QCoreApplication::instance() != nullptr;
        QString name = haveApp ? QCoreApplication::applicationName() : QString();
        state.appName = name.isEmpty() ? std::string("quorvane") : QStringToCp949(name);
        // A name given out before the Qt application exists is not final: the next call works it
        // out again.
        state.appNameSet = haveApp;
    }
    return state.appName.c_str();
}

void AfxSetAppName(std::string_view cp949)
{
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    state.appName.assign(cp949);
    state.appNameSet = true;
}
