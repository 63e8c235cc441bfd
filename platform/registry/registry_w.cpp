// The W forms: UTF-16 names, data passed through unchanged.
#include <algorithm>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_buffers.h"
#include "platform/registry/registry_ops.h"

using namespace qv::registry;

namespace {

// Implements the wide-character registry calls as a thin layer over the ops functions, which do
// the work on keys and values. Each call checks the pointers it depends on, turns its names into
// views and hands back the status ops gives. The queries and enumerations first fetch into local
// strings and values and fill the caller's buffers only after ops succeeds, so a failed lookup
// leaves those buffers untouched. A null name becomes an empty view, so ops cannot tell the two
// apart.
std::u16string_view View(LPCWSTR s) { return s ? std::u16string_view(s) : std::u16string_view(); }

// Narrows a count without rescaling it: names stay in UTF-16 units, data in bytes.
DWORD Units(std::size_t n) { return static_cast<DWORD>(n); }

}  // namespace

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  // Checked before the handle is cleared through it; clearing first means an early failure in ops
  // leaves no stale handle with the caller.
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return ops::OpenKey(hKey, View(lpSubKey), samDesired, phkResult);
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, const void*,
                        PHKEY phkResult, DWORD* lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return ops::CreateKey(hKey, View(lpSubKey), samDesired, phkResult, lpdwDisposition);
}

LSTATUS RegCloseKey(HKEY hKey) { return ops::CloseKey(hKey); }

LSTATUS RegOverridePredefKey(HKEY hKey, HKEY hNewHKey) { return ops::OverridePredefined(hKey, hNewHKey); }

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  // A buffer without a size could be overrun. Both may be null, which asks for the type alone.
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  Value v;
  LONG rc = ops::QueryValue(hKey, View(lpValueName), &v);
  if (rc != ERROR_SUCCESS) return rc;
  // Set before the copy, so the caller learns the type even when CopyData reports an error.
  if (lpType) *lpType = v.type;
  return CopyData(v.data, lpData, lpcbData);
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  // With null data the range is empty. The bytes are taken exactly as given, with no terminator
  // added to strings.
  std::vector<BYTE> data(lpData, lpData + (lpData ? cbData : 0));
  return ops::SetValue(hKey, View(lpValueName), dwType, std::move(data));
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return ops::DeleteValue(hKey, View(lpValueName)); }

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  // Null is refused here, whereas RegDeleteTreeW passes it on as an empty name.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return ops::DeleteKey(hKey, View(lpSubKey));
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) { return ops::DeleteTree(hKey, View(lpSubKey)); }

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD*, LPWSTR lpClass,
                      DWORD* lpcchClass, void* lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  LONG rc = ops::EnumKey(hKey, dwIndex, &name);
  if (rc != ERROR_SUCCESS) return rc;
  rc = CopyName<char16_t>(name, lpName, lpcchName);
  if (rc != ERROR_SUCCESS) return rc;
  EmptyClass(lpClass, lpcchClass);
  ZeroTime(lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData) {
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Value v;
  LONG rc = ops::EnumValue(hKey, dwIndex, &v);
  if (rc != ERROR_SUCCESS) return rc;
  // The name goes first: if it fails, neither type nor data is written.
  rc = CopyName<char16_t>(v.name, lpValueName, lpcchValueName);
  if (rc != ERROR_SUCCESS) return rc;
  if (lpType) *lpType = v.type;
  return CopyData(v.data, lpData, lpcbData);
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys,
                         DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                         DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                         void* lpftLastWriteTime) {
  std::vector<std::u16string> subkeys;
  std::vector<Value> values;
  LONG rc = ops::QueryInfo(hKey, &subkeys, &values);
  if (rc != ERROR_SUCCESS) return rc;
  // The maxima stay 0 for a key with no entries. Names of 2 and 5 units give 5, without a
  // terminator, so a caller sizing a buffer adds one.
  std::size_t maxSub = 0, maxName = 0, maxData = 0;
  for (const auto& s : subkeys) maxSub = std::max(maxSub, s.size());
  for (const auto& v : values) {
    maxName = std::max(maxName, v.name.size());
    maxData = std::max(maxData, v.data.size());
  }
  EmptyClass(lpClass, lpcchClass);
  if (lpcSubKeys) *lpcSubKeys = Units(subkeys.size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = Units(maxSub);
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = Units(values.size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = Units(maxName);
  if (lpcbMaxValueLen) *lpcbMaxValueLen = Units(maxData);
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  ZeroTime(lpftLastWriteTime);
  return ERROR_SUCCESS;
}
