#pragma once
// What the forms ask about the Windows system they were written for. On
// this platform the answers are constants, kept here and nowhere else.
namespace qv::ui {

// Windows 95, 98 or ME: never.
constexpr bool IsWin9x() { return false; }
// Windows XP: never.
constexpr bool IsWindowsXP() { return false; }

}  // namespace qv::ui
