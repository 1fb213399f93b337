/*
 * Holds the pointer through which AfxGetApp reaches the application object, and turns icon
 * resources into handles. The CWinApp constructor sets the pointer, settles the application name
 * and loads Qt's Korean texts, which needs a running QCoreApplication; the destructor withdraws
 * the pointer.
 */
#include "platform/mfc/WinApp.h"

#include "platform/core/MessageBox.h"
#include "platform/mfc/IconHandle.h"
#include "platform/mfc/Resource.h"
#include "platform/mfc/Translation.h"

#include <QIcon>
#include <QPixmap>

#include <cstdio>

namespace {
CWinApp* g_pApp = nullptr;
} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    g_pApp = this;
    // Without a name the platform's default stays: the executable's file name.
    if (lpszAppName)
        AfxSetAppName(lpszAppName);
    // Read back rather than copied from the argument, so it also holds the default name when none
    // was passed.
    m_strAppName = AfxGetAppName();
    // The interface is Korean: so are the texts Qt supplies (buttons, context menus).
    platform::InstallStandardTexts();
}

CWinApp::~CWinApp()
{
    // A later CWinApp may have taken the pointer over, so an object clears it only while it still
    // points to itself.
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return FALSE;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return AfxLoadIcon(nIDResource);
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

HICON AfxLoadIcon(UINT nIDResource)
{
    if (HICON loaded = platform::LoadedIconHandle(nIDResource))
        return loaded;
    std::span<const std::uint8_t> bytes = AfxFindIconResource(nIDResource);
    // An unknown id gives null silently; only bytes that do not decode are reported.
    if (bytes.empty())
        return nullptr;
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes.data(), static_cast<uint>(bytes.size()))) {
        std::fprintf(stderr, "quorvane: icon resource %u is no readable image\n", nIDResource);
        return nullptr;
    }
    return platform::IconHandleForResource(nIDResource, QIcon(pixmap));
}

void AfxEnableControlContainer()
{
}

BOOL Enable3dControlsStatic()
{
    return TRUE;
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}
