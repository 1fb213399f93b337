// A number drawn from the digits' glyphs laid out once must leave exactly the pixels that
// QLabel's own paint leaves, for every alignment, size and margin a static text can have;
// anything else is left to QLabel.
#include "platform/mfc/DigitLabel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// A label that paints as DigitLabel does and says whether the glyph path drew it.
class Probe : public QLabel
{
public:
    bool drewDigits = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        drewDigits = platform::PaintDigits(*this);
        if (!drewDigits)
            QLabel::paintEvent(event);
    }
};

// As the dialog's static texts are made: plain, filling their background.
template <typename Label> void MakeStatic(Label& label, const QFont& font, Qt::Alignment align, QSize size, int margin)
{
    label.setTextFormat(Qt::PlainText);
    label.setAutoFillBackground(true);
    label.setFont(font);
    label.setAlignment(align);
    label.setMargin(margin);
    label.resize(size);
}

std::vector<QFont> Fonts()
{
    std::vector<QFont> fonts{QApplication::font()};
    for (const char* family : {"DejaVu Sans", "NanumGothic"})
        if (QFontDatabase::families().contains(family))
            for (int points : {8, 9, 12})
                fonts.emplace_back(family, points);
    return fonts;
}
} // namespace

TEST(DigitLabel, PaintsTheSamePixelsAsQLabel)
{
    const char* texts[] = {"0", "7", "42", "1117", "3836", "1010101", "1234567890", "99999999999999999999999999999999"};
    const Qt::Alignment aligns[] = {
        Qt::AlignLeft | Qt::AlignVCenter,    Qt::AlignLeft | Qt::AlignTop,     Qt::AlignRight | Qt::AlignVCenter,
        Qt::AlignHCenter | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignBottom, Qt::AlignHCenter | Qt::AlignTop,
    };
    // Wide and narrow (the text then overflows and is clipped), low and tall.
    const QSize sizes[] = {{80, 14}, {81, 27}, {20, 14}, {60, 9}};
    int compared = 0;
    for (const QFont& font : Fonts()) {
        for (const char* text : texts) {
            for (Qt::Alignment align : aligns) {
                for (QSize size : sizes) {
                    for (int margin : {0, 1}) {
                        SCOPED_TRACE(font.toString().toStdString() + " '" + text + "' align " +
                                     std::to_string(align.toInt()) + " " + std::to_string(size.width()) + "x" +
                                     std::to_string(size.height()) + " margin " + std::to_string(margin));
                        QLabel plain;
                        Probe digits;
                        MakeStatic(plain, font, align, size, margin);
                        MakeStatic(digits, font, align, size, margin);
                        plain.setText(text);
                        digits.setText(text);
                        const QImage expected = plain.grab().toImage();
                        const QImage painted = digits.grab().toImage();
                        ASSERT_TRUE(digits.drewDigits) << "the glyph path was not taken";
                        ASSERT_EQ(painted, expected);
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// Whatever QLabel draws otherwise (other text, a frame, a disabled or rich or wrapped or
// selectable label) is not drawn by the glyph path, which then paints nothing.
TEST(DigitLabel, LeavesEverythingElseToQLabel)
{
    struct Case
    {
        const char* what;
        const char* text;
        void (*change)(QLabel&);
    };
    const Case cases[] = {
        {"empty", "", [](QLabel&) {}},
        {"not only digits", "12a", [](QLabel&) {}},
        {"a sign", "-12", [](QLabel&) {}},
        {"Hangul", "\xec\x88\xab\xec\x9e\x90", [](QLabel&) {}},
        {"longer than 32 digits", "123456789012345678901234567890123", [](QLabel&) {}},
        {"disabled", "12", [](QLabel& l) { l.setEnabled(false); }},
        {"framed", "12", [](QLabel& l) { l.setFrameStyle(QFrame::Box | QFrame::Plain); }},
        {"word wrap", "12", [](QLabel& l) { l.setWordWrap(true); }},
        {"rich text", "12", [](QLabel& l) { l.setTextFormat(Qt::RichText); }},
        {"selectable", "12", [](QLabel& l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
        {"indented", "12", [](QLabel& l) { l.setIndent(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Probe label;
        MakeStatic(label, QApplication::font(), Qt::AlignLeft | Qt::AlignVCenter, {80, 14}, 0);
        label.setText(QString::fromUtf8(c.text));
        c.change(label);
        QLabel plain;
        MakeStatic(plain, QApplication::font(), Qt::AlignLeft | Qt::AlignVCenter, {80, 14}, 0);
        plain.setText(QString::fromUtf8(c.text));
        c.change(plain);
        const QImage painted = label.grab().toImage();
        EXPECT_FALSE(label.drewDigits);
        EXPECT_EQ(painted, plain.grab().toImage());
    }
}
