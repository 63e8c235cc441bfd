#pragma once
// A formatted line on the debugger output channel.

// printf-style (UTF-8) into at most 4095 bytes (a character is never cut),
// trailing white space removed.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
