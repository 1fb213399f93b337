// The control classes that the system binds members to.
#pragma once

#include "platform/mfc/Wnd.h"

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

class CButton : public CWnd
{
public:
    int GetCheck() const;
    void SetCheck(int nCheck);
};

class CStatic : public CWnd
{
};
