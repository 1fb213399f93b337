// The main dialog: construction, data exchange, initialisation, modes and titles, the
// enabling of the setting controls, the Port Setting flow, the Master box, the ID and DA
// edits, the modem-line buttons, the About box, the minimised window, and the message map.
#include "app/QuorvaneDlg.h"

#include "app/AboutDlg.h"
#include "app/CaptureHooks.h"
#include "app/DeliveryPace.h"
#include "app/LinkHooks.h"
#include "app/Titles.h"
#include "protocol/PortStatus.h"
#include "protocol/PortTables.h"
#include "res/resource.h"

#include <array>

using protocol::g_anBaudRates;
using protocol::g_anDataBits;
using protocol::g_anParities;
using protocol::g_anPortNumbers;
using protocol::g_anStopBits;
using protocol::kMaxTextBytes;

namespace {
// The eleven setting controls, in the order in which they are switched.
constexpr int kSettingControls[] = {IDC_ID,    IDC_DA,    IDC_RP_VALUE, IDC_RP_DU, IDC_RP_R7, IDC_RP_R6,
                                    IDC_RP_R5, IDC_RP_R4, IDC_RP_R3,    IDC_RP_R2, IDC_RP_R1};

// The buttons that the port flow switches, each group in the order in which it is
// switched: the setting buttons, which need the module's setting port, and the data
// buttons, which any open port serves.
constexpr CButton CQuorvaneDlg::*kSettingButtons[] = {&CQuorvaneDlg::m_btnRead, &CQuorvaneDlg::m_btnWrite,
                                                      &CQuorvaneDlg::m_btnDefaults};
constexpr CButton CQuorvaneDlg::*kDataButtons[] = {
    &CQuorvaneDlg::m_btnSend,    &CQuorvaneDlg::m_btnLed1On, &CQuorvaneDlg::m_btnLed1Off, &CQuorvaneDlg::m_btnLed2On,
    &CQuorvaneDlg::m_btnLed2Off, &CQuorvaneDlg::m_btnLed3On, &CQuorvaneDlg::m_btnLed3Off, &CQuorvaneDlg::m_btnTxTest};

// A port table's value at the Port Setting dialog's index. Should the index be broken, the
// value 0 (port 0) makes the opening fail with the operator's message.
template <std::size_t N> int TableValue(const std::array<int, N>& table, int index)
{
    return protocol::PortTableValue(table, index).value_or(0);
}
} // namespace

CQuorvaneDlg::CQuorvaneDlg(CWnd* pParent) : CDialog(IDD_QUORVANE_DIALOG, pParent)
{
    // Before the port is opened and the window is made, both of which take it.
    delivery_pace::Apply();
    m_hIcon = AfxLoadIcon(IDR_MAINFRAME);
}

CQuorvaneDlg::~CQuorvaneDlg() = default;

void CQuorvaneDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TX_TEST, m_btnTxTest);
    DDX_Control(pDX, IDC_DEFAULTS, m_btnDefaults);
    DDX_Control(pDX, IDC_READ, m_btnRead);
    DDX_Control(pDX, IDC_WRITE, m_btnWrite);
    DDX_Control(pDX, IDC_SEND, m_btnSend);
    DDX_Control(pDX, IDC_LED3_ON, m_btnLed3On);
    DDX_Control(pDX, IDC_LED3_OFF, m_btnLed3Off);
    DDX_Control(pDX, IDC_LED2_ON, m_btnLed2On);
    DDX_Control(pDX, IDC_LED2_OFF, m_btnLed2Off);
    DDX_Control(pDX, IDC_LED1_ON, m_btnLed1On);
    DDX_Control(pDX, IDC_LED1_OFF, m_btnLed1Off);
    DDX_Control(pDX, IDC_LED3, m_led3);
    DDX_Control(pDX, IDC_LED2, m_led2);
    DDX_Control(pDX, IDC_LED1, m_led1);
    DDX_Text(pDX, IDC_TEXT, m_strText);
    DDV_MaxChars(pDX, m_strText, kMaxTextBytes);
    DDX_Radio(pDX, IDC_RATE_1200, m_nRate);
    DDX_Text(pDX, IDC_ID, m_nId);
    DDV_MinMaxUInt(pDX, m_nId, 0, 255);
    if (pDX->m_bSaveAndValidate) {
        // A CH reply of 10..19 leaves no channel button checked (indices 10..14 exist but
        // stay disabled, 16..19 have no button). Saving "no button" would make m_nChannel
        // -1 and "Write" would send "$CH0/"; the channel the module reported is kept instead.
        int channel = m_nChannel;
        DDX_Radio(pDX, IDC_CH_0, channel);
        if (channel >= 0)
            m_nChannel = channel;
    } else {
        DDX_Radio(pDX, IDC_CH_0, m_nChannel);
    }
    DDX_Radio(pDX, IDC_PARITY_NONE, m_nParity);
    DDX_Text(pDX, IDC_DA, m_nDa);
    DDV_MinMaxUInt(pDX, m_nDa, 0, 255);
    DDX_Check(pDX, IDC_RP_DU, m_bRpBit[0]);
    DDX_Check(pDX, IDC_RP_R7, m_bRpBit[1]);
    DDX_Check(pDX, IDC_RP_R6, m_bRpBit[2]);
    DDX_Check(pDX, IDC_RP_R5, m_bRpBit[3]);
    DDX_Check(pDX, IDC_RP_R4, m_bRpBit[4]);
    DDX_Check(pDX, IDC_RP_R3, m_bRpBit[5]);
    DDX_Check(pDX, IDC_RP_R2, m_bRpBit[6]);
    DDX_Check(pDX, IDC_RP_R1, m_bRpBit[7]);
    DDX_Check(pDX, IDC_MASTER, m_bMaster);
}

BOOL CQuorvaneDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // "Quorvane 정보(&A)..." at the end of the system menu (on Linux the window's context
    // menu), behind a separator; the link statistics' entry comes with it, after it.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
            CString strLinkMenu;
            strLinkMenu.LoadString(IDS_LINKSTATS);
            pSysMenu->AppendMenu(MF_STRING, IDM_LINKSTATS, strLinkMenu);
            AppendCaptureMenuItem(*pSysMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_led1.SetLed(LED_RED, LED_DARK, LED_SQUARE);
    m_led2.SetLed(LED_YELLOW, LED_DARK, LED_SQUARE);
    m_led3.SetLed(LED_GREEN, LED_DARK, LED_SQUARE);

    // The template's states of the setting controls are those of MODE_NONE, so the mode
    // starts without a call to EnableSettingControls.
    SetBaseTitle();
    return TRUE;
}

void CQuorvaneDlg::OnOK()
{
    CDialog::OnOK();
}

void CQuorvaneDlg::OnCancel()
{
    CDialog::OnCancel();
}

CString CQuorvaneDlg::BaseTitle() const
{
    return CString(kProductTitle) + kTitleGap + kMakerWebAddress;
}

void CQuorvaneDlg::SetBaseTitle()
{
    m_nMode = MODE_NONE;
    SetWindowText(BaseTitle());
}

void CQuorvaneDlg::UpdateModeTitle()
{
    // The Master box as the last data exchange left it; no exchange here.
    if (m_port.m_bConnected == 0) {
        SetBaseTitle();
    } else if (IsMaster()) {
        m_nMode = MODE_MASTER;
        SetWindowText(CString(kMasterTitlePrefix) + BaseTitle());
    } else {
        m_nMode = MODE_SLAVE;
        SetWindowText(CString(kSlaveTitlePrefix) + BaseTitle());
    }
    EnableSettingControls(m_nMode);
}

void CQuorvaneDlg::EnterSettingMode()
{
    m_nMode = MODE_SETTING;
    m_eep.Clear();
    StopTxTest();
    SetWindowText(CString(kSettingTitlePrefix) + BaseTitle());
    EnableSettingControls(MODE_SETTING);
}

void CQuorvaneDlg::EnableSettingControls(int mode)
{
    // Setting mode opens all eleven; Master mode all but the ID, since DA and the flags go
    // in front of every addressed frame; every other mode none.
    for (int id : kSettingControls) {
        const BOOL enable = mode == MODE_SETTING || (mode == MODE_MASTER && id != IDC_ID);
        if (CWnd* pCtrl = GetDlgItem(id))
            pCtrl->EnableWindow(enable);
    }
}

void CQuorvaneDlg::OnPortSetting()
{
    if (m_dlgPort.DoModal() != IDOK)
        return;
    // The operator's choice replaces the wait for a port whose device went away.
    m_portWait.End();
    EndHeldCapture();

    m_port.ClosePort();
    // ClosePort returns only after the reader thread has left, so the program itself needs
    // no pause here. The quarter second is a clean break on the line between the old
    // settings and the new: the port is seen to close before it opens again, perhaps at
    // another speed. Nothing is handled meanwhile; received bytes wait in the driver.
    Sleep(250);

    const int port = TableValue(g_anPortNumbers, m_dlgPort.m_nPortSel);
    const int baud = TableValue(g_anBaudRates, m_dlgPort.m_nBaudSel);
    const int dataBits = TableValue(g_anDataBits, m_dlgPort.m_nDataBitsSel);
    const int parity = TableValue(g_anParities, m_dlgPort.m_nParitySel);
    const int stopBits = TableValue(g_anStopBits, m_dlgPort.m_nStopBitsSel);
    m_port.SetPortParams(m_hWnd, port, baud, dataBits, parity, stopBits);

    if (m_port.OpenPort() != 0) {
        ShowOpenedPort(m_dlgPort.m_nBaudSel, m_dlgPort.m_nDataBitsSel, m_dlgPort.m_nParitySel,
                       m_dlgPort.m_nStopBitsSel);
        UpdateModeTitle();
    } else {
        CString message;
        message.Format("Cannot open COM%d", port);
        AfxMessageBox(message);
        SetDlgItemText(IDC_PORT_INFO, "Port not set");
        EnableTrafficButtons(FALSE, FALSE);
        // Mode, title and setting controls stay as they were.
    }
}

void CQuorvaneDlg::ShowOpenedPort(int baudSel, int dataBitsSel, int paritySel, int stopBitsSel)
{
    SetDlgItemText(IDC_PORT_INFO, CString(protocol::PortStatusText(m_port.m_nPort, m_port.m_nBaud, dataBitsSel,
                                                                   paritySel, stopBitsSel)));
    EnableTrafficButtons(protocol::IsSettingPortConfig(baudSel, dataBitsSel, paritySel, stopBitsSel), TRUE);
}

void CQuorvaneDlg::EnableTrafficButtons(BOOL setting, BOOL data)
{
    for (CButton CQuorvaneDlg::*button : kSettingButtons)
        (this->*button).EnableWindow(setting);
    for (CButton CQuorvaneDlg::*button : kDataButtons)
        (this->*button).EnableWindow(data);
}

void CQuorvaneDlg::OnMaster()
{
    UpdateData(TRUE);
    UpdateModeTitle();
}

// Every keystroke in the ID or DA edit takes all exchanged members from their controls
// and validates them all, so a bad value is reported at once.
void CQuorvaneDlg::OnChangeId()
{
    UpdateData(TRUE);
}

void CQuorvaneDlg::OnChangeDa()
{
    UpdateData(TRUE);
}

void CQuorvaneDlg::OnSetDtr()
{
    m_port.SetDTR();
}

void CQuorvaneDlg::OnClrDtr()
{
    m_port.ClrDTR();
    EnableSettingControls(MODE_SLAVE);
}

void CQuorvaneDlg::OnSetRts()
{
    m_port.SetRTS();
}

void CQuorvaneDlg::OnClrRts()
{
    m_port.ClrRTS();
    EnableSettingControls(MODE_MASTER);
}

void CQuorvaneDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else if ((nID & 0xFFF0) == IDM_LINKSTATS) {
        OpenLinkStatsWindow(this);
    } else if ((nID & 0xFFF0) == IDM_CAPTURE) {
        ToggleCapture(*this, m_port);
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

// While minimised, the dialog draws its icon centred in the client area. Under Qt a
// minimised window is not painted by the program: the window manager shows the icon set
// with SetIcon. A paint therefore arrives with IsIconic false and the base class paints.
void CQuorvaneDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, dc.GetSafeHdc(), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

// The cursor while a minimised window is dragged; the window manager does its own on Linux.
HCURSOR CQuorvaneDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

BEGIN_MESSAGE_MAP(CQuorvaneDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_CLEAR_RX, OnClearRxCount)
ON_BN_CLICKED(IDC_CLEAR_TX, OnClearTxCount)
ON_BN_CLICKED(IDC_PORT_SETTING, OnPortSetting)
ON_BN_CLICKED(IDC_TX_TEST, OnTxTest)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_SEND, OnSend)
ON_BN_CLICKED(IDC_LED1_ON, OnLed1On)
ON_BN_CLICKED(IDC_LED1_OFF, OnLed1Off)
ON_BN_CLICKED(IDC_LED2_ON, OnLed2On)
ON_BN_CLICKED(IDC_LED2_OFF, OnLed2Off)
ON_BN_CLICKED(IDC_LED3_ON, OnLed3On)
ON_BN_CLICKED(IDC_LED3_OFF, OnLed3Off)
ON_BN_CLICKED(IDC_READ, OnRead)
ON_BN_CLICKED(IDC_WRITE, OnWrite)
ON_BN_CLICKED(IDC_DEFAULTS, OnDefaults)
ON_BN_CLICKED(IDC_SET_DTR, OnSetDtr)
ON_BN_CLICKED(IDC_CLR_DTR, OnClrDtr)
ON_BN_CLICKED(IDC_SET_RTS, OnSetRts)
ON_BN_CLICKED(IDC_CLR_RTS, OnClrRts)
ON_BN_CLICKED(IDC_RP_DU, OnRpCheck)
ON_BN_CLICKED(IDC_RP_R7, OnRpCheck)
ON_BN_CLICKED(IDC_RP_R6, OnRpCheck)
ON_BN_CLICKED(IDC_RP_R5, OnRpCheck)
ON_BN_CLICKED(IDC_RP_R4, OnRpCheck)
ON_BN_CLICKED(IDC_RP_R3, OnRpCheck)
ON_BN_CLICKED(IDC_RP_R2, OnRpCheck)
ON_BN_CLICKED(IDC_RP_R1, OnRpCheck)
ON_EN_CHANGE(IDC_DA, OnChangeDa)
ON_EN_CHANGE(IDC_ID, OnChangeId)
ON_BN_CLICKED(IDC_MASTER, OnMaster)
ON_MESSAGE(WM_COMM_RXDATA, OnRxData)
ON_MESSAGE(WM_COMM_TXDATA, OnTxData)
ON_MESSAGE(WM_SLIP_FRAME, OnSlipFrame)
ON_MESSAGE(WM_COMM_HANGUP, OnCommHangUp)
ON_MESSAGE(WM_PORT_BACK, OnPortBack)
END_MESSAGE_MAP()
