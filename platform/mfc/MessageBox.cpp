#include "platform/core/MessageBox.h"
#include "platform/core/Codepage.h"
#include "platform/core/MessageBoxHook.h"
#include "platform/core/MessageQueue.h"
#include "platform/mfc/DialogBuilder.h"
#include "platform/mfc/OwnerWindow.h"
#include "platform/mfc/Translation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace {
// The size of the platform's message font.
constexpr int kBoxPointSize = 9;

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

struct BoxButton
{
    int id;
    QMessageBox::StandardButton standard; // NoButton: a button with its own text
    const char* text;                     // the platform's own caption, where Qt has no standard button
    const char* korean;                   // the same on a Korean desktop
    QMessageBox::ButtonRole role;
};

// The buttons of each MB_ type, left to right, as the platform orders them.
std::vector<BoxButton> ButtonsOf(UINT type)
{
    using QB = QMessageBox;
    const BoxButton ok{IDOK, QB::Ok, nullptr, nullptr, QB::AcceptRole};
    const BoxButton cancel{IDCANCEL, QB::Cancel, nullptr, nullptr, QB::RejectRole};
    const BoxButton abort{IDABORT, QB::Abort, nullptr, nullptr, QB::RejectRole};
    const BoxButton retry{IDRETRY, QB::Retry, nullptr, nullptr, QB::AcceptRole};
    const BoxButton ignore{IDIGNORE, QB::Ignore, nullptr, nullptr, QB::AcceptRole};
    const BoxButton yes{IDYES, QB::Yes, nullptr, nullptr, QB::YesRole};
    const BoxButton no{IDNO, QB::No, nullptr, nullptr, QB::NoRole};
    const BoxButton tryAgain{IDTRYAGAIN, QB::NoButton, "&Try Again", "다시 시도(&T)", QB::AcceptRole};
    const BoxButton cont{IDCONTINUE, QB::NoButton, "&Continue", "계속(&C)", QB::AcceptRole};
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
        return {abort, retry, ignore};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    case MB_CANCELTRYCONTINUE:
        return {cancel, tryAgain, cont};
    default:
        return {ok};
    }
}

// Centred on its owner once Qt has given it its final size, before it is mapped.
class OwnedBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        platform::CentreOnOwner(this);
    }
};

// Shows one modal box on the user-interface thread and returns the id of the button chosen.
int ShowBox(const QString& text, const QString& caption, UINT type)
{
    // Qt's Korean standard texts, before the buttons take theirs.
    const bool korean = platform::InstallStandardTexts();
    // Owned by the window it opens above (the main dialog or a dialog on it), as
    // AfxMessageBox's box is on Windows: transient for it and centred on it.
    OwnedBox box(IconOf(type), caption, text, QMessageBox::NoButton, platform::OwnerWindow());
    box.setFont(platform::InterfaceFont(kBoxPointSize));
    // Received bytes and reply lines end up in boxes: never interpret them as markup.
    box.setTextFormat(Qt::PlainText);
    std::vector<std::pair<QAbstractButton*, int>> ids;
    for (const BoxButton& wanted : ButtonsOf(type)) {
        QAbstractButton* button =
            wanted.standard != QMessageBox::NoButton
                ? box.addButton(wanted.standard)
                : box.addButton(QString::fromUtf8(korean ? wanted.korean : wanted.text), wanted.role);
        ids.emplace_back(button, wanted.id);
    }
    box.setDefaultButton(static_cast<QPushButton*>(ids.front().first));
    // Escape and the close button answer Cancel where there is one, else the only button.
    for (const auto& [button, id] : ids)
        if (id == IDCANCEL || ids.size() == 1)
            box.setEscapeButton(button);
    box.exec();
    for (const auto& [button, id] : ids)
        if (button == box.clickedButton())
            return id;
    return ids.size() == 1 ? ids.front().second : IDCANCEL;
}
// Shows a box on the user-interface thread, or on the terminal where there are no widgets.
int Present(std::string_view textBytes, std::string_view captionBytes, UINT type)
{
    // No widgets to show a box with: the operator reads it on the terminal instead.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return platform::ShowOnTerminal(textBytes, captionBytes, ButtonsOf(type).front().id);
    const QString qText = Cp949ToQString(textBytes);
    const QString qCaption = Cp949ToQString(captionBytes);
    // By value: a sender that is being joined is answered early and leaves while the box
    // may still be open.
    return static_cast<int>(platform::RunOnUiThread(
        [qText, qCaption, type] { return static_cast<LRESULT>(ShowBox(qText, qCaption, type)); }));
}
} // namespace

int MessageBoxA(HWND /*hWnd*/, LPCSTR text, LPCSTR caption, UINT type)
{
    return platform::DispatchBox(text, caption, type, Present);
}
