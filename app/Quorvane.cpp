#include "app/Quorvane.h"

#include "app/QuorvaneDlg.h"

BEGIN_MESSAGE_MAP(CQuorvaneApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

BOOL CQuorvaneApp::InitInstance()
{
    AfxEnableControlContainer();
    Enable3dControlsStatic();

    CQuorvaneDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog dies with this frame; nothing may reach it through the application later.
    m_pMainWnd = nullptr;

    // No message loop of the application's own: the process ends with the dialog. The
    // dialog's port member resets and closes a port that is still open as it is destroyed.
    return FALSE;
}
