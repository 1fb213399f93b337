// Drives a modal dialog from a test the way an operator would, through Qt alone.
//
//   DialogDriver driver;                       // answers message boxes, records them
//   INT_PTR result = driver.Run(dialog, [&](QWidget* window) {
//       DialogDriver::Control<QAbstractButton>(window, 1003)->click();
//       dialog.EndDialog(IDOK);
//   });
//
// Run posts the body with QTimer::singleShot(0) and then calls DoModal, so the body runs
// inside the dialog's modal loop with the dialog's own window (so a dialog run nested in
// another of the same template gets its own). A body that leaves the dialog open gets it ended with
// kLeftOpen, so a failing test never hangs.
#pragma once

#include "platform/core/MessageBox.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/WidgetText.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {
struct AnsweredBox
{
    std::string text;    // UTF-8
    std::string caption; // UTF-8
    UINT type = 0;
};

class DialogDriver
{
public:
    static constexpr INT_PTR kLeftOpen = -100;

    DialogDriver();
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    INT_PTR Run(CDialog& dialog, const std::function<void(QWidget* window)>& body);

    // The visible dialog window of a template, or null.
    static QWidget* FindDialog(UINT templateId);
    // Texts that change with the traffic are shown a little later (every 40 or 100 ms); a test
    // that reads a widget through Qt sees them at once, as an operator would a moment later.
    template <class T = QWidget> static T* Control(QWidget* window, int id)
    {
        platform::FlushWidgetTexts();
        return window ? window->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly) : nullptr;
    }
    // Types text into a widget key by key, as the keyboard would (validators apply).
    static void Type(QWidget* widget, const QString& text);
    // Presses one key on the widget (Enter, Escape, ...).
    static void Press(QWidget* widget, int key);

    // Every message box answered so far, and the answer the next ones get.
    std::vector<AnsweredBox> boxes;
    int answer = IDOK;
    // Called for each box before it is answered (e.g. to check the focus meanwhile).
    std::function<void(const AnsweredBox&)> onBox;

    // The texts of the boxes, for comparisons.
    std::vector<std::string> BoxTexts() const;

private:
    MessageBoxHook m_previous;
};
} // namespace testsupport
