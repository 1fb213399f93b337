#include "platform/WidgetText.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

void platform::SetWidgetText(QWidget* widget, const QString& text)
{
    if (!widget)
        return;
    if (widget->isWindow()) {
        widget->setWindowTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (auto* pane = qobject_cast<QPlainTextEdit*>(widget)) {
        QString lines = text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        pane->setPlainText(lines);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        box->setTitle(text);
    }
}

QString platform::WidgetText(const QWidget* widget)
{
    if (!widget)
        return {};
    if (widget->isWindow())
        return widget->windowTitle();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* pane = qobject_cast<const QPlainTextEdit*>(widget)) {
        QString lines = pane->toPlainText();
        lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return lines;
    }
    if (auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    return {};
}
