/*
 * Sets the dialog's default choices, then lets DDX_Radio copy each index to or from the radio run
 * starting at the named button, in the direction pDX gives.
 */
#include "ui/PortSetting.h"

CPortSetting::CPortSetting(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_nBaudSel = 3; // 9600
    m_nDataBitsSel = 0;
    m_nParitySel = 0;
    m_nPortSel = 0;
    m_nStopBitsSel = 0;
}

CPortSetting::~CPortSetting() = default;

void CPortSetting::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_PS_BAUD_1200, m_nBaudSel);
    DDX_Radio(pDX, IDC_PS_DATA_8, m_nDataBitsSel);
    DDX_Radio(pDX, IDC_PS_PARITY_NONE, m_nParitySel);
    DDX_Radio(pDX, IDC_PS_COM1, m_nPortSel);
    DDX_Radio(pDX, IDC_PS_STOP_1, m_nStopBitsSel);
}
