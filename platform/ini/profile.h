#pragma once
// Ini ("private profile") files: sections of key=value lines. The calls keep
// their familiar names and semantics, in a W form (UTF-16 arguments, sizes
// in UTF-16 units) and an A form (UTF-8 arguments, sizes in bytes; a cut
// never splits a UTF-8 sequence, as the W form never splits a surrogate
// pair).
//
// Reading: section and key names are compared without regard to case; the
// first occurrence of a section or key wins. Values are trimmed of blanks
// and tabs and lose one pair of surrounding double or single quotes. Lines
// whose first non-blank character is ';' are comments; a ';' inside a value
// is part of the value. Files are UTF-8 (a UTF-8 byte order mark is
// skipped) or UTF-16LE when they start with its byte order mark.
//
// Writing rewrites only the lines concerned; every other line, comment and
// blank keeps its bytes and its place, and new lines take the file's line
// ending. The file is written as UTF-8 (keeping a UTF-8 byte order mark),
// under an exclusive flock on "<file>.lock", to a temporary file renamed
// over the old one, keeping its permissions. A missing file is created; a
// missing folder is not. Names and values that would break the line
// structure (a line break anywhere, '=' in a key or a key starting with
// '[' or ';', ']' in a section name) are refused (FALSE) rather than
// written.
//
// File names: a name without a folder lies in the Windows folder; other
// paths may use backslashes and drive prefixes, made native by the system
// layer's path conversion.
//
// The BOOL writes return FALSE on any failure; the reason is not kept.
#include "platform/automation/types.h"
#include "platform/automation/winerror.h"

// Copies the value (or lpDefault, or "" when that is null) into the buffer.
// A null section lists the section names, a null key the section's key
// names: each NUL-terminated, the list ended by one more NUL. Returns the
// number of units copied without the final NUL; a cut value gives nSize-1,
// a cut list nSize-2 (the list still ends with two NULs), one to three
// fewer when the cut would split a character. A missing file reads as
// empty.
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName);
DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                               char* lpReturnedString, DWORD nSize, const char* lpFileName);

// The value's leading decimal digits (after blanks and an optional sign);
// nDefault when the key is missing or empty; 0 for a negative value or a value
// without digits; values beyond the range of UINT give its largest value.
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
UINT GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName, INT nDefault, const char* lpFileName);

// Sets key=value (replacing the first existing line of the key, else adding
// the line at the end of the section, else adding the section at the end of
// the file). A null key deletes the section with all its lines; a null
// value deletes the key's lines. All three null: nothing is cached, TRUE.
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);
BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpString,
                                const char* lpFileName);

// The section's lines other than comments and blanks ("key=value" with the
// blanks around key and value removed), as a NUL-separated list ended by
// one more NUL; the count and cut rule are those of the lists above.
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
DWORD GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString, DWORD nSize,
                                const char* lpFileName);

// Replaces the lines of the section (comments inside it included) by the
// NUL-separated "key=value" list; adds the section when missing.
BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);
BOOL WritePrivateProfileSectionA(const char* lpAppName, const char* lpString, const char* lpFileName);

DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);
DWORD GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize, const char* lpFileName);

// The Windows folder: QV_WINDOWS_DIR, else $XDG_CONFIG_HOME/quorvane/windows,
// else $HOME/.config/quorvane/windows, without a trailing separator. Returns
// the length without the NUL, or the size needed (with the NUL) when uSize
// is too small.
UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
UINT GetWindowsDirectoryA(char* lpBuffer, UINT uSize);

inline DWORD GetPrivateProfileString(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPWSTR out, DWORD size,
                                     LPCWSTR file) {
  return GetPrivateProfileStringW(app, key, def, out, size, file);
}
inline DWORD GetPrivateProfileString(const char* app, const char* key, const char* def, char* out, DWORD size,
                                     const char* file) {
  return GetPrivateProfileStringA(app, key, def, out, size, file);
}
inline UINT GetPrivateProfileInt(LPCWSTR app, LPCWSTR key, INT def, LPCWSTR file) {
  return GetPrivateProfileIntW(app, key, def, file);
}
inline UINT GetPrivateProfileInt(const char* app, const char* key, INT def, const char* file) {
  return GetPrivateProfileIntA(app, key, def, file);
}
inline BOOL WritePrivateProfileString(LPCWSTR app, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  return WritePrivateProfileStringW(app, key, value, file);
}
inline BOOL WritePrivateProfileString(const char* app, const char* key, const char* value, const char* file) {
  return WritePrivateProfileStringA(app, key, value, file);
}
inline DWORD GetPrivateProfileSection(LPCWSTR app, LPWSTR out, DWORD size, LPCWSTR file) {
  return GetPrivateProfileSectionW(app, out, size, file);
}
inline DWORD GetPrivateProfileSection(const char* app, char* out, DWORD size, const char* file) {
  return GetPrivateProfileSectionA(app, out, size, file);
}
inline BOOL WritePrivateProfileSection(LPCWSTR app, LPCWSTR lines, LPCWSTR file) {
  return WritePrivateProfileSectionW(app, lines, file);
}
inline BOOL WritePrivateProfileSection(const char* app, const char* lines, const char* file) {
  return WritePrivateProfileSectionA(app, lines, file);
}
inline DWORD GetPrivateProfileSectionNames(LPWSTR out, DWORD size, LPCWSTR file) {
  return GetPrivateProfileSectionNamesW(out, size, file);
}
inline DWORD GetPrivateProfileSectionNames(char* out, DWORD size, const char* file) {
  return GetPrivateProfileSectionNamesA(out, size, file);
}
inline UINT GetWindowsDirectory(LPWSTR out, UINT size) { return GetWindowsDirectoryW(out, size); }
inline UINT GetWindowsDirectory(char* out, UINT size) { return GetWindowsDirectoryA(out, size); }
