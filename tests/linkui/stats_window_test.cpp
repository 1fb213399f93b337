// The statistics window's Save...: the file dialog is answered as an operator would (a file
// name typed and accepted), the export is checked on disk, and a failure reaches the
// operator through the system's message box with the reason, leaving any old file whole.
// Its use by mouse and keyboard under a window manager is tests/app/desktop's.
#include "link/LinkMonitor.h"
#include "link/TestSequence.h"
#include "linkui/LinkStatsWindow.h"
#include "platform/core/MessageBox.h"
#include "tests/support/FifoRescue.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {
namespace fs = std::filesystem;

double FixedClock()
{
    return 1000.0;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LinkStatsWindowSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quorvane-stats-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // One test packet sent: figures that differ from a fresh monitor's.
        m_monitor.OnTestPacketSent(linkstats::MakeTestPacket(linkstats::TestPayloadAt(0)), 0.0);
        AfxSetMessageBoxHook([this](std::string_view text, std::string_view caption, UINT) {
            m_boxes.push_back(std::string(caption) + ": " + std::string(text));
            return IDOK;
        });
        ShowLinkStatsWindow(m_monitor, &FixedClock, nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "linkStatsWindow" && w->isVisible())
                m_window = w;
        ASSERT_NE(m_window, nullptr);
    }

    void TearDown() override
    {
        if (m_window != nullptr)
            m_window->close();
        AfxSetMessageBoxHook(nullptr);
        fs::remove_all(m_dir);
    }

    // Presses Save... and answers its file dialog with path (and Yes when it asks whether to
    // replace a file); returns whether a dialog came.
    bool SaveAs(const std::string& path)
    {
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog != nullptr && !answered) {
                // The path typed into the file name box, and Save pressed on a later round
                // once the box still shows it: on a loaded machine the dialog may still be
                // settling its first directory when it opens, and a name given then can give
                // way to its own first one (the export then went to the default name).
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                if (name == nullptr) {
                    ADD_FAILURE() << "the file dialog has no file name box";
                    answered = true;
                    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                    return;
                }
                const QString wanted = QString::fromStdString(path);
                if (name->text() != wanted) {
                    name->setText(wanted);
                    return;
                }
                answered = true;
                // As the dialog's Save button; queued, so that this poll goes on while the
                // dialog asks whether to replace a file (a timer does not fire inside its own slot).
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else if (auto* question = qobject_cast<QMessageBox*>(modal)) {
                question->button(QMessageBox::Yes)->click();
            }
        });
        poll.start(5);
        for (QPushButton* button : m_window->findChildren<QPushButton*>())
            if (button->text().remove('&') == "Save...")
                button->click();
        return answered;
    }

    std::vector<std::string> FilesInDir() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    linkstats::LinkMonitor m_monitor;
    QWidget* m_window = nullptr;
    fs::path m_dir;
    std::vector<std::string> m_boxes;
};

TEST_F(LinkStatsWindowSave, WritesTheFormatItsNameAsksFor)
{
    const struct
    {
        const char* name;
        const char* begins;
        const char* holds;
    } cases[] = {{"figures.csv", "figure,value\n", "\necho_sent,1\n"}, {"figures.json", "{", "\"sent\": 1"}};
    for (const auto& c : cases) {
        const fs::path path = m_dir / c.name;
        ASSERT_TRUE(SaveAs(path.string())) << c.name;
        const std::string text = Read(path);
        EXPECT_EQ(text.rfind(c.begins, 0), 0u) << c.name << ":\n" << text;
        EXPECT_NE(text.find(c.holds), std::string::npos) << c.name << ":\n" << text;
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_read, fs::perms::owner_read);
    }
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    // Nothing but the two exports: no temporary file is left behind.
    EXPECT_EQ(FilesInDir().size(), 2u);
}

// Places where nothing can be written, not even by root: under a file; and targets that are
// no regular file, refused without being opened: a device, and a FIFO that nobody reads
// (opened for writing, it would hold the window until a reader comes).
TEST_F(LinkStatsWindowSave, AFailureIsShownWithItsReason)
{
    const std::string fifo = (m_dir / "fifo.csv").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        std::string path;
        const char* reason;
    } cases[] = {{"/dev/null/figures.csv", "Not a directory"},
                 {"/dev/full", "not a regular file"},
                 {fifo, "not a regular file"}};
    for (const auto& c : cases) {
        m_boxes.clear();
        // Should the save wait for a reader after all, one comes after a while: the test then
        // fails instead of hanging.
        testsupport::FifoRescue rescue(fifo);
        const bool answered = SaveAs(c.path);
        EXPECT_FALSE(rescue.Came()) << c.path << ": the save waited for a reader";
        ASSERT_TRUE(answered) << c.path;
        ASSERT_EQ(m_boxes.size(), 1u) << c.path;
        EXPECT_EQ(m_boxes[0].rfind("Link statistics: ", 0), 0u) << m_boxes[0];
        EXPECT_NE(m_boxes[0].find(c.path), std::string::npos) << m_boxes[0];
        EXPECT_NE(m_boxes[0].find(c.reason), std::string::npos) << m_boxes[0];
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A save that fails halfway (here the file size limit, which binds root too) leaves the
// old export as it was and no temporary file.
TEST_F(LinkStatsWindowSave, AFailedSaveKeepsTheOldFile)
{
    const fs::path path = m_dir / "figures.csv";
    std::ofstream(path) << "old";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 8;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool answered = SaveAs(path.string());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(answered);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("File too large"), std::string::npos) << m_boxes[0];
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"figures.csv"});
}
} // namespace
