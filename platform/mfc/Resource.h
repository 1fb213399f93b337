// Resources: the system's dialog templates, strings, bitmaps and icons are data in res/.
// The platform finds them by id through these lookups, which res/ defines, the way a
// Windows program finds them in its resource section.
#pragma once

#include "platform/core/WinTypes.h"

#include <cstdint>
#include <span>

// Dialog templates, with positions and sizes in dialog units.
enum class DlgItemKind {
    PushButton,    // BS_PUSHBUTTON
    DefPushButton, // BS_DEFPUSHBUTTON
    AutoRadio,     // BS_AUTORADIOBUTTON
    AutoCheck,     // BS_AUTOCHECKBOX
    GroupBox,      // BS_GROUPBOX
    LText,         // static text, left aligned
    RText,         // static text, right aligned
    CText,         // static text, centred
    Edit,          // EDIT
    Frame,         // static frame (SS_BLACKFRAME): a plain rectangle that a CWnd may paint
    Icon,          // static icon (SS_ICON); the caption names nothing, the icon is IDR_MAINFRAME
};

// Control styles that the templates use.
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;
inline constexpr DWORD SS_SUNKEN = 0x1000;
// Dialog styles.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

struct DlgItemTemplate
{
    DlgItemKind kind;
    int id;                // -1 for controls without an id (IDC_STATIC)
    const char8_t* text;   // caption, UTF-8 in the source
    short x, y, cx, cy;    // dialog units
    DWORD style;           // WS_GROUP, WS_TABSTOP, WS_DISABLED, ES_..., SS_...
};

struct DlgTemplate
{
    UINT id;
    const char8_t* caption;
    const char8_t* fontName; // as the template names it ("굴림", "MS Sans Serif")
    int pointSize;
    short cx, cy; // dialog units
    DWORD style;
    std::span<const DlgItemTemplate> items; // in template (tab) order
};

// Defined in res/. Each returns null / an empty span when the id is unknown.
const DlgTemplate* AfxFindDialogTemplate(UINT id);
const char8_t* AfxFindStringResource(UINT id);
// An image file (BMP for bitmaps, PNG for icons) as bytes.
std::span<const std::uint8_t> AfxFindBitmapResource(UINT id);
std::span<const std::uint8_t> AfxFindIconResource(UINT id);
