// The About box, template 100: icon, two lines of text and "확인".
#pragma once

#include "platform/mfc/Afx.h"

class CAboutDlg : public CDialog
{
public:
    CAboutDlg();
    ~CAboutDlg() override = default;

    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
