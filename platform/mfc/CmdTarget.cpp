/*
 * Finds the handler for a message by walking the tables from the object's own class up to the
 * root. GetMessageMap is virtual and picks the starting table; each map then names its base.
 */
#include "platform/mfc/CmdTarget.h"

namespace {
// EN_CHANGE from control 5 comes as wParam 0x03000005: high word 0x0300, low word 5.
bool Matches(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam)
{
    if (entry.nMessage != message)
        return false;
    // Commands also match on the notification code and the control id in wParam.
    if (message == WM_COMMAND)
        return entry.nCode == HIWORD(wParam) && entry.nID == LOWORD(wParam);
    return true;
}
} // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

bool CCmdTarget::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // The null pfn ends a table, not the zero message number.
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry && entry->pfn; ++entry) {
            if (Matches(*entry, message, wParam)) {
                result = entry->pfn(this, wParam, lParam);
                return true;
            }
        }
    }
    return false;
}
