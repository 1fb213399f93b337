// The controls of one shown dialog window, found by their ids, as the operator uses them;
// and the answer to the Port Setting dialog that a press of "Port Setting" opens.
#pragma once

#include "res/resource.h"
#include "tests/support/DialogDriver.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace testsupport {
struct DialogControls
{
    template <class T = QWidget> T* Ctrl(int id) const
    {
        T* widget = DialogDriver::Control<T>(window, id);
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }

    void Click(int id)
    {
        if (auto* button = Ctrl<QAbstractButton>(id))
            button->click();
    }

    bool Enabled(int id) const
    {
        const QWidget* widget = Ctrl(id);
        return widget != nullptr && widget->isEnabled();
    }

    bool Checked(int id) const
    {
        const auto* button = Ctrl<QAbstractButton>(id);
        return button != nullptr && button->isChecked();
    }

    // Presses "Port Setting"; once its dialog shows, clicks the radio buttons given and
    // then OK, or Cancel when ok is false.
    void AnswerPortSetting(const std::vector<int>& radios, bool ok)
    {
        auto* answer = new QTimer(window);
        answer->setInterval(1);
        QObject::connect(answer, &QTimer::timeout, [answer, radios, ok] {
            QWidget* ps = DialogDriver::FindDialog(IDD_PORT_SETTING);
            if (ps == nullptr)
                return;
            answer->stop();
            for (int id : radios)
                DialogDriver::Control<QAbstractButton>(ps, id)->click();
            DialogDriver::Control<QAbstractButton>(ps, ok ? IDOK : IDCANCEL)->click();
            answer->deleteLater();
        });
        answer->start();
        Click(IDC_PORT_SETTING);
    }

    QWidget* window = nullptr; // the shown dialog
};
} // namespace testsupport
