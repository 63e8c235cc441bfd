// The A forms: names and string data are UTF-8 and every size is a byte
// count of the UTF-8 form; values are stored as UTF-16 like the W forms
// store them, so both forms see the same values.
#include <algorithm>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_buffers.h"
#include "platform/registry/registry_ops.h"
#include "platform/text/utf.h"

using namespace qv::registry;

namespace {

// Null becomes the empty name, so a null value name reaches the default value.
std::u16string Wide(const char* s) { return s ? qv::text::Utf8ToUtf16(s) : std::u16string(); }

std::vector<BYTE> StoredFromUtf8(const BYTE* data, DWORD size) {
  // The explicit size carries the view past any NUL, so a REG_MULTI_SZ list is converted whole,
  // terminators included.
  std::u16string units = qv::text::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<BYTE> out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    // Low byte first: U+0041 is stored as 41 00. Utf8FromStored joins the bytes in the same order.
    out.push_back(static_cast<BYTE>(u & 0xFF));
    out.push_back(static_cast<BYTE>(u >> 8));
  }
  return out;
}

// An odd trailing byte cannot be part of any character and is dropped.
std::vector<BYTE> Utf8FromStored(const std::vector<BYTE>& data) {
  // Halving rounds down, so 5 bytes give 2 units.
  std::u16string units(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  std::string utf8 = qv::text::Utf16ToUtf8(units);
  return std::vector<BYTE>(utf8.begin(), utf8.end());
}

// Query, enumeration and key information all go through here, so the sizes they report agree.
std::vector<BYTE> DataForCaller(const Value& v) { return IsStringType(v.type) ? Utf8FromStored(v.data) : v.data; }

}  // namespace

LSTATUS RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  // The handle is cleared before the open, so a failure does not leave the caller's old handle in
  // place.
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return ops::OpenKey(hKey, Wide(lpSubKey), samDesired, phkResult);
}

LSTATUS RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD, char*, DWORD, REGSAM samDesired, const void*,
                        PHKEY phkResult, DWORD* lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return ops::CreateKey(hKey, Wide(lpSubKey), samDesired, phkResult, lpdwDisposition);
}

LSTATUS RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                         DWORD* lpcbData) {
  // A data buffer needs a size to bound the copy; null data passes, with or without a size.
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  Value v;
  LONG rc = ops::QueryValue(hKey, Wide(lpValueName), &v);
  if (rc != ERROR_SUCCESS) return rc;
  // Set before the copy, so the caller learns the type even when the buffer is too small.
  if (lpType) *lpType = v.type;
  // The size is that of the converted bytes: "é" with its NUL is stored as 4 bytes but counts 3
  // here.
  return CopyData(DataForCaller(v), lpData, lpcbData);
}

LSTATUS RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
  // Null data with size 0 is accepted and sets an empty value of the given type.
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  // Null is tested first, so neither the conversion nor the raw copy is handed a null pointer.
  std::vector<BYTE> data = !lpData             ? std::vector<BYTE>()
                           : IsStringType(dwType) ? StoredFromUtf8(lpData, cbData)
                                                  : std::vector<BYTE>(lpData, lpData + cbData);
  return ops::SetValue(hKey, Wide(lpValueName), dwType, std::move(data));
}

LSTATUS RegDeleteValueA(HKEY hKey, const char* lpValueName) { return ops::DeleteValue(hKey, Wide(lpValueName)); }

LSTATUS RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
  // Wide would turn null into the empty path, which names the handle's own key, so null is refused
  // here; an empty string still goes through.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return ops::DeleteKey(hKey, Wide(lpSubKey));
}

// Unlike RegDeleteKeyA, null is allowed and arrives as the empty path.
LSTATUS RegDeleteTreeA(HKEY hKey, const char* lpSubKey) { return ops::DeleteTree(hKey, Wide(lpSubKey)); }

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD*, char* lpClass,
                      DWORD* lpcchClass, void* lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  LONG rc = ops::EnumKey(hKey, dwIndex, &name);
  if (rc != ERROR_SUCCESS) return rc;
  std::string utf8 = qv::text::Utf16ToUtf8(name);
  // Copied before the class and time are written, so a name that does not fit leaves those two
  // untouched.
  rc = CopyName<char>(utf8, lpName, lpcchName);
  if (rc != ERROR_SUCCESS) return rc;
  EmptyClass(lpClass, lpcchClass);
  ZeroTime(lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData) {
  // The name buffer and its size are required, while type and data are optional.
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Value v;
  LONG rc = ops::EnumValue(hKey, dwIndex, &v);
  if (rc != ERROR_SUCCESS) return rc;
  std::string utf8 = qv::text::Utf16ToUtf8(v.name);
  // The name comes first: if it does not fit, type and data are not written. Data that does not
  // fit is reported only after name and type are filled in.
  rc = CopyName<char>(utf8, lpValueName, lpcchValueName);
  if (rc != ERROR_SUCCESS) return rc;
  if (lpType) *lpType = v.type;
  return CopyData(DataForCaller(v), lpData, lpcbData);
}

LSTATUS RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys,
                         DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                         DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                         void* lpftLastWriteTime) {
  std::vector<std::u16string> subkeys;
  std::vector<Value> values;
  // Both lists come from one call, and the counts and maxima below are all worked out from them.
  // Empty lists give zeros.
  LONG rc = ops::QueryInfo(hKey, &subkeys, &values);
  if (rc != ERROR_SUCCESS) return rc;
  std::size_t maxSub = 0, maxName = 0, maxData = 0;
  // Measured after conversion, since UTF-16 lengths would be too short: "é" is one unit but two
  // bytes.
  for (const auto& s : subkeys) maxSub = std::max(maxSub, qv::text::Utf16ToUtf8(s).size());
  for (const auto& v : values) {
    maxName = std::max(maxName, qv::text::Utf16ToUtf8(v.name).size());
    // Converts as RegQueryValueExA does, so a buffer of this size fits the data of each value
    // listed here.
    maxData = std::max(maxData, DataForCaller(v).size());
  }
  EmptyClass(lpClass, lpcchClass);
  if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(subkeys.size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSub);
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = static_cast<DWORD>(values.size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
  if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  ZeroTime(lpftLastWriteTime);
  return ERROR_SUCCESS;
}
