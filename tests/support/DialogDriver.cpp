/*
 * Answers message boxes through a hook, and runs a test body inside a dialog's modal loop. The
 * hook stays installed from constructor to destructor, which puts the previous one back, so nested
 * drivers must end in reverse order. Keys go to the widget as Qt events sent directly, so they are
 * handled before the call returns.
 */
#include "tests/support/DialogDriver.h"

#include "platform/core/Codepage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace testsupport {
DialogDriver::DialogDriver()
{
    m_previous = AfxSetMessageBoxHook([this](std::string_view text, std::string_view caption, UINT type) {
        AnsweredBox box{Cp949ToQString(text).toStdString(), Cp949ToQString(caption).toStdString(), type};
        // The answer is read only after this call, so onBox may still change it for this very box;
        // the box itself is not yet in boxes.
        if (onBox)
            onBox(box);
        boxes.push_back(std::move(box));
        return answer;
    });
}

DialogDriver::~DialogDriver()
{
    AfxSetMessageBoxHook(std::move(m_previous));
}

INT_PTR DialogDriver::Run(CDialog& dialog, const std::function<void(QWidget*)>& body)
{
    // Queued first because DoModal blocks until the dialog ends; that also keeps the two captured
    // references alive while the body runs.
    QTimer::singleShot(0, [&dialog, &body] {
        // The dialog's own window first: two dialogs of one template may be up at once.
        QWidget* window = dialog.GetWidget();
        if (!window || !window->isVisible())
            window = FindDialog(dialog.GetTemplateId());
        if (!window) {
            ADD_FAILURE() << "dialog " << dialog.GetTemplateId() << " is not shown";
            dialog.EndDialog(kLeftOpen);
            return;
        }
        body(window);
        // A window already hidden counts as ended by the body, whose own result then stands.
        if (window->isVisible())
            dialog.EndDialog(kLeftOpen);
    });
    return dialog.DoModal();
}

QWidget* DialogDriver::FindDialog(UINT templateId)
{
    const QString name = QString::number(templateId);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    }
    return nullptr;
}

void DialogDriver::Type(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        // Key code 0: the character travels only in the event's text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void DialogDriver::Press(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

std::vector<std::string> DialogDriver::BoxTexts() const
{
    std::vector<std::string> texts;
    for (const AnsweredBox& box : boxes)
        texts.push_back(box.text);
    return texts;
}
} // namespace testsupport
