#include "platform/mfc/Dialog.h"

#include "platform/mfc/DialogBuilder.h"
#include "platform/mfc/OwnerWindow.h"
#include "platform/mfc/RepaintPace.h"
#include "platform/mfc/WidgetText.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QBasicTimer>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {
QString FromUtf8(const char8_t* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// The Qt window of a CDialog. Keys, the close box and the context menu become the
// messages that Windows would send the dialog.
class DialogWidget : public QDialog
{
public:
    DialogWidget(CDialog* owner, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_owner(owner) {}

    QPushButton* m_defaultButton = nullptr;
    bool m_ending = false;

    void Command(int id, WORD code = BN_CLICKED)
    {
        m_owner->WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), 0);
    }

    // Enter presses the focused push button, else the default push button; a dialog
    // without a default push button gets IDOK.
    void PressEnter()
    {
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isEnabled()) {
            focused->click();
            return;
        }
        if (m_defaultButton) {
            if (m_defaultButton->isEnabled())
                m_defaultButton->click();
            return;
        }
        Command(IDOK);
    }

    void reject() override { Command(IDCANCEL); }

protected:
    // Before the window is mapped: an owned dialog opens centred on its owner.
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        platform::CentreOnOwner(this);
    }

    // Repaints as platform::RepaintPace says (once per interval of the cadence while anything
    // changes). A request held back stays pending in Qt (which sends no other until it is
    // handled) and is sent again by the first wake-up of the event loop near its time, or by
    // its timer.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            const auto now = std::chrono::steady_clock::now();
            if (!m_repaintPace.Request(now)) {
                if (!m_repaintTimer.isActive()) {
                    WatchWakeUps();
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_repaintPace.TimerAt() - now);
                    m_repaintTimer.start(static_cast<int>(std::max<std::int64_t>(wait.count(), 0)), Qt::PreciseTimer,
                                         this);
                }
                return true;
            }
            m_repaintTimer.stop();
            // Traffic texts due about now go into this picture rather than waking the
            // loop for one of their own just before or after it.
            platform::ShowDueWidgetTexts();
        } else if (event->type() == QEvent::Timer &&
                   static_cast<QTimerEvent*>(event)->timerId() == m_repaintTimer.timerId()) {
            m_repaintPace.Release();
            SendHeldRepaint();
            return true;
        }
        return QDialog::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (IsEnter(event)) {
            event->accept();
            PressEnter();
        } else if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->accept();
            Command(IDCANCEL);
        } else {
            QDialog::keyPressEvent(event);
        }
    }

    // The close box is the system menu's close command.
    void closeEvent(QCloseEvent* event) override
    {
        if (m_ending) {
            event->accept();
            return;
        }
        event->ignore();
        m_owner->WindowProc(WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        CMenu* systemMenu = m_owner->GetSystemMenu(FALSE);
        if (!systemMenu)
            return;
        event->accept();
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("systemMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const CMenu::Item& item : systemMenu->Items()) {
            if (item.flags & MF_SEPARATOR) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(item.text.ToQString());
            if (item.flags & MF_CHECKED) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            UINT_PTR id = item.id;
            connect(action, &QAction::triggered, this,
                    [this, id] { m_owner->WindowProc(WM_SYSCOMMAND, static_cast<WPARAM>(id), 0); });
        }
        menu->popup(event->globalPos());
    }

    // Multi-line edits without a want-return style leave Enter to the dialog.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && qobject_cast<QPlainTextEdit*>(watched)) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (IsEnter(key)) {
                PressEnter();
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    platform::RepaintPace m_repaintPace{platform::CurrentRepaintCadence()};
    QBasicTimer m_repaintTimer;
    bool m_watchingWakeUps = false;

    // Every wake-up of this thread's event loop (a delivery from the reader, input, another
    // timer) may paint the held repaint, so that its own timer seldom has to.
    void WatchWakeUps()
    {
        if (m_watchingWakeUps)
            return;
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            m_watchingWakeUps = true;
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
                if (m_repaintPace.Woke(std::chrono::steady_clock::now()))
                    SendHeldRepaint();
            });
        }
    }

    void SendHeldRepaint()
    {
        m_repaintTimer.stop();
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }

    static bool IsEnter(const QKeyEvent* event)
    {
        return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    }

    CDialog* m_owner;
};

Qt::WindowFlags FlagsFor(const DlgTemplate& dialogTemplate)
{
    // A window shown in the task bar is a main window; the others are dialogs.
    Qt::WindowFlags flags = (dialogTemplate.style & WS_EX_APPWINDOW) ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dialogTemplate.style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialogTemplate.style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (dialogTemplate.style & WS_MAXIMIZEBOX)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Clicks and edits notify the dialog with WM_COMMAND; edits not while an exchange runs.
void ConnectControls(CDialog* owner, DialogWidget* dialog, const std::vector<platform::ControlSlot>& controls)
{
    for (const platform::ControlSlot& slot : controls) {
        QWidget* widget = slot.widget;
        int id = slot.id;
        if (auto* button = qobject_cast<QPushButton*>(widget);
            button && slot.kind == DlgItemKind::DefPushButton && !dialog->m_defaultButton)
            dialog->m_defaultButton = button;
        if (auto* pane = qobject_cast<QPlainTextEdit*>(widget))
            pane->installEventFilter(dialog);
        if (id == -1)
            continue;
        auto changed = [owner, dialog, id] {
            if (owner->m_pState && owner->m_pState->exchangeDepth == 0)
                dialog->Command(id, EN_CHANGE);
        };
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QObject::connect(button, &QAbstractButton::clicked, dialog, [dialog, id] { dialog->Command(id); });
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            QObject::connect(edit, &QLineEdit::textChanged, dialog, changed);
        else if (auto* pane = qobject_cast<QPlainTextEdit*>(widget))
            QObject::connect(pane, &QPlainTextEdit::textChanged, dialog, changed);
    }
}

void FocusFirstTabStop(const std::vector<platform::ControlSlot>& controls)
{
    for (const platform::ControlSlot& slot : controls) {
        if ((slot.style & WS_TABSTOP) && slot.widget && slot.widget->isEnabled() &&
            slot.widget->focusPolicy() != Qt::NoFocus) {
            slot.widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}
} // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal()
{
    const DlgTemplate* dialogTemplate = AfxFindDialogTemplate(m_nIDTemplate);
    if (!dialogTemplate || m_pState)
        return -1;

    bool appWindow = (dialogTemplate->style & WS_EX_APPWINDOW) != 0;
    // A dialog without a parent is owned as on Windows: by the window it opens above.
    QWidget* parentWidget =
        appWindow ? nullptr : platform::OwnerWindow(m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr);
    auto dialog = std::make_unique<DialogWidget>(this, parentWidget, FlagsFor(*dialogTemplate));
    dialog->setObjectName(QString::number(dialogTemplate->id));
    dialog->setWindowTitle(FromUtf8(dialogTemplate->caption));
    QFont font = platform::DialogFont(*dialogTemplate);
    dialog->setFont(font);
    QSize baseUnits = platform::DialogBaseUnits(font);
    dialog->setFixedSize(platform::DialogUnitsToPixels(0, 0, dialogTemplate->cx, dialogTemplate->cy, baseUnits).size());

    WindowState* state = WindowState::Attach(this, dialog.get(), nullptr);
    state->isDialog = true;
    state->hasSystemMenu = (dialogTemplate->style & WS_SYSMENU) != 0;
    state->controls = platform::BuildControls(*dialogTemplate, dialog.get(), baseUnits);
    ConnectControls(this, dialog.get(), state->controls);
    state->InstallPaintRouting();

    if (WindowProc(WM_INITDIALOG, 0, 0) && m_pState)
        FocusFirstTabStop(m_pState->controls);

    // EndDialog may already have run inside OnInitDialog.
    if (m_pState && !m_pState->ended) {
        m_pState->inModalLoop = true;
        dialog->exec();
    }

    INT_PTR result = m_pState ? m_pState->result : IDCANCEL;
    if (m_pState) {
        // Bound members forget their controls, so the next DoModal binds them again.
        for (platform::ControlSlot& slot : m_pState->controls) {
            if (slot.bound)
                slot.bound->UnsubclassWindow();
            slot.wrapper.reset();
        }
        WindowState::Detach(this);
    }
    dialog.reset();
    return result;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    return CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int nResult)
{
    if (!m_pState || !m_pState->isDialog)
        return;
    m_pState->result = nResult;
    m_pState->ended = true;
    if (m_pState->inModalLoop) {
        auto* dialog = static_cast<DialogWidget*>(m_pState->widget.data());
        dialog->m_ending = true;
        dialog->done(nResult);
    }
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}
