/*
 * Ties CWnd objects to Qt widgets and passes messages, texts and dialog data between them. Attach
 * gives a CWnd its state and handle, and Detach takes both away; without a state there is no
 * widget, and the methods that need one do nothing or return an empty result. WindowProc offers a
 * message to the class's message map first and then to DefWindowProc, which a handler can also
 * reach through Default. A dialog finds its controls by id in its slots, and a control gets its
 * CWnd from SubclassDlgItem or, on demand, from GetDlgItem.
 */
#include "platform/mfc/Wnd.h"

#include "platform/mfc/DataExchange.h"
#include "platform/mfc/IconHandle.h"
#include "platform/mfc/WidgetText.h"
#include "platform/mfc/WindowState.h"

#include <QWidget>

#include <algorithm>

// CWnd's own map is empty: what a derived map does not handle goes to DefWindowProc.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    if (m_pState)
        WindowState::Detach(this);
}

CWnd::WindowState* CWnd::WindowState::Attach(CWnd* pWnd, QWidget* widget, CWnd* parent)
{
    auto* state = new WindowState;
    state->owner = pWnd;
    state->widget = widget;
    state->parent = parent;
    pWnd->m_pState = state;
    pWnd->m_hWnd = AfxRegisterWindow(pWnd);
    return state;
}

void CWnd::WindowState::Detach(CWnd* pWnd)
{
    WindowState* state = pWnd->m_pState;
    if (!state)
        return;
    state->KillAllTimers();
    // The filter is taken off before the router is destroyed below. The widget may already be
    // gone, in which case its QPointer is null and there is nothing to remove.
    if (state->paintRouter && state->widget)
        state->widget->removeEventFilter(state->paintRouter.get());
    state->paintRouter.reset();
    // Frees the control's slot: otherwise GetDlgItem would go on returning this window, and
    // SubclassDlgItem would refuse the id.
    if (state->parent && state->parent->m_pState) {
        for (auto& slot : state->parent->m_pState->controls) {
            if (slot.bound == pWnd)
                slot.bound = nullptr;
        }
    }
    if (pWnd->m_hWnd)
        AfxUnregisterWindow(pWnd->m_hWnd);
    pWnd->m_hWnd = nullptr;
    // Must be cleared before the delete. Deleting a dialog's state destroys the wrappers in its
    // slots, and each wrapper's own Detach looks at the dialog's m_pState; finding null, it leaves
    // the slots alone while they are being destroyed.
    pWnd->m_pState = nullptr;
    delete state;
}

platform::ControlSlot* CWnd::WindowState::FindControl(int id)
{
    // When several slots share an id, as controls without one share -1, the first in template
    // order is found.
    auto it = std::find_if(controls.begin(), controls.end(), [id](const auto& slot) { return slot.id == id; });
    return it == controls.end() ? nullptr : &*it;
}

QWidget* platform::ControlWidget(CWnd* dialog, int id)
{
    if (!dialog || !dialog->m_pState)
        return nullptr;
    ControlSlot* slot = dialog->m_pState->FindControl(id);
    return slot ? slot->widget.data() : nullptr;
}

bool platform::MessageMapHandles(const CCmdTarget* target, UINT message)
{
    // Goes from the class's own map up through its bases; an entry with a null pfn ends each map.
    // Only the message number is compared, so one WM_COMMAND entry counts for WM_COMMAND whatever
    // its control id.
    for (const AFX_MSGMAP* map = target->GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry && entry->pfn; ++entry) {
            if (entry->nMessage == message)
                return true;
        }
    }
    return false;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    return dynamic_cast<CWnd*>(AfxTargetFromHandle(hWnd));
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handlers may send messages of their own; Default() must see the one it runs in.
    CurrentMessage saved = m_current;
    m_current = {message, wParam, lParam};
    LRESULT result = 0;
    if (!DispatchMessageMap(message, wParam, lParam, result))
        result = DefWindowProc(message, wParam, lParam);
    m_current = saved;
    return result;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd)
        return 0;
    return SendMessageA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Uses the message as WindowProc stored it, so values a handler changed in its own parameters
    // do not get here.
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    // Windows reserves the low four bits of wParam, so they are masked off: 0xF063 still counts as
    // SC_CLOSE (0xF060). The command goes through WindowProc, so a derived map's IDCANCEL handler
    // runs as for a click.
    case WM_SYSCOMMAND:
        // Closing from the system menu or the close box ends a dialog as Cancel does.
        if ((wParam & 0xFFF0) == SC_CLOSE && m_pState && m_pState->isDialog)
            return WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED), 0);
        return 0;
    // Here wParam carries a CDC pointer, not a device context handle. The result is TRUE even when
    // there was no surface to fill.
    case WM_ERASEBKGND:
        // The default erase paints the face colour.
        if (auto* pDC = reinterpret_cast<CDC*>(wParam); pDC && m_pState && m_pState->widget) {
            if (auto surface = WindowState::TargetOf(*pDC))
                surface->image.fill(m_pState->widget->palette().color(QPalette::Window));
        }
        return TRUE;
    default:
        return 0;
    }
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}
void CWnd::OnPaint()
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    // Controls written by the exchange must not notify the dialog (no EN_CHANGE), also
    // when a handler runs a nested exchange.
    if (m_pState)
        ++m_pState->exchangeDepth;
    BOOL ok = TRUE;
    // A failed exchange step leaves DoDataExchange by throwing, so the steps after it do not run.
    // Nothing is rolled back here: what was transferred before the failure stays. Catching it here
    // lets the depth be lowered again below.
    try {
        DoDataExchange(&dx);
    } catch (const platform::ExchangeFailure&) {
        ok = FALSE;
    }
    if (m_pState)
        --m_pState->exchangeDepth;
    return ok;
}

void CWnd::DoDataExchange(CDataExchange*)
{
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    if (!m_pState)
        return nullptr;
    platform::ControlSlot* slot = m_pState->FindControl(nID);
    if (!slot || !slot->widget)
        return nullptr;
    if (slot->bound)
        return slot->bound;
    // Made on the first request and reused after that. The slot owns the wrapper, so callers must
    // not delete it, and it goes with the dialog's state. A member bound later takes precedence
    // over it, but does not destroy it.
    if (!slot->wrapper) {
        slot->wrapper = std::make_unique<CWnd>();
        WindowState::Attach(slot->wrapper.get(), slot->widget, const_cast<CWnd*>(this));
    }
    return slot->wrapper.get();
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString)
{
    // Counters and panes change with every frame received: shown at most every 40 or 100 ms.
    if (QWidget* widget = platform::ControlWidget(this, nID))
        platform::SetWidgetTextCoalesced(widget, lpszString ? lpszString : "");
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    QWidget* widget = platform::ControlWidget(const_cast<CWnd*>(this), nID);
    rString = widget ? CString::FromQString(platform::WidgetText(widget)) : CString();
    return rString.GetLength();
}

void CWnd::SetWindowText(LPCSTR lpszString)
{
    if (QWidget* widget = GetWidget())
        platform::SetWidgetText(widget, CString(lpszString).ToQString());
}

void CWnd::GetWindowText(CString& rString) const
{
    QWidget* widget = GetWidget();
    rString = widget ? CString::FromQString(platform::WidgetText(widget)) : CString();
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    QWidget* widget = GetWidget();
    if (!widget)
        return FALSE;
    // Like Windows: the result tells whether the window was disabled before.
    BOOL wasDisabled = widget->isEnabled() ? FALSE : TRUE;
    widget->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    QWidget* widget = GetWidget();
    // Qt also reports a widget as disabled while one of its parents is.
    return widget && widget->isEnabled() ? TRUE : FALSE;
}

void CWnd::SetFocus()
{
    if (QWidget* widget = GetWidget())
        widget->setFocus(Qt::OtherFocusReason);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    if (!m_pState)
        return nullptr;
    HICON& slot = bBigIcon ? m_pState->bigIcon : m_pState->smallIcon;
    HICON previous = slot;
    slot = hIcon;
    // Qt keeps one icon per window and picks the size itself; the large one wins.
    if (QWidget* widget = GetWidget()) {
        // With both icons set, a new small one is stored but the large one stays on show; setting
        // the large one to null brings the small one up.
        HICON shown = m_pState->bigIcon ? m_pState->bigIcon : m_pState->smallIcon;
        widget->window()->setWindowIcon(platform::IconFromHandle(shown));
    }
    return previous;
}

BOOL CWnd::IsIconic() const
{
    QWidget* widget = GetWidget();
    return widget && widget->window()->isMinimized() ? TRUE : FALSE;
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    QWidget* widget = GetWidget();
    *lpRect = RECT{0, 0, widget ? widget->width() : 0, widget ? widget->height() : 0};
}

void CWnd::Invalidate(BOOL)
{
    // Only schedules the repaint, which runs later from the event loop; several calls before then
    // merge into one.
    if (QWidget* widget = GetWidget())
        widget->update();
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (m_pState || !pParent || !pParent->m_pState)
        return FALSE;
    platform::ControlSlot* slot = pParent->m_pState->FindControl(static_cast<int>(nID));
    // A control takes one bound member at a time; a second gets FALSE until the first is detached.
    if (!slot || !slot->widget || slot->bound)
        return FALSE;
    WindowState* state = WindowState::Attach(this, slot->widget, pParent);
    slot->bound = this;
    // Unlike a wrapper made by GetDlgItem, a bound member whose map handles WM_PAINT takes over
    // the control's painting.
    state->InstallPaintRouting();
    return TRUE;
}

HWND CWnd::UnsubclassWindow()
{
    // Handle and widget are copied out first, because Detach clears m_hWnd and deletes the state.
    // The handle returned is no longer registered.
    HWND hWnd = m_hWnd;
    if (m_pState) {
        QWidget* widget = m_pState->widget;
        WindowState::Detach(this);
        // What this window painted is not the control's own face.
        if (widget)
            widget->update();
    }
    return hWnd;
}

QWidget* CWnd::GetWidget() const
{
    // Null before Attach and after Detach, and also once Qt has destroyed the widget while the
    // state remains, so callers test the result each time.
    return m_pState ? m_pState->widget.data() : nullptr;
}
