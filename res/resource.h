// Identifiers of the program's resources: dialog templates, their controls, the icon,
// the LED image strip, the string table and the system-menu command.
//
// Templates 102 (main dialog) and 134 (Port Setting) reuse numbers for different
// controls, as their resource editor assigned them; each template's controls have their
// own names here (the Port Setting ones carry IDC_PS_).
#pragma once

// Templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_QUORVANE_DIALOG = 102;
inline constexpr int IDD_PORT_SETTING = 134;

// Icon, bitmap, string.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDB_LED_STRIP = 130;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDS_LINKSTATS = 103; // the window menu's entry of the link statistics

// System-menu command of the About box; the low four bits are the system's.
inline constexpr unsigned int IDM_ABOUTBOX = 0x0010;
// System-menu command of the "Link statistics" window, below the About entry.
inline constexpr unsigned int IDM_LINKSTATS = 0x0020;
// "트래픽 기록(&R)...": records the port's traffic to a pcapng file (app/CaptureHooks).
inline constexpr unsigned int IDM_CAPTURE = 0x0030;

// Controls without an identifier.
inline constexpr int IDC_STATIC = -1;

// Template 102, the main dialog.
// "Raw Data"
inline constexpr int IDC_TX_COUNT = 1022; // transmitted counter
inline constexpr int IDC_CLEAR_TX = 1024; // "Clear" beside the transmitted counter
inline constexpr int IDC_SET_DTR = 1050;  // "SetDTR(4/9)"
inline constexpr int IDC_CLR_DTR = 1051;  // "ClrDTR(4/9)"
inline constexpr int IDC_TX_PANE = 1016;  // transmitted pane
inline constexpr int IDC_RX_COUNT = 1023; // received counter
inline constexpr int IDC_CLEAR_RX = 1026; // "Clear" beside the received counter
inline constexpr int IDC_SET_RTS = 1052;  // "SetRTS(7/9)"
inline constexpr int IDC_CLR_RTS = 1053;  // "ClrRTS(7/9)"
inline constexpr int IDC_RX_PANE = 1021;  // received pane
// "Port Information" and the Tx Test button
inline constexpr int IDC_PORT_INFO = 1039;    // port status text
inline constexpr int IDC_PORT_SETTING = 1003; // "Port Setting", the default push button
inline constexpr int IDC_MASTER = 1063;       // "Master"
inline constexpr int IDC_TX_TEST = 1011;      // "Tx Test (Run)"
// "Text Message"
inline constexpr int IDC_RX_TEXT = 1002; // received text
inline constexpr int IDC_TEXT = 1001;    // text to send, at most 20 bytes
inline constexpr int IDC_SEND = 1012;    // "Send"
// "LED On/Off"
inline constexpr int IDC_LED1 = 1033;
inline constexpr int IDC_LED2 = 1034;
inline constexpr int IDC_LED3 = 1035;
inline constexpr int IDC_LED1_ON = 1013;
inline constexpr int IDC_LED1_OFF = 1014;
inline constexpr int IDC_LED2_ON = 1015;
inline constexpr int IDC_LED2_OFF = 1017;
inline constexpr int IDC_LED3_ON = 1018;
inline constexpr int IDC_LED3_OFF = 1019;
// "설정모드 (9600 8-N-1)"
inline constexpr int IDC_ID = 1049;
inline constexpr int IDC_SET_ID = 7;
inline constexpr int IDC_DA = 1054;
inline constexpr int IDC_SET_DA = 6;
inline constexpr int IDC_READ = 3;
inline constexpr int IDC_WRITE = 4;
inline constexpr int IDC_DEFAULTS = 5; // "초기값"
// "RF Channel": indices 0 to 15 of the radio group
inline constexpr int IDC_CH_0 = 1025;
inline constexpr int IDC_CH_1 = 1027;
inline constexpr int IDC_CH_2 = 1028;
inline constexpr int IDC_CH_3 = 1029;
inline constexpr int IDC_CH_4 = 1030;
inline constexpr int IDC_CH_5 = 1031;
inline constexpr int IDC_CH_6 = 1032;
inline constexpr int IDC_CH_7 = 1036;
inline constexpr int IDC_CH_8 = 1037;
inline constexpr int IDC_CH_9 = 1038;
inline constexpr int IDC_CH_10 = 1040;
inline constexpr int IDC_CH_11 = 1041;
inline constexpr int IDC_CH_12 = 1042;
inline constexpr int IDC_CH_13 = 1043;
inline constexpr int IDC_CH_14 = 1044;
inline constexpr int IDC_CH_15 = 1045;
// "Serial Port": data rate (module UART speed) and parity radio groups
inline constexpr int IDC_RATE_1200 = 1009;
inline constexpr int IDC_RATE_2400 = 1006;
inline constexpr int IDC_RATE_4800 = 1007;
inline constexpr int IDC_RATE_9600 = 1008;
inline constexpr int IDC_RATE_19200 = 1046;
inline constexpr int IDC_RATE_38400 = 1047;
inline constexpr int IDC_PARITY_NONE = 1004;
inline constexpr int IDC_PARITY_ODD = 1010;
inline constexpr int IDC_PARITY_EVEN = 1048;
// "RP(중계기)": repeater-flag check boxes from top to bottom, the flags value, "Set RP"
inline constexpr int IDC_RP_DU = 1020;
inline constexpr int IDC_RP_R7 = 1055;
inline constexpr int IDC_RP_R6 = 1056;
inline constexpr int IDC_RP_R5 = 1057;
inline constexpr int IDC_RP_R4 = 1058;
inline constexpr int IDC_RP_R3 = 1059;
inline constexpr int IDC_RP_R2 = 1060;
inline constexpr int IDC_RP_R1 = 1061;
inline constexpr int IDC_RP_VALUE = 1062;
inline constexpr int IDC_SET_RP = 8;

// Template 134, the Port Setting dialog.
inline constexpr int IDC_PS_COM1 = 1018;
inline constexpr int IDC_PS_COM2 = 1019;
inline constexpr int IDC_PS_COM3 = 1020;
inline constexpr int IDC_PS_COM4 = 1021;
inline constexpr int IDC_PS_COM5 = 1023;
inline constexpr int IDC_PS_COM6 = 1024;
inline constexpr int IDC_PS_BAUD_1200 = 1009;
inline constexpr int IDC_PS_BAUD_2400 = 1006;
inline constexpr int IDC_PS_BAUD_4800 = 1007;
inline constexpr int IDC_PS_BAUD_9600 = 1008;
inline constexpr int IDC_PS_BAUD_19200 = 1016;
inline constexpr int IDC_PS_BAUD_38400 = 1022;
inline constexpr int IDC_PS_DATA_8 = 1012;
inline constexpr int IDC_PS_DATA_7 = 1013;
inline constexpr int IDC_PS_DATA_6 = 1014;
inline constexpr int IDC_PS_PARITY_NONE = 1004;
inline constexpr int IDC_PS_PARITY_ODD = 1010;
inline constexpr int IDC_PS_PARITY_EVEN = 1011;
inline constexpr int IDC_PS_STOP_1 = 1015;
inline constexpr int IDC_PS_STOP_2 = 1017;
