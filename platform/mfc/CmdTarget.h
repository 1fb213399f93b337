// Message maps: each class lists the messages it handles, in order, as a static table
// chained to its base class's table. Dispatch walks the table of the object's class,
// then its bases; the first entry that matches runs. Handlers are called through small
// typed thunks, so a handler with the wrong signature does not compile.
#pragma once

#include "platform/core/WinTypes.h"

#include <span>

class CCmdTarget;
class CDC;

struct AFX_MSGMAP_ENTRY
{
    UINT nMessage; // WM_COMMAND, WM_TIMER, a private message, ...; 0 ends the table
    UINT nCode;    // WM_COMMAND: notification code (BN_CLICKED, EN_CHANGE)
    UINT nID;      // WM_COMMAND: control or command id
    LRESULT (*pfn)(CCmdTarget* self, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;
    // Runs the first matching entry of this object's maps; returns false when none matched.
    bool DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

namespace afx
{
template <class T>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)>
{
    using type = C;
};
template <auto Fn>
using ClassOf = typename MemberOf<decltype(Fn)>::type;

template <auto Fn>
LRESULT Command(CCmdTarget* self, WPARAM, LPARAM)
{
    (static_cast<ClassOf<Fn>*>(self)->*Fn)();
    return 0;
}
template <auto Fn>
LRESULT Message(CCmdTarget* self, WPARAM wParam, LPARAM lParam)
{
    return (static_cast<ClassOf<Fn>*>(self)->*Fn)(wParam, lParam);
}
template <auto Fn>
LRESULT Timer(CCmdTarget* self, WPARAM wParam, LPARAM)
{
    (static_cast<ClassOf<Fn>*>(self)->*Fn)(static_cast<UINT_PTR>(wParam));
    return 0;
}
template <auto Fn>
LRESULT SysCommand(CCmdTarget* self, WPARAM wParam, LPARAM lParam)
{
    (static_cast<ClassOf<Fn>*>(self)->*Fn)(static_cast<UINT>(wParam), lParam);
    return 0;
}
template <auto Fn>
LRESULT Paint(CCmdTarget* self, WPARAM, LPARAM)
{
    (static_cast<ClassOf<Fn>*>(self)->*Fn)();
    return 0;
}
// WM_ERASEBKGND: wParam carries the CDC* of the context to erase.
template <auto Fn>
LRESULT EraseBkgnd(CCmdTarget* self, WPARAM wParam, LPARAM)
{
    return (static_cast<ClassOf<Fn>*>(self)->*Fn)(reinterpret_cast<CDC*>(wParam));
}
template <auto Fn>
LRESULT QueryDragIcon(CCmdTarget* self, WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>((static_cast<ClassOf<Fn>*>(self)->*Fn)());
}
} // namespace afx

#define DECLARE_MESSAGE_MAP()                                                                                          \
public:                                                                                                                \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                                                   \
        using TheBaseClass = baseClass;                                                                                \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                                              \
    {0, 0, 0, nullptr}                                                                                                 \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};                      \
    return &messageMap;                                                                                                \
    }

#define ON_COMMAND(id, memberFxn) {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), &afx::Command<&ThisClass::memberFxn>},
#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) {WM_COMMAND, EN_CHANGE, static_cast<UINT>(id), &afx::Command<&ThisClass::memberFxn>},
#define ON_MESSAGE(message, memberFxn) {static_cast<UINT>(message), 0, 0, &afx::Message<&ThisClass::memberFxn>},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, &afx::Timer<&ThisClass::OnTimer>},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, &afx::SysCommand<&ThisClass::OnSysCommand>},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, &afx::Paint<&ThisClass::OnPaint>},
#define ON_WM_ERASEBKGND() {WM_ERASEBKGND, 0, 0, &afx::EraseBkgnd<&ThisClass::OnEraseBkgnd>},
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, &afx::QueryDragIcon<&ThisClass::OnQueryDragIcon>},

// The handlers named in message maps are ordinary members; afx_msg only marks them.
#define afx_msg
