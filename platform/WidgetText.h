// Platform internals: the text of a window, whatever widget shows it.
//
// A dialog's text is its title; a button's, label's or group box's is its caption; an
// edit's is its contents. Multi-line edits hold lines ending in CR LF, as on Windows:
// the widget shows them as line breaks and gives them back as CR LF.
//
// Texts that change with the traffic on the line (labels such as the counters, and the
// multi-line panes) are set through SetWidgetTextCoalesced: the text is kept at once and
// shown when the event loop comes round, a label at the end of the current pass, a pane at
// most every 30 ms. Rebuilding and laying out a pane for every received frame is what
// made the dialog slow; the operator cannot read faster than that anyway. Every read
// through WidgetText shows a kept text first, and SetWidgetText drops it, so callers of
// the platform never see the difference.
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
} // namespace platform
