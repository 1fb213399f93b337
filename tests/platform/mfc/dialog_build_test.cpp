// The widgets that DoModal builds from a template: names, kinds, start states, fonts,
// dialog-unit geometry, plain-text labels, window texts, and a second run of the same
// dialog object.
#include "platform/mfc/Afx.h"
#include "platform/mfc/DialogBuilder.h"
#include "res/resource.h"
#include "tests/support/DialogDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using testsupport::DialogDriver;

namespace {
// A dialog that counts its initialisations, can end itself during one, and binds the send button
// to a member, so that tests can tell a bound control from a wrapper.
class BoundDialog : public CDialog
{
public:
    explicit BoundDialog(UINT id = IDD_QUORVANE_DIALOG, CWnd* parent = nullptr) : CDialog(id, parent) {}
    CButton m_btnSend;
    int m_initCount = 0;
    // Set before DoModal: OnInitDialog then ends the dialog with IDABORT.
    bool m_endInInit = false;

    BOOL OnInitDialog() override
    {
        ++m_initCount;
        // In MFC the base call runs the data exchange, so m_btnSend is bound here, before the
        // dialog may be ended below.
        CDialog::OnInitDialog();
        if (m_endInInit)
            EndDialog(IDABORT);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        // The class is also run with IDD_PORT_SETTING, so the button is bound only for the
        // template it belongs to.
        if (GetTemplateId() == IDD_QUORVANE_DIALOG)
            DDX_Control(pDX, IDC_SEND, m_btnSend);
    }
};

QString Utf8(const char8_t* text)
{
    // A u8 literal has the type char8_t here; the cast hands the same UTF-8 bytes on as plain
    // char.
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}
} // namespace

TEST(DialogBuild, ControlsCarryTheirIdsAndKinds)
{
    CDialog dialog(IDD_QUORVANE_DIALOG);
    DialogDriver driver;
    // The checks run inside the callback because the widgets exist only while the dialog runs;
    // after it, the dialog's handle is null again.
    driver.Run(dialog, [&](QWidget* window) {
        EXPECT_EQ(window->objectName(), "102");
        auto* portSetting = DialogDriver::Control<QPushButton>(window, IDC_PORT_SETTING);
        // ASSERT_NE returns from the lambda only, which is enough to keep the null pointer from
        // being used below.
        ASSERT_NE(portSetting, nullptr);
        EXPECT_TRUE(portSetting->isDefault());
        EXPECT_FALSE(DialogDriver::Control<QPushButton>(window, IDC_SEND)->isDefault());
        EXPECT_NE(DialogDriver::Control<QPlainTextEdit>(window, IDC_TX_PANE), nullptr);
        EXPECT_NE(DialogDriver::Control<QPlainTextEdit>(window, IDC_RX_PANE), nullptr);
        EXPECT_NE(DialogDriver::Control<QLineEdit>(window, IDC_TEXT), nullptr);
        EXPECT_NE(DialogDriver::Control<QCheckBox>(window, IDC_MASTER), nullptr);
        EXPECT_NE(DialogDriver::Control<QRadioButton>(window, IDC_CH_0), nullptr);
        EXPECT_EQ(DialogDriver::Control<QLabel>(window, IDC_PORT_INFO)->alignment(),
                  Qt::AlignHCenter | Qt::AlignVCenter);
        EXPECT_EQ(DialogDriver::Control<QLabel>(window, IDC_RX_TEXT)->frameShadow(), QFrame::Sunken);
        EXPECT_EQ(DialogDriver::Control<QLabel>(window, IDC_RP_VALUE)->frameShape(), QFrame::Box);
        EXPECT_EQ(DialogDriver::Control<QPushButton>(window, IDC_TX_TEST)->text(), "Tx Test (Run)");

        // Controls without an id (labels, group boxes) have no name.
        int unnamed = 0;
        // children() lists direct children of every QObject kind, so the cast leaves out those
        // that are not widgets. Each match adds 1.
        for (QObject* child : window->children())
            unnamed += qobject_cast<QWidget*>(child) && child->objectName().isEmpty();
        int withoutId = 0;
        // Counted from the template itself, so the expected number follows when labels or group
        // boxes are added or removed.
        for (const DlgItemTemplate& item : AfxFindDialogTemplate(IDD_QUORVANE_DIALOG)->items)
            withoutId += item.id == IDC_STATIC;
        EXPECT_EQ(unnamed, withoutId);
    });
}

TEST(DialogBuild, StartStatesFollowTheTemplate)
{
    CDialog dialog(IDD_QUORVANE_DIALOG);
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        for (const DlgItemTemplate& item : AfxFindDialogTemplate(IDD_QUORVANE_DIALOG)->items) {
            if (item.id == IDC_STATIC)
                continue;
            // Items with IDC_STATIC are skipped above because their widgets have no name to be
            // found by.
            QWidget* widget = DialogDriver::Control(window, item.id);
            ASSERT_NE(widget, nullptr) << item.id;
            EXPECT_EQ(widget->isEnabled(), (item.style & WS_DISABLED) == 0) << item.id;
        }
        // The loop above compares widgets with the template, so it would pass if the template
        // itself changed. This list pins the controls that must start disabled whatever the
        // template says.
        for (int id : {IDC_CH_10, IDC_CH_11, IDC_CH_12, IDC_CH_13, IDC_CH_14, IDC_TX_TEST, IDC_ID, IDC_RP_VALUE})
            EXPECT_FALSE(DialogDriver::Control(window, id)->isEnabled()) << id;
        EXPECT_TRUE(DialogDriver::Control(window, IDC_CH_15)->isEnabled());
        // focusWidget() gives the child that last took the focus within this window, so the check
        // does not depend on the window being the active one.
        EXPECT_EQ(window->focusWidget(), DialogDriver::Control(window, IDC_CH_0))
            << "OnInitDialog's TRUE gives the focus to the first tab stop";
    });
}

TEST(DialogBuild, GeometryIsInDialogUnitsOfTheDialogFont)
{
    for (UINT id : {IDD_QUORVANE_DIALOG, IDD_ABOUTBOX, IDD_PORT_SETTING}) {
        CDialog dialog(id);
        DialogDriver driver;
        driver.Run(dialog, [&](QWidget* window) {
            const DlgTemplate& t = *AfxFindDialogTemplate(id);
            // The order matters: the first family draws what it has glyphs for, and Hangul falls
            // through to the second.
            EXPECT_EQ(window->font().families(), QStringList({"DejaVu Sans Condensed", "NanumGothic"}));
            EXPECT_EQ(window->font().pointSize(), t.pointSize);
            QSize base = platform::DialogBaseUnits(window->font());
            // size() leaves out the window frame, so the template's cx and cy are the area inside
            // it.
            EXPECT_EQ(window->size(), platform::DialogUnitsToPixels(0, 0, t.cx, t.cy, base).size());
            for (const DlgItemTemplate& item : t.items) {
                if (item.id == IDC_STATIC || item.kind == DlgItemKind::AutoRadio || item.kind == DlgItemKind::AutoCheck)
                    continue; // buttons with a box may widen to show their caption
                EXPECT_EQ(DialogDriver::Control(window, item.id)->geometry(),
                          platform::DialogUnitsToPixels(item.x, item.y, item.cx, item.cy, base))
                    << id << "/" << item.id;
            }
        });
    }
}

// The dialog units of the fonts the templates were made for ("굴림" 9 pt, "MS Sans Serif"
// 8 pt), so that every dialog keeps the size its template gives it.
TEST(DialogBuild, BaseUnitsAreThoseOfTheTemplatesFonts)
{
    const struct
    {
        UINT id;
        // Width and height in pixels: four horizontal dialog units make one base width, eight
        // vertical units one base height.
        QSize base;
    } cases[] = {{IDD_QUORVANE_DIALOG, {7, 14}}, {IDD_ABOUTBOX, {7, 14}}, {IDD_PORT_SETTING, {6, 13}}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::DialogBaseUnits(platform::DialogFont(*AfxFindDialogTemplate(c.id))), c.base) << c.id;
}

// Latin text (and so the dialog units, measured on A-Z a-z) in DejaVu Sans Condensed, whose full
// stop reads as one at 8 and 9 points; Hangul in NanumGothic.
TEST(DialogBuild, LatinAndHangulComeFromTheirOwnFaces)
{
    const struct
    {
        const char8_t* text;
        const char* face;
    } cases[] = {{u8"219.000MHz", "DejaVu Sans Condensed"}, {u8"확인취소", "NanumGothic"}};
    for (int pointSize : {8, 9}) {
        for (const auto& c : cases) {
            // A QFont names only the families asked for. Laying the text out makes Qt choose a
            // face for each run of glyphs, and the raw fonts of those runs tell which face is
            // really used.
            QTextLayout layout(QString::fromUtf8(reinterpret_cast<const char*>(c.text)),
                               platform::InterfaceFont(pointSize));
            layout.beginLayout();
            // The layout needs a line: without one there are no glyph runs to look at.
            layout.createLine();
            layout.endLayout();
            QStringList faces;
            for (const QGlyphRun& run : layout.glyphRuns())
                if (!faces.contains(run.rawFont().familyName()))
                    faces << run.rawFont().familyName();
            // Exactly one face is expected, so a single digit or full stop taken from another font
            // adds a second name and fails the test.
            EXPECT_EQ(faces, QStringList{c.face}) << pointSize << " pt";
        }
    }
}

TEST(DialogBuild, DialogUnitsFollowTheFontMetrics)
{
    // Windows' rule: x by average width / 4, y by height / 8, rounded to the nearest pixel.
    QSize base(7, 14);
    // x is 546 * 7 / 4 = 955.5, so 956; y is 362 * 14 / 8 = 633.5, so 634; the width 87.5 becomes
    // 88 and the height 26.25 becomes 26. Each value is rounded on its own: the right edge is 956
    // + 88 = 1044, while converting 546 + 50 at once would give 1043.
    EXPECT_EQ(platform::DialogUnitsToPixels(546, 362, 50, 15, base), QRect(956, 634, 88, 26));
    // Small values show the rounding both ways: 1.75 becomes 2, 3.5 becomes 4 and 5.25 becomes 5.
    EXPECT_EQ(platform::DialogUnitsToPixels(1, 1, 2, 3, base), QRect(2, 2, 4, 5));
}

TEST(DialogBuild, TextsCrossAsPlainText)
{
    CDialog dialog(IDD_QUORVANE_DIALOG);
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        // Tags and an entity together: a label left on Qt's automatic text format would take this
        // for rich text and draw it without the markup.
        const char* markup = "<b>bold</b> &amp; <a href='x'>link</a>";
        dialog.SetDlgItemText(IDC_RX_TEXT, markup);
        auto* rxText = DialogDriver::Control<QLabel>(window, IDC_RX_TEXT);
        EXPECT_EQ(rxText->textFormat(), Qt::PlainText);
        EXPECT_EQ(rxText->text(), markup);
        // Covers the labels without an id too, which cannot be looked up by name.
        for (QLabel* label : window->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();

        // Code page 949 in, Unicode on screen, the same bytes back.
        CString hangul(u8"수신 텍스트");
        dialog.SetDlgItemText(IDC_PORT_INFO, hangul);
        EXPECT_EQ(DialogDriver::Control<QLabel>(window, IDC_PORT_INFO)->text(), Utf8(u8"수신 텍스트"));
        CString back;
        // The returned length is in bytes, like CString's: five Hangul syllables of two bytes and
        // one space make 11.
        EXPECT_EQ(dialog.GetDlgItemText(IDC_PORT_INFO, back), hangul.GetLength());
        EXPECT_EQ(back, hangul);

        // Pane lines end in CR LF on both sides of the boundary.
        dialog.SetDlgItemText(IDC_RX_PANE, "02 16 \r\nOK\r\n");
        // The widget separates lines with a bare LF, so the CR is taken out on the way in and has
        // to be put back on the way out.
        EXPECT_EQ(DialogDriver::Control<QPlainTextEdit>(window, IDC_RX_PANE)->toPlainText(), "02 16 \nOK\n");
        dialog.GetDlgItemText(IDC_RX_PANE, back);
        EXPECT_EQ(back, CString("02 16 \r\nOK\r\n"));

        dialog.SetWindowText(CString(u8"설정 모드:Quorvane"));
        EXPECT_EQ(window->windowTitle(), Utf8(u8"설정 모드:Quorvane"));
        dialog.GetDlgItem(IDC_TX_TEST)->SetWindowText("Tx Test(Run)");
        EXPECT_EQ(DialogDriver::Control<QPushButton>(window, IDC_TX_TEST)->text(), "Tx Test(Run)");
    });
}

TEST(DialogBuild, GroupBoxTitleKeepsItsDoubledAmpersand)
{
    CDialog dialog(IDD_QUORVANE_DIALOG);
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        // Drawn with mnemonic handling: "&&" shows as one ampersand.
        QStringList titles;
        // findChildren searches the whole tree, and group boxes are matched by type because those
        // without an id have no name.
        for (QGroupBox* box : window->findChildren<QGroupBox*>())
            titles << box->title();
        EXPECT_TRUE(titles.contains(Utf8(u8"ID && DA 설정(000~255)")));
        EXPECT_EQ(titles.size(), 9);
    });
}

TEST(DialogBuild, GetDlgItemGivesTheBoundMemberOrAWrapper)
{
    BoundDialog dialog;
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        // A control bound by the data exchange is answered with the member itself, so both ways to
        // reach it share one object.
        EXPECT_EQ(dialog.GetDlgItem(IDC_SEND), &dialog.m_btnSend);
        CWnd* read = dialog.GetDlgItem(IDC_READ);
        ASSERT_NE(read, nullptr);
        // A second lookup gives the same wrapper, so a pointer from GetDlgItem stays usable while
        // the dialog runs.
        EXPECT_EQ(read, dialog.GetDlgItem(IDC_READ));
        EXPECT_EQ(read->GetWidget(), DialogDriver::Control(window, IDC_READ));
        EXPECT_EQ(CWnd::FromHandle(read->m_hWnd), read);
        EXPECT_EQ(CWnd::FromHandle(dialog.m_hWnd), &dialog);
        // An id that no control has gives null, not an empty wrapper.
        EXPECT_EQ(dialog.GetDlgItem(4242), nullptr);
        read->EnableWindow(TRUE);
        EXPECT_TRUE(read->IsWindowEnabled());
        // EnableWindow returns whether the control was disabled before the call, not its new
        // state: true here, then false below because this call has just enabled it.
        EXPECT_TRUE(dialog.m_btnSend.EnableWindow(TRUE)) << "it was disabled";
        EXPECT_FALSE(dialog.m_btnSend.EnableWindow(FALSE));
    });
    // Once the run is over the handle is cleared and lookups find nothing, so pointers taken from
    // GetDlgItem must not be kept past it.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.GetDlgItem(IDC_READ), nullptr);
}

TEST(DialogBuild, SecondRunBuildsAFreshWindowAndBindsAgain)
{
    BoundDialog dialog;
    DialogDriver driver;
    // The same dialog object runs twice. The first run leaves the button enabled, so a state
    // carried over would fail the disabled check in the second.
    for (int run = 0; run < 2; ++run) {
        INT_PTR result = driver.Run(dialog, [&](QWidget* window) {
            EXPECT_EQ(dialog.m_btnSend.GetWidget(), DialogDriver::Control(window, IDC_SEND));
            EXPECT_FALSE(dialog.m_btnSend.IsWindowEnabled()) << "the template's state, not the last run's";
            dialog.m_btnSend.EnableWindow(TRUE);
            // The value given to EndDialog is what the run returns, which is checked below.
            dialog.EndDialog(IDOK);
        });
        EXPECT_EQ(result, IDOK);
        // The member outlives the window, so its handle has to be cleared before the next run
        // binds it again.
        EXPECT_EQ(dialog.m_btnSend.m_hWnd, nullptr);
    }
    // One initialisation for each run.
    EXPECT_EQ(dialog.m_initCount, 2);
}

TEST(DialogBuild, EndDialogDuringInitialisationNeverShowsTheWindow)
{
    BoundDialog dialog;
    dialog.m_endInInit = true;
    // DoModal is called without the driver because no window is expected to appear for it to work
    // on. The call still returns the code given to EndDialog.
    EXPECT_EQ(dialog.DoModal(), IDABORT);
    EXPECT_EQ(DialogDriver::FindDialog(IDD_QUORVANE_DIALOG), nullptr);
}

TEST(DialogBuild, UnknownTemplateFails)
{
    CDialog dialog(4242);
    // The result is -1, as in MFC when a dialog cannot be created, so it differs from the button
    // ids that end a dialog.
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST(DialogBuild, TaskBarWindowHasNoParentOthersSitOnTheirs)
{
    BoundDialog main;
    DialogDriver driver;
    // The runs are nested: the main dialog stays open in its own modal loop while the dialogs
    // below run, so its window is there to be their parent.
    driver.Run(main, [&](QWidget* mainWindow) {
        EXPECT_EQ(mainWindow->parentWidget(), nullptr);
        EXPECT_FALSE(mainWindow->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        BoundDialog port(IDD_PORT_SETTING, &main);
        driver.Run(port, [&](QWidget* portWindow) { EXPECT_EQ(portWindow->parentWidget(), mainWindow); });
        // This one is given main as its parent as well, but uses the main template, and its window
        // must still have no parent widget.
        BoundDialog second(IDD_QUORVANE_DIALOG, &main);
        driver.Run(second, [&](QWidget*) {
            // Both windows made from the main template are open and named "102" here, so the
            // search goes over all top-level windows and checks each match.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == "102" && top->isVisible()) {
                    EXPECT_EQ(top->parentWidget(), nullptr);
                }
            }
        });
    });
}

TEST(DialogBuild, IconControlShowsTheApplicationIcon)
{
    CDialog dialog(IDD_ABOUTBOX);
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        // Without this flag the test would pass when no label has a pixmap, as the size check
        // would never run.
        bool found = false;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull()) {
                EXPECT_EQ(label->pixmap().size(), QSize(32, 32));
                found = true;
            }
        }
        EXPECT_TRUE(found);
        HICON icon = AfxLoadIcon(IDR_MAINFRAME);
        // SetIcon returns the icon that was set before: null the first time, then the one set by
        // the first call.
        EXPECT_EQ(dialog.SetIcon(icon, TRUE), nullptr);
        EXPECT_EQ(dialog.SetIcon(icon, TRUE), icon);
        EXPECT_FALSE(window->windowIcon().isNull());
    });
}
