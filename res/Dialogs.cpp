// The dialog templates: 100 (About box), 102 (main dialog), 134 (Port Setting).
// Positions and sizes are dialog units; the item order is the tab order and fixes the
// indices of the radio groups.
#include "platform/mfc/Resource.h"
#include "res/resource.h"

#include <array>

namespace {
using K = DlgItemKind;

// Starts a control group, which runs up to the next item that carries this style. A radio group's
// index 0 is therefore the button with G, and the item after the last radio button needs G as
// well, or the group would run on. In the main dialog the "Data Trasmitted" label does this for
// the parity buttons. Giving G to a button in the middle of a group would split it and restart the
// indices there.
constexpr DWORD G = WS_GROUP;
// Lets the Tab key stop at the control. In the main dialog only the first button of each radio
// group has it, and the arrow keys move within the group; in Port Setting every radio button has
// it. Labels, frames and group boxes go without, since they take no input.
constexpr DWORD T = WS_TABSTOP;
// The control starts greyed and takes no input until code enables it. In the main dialog this
// covers sending, the LED buttons, Tx Test and most of the setting controls, while "Port Setting"
// starts enabled so that a port can be chosen first. A new control that depends on an open port or
// on setting mode should start with D too.
constexpr DWORD D = WS_DISABLED;
// Style of the two raw data panes. ES_MULTILINE is needed for line breaks to show as separate
// lines, and ES_AUTOVSCROLL lets the text go on past the bottom edge of the pane. T is already
// included, so the items that use kPane do not add it.
constexpr DWORD kPane = ES_MULTILINE | ES_AUTOVSCROLL | T;
// Shared by all three templates. DS_SETFONT says that a template names its own font, so each entry
// of kTemplates must give a face name and a point size. WS_SYSMENU needs WS_CAPTION beside it, as
// the window menu and the close button sit in the title bar.
constexpr DWORD kModalStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// ---- 100: About box -------------------------------------------------------------------
constexpr DlgItemTemplate kAboutItems[] = {
    {K::Icon, IDC_STATIC, u8"", 11, 14, 20, 20, 0},
    {K::LText, IDC_STATIC, u8"Quorvane 버전 1.0", 40, 10, 132, 10, 0},
    {K::LText, IDC_STATIC, u8"Ostrel 219MHz 무선 모뎀 시험 도구", 40, 26, 132, 10, 0},
    {K::DefPushButton, IDOK, u8"확인", 178, 7, 50, 14, G | T},
};

// ---- 102: main dialog -----------------------------------------------------------------
// The three radio groups come first (channel, data rate, parity); then the boxes' controls
// from the upper left, the group boxes last (they are drawn behind the rest anyway).
constexpr short kChX1 = 368, kChX2 = 426, kChY = 60, kChStep = 13, kChW = 56;
// Left edges of the three LED columns, 78 units apart. Each column is 76 wide: the On button takes
// 36 units, the Off button starts at +38 and is 38 wide, which leaves a gap of 2 before the next
// column. The last column ends at 458 + 76 = 534, inside the group box that ends at 295 + 247 =
// 542. A wider button or a longer label has to fit in these numbers.
constexpr short kLedX1 = 302, kLedX2 = 380, kLedX3 = 458;

// The order inside the radio groups carries meaning. Channel n stands at row n % 8 of column n /
// 8, so index 9 is the second button of the right column, at y = 60 + 13 = 73. The data rates
// follow the order of kModuleBaud, and the parities follow the 0, 1, 2 of 'N', 'O', 'E' in the SP
// line. The control numbers have gaps (IDC_CH_0 is 1025, IDC_CH_1 is 1027), so an index cannot be
// found by subtracting identifiers. IDC_STATIC is shared by many items and cannot single one out.
constexpr DlgItemTemplate kMainItems[] = {
    // "RF Channel": indices 0 to 15; 10 to 14 are never enabled.
    {K::AutoRadio, IDC_CH_0, u8"219.000MHz", kChX1, kChY + 0 * kChStep, kChW, 10, G | T},
    {K::AutoRadio, IDC_CH_1, u8"219.025MHz", kChX1, kChY + 1 * kChStep, kChW, 10, 0},
    {K::AutoRadio, IDC_CH_2, u8"219.050MHz", kChX1, kChY + 2 * kChStep, kChW, 10, 0},
    {K::AutoRadio, IDC_CH_3, u8"219.075MHz", kChX1, kChY + 3 * kChStep, kChW, 10, 0},
    {K::AutoRadio, IDC_CH_4, u8"219.100MHz", kChX1, kChY + 4 * kChStep, kChW, 10, 0},
    {K::AutoRadio, IDC_CH_5, u8"219.125MHz", kChX1, kChY + 5 * kChStep, kChW, 10, 0},
    {K::AutoRadio, IDC_CH_6, u8"219.150MHz", kChX1, kChY + 6 * kChStep, kChW, 10, 0},
    {K::AutoRadio, IDC_CH_7, u8"219.175MHz", kChX1, kChY + 7 * kChStep, kChW, 10, 0},
    {K::AutoRadio, IDC_CH_8, u8"219.200MHz", kChX2, kChY + 0 * kChStep, kChW, 10, 0},
    {K::AutoRadio, IDC_CH_9, u8"219.225MHz", kChX2, kChY + 1 * kChStep, kChW, 10, 0},
    {K::AutoRadio, IDC_CH_10, u8"219.000MHz", kChX2, kChY + 2 * kChStep, kChW, 10, D},
    {K::AutoRadio, IDC_CH_11, u8"219.000MHz", kChX2, kChY + 3 * kChStep, kChW, 10, D},
    {K::AutoRadio, IDC_CH_12, u8"219.000MHz", kChX2, kChY + 4 * kChStep, kChW, 10, D},
    {K::AutoRadio, IDC_CH_13, u8"219.000MHz", kChX2, kChY + 5 * kChStep, kChW, 10, D},
    {K::AutoRadio, IDC_CH_14, u8"219.000MHz", kChX2, kChY + 6 * kChStep, kChW, 10, D},
    {K::AutoRadio, IDC_CH_15, u8"219.000MHz", kChX2, kChY + 7 * kChStep, kChW, 10, 0},
    // "Serial Port": the module's UART speed, indices 0 to 5.
    {K::AutoRadio, IDC_RATE_1200, u8"1200", 370, 199, 36, 10, G | T},
    {K::AutoRadio, IDC_RATE_2400, u8"2400", 408, 199, 36, 10, 0},
    {K::AutoRadio, IDC_RATE_4800, u8"4800", 446, 199, 36, 10, 0},
    {K::AutoRadio, IDC_RATE_9600, u8"9600", 370, 212, 36, 10, 0},
    {K::AutoRadio, IDC_RATE_19200, u8"19200", 408, 212, 36, 10, 0},
    {K::AutoRadio, IDC_RATE_38400, u8"38400", 446, 212, 36, 10, 0},
    // "Serial Port": parity, indices 0 to 2.
    {K::AutoRadio, IDC_PARITY_NONE, u8"NONE", 370, 240, 36, 10, G | T},
    {K::AutoRadio, IDC_PARITY_ODD, u8"ODD", 408, 240, 36, 10, 0},
    {K::AutoRadio, IDC_PARITY_EVEN, u8"EVEN", 446, 240, 36, 10, 0},

    // "Raw Data": transmitted half.
    {K::LText, IDC_STATIC, u8"Data Trasmitted", 10, 16, 62, 10, G},
    {K::LText, IDC_TX_COUNT, u8"0", 74, 14, 40, 14, SS_CENTERIMAGE},
    {K::PushButton, IDC_CLEAR_TX, u8"Clear", 118, 13, 40, 15, T},
    {K::PushButton, IDC_SET_DTR, u8"SetDTR(4/9)", 242, 13, 50, 15, T},
    {K::PushButton, IDC_CLR_DTR, u8"ClrDTR(4/9)", 296, 13, 50, 15, T},
    {K::Edit, IDC_TX_PANE, u8"", 10, 31, 336, 96, kPane},
    // "Raw Data": received half.
    {K::LText, IDC_STATIC, u8"Data Recieved", 10, 134, 62, 10, 0},
    {K::LText, IDC_RX_COUNT, u8"0", 74, 132, 40, 14, SS_CENTERIMAGE},
    {K::PushButton, IDC_CLEAR_RX, u8"Clear", 118, 131, 40, 15, T},
    {K::PushButton, IDC_SET_RTS, u8"SetRTS(7/9)", 242, 131, 50, 15, T},
    {K::PushButton, IDC_CLR_RTS, u8"ClrRTS(7/9)", 296, 131, 50, 15, T},
    {K::Edit, IDC_RX_PANE, u8"", 10, 149, 336, 98, kPane},

    // "Port Information", and Tx Test to its right.
    {K::CText, IDC_PORT_INFO, u8"None", 9, 271, 150, 14, SS_CENTERIMAGE},
    {K::DefPushButton, IDC_PORT_SETTING, u8"Port Setting", 163, 270, 58, 16, T},
    {K::AutoCheck, IDC_MASTER, u8"Master", 226, 272, 48, 12, T},
    {K::PushButton, IDC_TX_TEST, u8"Tx Test (Run)", 285, 268, 64, 18, D | T},

    // "Text Message".
    {K::RText, IDC_STATIC, u8"Rx Text:", 8, 314, 38, 10, 0},
    {K::LText, IDC_RX_TEXT, u8"", 48, 311, 226, 15, SS_SUNKEN | SS_CENTERIMAGE},
    {K::Edit, IDC_TEXT, u8"", 48, 333, 164, 14, ES_AUTOHSCROLL | T},
    {K::PushButton, IDC_SEND, u8"Send", 218, 332, 56, 16, D | T},

    // "LED On/Off": three columns.
    {K::LText, IDC_STATIC, u8"LED1:", kLedX1, 309, 24, 10, 0},
    {K::Frame, IDC_LED1, u8"", kLedX1 + 28, 308, 10, 10, 0},
    {K::PushButton, IDC_LED1_ON, u8"LED1 On", kLedX1, 326, 36, 15, D | T},
    {K::PushButton, IDC_LED1_OFF, u8"LED1 Off", kLedX1 + 38, 326, 38, 15, D | T},
    {K::LText, IDC_STATIC, u8"LED2:", kLedX2, 309, 24, 10, 0},
    {K::Frame, IDC_LED2, u8"", kLedX2 + 28, 308, 10, 10, 0},
    {K::PushButton, IDC_LED2_ON, u8"LED2 On", kLedX2, 326, 36, 15, D | T},
    {K::PushButton, IDC_LED2_OFF, u8"LED2 Off", kLedX2 + 38, 326, 38, 15, D | T},
    {K::LText, IDC_STATIC, u8"LED3:", kLedX3, 309, 24, 10, 0},
    {K::Frame, IDC_LED3, u8"", kLedX3 + 28, 308, 10, 10, 0},
    {K::PushButton, IDC_LED3_ON, u8"LED3 On", kLedX3, 326, 36, 15, D | T},
    {K::PushButton, IDC_LED3_OFF, u8"LED3 Off", kLedX3 + 38, 326, 38, 15, D | T},

    // "설정모드 (9600 8-N-1)": ID and DA.
    {K::RText, IDC_STATIC, u8"ID:", 368, 29, 14, 10, 0},
    {K::Edit, IDC_ID, u8"", 384, 27, 28, 13, ES_AUTOHSCROLL | D | T},
    {K::PushButton, IDC_SET_ID, u8"Set ID", 414, 26, 34, 15, D | T},
    {K::RText, IDC_STATIC, u8"DA:", 452, 29, 14, 10, 0},
    {K::Edit, IDC_DA, u8"", 468, 27, 28, 13, ES_AUTOHSCROLL | D | T},
    {K::PushButton, IDC_SET_DA, u8"Set DA", 500, 26, 34, 15, D | T},
    // "Serial Port" labels.
    {K::RText, IDC_STATIC, u8"Data Rate(bps):", 368, 187, 60, 10, 0},
    {K::RText, IDC_STATIC, u8"Parity Bit:", 368, 228, 40, 10, 0},
    // "RP(중계기)": repeater flags from the top.
    {K::AutoCheck, IDC_RP_DU, u8"D/U", 499, 62, 34, 10, D | T},
    {K::AutoCheck, IDC_RP_R7, u8"R7", 499, 78, 34, 10, D | T},
    {K::AutoCheck, IDC_RP_R6, u8"R6", 499, 94, 34, 10, D | T},
    {K::AutoCheck, IDC_RP_R5, u8"R5", 499, 110, 34, 10, D | T},
    {K::AutoCheck, IDC_RP_R4, u8"R4", 499, 126, 34, 10, D | T},
    {K::AutoCheck, IDC_RP_R3, u8"R3", 499, 142, 34, 10, D | T},
    {K::AutoCheck, IDC_RP_R2, u8"R2", 499, 158, 34, 10, D | T},
    {K::AutoCheck, IDC_RP_R1, u8"R1", 499, 174, 34, 10, D | T},
    {K::CText, IDC_RP_VALUE, u8"0x00", 499, 196, 32, 12, WS_BORDER | SS_CENTERIMAGE | D},
    {K::PushButton, IDC_SET_RP, u8"Set RP", 498, 220, 34, 15, D | T},
    // The setting buttons, in the outer box.
    {K::PushButton, IDC_READ, u8"Read", 364, 268, 50, 15, D | T},
    {K::PushButton, IDC_WRITE, u8"Write", 420, 268, 50, 15, D | T},
    {K::PushButton, IDC_DEFAULTS, u8"초기값", 476, 268, 50, 15, D | T},

    // Group boxes.
    {K::GroupBox, IDC_STATIC, u8"Raw Data", 3, 4, 348, 249, 0},
    {K::GroupBox, IDC_STATIC, u8"Port Information", 3, 258, 277, 35, 0},
    {K::GroupBox, IDC_STATIC, u8"Text Message", 3, 299, 277, 56, 0},
    {K::GroupBox, IDC_STATIC, u8"LED On/Off", 295, 294, 247, 61, 0},
    {K::GroupBox, IDC_STATIC, u8"설정모드 (9600 8-N-1)", 356, 3, 186, 285, 0},
    {K::GroupBox, IDC_STATIC, u8"ID && DA 설정(000~255)", 364, 16, 174, 29, 0},
    {K::GroupBox, IDC_STATIC, u8"RF Channel", 362, 49, 126, 124, 0},
    {K::GroupBox, IDC_STATIC, u8"Serial Port", 362, 176, 126, 88, 0},
    {K::GroupBox, IDC_STATIC, u8"RP(중계기)", 493, 50, 44, 214, 0},
};

// ---- 134: Port Setting ----------------------------------------------------------------
// The order, positions and sizes are those of the dialog's resource, with the OK and
// Cancel buttons and the group boxes inside radio runs (they are skipped when counting).
constexpr DlgItemTemplate kPortItems[] = {
    {K::AutoRadio, IDC_PS_COM1, u8"COM1", 11, 49, 36, 10, G | T},
    {K::AutoRadio, IDC_PS_COM2, u8"COM2", 11, 64, 36, 10, T},
    {K::AutoRadio, IDC_PS_COM3, u8"COM3", 11, 79, 36, 10, T},
    {K::AutoRadio, IDC_PS_COM4, u8"COM4", 11, 94, 36, 10, T},
    {K::AutoRadio, IDC_PS_COM5, u8"COM5", 11, 109, 36, 10, T},
    {K::AutoRadio, IDC_PS_COM6, u8"COM6", 11, 124, 36, 10, T},
    {K::AutoRadio, IDC_PS_BAUD_1200, u8"1200", 18, 18, 30, 10, G | T},
    {K::AutoRadio, IDC_PS_BAUD_2400, u8"2400", 60, 18, 30, 10, T},
    {K::AutoRadio, IDC_PS_BAUD_4800, u8"4800", 102, 18, 30, 10, T},
    {K::AutoRadio, IDC_PS_BAUD_9600, u8"9600", 144, 18, 30, 10, T},
    {K::AutoRadio, IDC_PS_BAUD_19200, u8"19200", 186, 18, 33, 10, T},
    {K::AutoRadio, IDC_PS_BAUD_38400, u8"38400", 231, 18, 33, 10, T},
    {K::DefPushButton, IDOK, u8"OK", 221, 102, 50, 14, T},
    {K::PushButton, IDCANCEL, u8"Cancel", 221, 121, 50, 14, T},
    {K::GroupBox, IDC_STATIC, u8"Baud Rate", 6, 5, 263, 29, 0},
    {K::GroupBox, IDC_STATIC, u8"Port", 7, 38, 42, 100, 0},
    {K::GroupBox, IDC_STATIC, u8"Data  bits", 62, 49, 42, 66, 0},
    {K::AutoRadio, IDC_PS_DATA_8, u8"8", 67, 65, 20, 10, G | T},
    {K::AutoRadio, IDC_PS_DATA_7, u8"7", 67, 80, 20, 10, T},
    {K::AutoRadio, IDC_PS_DATA_6, u8"6", 67, 95, 20, 10, T},
    {K::GroupBox, IDC_STATIC, u8"Parity", 117, 49, 42, 66, 0},
    {K::AutoRadio, IDC_PS_PARITY_NONE, u8"NONE", 122, 65, 34, 10, G | T},
    {K::AutoRadio, IDC_PS_PARITY_ODD, u8"ODD", 122, 80, 34, 10, T},
    {K::AutoRadio, IDC_PS_PARITY_EVEN, u8"EVEN", 122, 95, 34, 10, T},
    {K::AutoRadio, IDC_PS_STOP_1, u8"1", 182, 65, 20, 10, G | T},
    {K::AutoRadio, IDC_PS_STOP_2, u8"2", 182, 80, 20, 10, T},
    {K::GroupBox, IDC_STATIC, u8"Stop Bits", 172, 49, 42, 66, 0},
};

// Each entry gives the id, caption, font face and point size, width, height, style and item table.
// Width and height must enclose the items: in the main dialog the group boxes reach 542 across and
// 355 down, within 546 by 362. Dialog units scale with the font, so changing a face or size
// resizes the whole dialog, and equal numbers give different pixel sizes in the Port Setting
// dialog, which uses another font than the other two. The array takes its length from the list, so
// a new template needs only a new entry.
constexpr std::array kTemplates = {
    DlgTemplate{IDD_ABOUTBOX, u8"Quorvane 정보", u8"굴림", 9, 235, 55, kModalStyle, kAboutItems},
    DlgTemplate{IDD_QUORVANE_DIALOG, u8"Quorvane", u8"굴림", 9, 546, 362, kModalStyle | WS_EX_APPWINDOW, kMainItems},
    DlgTemplate{IDD_PORT_SETTING, u8"Port Setting", u8"MS Sans Serif", 8, 279, 141, kModalStyle, kPortItems},
};
} // namespace

// Finds a template by its id with a linear search, which is enough for so short a table. The
// result points into kTemplates, which lives as long as the program, so the caller neither frees
// it nor copies it.
const DlgTemplate* AfxFindDialogTemplate(UINT id)
{
    // The loop variable must stay a reference: its address is returned, and the address of a copy
    // would be invalid after the return.
    for (const DlgTemplate& dialogTemplate : kTemplates) {
        // The first match wins, so ids must be unique; a second entry with the same id would never
        // be found.
        if (dialogTemplate.id == id)
            return &dialogTemplate;
    }
    // An unknown id gives null, which callers have to test before using the template.
    return nullptr;
}
