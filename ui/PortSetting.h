// CPortSetting: the modal "Port Setting" dialog (template 134). It keeps the operator's
// five choices as radio-button indices; the owner turns them into port parameters
// (protocol/PortTables.h) and opens the port. The object outlives each showing, so the choices
// carry over, and Cancel leaves them as they were.
#pragma once

#include "platform/mfc/Afx.h"
#include "res/resource.h"

class CPortSetting : public CDialog
{
public:
    explicit CPortSetting(CWnd* pParent = nullptr);
    ~CPortSetting() override;

    enum { IDD = IDD_PORT_SETTING };

    // Index of the checked button of each radio group, counted in template order.
    int m_nBaudSel;     // "1200" .. "38400"
    int m_nDataBitsSel; // "8", "7", "6"
    int m_nParitySel;   // "NONE", "ODD", "EVEN"
    int m_nPortSel;     // "COM1" .. "COM6"
    int m_nStopBitsSel; // "1", "2"

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
