// The main window's titles. The base title names the program, its version and date, and
// the maker's web address; each operating mode puts its own prefix in front of it.
#pragma once

// The maker's web address at the end of the base title.
inline constexpr char kMakerWebAddress[] = "www.quorvane.dev";

inline constexpr char8_t kProductTitle[] = u8"Quorvane(Ostrel 용) Ver 1.0 2012/03/19";
// Between the product text and the web address.
inline constexpr char kTitleGap[] = "   ";

inline constexpr char8_t kSlaveTitlePrefix[] = u8"송수신(Slave)  모드:"; // two blanks before 모드
inline constexpr char8_t kMasterTitlePrefix[] = u8"송수신(Master) 모드:";
inline constexpr char8_t kSettingTitlePrefix[] = u8"설정 모드:";
