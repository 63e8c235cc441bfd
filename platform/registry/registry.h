#pragma once
// The registry: a tree of keys per hive, each key holding named, typed
// values, reached through handles. The calls keep their familiar names and
// semantics; each comes as a W form (UTF-16 names and string data) and an A
// form (UTF-8 names and string data, every size a byte count of the UTF-8
// form). The unsuffixed names pick the form from the name argument's type;
// pass nullptr names to the suffixed forms. Every call returns a system
// error number (ERROR_SUCCESS on success).
//
// Names: key and value names are compared without regard to case and keep
// the case they were created with. Paths separate keys with backslashes;
// empty path components are skipped; a null or empty path names the key of
// the handle itself. The empty value name is the key's default value.
//
// Enumeration order: subkeys in case-insensitive name order, values in the
// order they were first set.
//
// HKEY_CLASSES_ROOT is a view, not a hive: unless overridden for the process
// (RegOverridePredefKey) it merges HKCU\Software\Classes over
// HKLM\Software\Classes. A key exists when it exists in either; reads take a
// value from the user's key when it has one, else from the machine's;
// enumerations list the union (user's values first). Every change (set,
// create, delete) goes to HKLM\Software\Classes; per-user changes go through
// HKEY_CURRENT_USER or through the override.
//
// Access: the access mask asked for at open/create is kept on the handle.
// Reading values and key information needs KEY_QUERY_VALUE, enumerating
// subkeys KEY_ENUMERATE_SUB_KEYS, setting and deleting values KEY_SET_VALUE,
// creating a subkey KEY_CREATE_SUB_KEY, deleting keys any of KEY_SET_VALUE,
// KEY_CREATE_SUB_KEY or DELETE (deleting the handle's own key: DELETE).
// Otherwise ERROR_ACCESS_DENIED. The predefined keys have full access.
// KEY_WOW64_* bits are accepted and ignored (there is one view).
//
// Handles name keys by path: after another handle (or another process)
// deletes the key, every use gives ERROR_KEY_DELETED.
//
// Storage: one text file per hive ("HKCU.reg", "HKLM.reg", "HKU.reg") in the
// folder named by QV_REGISTRY_ROOT, else $XDG_CONFIG_HOME/quorvane/registry,
// else $HOME/.config/quorvane/registry (created on demand, mode 0700). The
// file is UTF-8:
//
//   QuorvaneRegistry format=1 generation=<n>
//
//   [Software\Pellanor Interactive\Quorvane\WEB]
//   "ProxyHost"="proxy.example"           REG_SZ (terminated)
//   @="default value"                     the key's default value
//   "Path"=expand:"%TEMP%\\logs"          REG_EXPAND_SZ (terminated)
//   "Names"=multi:"one","two"             REG_MULTI_SZ (list, double-NUL)
//   "Count"=dword:0000000a                REG_DWORD of 4 bytes
//   "Big"=qword:00000000000000ff          REG_QWORD of 8 bytes
//   "Blob"=hex:00,01,ff                   REG_BINARY
//   "Odd"=hex(7):61,00                    any type with its raw bytes
//
// "[]" is the hive's root key; every key has its own section, even without
// values. Strings escape \\, \", \n, \r, \t and other control characters as
// \uXXXX; key names in section headers escape '%' and control characters
// as %XX. Data that has no exact text form (a string without its NUL, a
// lone surrogate, a DWORD of another size) is written as hex(<type>).
// Blank lines and lines starting with ';' are ignored on reading; anything
// else unparsable makes the hive corrupt: every call touching it returns
// ERROR_REGISTRY_CORRUPT and the file is left as it is.
//
// Every change runs under an exclusive flock on "<hive>.lock" beside the
// file, re-reads the hive when another process changed it, writes a
// temporary file, fsyncs it and renames it over the hive; reads take a
// shared lock and re-read on change. Threads of one process are serialised
// by a mutex. Volatile keys (REG_OPTION_VOLATILE) are stored like the others.
#include <cstdint>

#include "platform/automation/types.h"
#include "platform/automation/winerror.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_WOW64_RES = 0x0300;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM SYNCHRONIZE = 0x00100000;
constexpr REGSAM STANDARD_RIGHTS_READ = READ_CONTROL;
constexpr REGSAM STANDARD_RIGHTS_WRITE = READ_CONTROL;
constexpr REGSAM STANDARD_RIGHTS_ALL = 0x001F0000;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
constexpr REGSAM KEY_READ =
    (STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE;
constexpr REGSAM KEY_WRITE = (STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = (STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                   KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) &
                                  ~SYNCHRONIZE;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// RegCreateKeyEx options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0000;
constexpr DWORD REG_OPTION_VOLATILE = 0x0001;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// --- W forms ----------------------------------------------------------------

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// lpClass and lpSecurityAttributes are accepted and ignored (keys carry no
// class and no security descriptor). lpdwDisposition may be null.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult,
                        DWORD* lpdwDisposition);
// Null data with a size asks for the size; a buffer that is too small gives
// ERROR_MORE_DATA with the needed size. Sizes are in bytes; string data is
// returned as stored (REG_SZ set with its NUL counts the NUL).
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                         DWORD* lpcbData);
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// A key that still has subkeys is not deleted (ERROR_ACCESS_DENIED).
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Deletes the subkey with everything below it; a null subkey empties the
// handle's own key (its values and subkeys) and keeps the key.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// Name sizes are in characters: in, the buffer size including the NUL; out,
// the name length without it. A name that does not fit gives
// ERROR_MORE_DATA and leaves the size as it was (RegQueryInfoKey gives the
// longest name). lpClass (if given) receives an empty text;
// lpftLastWriteTime (if given) receives 8 zero bytes: times are not kept.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD* lpReserved,
                      LPWSTR lpClass, DWORD* lpcchClass, void* lpftLastWriteTime);
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                      DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
// Maximum name lengths are in characters without the NUL; the maximum data
// length in bytes. The class is empty, the security descriptor size 0.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                         DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                         DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                         void* lpftLastWriteTime);

// --- A forms (UTF-8) ----------------------------------------------------------

LSTATUS RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, char* lpClass, DWORD dwOptions,
                        REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult,
                        DWORD* lpdwDisposition);
LSTATUS RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                         DWORD* lpcbData);
LSTATUS RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
LSTATUS RegDeleteValueA(HKEY hKey, const char* lpValueName);
LSTATUS RegDeleteKeyA(HKEY hKey, const char* lpSubKey);
LSTATUS RegDeleteTreeA(HKEY hKey, const char* lpSubKey);
LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved, char* lpClass,
                      DWORD* lpcchClass, void* lpftLastWriteTime);
LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                      DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
LSTATUS RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                         DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                         DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                         void* lpftLastWriteTime);

// --- Forms without text arguments ---------------------------------------------

LSTATUS RegCloseKey(HKEY hKey);
// Maps a predefined key to the key of hNewHKey for this process (the handle
// is copied: hNewHKey may be closed afterwards); a null hNewHKey restores
// the default. Handles already opened keep the key they were opened on.
LSTATUS RegOverridePredefKey(HKEY hKey, HKEY hNewHKey);

// --- Unsuffixed names: the form follows the text argument's type ---------------

inline LSTATUS RegOpenKeyEx(HKEY k, LPCWSTR sub, DWORD o, REGSAM sam, PHKEY out) {
  return RegOpenKeyExW(k, sub, o, sam, out);
}
inline LSTATUS RegOpenKeyEx(HKEY k, const char* sub, DWORD o, REGSAM sam, PHKEY out) {
  return RegOpenKeyExA(k, sub, o, sam, out);
}
inline LSTATUS RegCreateKeyEx(HKEY k, LPCWSTR sub, DWORD r, LPWSTR cls, DWORD o, REGSAM sam, const void* sa,
                              PHKEY out, DWORD* disp) {
  return RegCreateKeyExW(k, sub, r, cls, o, sam, sa, out, disp);
}
inline LSTATUS RegCreateKeyEx(HKEY k, const char* sub, DWORD r, char* cls, DWORD o, REGSAM sam, const void* sa,
                              PHKEY out, DWORD* disp) {
  return RegCreateKeyExA(k, sub, r, cls, o, sam, sa, out, disp);
}
inline LSTATUS RegQueryValueEx(HKEY k, LPCWSTR name, DWORD* r, DWORD* type, BYTE* data, DWORD* cb) {
  return RegQueryValueExW(k, name, r, type, data, cb);
}
inline LSTATUS RegQueryValueEx(HKEY k, const char* name, DWORD* r, DWORD* type, BYTE* data, DWORD* cb) {
  return RegQueryValueExA(k, name, r, type, data, cb);
}
inline LSTATUS RegSetValueEx(HKEY k, LPCWSTR name, DWORD r, DWORD type, const BYTE* data, DWORD cb) {
  return RegSetValueExW(k, name, r, type, data, cb);
}
inline LSTATUS RegSetValueEx(HKEY k, const char* name, DWORD r, DWORD type, const BYTE* data, DWORD cb) {
  return RegSetValueExA(k, name, r, type, data, cb);
}
inline LSTATUS RegDeleteValue(HKEY k, LPCWSTR name) { return RegDeleteValueW(k, name); }
inline LSTATUS RegDeleteValue(HKEY k, const char* name) { return RegDeleteValueA(k, name); }
inline LSTATUS RegDeleteKey(HKEY k, LPCWSTR sub) { return RegDeleteKeyW(k, sub); }
inline LSTATUS RegDeleteKey(HKEY k, const char* sub) { return RegDeleteKeyA(k, sub); }
inline LSTATUS RegDeleteTree(HKEY k, LPCWSTR sub) { return RegDeleteTreeW(k, sub); }
inline LSTATUS RegDeleteTree(HKEY k, const char* sub) { return RegDeleteTreeA(k, sub); }
inline LSTATUS RegEnumKeyEx(HKEY k, DWORD i, LPWSTR name, DWORD* cch, DWORD* r, LPWSTR cls, DWORD* cchCls,
                            void* ft) {
  return RegEnumKeyExW(k, i, name, cch, r, cls, cchCls, ft);
}
inline LSTATUS RegEnumKeyEx(HKEY k, DWORD i, char* name, DWORD* cch, DWORD* r, char* cls, DWORD* cchCls,
                            void* ft) {
  return RegEnumKeyExA(k, i, name, cch, r, cls, cchCls, ft);
}
inline LSTATUS RegEnumValue(HKEY k, DWORD i, LPWSTR name, DWORD* cch, DWORD* r, DWORD* type, BYTE* data,
                            DWORD* cb) {
  return RegEnumValueW(k, i, name, cch, r, type, data, cb);
}
inline LSTATUS RegEnumValue(HKEY k, DWORD i, char* name, DWORD* cch, DWORD* r, DWORD* type, BYTE* data,
                            DWORD* cb) {
  return RegEnumValueA(k, i, name, cch, r, type, data, cb);
}

namespace qv::registry {

// Forgets every cached hive, open handle and override and reads the
// QV_REGISTRY_ROOT variable again on next use, so a test can point the
// registry at a fresh temporary folder.
void ResetForTesting();

}  // namespace qv::registry
