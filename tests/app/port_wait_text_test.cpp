// The text of label 1039 while a lost port is waited for, fitted to the label in its own
// font: the port and "연결 끊김" always whole, the path shortened from its left with "…".
#include "app/PortWait.h"
#include "platform/mfc/Dialog.h"
#include "res/resource.h"
#include "tests/support/DialogDriver.h"

#include <QFontMetrics>
#include <QLabel>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {
using testsupport::DialogDriver;

// Copies the UTF-8 bytes one for one, with no conversion, so that gtest can print them and they
// compare directly with the std::string paths.
std::string Utf8(std::u8string_view s)
{
    return {s.begin(), s.end()};
}

// One path and the way its port is watched. A row doesn't say whether its text will be shortened:
// the widths measured at run time decide that, so a row without an address may take either route
// when the label's font changes.
struct FitCase
{
    const char* name;
    WatchKind kind;
    std::string path;
    bool narrow = false; // a label too narrow even for the prefix
    // A network port's URL too wide for the label: what it shows, without its scheme.
    const char* address = nullptr;
};

TEST(PortWaitText, FitsTheLabelAndKeepsThePortAndItsLoss)
{
    const FitCase cases[] = {
        {"a short path whole", WatchKind::Changes, "/dev/ttyUSB0"},
        {"25 characters", WatchKind::Changes, "/dev/serial/by-id/usb-FT0"},
        {"by-id", WatchKind::Changes, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
        {"by-id while polling", WatchKind::Polling, "/dev/serial/by-id/usb-Prolific_PL2303-if00-port0"},
        {"Hangul in the path", WatchKind::Changes, Utf8(u8"/home/시험/장비/연결된-모뎀-어댑터-번호-0001/장치")},
        {"a very long path", WatchKind::Changes, "/dev/" + std::string(2000, 'x') + "/end"},
        {"no path", WatchKind::Changes, ""},
        {"a narrow label", WatchKind::Polling, "/dev/ttyUSB0", true},
        {"a pseudo-terminal by its own path", WatchKind::Manual, "/dev/pts/9"},
        {"a URL gives up its scheme first", WatchKind::Retrying, "rfc2217://127.0.0.1:42371", false, "127.0.0.1:42371"},
        {"an IPv6 URL", WatchKind::Retrying, "rfc2217://[::1]:42371", false, "[::1]:42371"},
        {"a URL too long without its scheme", WatchKind::Retrying,
         "rfc2217://serial-server-of-the-production-line-7.bench.example.org:42371"},
    };
    CDialog dialog(IDD_QUORVANE_DIALOG);
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        const auto* label = DialogDriver::Control<QLabel>(window, IDC_PORT_INFO);
        ASSERT_NE(label, nullptr);
        const QFontMetrics metrics(label->font());
        // The one measure for both sides: FitPortWaitText gets this same callable, so its choice
        // and the checks below can't disagree about the font.
        const auto width = [&](std::u8string_view s) {
            return metrics.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
        };
        const int labelWidth = label->contentsRect().width();
        for (const FitCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::u8string prefix = PortWaitPrefix(3, c.kind);
            ASSERT_TRUE(prefix.starts_with(u8"COM3 연결 끊김, ")) << Utf8(prefix);
            // Half the prefix's own width is too small for the prefix in whatever font the label
            // has.
            const int available = c.narrow ? width(prefix) / 2 : labelWidth;
            const std::u8string fitted = FitPortWaitText(prefix, c.path, available, width);
            // The unshortened text. Its width selects which of the outcomes below the case must
            // show.
            const std::u8string whole = PortWaitText(3, c.path, c.kind);
            ASSERT_TRUE(fitted.starts_with(prefix)) << Utf8(fitted);
            // Valid UTF-8: never cut inside a character.
            const QString shown = QString::fromUtf8(fitted.data(), static_cast<qsizetype>(fitted.size()));
            // QString::fromUtf8 turns a broken sequence into U+FFFD, so a cut inside a character
            // would not survive the way back to the same bytes.
            EXPECT_EQ(shown.toStdString(), Utf8(fitted));
            if (width(whole) <= available) {
                ASSERT_EQ(c.address, nullptr) << "the case's URL fits the label whole";
                EXPECT_TRUE(fitted == whole) << Utf8(fitted);
                continue;
            }
            if (c.address) {
                EXPECT_EQ(Utf8(fitted), Utf8(prefix) + c.address);
                continue;
            }
            const std::u8string_view after = std::u8string_view(fitted).substr(prefix.size());
            ASSERT_TRUE(after.starts_with(u8"…")) << Utf8(fitted);
            const std::string tail = Utf8(after.substr(std::u8string_view(u8"…").size()));
            EXPECT_TRUE(c.path.ends_with(tail)) << Utf8(fitted);
            // At least one byte of the path is gone. This also keeps the first decrement of start
            // below from wrapping round, since start is then 1 or more.
            ASSERT_LT(tail.size(), c.path.size());
            if (c.narrow) {
                EXPECT_EQ(tail, "") << "nothing of the path when not even the prefix fits";
                continue;
            }
            EXPECT_LE(width(fitted), available) << Utf8(fitted);
            // As much of the path as fits: one character more would not.
            std::size_t start = c.path.size() - tail.size();
            // Steps back over one whole character: bytes of the form 10xxxxxx continue a
            // character. For "시" (EC 8B 9C) it passes 9C and 8B and stops at EC.
            do
                --start;
            while (start > 0 && (static_cast<unsigned char>(c.path[start]) & 0xC0) == 0x80);
            // The same text with one more character of the path after the ellipsis. If this still
            // fitted, the path was cut shorter than needed.
            std::u8string longer = prefix + u8"…";
            longer.append(c.path.begin() + static_cast<std::ptrdiff_t>(start), c.path.end());
            EXPECT_GT(width(longer), available) << Utf8(longer);
        }
        dialog.EndDialog(IDCANCEL);
    });
}
} // namespace
