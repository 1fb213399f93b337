#include "platform/mfc/DialogBuilder.h"

#include "platform/mfc/DigitLabel.h"
#include "platform/mfc/IconHandle.h"
#include "platform/mfc/RadioGroups.h"
#include "platform/mfc/WinApp.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>

namespace {
// The icon control shows the application's icon resource.
constexpr UINT kApplicationIcon = 128;
constexpr int kIconPixels = 32;

QString FromUtf8(const char8_t* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// Windows rounds dialog-unit conversions (MulDiv) to the nearest pixel.
int Scale(int value, int numerator, int denominator)
{
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// A Windows group box: an etched frame whose top edge runs through the middle of the
// title, which interrupts it; "&&" in the title shows one ampersand. Only the frame is
// drawn, so the controls it frames (its siblings) show through.
class GroupFrame : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFontMetrics metrics(font());
        const int top = metrics.height() / 2;
        const QRect frame = rect().adjusted(0, top, -1, -1);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        if (title().isEmpty())
            return;
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
        QRect text = metrics.boundingRect(QRect(0, 0, width(), metrics.height()), flags, title());
        text.moveTo(metrics.averageCharWidth() + 2, 0);
        text.adjust(-2, 0, 2, 0);
        painter.fillRect(text, palette().color(QPalette::Window));
        style()->drawItemText(&painter, text, flags | Qt::AlignHCenter, palette(), isEnabled(), title(),
                              QPalette::WindowText);
    }
};

// Radio buttons and check boxes with the small gap between box and text that Windows
// leaves, so their captions fit the template's sizes about as on Windows.
class ButtonStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_RadioButtonLabelSpacing || metric == PM_CheckBoxLabelSpacing)
            return 3;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle* SharedButtonStyle()
{
    static QPointer<ButtonStyle> style;
    if (!style) {
        style = new ButtonStyle;
        style->setParent(qApp);
    }
    return style;
}

QLabel* MakeLabel(const DlgItemTemplate& item, QWidget* parent)
{
    auto* label = new platform::DigitLabel(parent);
    // Labels show received and typed text too: never as markup.
    label->setTextFormat(Qt::PlainText);
    // Opaque, in the face colour the dialog paints under it anyway: a counter that changes
    // with every received frame then repaints only itself, not its group box and the
    // dialog's face behind it as well.
    label->setAutoFillBackground(true);
    label->setText(FromUtf8(item.text));
    Qt::Alignment horizontal = item.kind == DlgItemKind::RText   ? Qt::AlignRight
                               : item.kind == DlgItemKind::CText ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft;
    Qt::Alignment vertical = (item.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
    label->setAlignment(horizontal | vertical);
    if (item.style & SS_SUNKEN) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        label->setMargin(1);
    } else if (item.style & WS_BORDER) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        label->setMargin(1);
    }
    return label;
}

QWidget* MakeWidget(const DlgItemTemplate& item, QWidget* parent)
{
    QString text = FromUtf8(item.text);
    switch (item.kind) {
    case DlgItemKind::PushButton:
    case DlgItemKind::DefPushButton: {
        auto* button = new QPushButton(text, parent);
        // The dialog decides what Enter presses (see the dialog widget), not Qt's
        // auto-default logic.
        button->setAutoDefault(false);
        button->setDefault(item.kind == DlgItemKind::DefPushButton);
        return button;
    }
    case DlgItemKind::AutoRadio: {
        auto* radio = new QRadioButton(text, parent);
        radio->setStyle(SharedButtonStyle());
        // Exclusivity comes from the radio runs, not from sharing a parent.
        radio->setAutoExclusive(false);
        return radio;
    }
    case DlgItemKind::AutoCheck: {
        auto* check = new QCheckBox(text, parent);
        check->setStyle(SharedButtonStyle());
        return check;
    }
    case DlgItemKind::GroupBox: {
        auto* box = new GroupFrame(text, parent);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    case DlgItemKind::LText:
    case DlgItemKind::RText:
    case DlgItemKind::CText:
        return MakeLabel(item, parent);
    case DlgItemKind::Edit:
        if (item.style & ES_MULTILINE) {
            auto* pane = new QPlainTextEdit(parent);
            pane->setReadOnly((item.style & ES_READONLY) != 0);
            pane->setPlainText(text);
            return pane;
        } else {
            auto* edit = new QLineEdit(text, parent);
            edit->setReadOnly((item.style & ES_READONLY) != 0);
            return edit;
        }
    case DlgItemKind::Frame:
        return new QWidget(parent);
    case DlgItemKind::Icon: {
        auto* label = new QLabel(parent);
        QIcon icon = platform::IconFromHandle(AfxLoadIcon(kApplicationIcon));
        if (!icon.isNull())
            label->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    }
    return new QWidget(parent);
}

bool TakesFocus(DlgItemKind kind)
{
    switch (kind) {
    case DlgItemKind::PushButton:
    case DlgItemKind::DefPushButton:
    case DlgItemKind::AutoRadio:
    case DlgItemKind::AutoCheck:
    case DlgItemKind::Edit:
        return true;
    default:
        return false;
    }
}
} // namespace

QFont platform::InterfaceFont(int pointSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("NanumGothic")});
    font.setPointSize(pointSize > 0 ? pointSize : 9);
    return font;
}

QFont platform::DialogFont(const DlgTemplate& dialogTemplate)
{
    const QString name = FromUtf8(dialogTemplate.fontName);
    if (name.isEmpty() || name == QString::fromUtf8("굴림") || name == QLatin1String("MS Sans Serif") ||
        name == QLatin1String("MS Shell Dlg"))
        return InterfaceFont(dialogTemplate.pointSize);
    QFont font(name);
    font.setPointSize(dialogTemplate.pointSize > 0 ? dialogTemplate.pointSize : 9);
    return font;
}

QSize platform::DialogBaseUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize(std::max(1, Scale(width, 1, 52)), std::max(1, metrics.height()));
}

QRect platform::DialogUnitsToPixels(int x, int y, int cx, int cy, QSize baseUnits)
{
    return QRect(Scale(x, baseUnits.width(), 4), Scale(y, baseUnits.height(), 8), Scale(cx, baseUnits.width(), 4),
                 Scale(cy, baseUnits.height(), 8));
}

std::vector<platform::ControlSlot> platform::BuildControls(const DlgTemplate& dialogTemplate, QWidget* dialog,
                                                           QSize baseUnits)
{
    const int dialogWidth = DialogUnitsToPixels(0, 0, dialogTemplate.cx, 0, baseUnits).width();
    std::vector<ControlSlot> controls;
    controls.reserve(dialogTemplate.items.size());
    for (const DlgItemTemplate& item : dialogTemplate.items) {
        QWidget* widget = MakeWidget(item, dialog);
        if (item.id != -1)
            widget->setObjectName(QString::number(item.id));
        QRect geometry = DialogUnitsToPixels(item.x, item.y, item.cx, item.cy, baseUnits);
        // A caption that the template's width would cut (our font is wider than the one
        // the template was made for) may use the room up to the dialog's right edge.
        if (item.kind == DlgItemKind::AutoRadio || item.kind == DlgItemKind::AutoCheck) {
            int needed = widget->sizeHint().width();
            if (needed > geometry.width())
                geometry.setWidth(std::max(geometry.width(), std::min(needed, dialogWidth - geometry.left())));
        }
        widget->setGeometry(geometry);
        widget->setEnabled((item.style & WS_DISABLED) == 0);
        if (TakesFocus(item.kind))
            widget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        ControlSlot slot;
        slot.id = item.id;
        slot.kind = item.kind;
        slot.style = item.style;
        slot.widget = widget;
        controls.push_back(std::move(slot));
    }

    for (const auto& run : RadioGroups(dialogTemplate.items)) {
        auto* group = new QButtonGroup(dialog);
        group->setExclusive(true);
        for (std::size_t index : run)
            group->addButton(static_cast<QAbstractButton*>(controls[index].widget.data()));
    }

    // Group boxes are drawn behind the controls they frame, whatever the template order.
    for (ControlSlot& slot : controls) {
        if (slot.kind == DlgItemKind::GroupBox)
            slot.widget->lower();
    }
    return controls;
}
