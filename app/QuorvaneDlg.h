// The main dialog, template 102: the program's one main window.
//
// It owns for its whole life the serial port m_port (a CSLIP, which is a CRS232), the
// Port Setting dialog object m_dlgPort (so its choices persist), the three LED indicators
// and the line histories of the two raw-data panes. Everything runs on the user-interface
// thread; the port's reader thread hands received bytes over with a synchronous
// WM_COMM_RXDATA, so OnRxData and everything it calls runs here too.
//
// The handlers live in several files by concern: QuorvaneDlg.cpp (construction, data
// exchange, modes and titles, the port flow, the line buttons, the message map),
// QuorvaneDlgPackets.cpp (radio packets out and in), QuorvaneDlgMonitor.cpp (the two
// panes and the routing of received bytes), QuorvaneDlgSettings.cpp (setting lines,
// replies, the EEPROM report), QuorvaneDlgAutoTx.cpp (the transmit test) and
// QuorvaneDlgReconnect.cpp (a device that goes away and comes back).
#pragma once

#include "app/PortWait.h"
#include "comm/SLIP.h"
#include "platform/mfc/Afx.h"
#include "protocol/EepromReport.h"
#include "protocol/MonitorText.h"
#include "protocol/PacketFrames.h"
#include "protocol/PacketParser.h"
#include "protocol/TestRandom.h"
#include "ui/PortSetting.h"
#include "ui/led.h"

#include <array>
#include <cstdint>

enum OperatingMode : std::int32_t {
    MODE_NONE = 0,    // no port open, or no mode chosen yet
    MODE_SLAVE = 1,   // bare radio packets
    MODE_MASTER = 2,  // addressed frames in SLIP frames
    MODE_SETTING = 3, // setting command lines and reply lines
};

// The main dialog's only timer: the transmit test's next packet.
inline constexpr UINT_PTR TIMER_TX_TEST = 100;

// Slots 0..9 of a pane's history hold its ten most recent lines, oldest first; slot 10
// stages a new line and is empty between handlers.
using PaneLines = std::array<CString, 11>;

// The receive path's process-wide state, used only on the user-interface thread: zero at
// program start and never reset by a change of mode or by closing the port. The receive
// buffer of OnRxData (QuorvaneDlgMonitor.cpp) and the packet parser behind ParsePacketByte
// (QuorvaneDlgPackets.cpp); the SLIP decoder is CSLIP's (comm/SLIP.h). Their fields go by the
// names the rest of the program and the tests know them by.
extern protocol::ReceiveBuffer g_rxBuffer;
inline protocol::RxBuffer& g_rxBuf = g_rxBuffer.bytes;
inline int& g_nRxLen = g_rxBuffer.length;
extern protocol::PacketParser g_packetParser;
inline int& g_nPktState = g_packetParser.state;
inline int& g_nPktLen = g_packetParser.length;
inline int& g_nPktRemain = g_packetParser.remain;
inline std::array<std::uint8_t, protocol::kPktBufSize>& g_pktBuf = g_packetParser.buf;

// The transmit test's random source (QuorvaneDlgAutoTx.cpp): seeded 1 at program start and
// never reseeded.
extern protocol::CTestRandom g_testRandom;

class CQuorvaneDlg : public CDialog
{
public:
    explicit CQuorvaneDlg(CWnd* pParent = nullptr);
    ~CQuorvaneDlg() override;

    // The six report slots of the "EEPROM Data" report, cleared and tested together; the
    // members below go by the slots' own names.
    protocol::EepromSlots m_eep;

    // Members in the order in which the dialog's data has always been laid out (tests and
    // the fuzz targets read them by these names), with the constructor's values.
    int& m_nEepId = m_eep.id;
    int& m_nEepDa = m_eep.da;
    int& m_nEepRp = m_eep.rp;
    int m_nRpFlags = 0; // first byte of every addressed frame
    int& m_nEepCh = m_eep.ch;
    int& m_nEepParity = m_eep.parity;
    int& m_nEepBaud = m_eep.baud;
    // OnInitDialog sets the mode before anything reads it; starting it at MODE_NONE keeps
    // a read before DoModal defined.
    OperatingMode m_nMode = MODE_NONE;
    int m_nRxCount = 0;
    int m_nTxCount = 0;
    BOOL m_bTxTest = FALSE;
    CPortSetting m_dlgPort;
    CSLIP m_port;
    PaneLines m_strRxLines;
    PaneLines m_strTxLines;
    CButton m_btnTxTest;
    CButton m_btnDefaults;
    CButton m_btnRead;
    CButton m_btnWrite;
    CButton m_btnSend;
    CButton m_btnLed3On;
    CButton m_btnLed3Off;
    CButton m_btnLed2On;
    CButton m_btnLed2Off;
    CButton m_btnLed1On;
    CButton m_btnLed1Off;
    CLedCtrl m_led3;
    CLedCtrl m_led2;
    CLedCtrl m_led1;
    // Exchanged with the controls: as the last UpdateData left them.
    CString m_strText;
    int m_nRate = 3; // "9600"
    UINT m_nId = 255;
    int m_nChannel = 15; // button 1045
    int m_nParity = 0;   // "NONE"
    UINT m_nDa = 255;
    std::array<BOOL, 8> m_bRpBit{}; // D/U, R7 .. R1
    BOOL m_bMaster = FALSE;
    HICON m_hIcon = nullptr;

    // Modes and titles.
    // Whether frames are SLIP-framed, both ways: the Master box as the last data exchange
    // left it. The send rule, the transmit test, the receive path and the title all ask
    // here, so what goes out and how what comes in is read never disagree, even when an
    // exchange that failed part-way left the title one step behind the box.
    bool IsMaster() const { return m_bMaster != 0; }
    void SetBaseTitle();
    void UpdateModeTitle();
    void EnterSettingMode();
    void EnableSettingControls(int mode);

    // Radio packets.
    void SendRaw(int count, const BYTE* bytes);
    int ParsePacketByte(BYTE byte);
    void DispatchPacket(int count, const BYTE* packet);

    // Setting lines.
    int ComputeRpFlags();
    void ParseSettingReply(const BYTE* line, int length);
    void ShowEepromReport();

    // Panes.
    void AddPaneLine(PaneLines& lines, int controlId, const CString& text);

    // Overrides.
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Handlers, in the order of the message map.
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnClearRxCount();
    afx_msg void OnClearTxCount();
    afx_msg void OnPortSetting();
    afx_msg void OnTxTest();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSend();
    afx_msg void OnLed1On();
    afx_msg void OnLed1Off();
    afx_msg void OnLed2On();
    afx_msg void OnLed2Off();
    afx_msg void OnLed3On();
    afx_msg void OnLed3Off();
    afx_msg void OnRead();
    afx_msg void OnWrite();
    afx_msg void OnDefaults();
    afx_msg void OnSetDtr();
    afx_msg void OnClrDtr();
    afx_msg void OnSetRts();
    afx_msg void OnClrRts();
    afx_msg void OnRpCheck();
    afx_msg void OnChangeDa();
    afx_msg void OnChangeId();
    afx_msg void OnMaster();
    afx_msg LRESULT OnRxData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTxData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSlipFrame(WPARAM wParam, LPARAM lParam);
    // Beyond the original map: the port's device went away, and its path is back.
    afx_msg LRESULT OnCommHangUp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPortBack(WPARAM wParam, LPARAM lParam);

    // True while a port whose device went away is waited for.
    BOOL IsWaitingForPort() const { return m_portWait.watcher.IsWatching(); }

    DECLARE_MESSAGE_MAP()

private:
    // How a radio packet leaves: the whole addressed frame as one SLIP frame while the
    // Master box is ticked (a master station's module takes the RP flags and DA from each
    // frame), otherwise the bare packet behind the two address bytes (a slave station's
    // module sends to the address stored in its own settings).
    void SendAddressedFrame(const protocol::AddressedFrame& frame);
    void SendLedPacket(int led, int state);
    void SendCommandLine(std::span<const std::uint8_t> line);
    // Ends a running transmit test: the Tx Test button when it stops the test, and entering
    // setting mode, since test packets must not reach a module that is taking settings.
    void StopTxTest();
    // The setting buttons (Read, Write, 초기값) and the data buttons (Send, the LED buttons,
    // Tx Test), each group on or off together.
    void EnableTrafficButtons(BOOL setting, BOOL data);
    // The opened port on the status line ("Port:COM1  Baud Rate:9600bps  N:8:1") and the
    // buttons it allows: the setting buttons only at the setting port configuration. The
    // selections are the Port Setting dialog's button indices.
    void ShowOpenedPort(int baudSel, int dataBitsSel, int paritySel, int stopBitsSel);
    CString BaseTitle() const;
    // The wait for a port whose device went away: its text in label 1039, and a try to
    // open the port again (TRUE when it opened and the dialog goes on).
    void ShowPortWait(WatchKind kind);
    BOOL ReopenWaitedPort();

    PortWait m_portWait;
};
