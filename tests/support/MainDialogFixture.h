// The real main dialog, offscreen, with a pseudo-terminal as COM1: the test plays the
// operator through the dialog's controls (found by their ids) and the far end of the
// serial line through the pseudo-terminal's master side.
#pragma once

#include "app/QuorvaneDlg.h"
#include "app/Titles.h"
#include "platform/core/Codepage.h"
#include "res/resource.h"
#include "tests/support/DialogControls.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Wait.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace apptest {
using Bytes = std::vector<unsigned char>;
using testsupport::DialogDriver;

// The five choices of the Port Setting dialog, as indices of its radio groups.
struct PortChoice
{
    int port = 0;   // COM1
    int baud = 3;   // 9600
    int data = 0;   // 8
    int parity = 0; // NONE
    int stop = 0;   // 1
};

inline constexpr int kPortRadios[] = {IDC_PS_COM1, IDC_PS_COM2, IDC_PS_COM3, IDC_PS_COM4, IDC_PS_COM5, IDC_PS_COM6};
inline constexpr int kBaudRadios[] = {IDC_PS_BAUD_1200, IDC_PS_BAUD_2400,  IDC_PS_BAUD_4800,
                                      IDC_PS_BAUD_9600, IDC_PS_BAUD_19200, IDC_PS_BAUD_38400};
inline constexpr int kDataRadios[] = {IDC_PS_DATA_8, IDC_PS_DATA_7, IDC_PS_DATA_6};
inline constexpr int kParityRadios[] = {IDC_PS_PARITY_NONE, IDC_PS_PARITY_ODD, IDC_PS_PARITY_EVEN};
inline constexpr int kStopRadios[] = {IDC_PS_STOP_1, IDC_PS_STOP_2};

// CP949 bytes of a UTF-8 literal, as the dialog's texts hold them.
inline std::string Cp949(std::u8string_view text)
{
    return Utf8ToCp949(text);
}

inline std::string BaseTitle()
{
    return Cp949(u8"Quorvane(Ostrel 용) Ver 1.0 2012/03/19") + "   " + kMakerWebAddress;
}

class MainDialogTest : public ::testing::Test, protected testsupport::DialogControls
{
protected:
    // Runs body inside the dialog's modal loop; the dialog ends afterwards.
    void Run(const std::function<void()>& body)
    {
        driver.Run(dlg, [&](QWidget* w) {
            window = w;
            body();
            dlg.EndDialog(IDCANCEL);
        });
        window = nullptr;
    }

    // The control's text as the dialog holds it: CP949 bytes.
    std::string Text(int id) const
    {
        CString text;
        dlg.GetDlgItemText(id, text);
        return text.Bytes();
    }

    std::string Title() const { return QStringToCp949(window->windowTitle()); }

    // Presses "Port Setting" and answers the Port Setting dialog with the choices: OK, or
    // Cancel when ok is false (after clicking the choices, which Cancel must forget).
    void PortSetting(const PortChoice& c = {}, bool ok = true)
    {
        AnswerPortSetting({kPortRadios[c.port], kBaudRadios[c.baud], kDataRadios[c.data], kParityRadios[c.parity],
                           kStopRadios[c.stop]},
                          ok);
    }

    // Opens COM1 (the pseudo-terminal) at 9600 8-N-1 and checks that it opened.
    void OpenPort(const PortChoice& c = {})
    {
        PortSetting(c);
        ASSERT_NE(dlg.m_port.m_hComm, nullptr);
    }

    void SetMaster(bool master)
    {
        if (Checked(IDC_MASTER) != master)
            Click(IDC_MASTER);
    }

    // The far end sends; returns once done() holds (what the dialog shows when it has
    // handled the bytes).
    void FarEndSends(const Bytes& bytes, const std::function<bool()>& done)
    {
        pty.Send(bytes);
        EXPECT_TRUE(WaitFor(done));
    }

    // Setting mode: the far end sends one reply line (CR-terminated). Returns once the
    // dialog has handled it, which a marker line behind it shows (a line without a reply
    // prefix is only displayed).
    void Reply(const std::string& line)
    {
        const std::string marker = "#" + std::to_string(++m_nMarker);
        Bytes bytes(line.begin(), line.end());
        bytes.push_back('\r');
        bytes.insert(bytes.end(), marker.begin(), marker.end());
        bytes.push_back('\r');
        FarEndSends(bytes, [&] { return dlg.m_strRxLines[9].Bytes() == marker + "\r\n"; });
    }

    // What the far end has received: exactly n bytes.
    Bytes Wire(size_t n) { return pty.Receive(n); }
    Bytes WireNow() { return pty.ReceiveAvailable(); }

    // Delivers bytes to the dialog as one WM_COMM_RXDATA chunk, as the reader does.
    void Deliver(const Bytes& bytes)
    {
        SendMessageA(dlg.m_hWnd, WM_COMM_RXDATA, bytes.size(), reinterpret_cast<LPARAM>(bytes.data()));
    }

    // A timer tick of the transmit test, without waiting for the clock.
    void Tick() { SendMessageA(dlg.m_hWnd, WM_TIMER, TIMER_TX_TEST, 0); }

    PtyPair pty;
    DialogDriver driver;
    CQuorvaneDlg dlg;

private:
    int m_nMarker = 0;
};
} // namespace apptest
