// Platform internals: the text of a window, whatever widget shows it.
//
// A dialog's text is its title; a button's, label's or group box's is its caption; an
// edit's is its contents. Multi-line edits hold lines ending in CR LF, as on Windows:
// the widget shows them as line breaks and gives them back as CR LF.
//
// Texts that change with the traffic on the line (labels such as the counters, and the
// multi-line panes) are set through SetWidgetTextCoalesced. A label shows a text at once
// when it has shown none for its interval, else the last one when the interval has passed;
// a pane the same with its own interval (shown with its dialog's next repaint when that
// comes within twice the repaint slack of the time, else up to that much after it). The
// intervals are the program's, in its repaint cadence (RepaintPace.h), taken when a widget
// first gets such a text; without them every text is shown at once. A label on screen
// takes its newest text when it is painted, so it is set once per picture and the picture
// always shows the newest count. Every read through WidgetText shows a kept text first and
// SetWidgetText drops it, so callers of the platform never see the difference.
#pragma once

#include <QString>

#include <string_view>

class QWidget;

namespace platform {
void SetWidgetText(QWidget* widget, const QString& text);
// cp949: the text as the system holds it; converted when it is shown.
void SetWidgetTextCoalesced(QWidget* widget, std::string_view cp949);
QString WidgetText(const QWidget* widget);
// Shows every kept text now (for code that reads widgets through Qt).
void FlushWidgetTexts();
// Shows the kept texts that are due or nearly so. A dialog calls it as it starts a repaint,
// so that the texts are in the picture being painted; a kept text's own timer waits a little
// past its interval for that repaint.
void ShowDueWidgetTexts();
} // namespace platform
