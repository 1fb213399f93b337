// The dialog templates in res/: radio groups and their order, the group boxes of the main
// dialog, its layout (no overlaps, every caption fits at the dialog font), the string
// table and the application icon.
#include "platform/mfc/Afx.h"
#include "platform/mfc/DialogBuilder.h"
#include "platform/mfc/IconHandle.h"
#include "platform/mfc/RadioGroups.h"
#include "res/resource.h"
#include "tests/support/DialogDriver.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <set>

using testsupport::DialogDriver;

namespace {
// The view keeps the template's own order, so an index into it is the control's position in the
// dialog. The lookup result is dereferenced directly, so the id has to name an existing template.
std::span<const DlgItemTemplate> Items(UINT id)
{
    return AfxFindDialogTemplate(id)->items;
}

// Turns the item positions returned by RadioGroups into control ids, keeping the order of the
// groups and of the buttons in them, so that expectations can be written as ids.
std::vector<std::vector<int>> RadioGroupIds(UINT templateId)
{
    std::vector<std::vector<int>> ids;
    // The positions are relative to this span, so the same span must be used for grouping and for
    // looking up the ids.
    auto items = Items(templateId);
    for (const auto& group : platform::RadioGroups(items)) {
        ids.emplace_back();
        for (size_t index : group)
            ids.back().push_back(items[index].id);
    }
    return ids;
}

// Since C++20 char8_t is a type of its own that does not convert to char, hence the cast; the
// bytes are decoded unchanged.
QString Utf8(const char8_t* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

// The rectangle is in dialog units, not pixels, and counts from the dialog's top left corner.
QRect Rect(const DlgItemTemplate& item)
{
    return QRect(item.x, item.y, item.cx, item.cy);
}

// QRect's right and bottom are the last units inside, so shared edges still count as contained: a
// control at x 0 with width 10 ends at 9 and fits an outer rectangle of width 10.
bool Contains(const QRect& outer, const QRect& inner)
{
    return inner.left() >= outer.left() && inner.top() >= outer.top() && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}
} // namespace

TEST(Templates, RadioRunEndsOnlyAtTheNextGroupStart)
{
    using K = DlgItemKind;
    // Only the WS_GROUP flag cuts a run. The push button at 1 and the group box at 3 are passed
    // over, while the label at 5 carries the flag and ends the run 0, 2, 4. The radio at 6 then
    // begins a run without having the flag itself, and 7 begins another because it has it.
    const DlgItemTemplate items[] = {
        {K::AutoRadio, 10, u8"", 0, 0, 1, 1, WS_GROUP}, {K::PushButton, 11, u8"", 0, 0, 1, 1, 0},
        {K::AutoRadio, 12, u8"", 0, 0, 1, 1, 0},        {K::GroupBox, -1, u8"", 0, 0, 1, 1, 0},
        {K::AutoRadio, 13, u8"", 0, 0, 1, 1, 0},        {K::LText, -1, u8"", 0, 0, 1, 1, WS_GROUP},
        {K::AutoRadio, 14, u8"", 0, 0, 1, 1, 0},        {K::AutoRadio, 15, u8"", 0, 0, 1, 1, WS_GROUP},
    };
    std::span<const DlgItemTemplate> all(items);
    EXPECT_EQ(platform::RadioRun(all, 0), (std::vector<size_t>{0, 2, 4}));
    EXPECT_EQ(platform::RadioRun(all, 2), (std::vector<size_t>{2, 4})) << "counted from the control given";
    EXPECT_EQ(platform::RadioGroups(all), (std::vector<std::vector<size_t>>{{0, 2, 4}, {6}, {7}}));
}

TEST(Templates, PortSettingRadioRunsSkipButtonsAndGroupBoxes)
{
    EXPECT_EQ(RadioGroupIds(IDD_PORT_SETTING), (std::vector<std::vector<int>>{
                                                   {1018, 1019, 1020, 1021, 1023, 1024},
                                                   {1009, 1006, 1007, 1008, 1016, 1022},
                                                   {1012, 1013, 1014},
                                                   {1004, 1010, 1011},
                                                   {1015, 1017},
                                               }));
    // The runs follow the template's order, not its look: OK and Cancel stand inside the
    // baud run and group boxes inside three runs, and each run must still switch as one.
    auto items = Items(IDD_PORT_SETTING);
    // Stops the test here on a mismatch, because the checks below index up to item 26.
    ASSERT_EQ(items.size(), 27u);
    EXPECT_EQ(items[12].id, IDOK);
    EXPECT_EQ(items[12].kind, DlgItemKind::DefPushButton);
    EXPECT_EQ(items[13].id, IDCANCEL);
    EXPECT_EQ(items[20].kind, DlgItemKind::GroupBox);
    EXPECT_EQ(Utf8(items[16].text), "Data  bits");
    EXPECT_EQ(items[26].kind, DlgItemKind::GroupBox);
    const DlgTemplate& t = *AfxFindDialogTemplate(IDD_PORT_SETTING);
    EXPECT_EQ(Utf8(t.caption), "Port Setting");
    EXPECT_EQ(Utf8(t.fontName), "MS Sans Serif");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(QSize(t.cx, t.cy), QSize(279, 141));
}

TEST(Templates, MainDialogStartsWithItsThreeRadioGroups)
{
    auto groups = RadioGroupIds(IDD_QUORVANE_DIALOG);
    EXPECT_EQ(groups,
              (std::vector<std::vector<int>>{
                  {1025, 1027, 1028, 1029, 1030, 1031, 1032, 1036, 1037, 1038, 1040, 1041, 1042, 1043, 1044, 1045},
                  {1009, 1006, 1007, 1008, 1046, 1047},
                  {1004, 1010, 1048},
              }));
    // The first 25 items are all radios, 16 + 6 + 3, so a position in the groups joined together
    // is also the item's position, and the groups start at 0, 16 and 22.
    auto items = Items(IDD_QUORVANE_DIALOG);
    for (size_t i = 0; i < 25; ++i)
        EXPECT_EQ(items[i].kind, DlgItemKind::AutoRadio) << i;
    for (size_t first : {size_t{0}, size_t{16}, size_t{22}})
        EXPECT_TRUE(items[first].style & WS_GROUP) << first;
    // Item 25 must not continue the third group: it either starts a group of its own or is no
    // radio button.
    EXPECT_TRUE((items[25].style & WS_GROUP) || items[25].kind != DlgItemKind::AutoRadio);
    // Ties captions to ids through the position: item 15 is control 1045 and item 9 is control
    // 1038.
    EXPECT_EQ(Utf8(items[15].text), "219.000MHz");
    EXPECT_EQ(Utf8(items[9].text), "219.225MHz");

    // IDC_STATIC is shared by controls that nobody looks up, so it is left out; each other id may
    // occur once, since a lookup by id could not tell two controls apart.
    std::set<int> ids;
    for (const DlgItemTemplate& item : items) {
        if (item.id != IDC_STATIC) {
            EXPECT_TRUE(ids.insert(item.id).second) << "duplicate id " << item.id;
        }
    }
    EXPECT_EQ(ids.size(), 68u);
}

TEST(Templates, MainDialogGroupBoxesSitWhereTheyBelong)
{
    struct Box
    {
        const char8_t* caption;
        QRect rect;
    };
    // Listed in template order, because the comparison goes by position. Captions are the raw
    // template text, where "&&" stands for one drawn ampersand.
    const Box expected[] = {
        {u8"Raw Data", QRect(3, 4, 348, 249)},
        {u8"Port Information", QRect(3, 258, 277, 35)},
        {u8"Text Message", QRect(3, 299, 277, 56)},
        {u8"LED On/Off", QRect(295, 294, 247, 61)},
        {u8"설정모드 (9600 8-N-1)", QRect(356, 3, 186, 285)},
        {u8"ID && DA 설정(000~255)", QRect(364, 16, 174, 29)},
        {u8"RF Channel", QRect(362, 49, 126, 124)},
        {u8"Serial Port", QRect(362, 176, 126, 88)},
        {u8"RP(중계기)", QRect(493, 50, 44, 214)},
    };
    std::vector<std::pair<QString, QRect>> boxes;
    for (const DlgItemTemplate& item : Items(IDD_QUORVANE_DIALOG)) {
        if (item.kind == DlgItemKind::GroupBox)
            boxes.emplace_back(Utf8(item.text), Rect(item));
    }
    // The loop indexes the expected array by the number of boxes found, so the counts must agree
    // first.
    ASSERT_EQ(boxes.size(), std::size(expected));
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].first, Utf8(expected[i].caption));
        EXPECT_EQ(boxes[i].second, expected[i].rect) << boxes[i].first.toStdString();
    }
    const DlgTemplate& t = *AfxFindDialogTemplate(IDD_QUORVANE_DIALOG);
    EXPECT_EQ(QSize(t.cx, t.cy), QSize(546, 362));
    EXPECT_TRUE(t.style & WS_EX_APPWINDOW);
    EXPECT_FALSE(t.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
}

// No two controls overlap, every control lies in the dialog, and a control inside a group
// box's area does not cross its frame.
TEST(Templates, MainDialogControlsDoNotOverlap)
{
    const DlgTemplate& t = *AfxFindDialogTemplate(IDD_QUORVANE_DIALOG);
    std::vector<const DlgItemTemplate*> controls;
    std::vector<const DlgItemTemplate*> boxes;
    // Group boxes are kept apart because they enclose other controls and would count as
    // overlapping them.
    for (const DlgItemTemplate& item : t.items)
        (item.kind == DlgItemKind::GroupBox ? boxes : controls).push_back(&item);
    for (const DlgItemTemplate* item : controls) {
        EXPECT_TRUE(Contains(QRect(0, 0, t.cx, t.cy), Rect(*item))) << item->id;
        for (const DlgItemTemplate* other : controls) {
            if (other != item) {
                EXPECT_FALSE(Rect(*item).intersects(Rect(*other)))
                    << Utf8(item->text).toStdString() << " / " << Utf8(other->text).toStdString();
            }
        }
        for (const DlgItemTemplate* box : boxes) {
            // Below the title line, a control is either inside the frame or clear of it.
            QRect frame = Rect(*box).adjusted(0, 4, 0, 0);
            if (frame.intersects(Rect(*item))) {
                // Inside means clear of the frame lines too. "Port Information" at (3, 258), 277
                // by 35, leaves x 5 to 277 and y 266 to 290 for its controls.
                EXPECT_TRUE(Contains(frame.adjusted(2, 4, -2, -2), Rect(*item)))
                    << Utf8(item->text).toStdString() << " crosses " << Utf8(box->text).toStdString();
            }
        }
    }
}

TEST(Templates, MainDialogCaptionsFitAtTheDialogFont)
{
    CDialog dialog(IDD_QUORVANE_DIALOG);
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        // Captions are measured with the live window's font, and the same font gives the base
        // units, so text and rectangles are compared on one scale.
        QFontMetrics metrics(window->font());
        QSize base = platform::DialogBaseUnits(window->font());
        for (const DlgItemTemplate& item : Items(IDD_QUORVANE_DIALOG)) {
            QString text = Utf8(item.text);
            QRect rect = platform::DialogUnitsToPixels(item.x, item.y, item.cx, item.cy, base);
            std::string what = text.toStdString();
            switch (item.kind) {
            case DlgItemKind::AutoRadio:
            case DlgItemKind::AutoCheck: {
                auto* button = DialogDriver::Control<QAbstractButton>(window, item.id);
                // The size hint includes the indicator and its gap, which the width of the text
                // alone would miss.
                EXPECT_LE(button->sizeHint().width(), rect.width()) << what;
                EXPECT_LE(metrics.height(), rect.height()) << what;
                break;
            }
            case DlgItemKind::PushButton:
            case DlgItemKind::DefPushButton:
                // The caption and a frame of a few pixels on each side.
                EXPECT_LE(metrics.horizontalAdvance(text) + 8, rect.width()) << what;
                // Two pixels above and two below the text.
                EXPECT_LE(metrics.height() + 4, rect.height()) << what;
                break;
            case DlgItemKind::LText:
            case DlgItemKind::RText:
            case DlgItemKind::CText:
                EXPECT_LE(metrics.horizontalAdvance(text), rect.width()) << what;
                EXPECT_LE(metrics.height(), rect.height()) << what;
                break;
            case DlgItemKind::GroupBox:
                // The doubled ampersand is measured as the single one drawn. Two average
                // characters and 4 pixels are added for the title's margins: at an average width
                // of 6, the caption needs 16 pixels more than its text.
                EXPECT_LE(metrics.horizontalAdvance(QString(text).replace("&&", "&")) + 2 * metrics.averageCharWidth() +
                              4,
                          rect.width())
                    << what;
                break;
            default:
                break;
            }
        }
        // The longest port status fits its label.
        auto* status = DialogDriver::Control<QLabel>(window, IDC_PORT_INFO);
        // This text is not the template's caption, so the loop above does not cover it; it is held
        // against the live label's width.
        EXPECT_LE(metrics.horizontalAdvance("Port:COM6  Baud Rate:38400bps  E:7:2"), status->width());
    });
}

TEST(Templates, AboutBoxHoldsIconTwoLinesAndOk)
{
    const DlgTemplate& t = *AfxFindDialogTemplate(IDD_ABOUTBOX);
    EXPECT_EQ(Utf8(t.caption), Utf8(u8"Quorvane 정보"));
    EXPECT_EQ(QSize(t.cx, t.cy), QSize(235, 55));
    // Guards the indexing below, which reaches item 3.
    ASSERT_EQ(t.items.size(), 4u);
    EXPECT_EQ(t.items[0].kind, DlgItemKind::Icon);
    EXPECT_EQ(Utf8(t.items[1].text), Utf8(u8"Quorvane 버전 1.0"));
    EXPECT_EQ(t.items[3].id, IDOK);
    EXPECT_EQ(t.items[3].kind, DlgItemKind::DefPushButton);
    EXPECT_EQ(Utf8(t.items[3].text), Utf8(u8"확인"));
}

TEST(Resources, StringTableAndIcon)
{
    CString about;
    EXPECT_TRUE(about.LoadString(IDS_ABOUTBOX));
    EXPECT_EQ(about.ToQString(), Utf8(u8"Quorvane 정보(&A)..."));
    // The same string object is reused on purpose: a failed load must also clear the text left by
    // the successful one.
    EXPECT_FALSE(about.LoadString(4242));
    EXPECT_TRUE(about.IsEmpty());

    HICON icon = AfxLoadIcon(IDR_MAINFRAME);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(AfxLoadIcon(IDR_MAINFRAME), icon) << "one handle per resource";
    QIcon picture = platform::IconFromHandle(icon);
    // The icon offers a single size, the same 32 by 32 that the system metrics below report.
    EXPECT_EQ(picture.availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(AfxLoadIcon(4242), nullptr);
    // A missing icon gives a null handle, and a null handle gives a null picture, so a failed load
    // can be passed straight on.
    EXPECT_TRUE(platform::IconFromHandle(nullptr).isNull());
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
}
