// CWinApp: the application object. Qt's QApplication must exist before it; main()
// creates both and calls InitInstance, which runs the main dialog.
#pragma once

#include "platform/mfc/Wnd.h"

inline constexpr UINT ID_HELP = 57670;

class CWinApp : public CCmdTarget
{
public:
    // Without a name, the name is the executable's file name.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    HICON LoadIcon(UINT nIDResource) const;

    CWnd* m_pMainWnd = nullptr;
    CString m_strAppName;

protected:
    afx_msg void OnHelp() {}

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// Loads an icon resource; works without an application object.
HICON AfxLoadIcon(UINT nIDResource);
void AfxEnableControlContainer();
BOOL Enable3dControlsStatic();

// System metrics that the minimised-window painting asks for.
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
int GetSystemMetrics(int nIndex);
