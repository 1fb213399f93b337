// The string table.
#include "platform/mfc/Resource.h"
#include "res/resource.h"

// The texts are literals and are never freed; "&" marks the menu access key.
const char8_t* AfxFindStringResource(UINT id)
{
    switch (id) {
    case IDS_ABOUTBOX:
        return u8"Quorvane 정보(&A)...";
    case IDS_LINKSTATS:
        return u8"링크 통계(&L)...";
    default:
        return nullptr;
    }
}
