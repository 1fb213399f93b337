// Platform internals: the text of a window, whatever widget shows it.
//
// A dialog's text is its title; a button's, label's or group box's is its caption; an
// edit's is its contents. Multi-line edits hold lines ending in CR LF, as on Windows:
// the widget shows them as line breaks and gives them back as CR LF.
#pragma once

#include <QString>

class QWidget;

namespace platform {
void SetWidgetText(QWidget* widget, const QString& text);
QString WidgetText(const QWidget* widget);
} // namespace platform
