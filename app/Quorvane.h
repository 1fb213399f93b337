// The application object: runs the main dialog modally and ends with it.
#pragma once

#include "platform/mfc/Afx.h"

class CQuorvaneApp : public CWinApp
{
public:
    // Without a name: the platform takes the name from the executable file.
    CQuorvaneApp() = default;
    ~CQuorvaneApp() override = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
