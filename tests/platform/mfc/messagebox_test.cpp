// Message boxes: the hook, the caption, and the real modal box's buttons, icon and text.
#include "platform/core/Codepage.h"
#include "platform/core/Message.h"
#include "platform/core/MessageBox.h"
#include "platform/mfc/WinApp.h"
#include "tests/support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {
// What the hook was last called with. The texts are owned strings because the hook receives views,
// which may not outlive the call.
struct Seen
{
    std::string text;
    std::string caption;
    UINT type = 0;
};

// Runs `act` on the modal box as soon as the event loop shows it.
void OnNextBox(std::function<void(QMessageBox&)> act)
{
    // Polls from the event loop, since the call under test blocks in the box's own modal loop and
    // can't be followed by more test code. So this must be set up before the box is opened. The
    // timer is on the heap because it has to outlive this function.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Null, or some other widget, until the box is up; the timer then simply ticks again.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, so one box gets one action even if `act` lets events run.
            // The timer is deleted later rather than here because its own signal is still being
            // delivered.
            timer->stop();
            timer->deleteLater();
            act(*box);
        }
    });
    timer->start(1);
}

// A u8 literal has type char8_t, which doesn't convert to the const char pointer that fromUtf8 is
// given here, hence the cast.
QString Utf8(const char8_t* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

// The button that answers `id`: a standard button, or one of the two with their own text.
QAbstractButton* ButtonFor(QMessageBox& box, int id)
{
    for (QAbstractButton* button : box.buttons()) {
        // A button added with its own text has no standard value, so it falls to 0 below and is
        // recognised by its text instead.
        const QMessageBox::StandardButton sb = box.standardButton(button);
        const int byStandard = sb == QMessageBox::Ok       ? IDOK
                               : sb == QMessageBox::Cancel ? IDCANCEL
                               : sb == QMessageBox::Abort  ? IDABORT
                               : sb == QMessageBox::Retry  ? IDRETRY
                               : sb == QMessageBox::Ignore ? IDIGNORE
                               : sb == QMessageBox::Yes    ? IDYES
                               : sb == QMessageBox::No     ? IDNO
                                                           : 0;
        const QString text = button->text();
        // Both the English and the Korean wording are accepted, so the lookup works whichever
        // language the box is in. The 0 for no match equals none of the ids asked for.
        const int byText = text == "&Try Again" || text == QString::fromUtf8("다시 시도(&T)") ? IDTRYAGAIN
                           : text == "&Continue" || text == QString::fromUtf8("계속(&C)")     ? IDCONTINUE
                                                                                              : 0;
        if (byStandard == id || byText == id)
            return button;
    }
    // Null tells the caller that the box lacks this button; the completeness check in
    // ButtonsAnswerTheirIds relies on it.
    return nullptr;
}
} // namespace

TEST(MessageBoxHook, ReceivesTextCaptionAndTypeAndAnswers)
{
    Seen seen;
    // While the hook is set it answers in place of a box, so nothing has to be clicked. It holds
    // `seen` by reference and so must be removed before this test ends.
    AfxSetMessageBoxHook([&](std::string_view text, std::string_view caption, UINT type) {
        seen = {std::string(text), std::string(caption), type};
        return IDCONTINUE;
    });
    AfxSetAppName("Quorvane");

    EXPECT_EQ(AfxMessageBox("Serial Port has not been set.", MB_CANCELTRYCONTINUE), IDCONTINUE);
    EXPECT_EQ(seen.text, "Serial Port has not been set.");
    EXPECT_EQ(seen.caption, "Quorvane");
    EXPECT_EQ(seen.type, MB_CANCELTRYCONTINUE);

    // Without a type argument the box gets an OK button and the warning icon.
    AfxMessageBox("plain");
    EXPECT_EQ(seen.type, MB_OK | MB_ICONWARNING);

    MessageBoxA(nullptr, "Failed to create event for thread!", "comm Error!", MB_ICONWARNING | MB_OK);
    EXPECT_EQ(seen.caption, "comm Error!");
    EXPECT_EQ(seen.type, MB_ICONWARNING | MB_OK);

    // A null caption is replaced by "Error", not by the application name.
    MessageBoxA(nullptr, "t", nullptr, MB_OK);
    EXPECT_EQ(seen.caption, "Error");

    // Setting a hook returns the previous one, which must be the lambda from above. Passing null
    // also brings the real boxes back for later tests.
    EXPECT_TRUE(static_cast<bool>(AfxSetMessageBoxHook(nullptr)));
}

TEST(MessageBoxHook, AppNameDefaultsToQtApplicationName)
{
    EXPECT_EQ(std::string(AfxGetAppName()), QStringToCp949(QCoreApplication::applicationName()));
    AfxSetAppName("\xC6\xF7\xC6\xAE"); // CP949 bytes pass through unchanged
    EXPECT_EQ(std::string(AfxGetAppName()), "\xC6\xF7\xC6\xAE");
}

struct BoxCase
{
    UINT type;
    // The check also compares the count, so a button beyond these fails the case.
    std::vector<int> ids; // every button the box must have
    QMessageBox::Icon icon;
};

// Every button set, each button clicked once; the icon follows the MB_ICON bits.
TEST(MessageBoxReal, ButtonsAnswerTheirIds)
{
    const std::vector<BoxCase> cases = {
        {MB_OK, {IDOK}, QMessageBox::NoIcon},
        {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, QMessageBox::Question},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, {IDABORT, IDRETRY, IDIGNORE}, QMessageBox::Critical},
        {MB_YESNOCANCEL | MB_ICONASTERISK, {IDYES, IDNO, IDCANCEL}, QMessageBox::Information},
        {MB_YESNO, {IDYES, IDNO}, QMessageBox::NoIcon},
        {MB_RETRYCANCEL | MB_ICONWARNING, {IDRETRY, IDCANCEL}, QMessageBox::Warning},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, QMessageBox::NoIcon},
    };
    for (const BoxCase& c : cases) {
        // A click closes the box, so each button needs a box of its own: a set of three ids opens
        // three boxes.
        for (int id : c.ids) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " button " << id);
            // Set inside the box's callback and checked after the call returns. Equal counts plus
            // every id found means exactly the expected set.
            bool complete = false;
            OnNextBox([&](QMessageBox& box) {
                complete = box.buttons().size() == static_cast<qsizetype>(c.ids.size());
                for (int other : c.ids)
                    complete = complete && ButtonFor(box, other) != nullptr;
                EXPECT_EQ(box.icon(), c.icon);
                // Clicking ends the modal loop, which lets the MessageBoxA call below return with
                // the id.
                ButtonFor(box, id)->click();
            });
            EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), id);
            EXPECT_TRUE(complete);
        }
    }
}

TEST(MessageBoxReal, AfxMessageBoxShowsPlainTextWithAppNameAndWarningIcon)
{
    AfxSetAppName("Quorvane");
    // The program's texts are CP949 bytes, so the input is converted first. The tags are there to
    // show that markup is displayed literally and not rendered as bold.
    const std::string korean = Utf8ToCp949(u8"포트 <b>열기</b>");
    QString text, title;
    // The starting values of format and icon differ from the expected ones, so the checks can't
    // pass on untouched variables.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    OnNextBox([&](QMessageBox& box) {
        text = box.text();
        title = box.windowTitle();
        format = box.textFormat();
        icon = box.icon();
        box.reject();
    });
    // The box has only an OK button, so rejecting it still answers IDOK. With a Cancel button the
    // same action answers IDCANCEL, as ClosingTheBoxAnswersCancel checks.
    EXPECT_EQ(AfxMessageBox(korean.c_str()), IDOK);
    EXPECT_EQ(text, QString::fromUtf8(u8"포트 <b>열기</b>"));
    EXPECT_EQ(title, "Quorvane");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, QMessageBox::Warning);
}

// The buttons read as on a Korean desktop (Qt's Korean translation, which CI installs);
// the caption and text that the program gives stay as they are, byte for byte.
TEST(MessageBoxReal, StandardButtonsReadKoreanAndTheProgramsTextsStay)
{
    struct KoreanCase
    {
        UINT type;
        QStringList texts; // sorted
    };
    const std::vector<KoreanCase> cases = {
        {MB_OK, {Utf8(u8"확인")}},
        {MB_OKCANCEL, {Utf8(u8"취소"), Utf8(u8"확인")}},
        {MB_ABORTRETRYIGNORE, {Utf8(u8"다시 시도"), Utf8(u8"무시"), Utf8(u8"중단")}},
        {MB_YESNOCANCEL, {Utf8(u8"아니요(&N)"), Utf8(u8"예(&Y)"), Utf8(u8"취소")}},
        {MB_CANCELTRYCONTINUE, {Utf8(u8"계속(&C)"), Utf8(u8"다시 시도(&T)"), Utf8(u8"취소")}},
    };
    AfxSetAppName("Quorvane");
    for (const KoreanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        QStringList texts;
        QString text, title;
        OnNextBox([&](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons())
                texts << button->text();
            text = box.text();
            title = box.windowTitle();
            box.reject();
        });
        AfxMessageBox("Serial Port has not been set.", c.type);
        // Both lists are sorted because the order of buttons in a box depends on the platform
        // style; only the set of texts matters here.
        texts.sort();
        QStringList expected = c.texts;
        expected.sort();
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(text, "Serial Port has not been set.");
        EXPECT_EQ(title, "Quorvane");
    }
}

// The program's application object installs them for the whole interface (an edit's
// context menu too), before any box is shown.
TEST(StandardTexts, TheApplicationObjectInstallsQtsKoreanTexts)
{
    // translate returns the source text as long as no installed translator knows it. This check
    // has to come before the application object is built, to show that the object brings the
    // change.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    CWinApp app("Quorvane");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), Utf8(u8"취소"));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), Utf8(u8"복사(&C)"));
}

TEST(MessageBoxReal, ClosingTheBoxAnswersCancel)
{
    OnNextBox([](QMessageBox& box) { box.reject(); });
    EXPECT_EQ(AfxMessageBox("Serial Port has not been set.", MB_CANCELTRYCONTINUE), IDCANCEL);
}

// The reader thread's own box ("Failed to create event for thread!") is asked for off the
// user-interface thread; it is shown there and the worker waits for the answer.
TEST(MessageBoxRealThreaded, BoxFromWorkerThreadShowsOnUiThread)
{
    // Atomic because the worker sets it while this thread polls it. `answer` can be a plain int:
    // it is written before the flag and read only after the join.
    std::atomic<bool> finished{false};
    int answer = 0;
    bool shownOnUiThread = false;
    OnNextBox([&](QMessageBox& box) {
        shownOnUiThread = AfxIsUiThread();
        ButtonFor(box, IDOK)->click();
    });
    std::thread worker([&] {
        answer = MessageBoxA(nullptr, "Failed to create event for thread!", "comm Error!", MB_ICONWARNING | MB_OK);
        finished = true;
    });
    // Waits before joining, because a join here would block the user-interface thread that has to
    // show the box, while the worker waits for its answer.
    ASSERT_TRUE(WaitFor([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(shownOnUiThread);
}
