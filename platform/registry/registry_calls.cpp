// The registry calls, written once over the character type of their text
// arguments: the W forms pass UTF-16 names and data through; the A forms
// take UTF-8 names and string data, and every size they report is a byte
// count of the UTF-8 form. Values are stored as UTF-16 either way, so both
// forms see the same values.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_buffers.h"
#include "platform/registry/registry_ops.h"
#include "platform/text/utf.h"

using namespace qv::registry;

namespace {

// The conversions the templates below rely on: Name and DataIn turn arguments into the stored
// UTF-16 form, NameOut and DataOut turn results back. Only char16_t and char have a definition, so
// another text type fails to compile.
template <class Ch>
struct Form;

template <>
struct Form<char16_t> {
  static std::u16string Name(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }
  // Returns its argument, not a copy, so the string passed in must outlive the result.
  static const std::u16string& NameOut(const std::u16string& name) { return name; }
  static std::vector<BYTE> DataIn(DWORD, const BYTE* data, DWORD size) {
    return std::vector<BYTE>(data, data + size);
  }
  static const std::vector<BYTE>& DataOut(const Value& v) { return v.data; }
};

template <>
struct Form<char> {
  static std::u16string Name(const char* s) { return s ? qv::text::Utf8ToUtf16(s) : std::u16string(); }
  static std::string NameOut(const std::u16string& name) { return qv::text::Utf16ToUtf8(name); }
  static std::vector<BYTE> DataIn(DWORD type, const BYTE* data, DWORD size) {
    if (!IsStringType(type)) return std::vector<BYTE>(data, data + size);
    // The view carries an explicit size, so NULs inside the data, such as a terminator or the
    // separators of a multi-string, are converted like other characters instead of ending the
    // text.
    const std::u16string units =
        qv::text::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<BYTE> out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
      // Low byte first, the order DataOut reads back: U+20AC is stored as AC 20 whatever the
      // host's byte order.
      out.push_back(static_cast<BYTE>(u & 0xFF));
      out.push_back(static_cast<BYTE>(u >> 8));
    }
    return out;
  }
  // An odd trailing byte cannot be part of any character and is dropped.
  static std::vector<BYTE> DataOut(const Value& v) {
    if (!IsStringType(v.type)) return v.data;
    std::u16string units(v.data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    // The UTF-8 size can differ from the stored one either way: "ab" shrinks from 4 bytes to 2,
    // while U+20AC grows from 2 to 3.
    const std::string utf8 = qv::text::Utf16ToUtf8(units);
    return std::vector<BYTE>(utf8.begin(), utf8.end());
  }
};

// Clears the result before the lookup, so that after a failed open the caller holds a null handle
// rather than a stale one.
template <class Ch>
LSTATUS OpenKey(HKEY hKey, const Ch* lpSubKey, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return ops::OpenKey(hKey, Form<Ch>::Name(lpSubKey), samDesired, phkResult);
}

template <class Ch>
LSTATUS CreateKey(HKEY hKey, const Ch* lpSubKey, REGSAM samDesired, PHKEY phkResult, DWORD* lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return ops::CreateKey(hKey, Form<Ch>::Name(lpSubKey), samDesired, phkResult, lpdwDisposition);
}

// Converts the whole value first and lets CopyData apply the buffer rules to the converted size.
// For "ab" stored with its NUL, the W form asks for 6 bytes and the A form for 3.
template <class Ch>
LSTATUS QueryValue(HKEY hKey, const Ch* lpValueName, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  Value v;
  LONG rc = ops::QueryValue(hKey, Form<Ch>::Name(lpValueName), &v);
  if (rc != ERROR_SUCCESS) return rc;
  // Written before the copy, so the type is reported even when the buffer is too short and
  // CopyData returns ERROR_MORE_DATA.
  if (lpType) *lpType = v.type;
  return CopyData(Form<Ch>::DataOut(v), lpData, lpcbData);
}

template <class Ch>
LSTATUS SetValue(HKEY hKey, const Ch* lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> data = lpData ? Form<Ch>::DataIn(dwType, lpData, cbData) : std::vector<BYTE>();
  return ops::SetValue(hKey, Form<Ch>::Name(lpValueName), dwType, std::move(data));
}

// Null is refused here because Name would turn it into an empty path, which ops::DeleteKey takes
// as the handle's own key. An empty string still gets through and means just that.
template <class Ch>
LSTATUS DeleteKey(HKEY hKey, const Ch* lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return ops::DeleteKey(hKey, Form<Ch>::Name(lpSubKey));
}

template <class Ch>
LSTATUS EnumKey(HKEY hKey, DWORD dwIndex, Ch* lpName, DWORD* lpcchName, Ch* lpClass, DWORD* lpcchClass,
                void* lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  LONG rc = ops::EnumKey(hKey, dwIndex, &name);
  if (rc != ERROR_SUCCESS) return rc;
  // In the W form this refers to `name`; in the A form it binds a temporary, whose life the const
  // reference extends to the end of the function.
  const auto& out = Form<Ch>::NameOut(name);
  // Ch must be spelled out, as deduction does not convert a string to a string_view. The name
  // "abc" needs *lpcchName to be at least 4 and leaves 3 in it.
  rc = CopyName<Ch>(out, lpName, lpcchName);
  if (rc != ERROR_SUCCESS) return rc;
  EmptyClass(lpClass, lpcchClass);
  ZeroTime(lpftLastWriteTime);
  return ERROR_SUCCESS;
}

// Name and data have separate buffers and can fail separately. If the name fits but the data does
// not, the name, its length and the type are already written when ERROR_MORE_DATA comes back.
// *lpcchValueName then holds the length without the NUL, so a retry must set it to the buffer size
// again, or the name no longer fits.
template <class Ch>
LSTATUS EnumValue(HKEY hKey, DWORD dwIndex, Ch* lpValueName, DWORD* lpcchValueName, DWORD* lpType, BYTE* lpData,
                  DWORD* lpcbData) {
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Value v;
  LONG rc = ops::EnumValue(hKey, dwIndex, &v);
  if (rc != ERROR_SUCCESS) return rc;
  const auto& name = Form<Ch>::NameOut(v.name);
  rc = CopyName<Ch>(name, lpValueName, lpcchValueName);
  if (rc != ERROR_SUCCESS) return rc;
  if (lpType) *lpType = v.type;
  return CopyData(Form<Ch>::DataOut(v), lpData, lpcbData);
}

// The maxima are taken after conversion, because the longest name can differ between the forms:
// for "abc" and a name of two U+00E9, W reports 3 and A reports 4. Name maxima leave out the NUL,
// so a caller adds one when sizing a buffer; the data maximum is in bytes. A key without subkeys
// and values reports zeros.
template <class Ch>
LSTATUS QueryInfoKey(HKEY hKey, Ch* lpClass, DWORD* lpcchClass, DWORD* lpcSubKeys, DWORD* lpcbMaxSubKeyLen,
                     DWORD* lpcbMaxClassLen, DWORD* lpcValues, DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen,
                     DWORD* lpcbSecurityDescriptor, void* lpftLastWriteTime) {
  std::vector<std::u16string> subkeys;
  std::vector<Value> values;
  LONG rc = ops::QueryInfo(hKey, &subkeys, &values);
  if (rc != ERROR_SUCCESS) return rc;
  std::size_t maxSub = 0, maxName = 0, maxData = 0;
  for (const auto& s : subkeys) maxSub = std::max(maxSub, Form<Ch>::NameOut(s).size());
  for (const auto& v : values) {
    maxName = std::max(maxName, Form<Ch>::NameOut(v.name).size());
    maxData = std::max(maxData, Form<Ch>::DataOut(v).size());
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

}  // namespace

// Ch is deduced from the name pointer, which is what picks the UTF-16 or UTF-8 conversions. The
// unnamed DWORD is ignored.
LSTATUS RegOpenKeyExW(HKEY k, LPCWSTR sub, DWORD, REGSAM sam, PHKEY out) { return OpenKey(k, sub, sam, out); }
LSTATUS RegOpenKeyExA(HKEY k, const char* sub, DWORD, REGSAM sam, PHKEY out) { return OpenKey(k, sub, sam, out); }

// Key class, options and security attributes are accepted but have no effect on the key.
LSTATUS RegCreateKeyExW(HKEY k, LPCWSTR sub, DWORD, LPWSTR, DWORD, REGSAM sam, const void*, PHKEY out,
                        DWORD* disposition) {
  return CreateKey(k, sub, sam, out, disposition);
}
LSTATUS RegCreateKeyExA(HKEY k, const char* sub, DWORD, char*, DWORD, REGSAM sam, const void*, PHKEY out,
                        DWORD* disposition) {
  return CreateKey(k, sub, sam, out, disposition);
}

LSTATUS RegCloseKey(HKEY hKey) { return ops::CloseKey(hKey); }

LSTATUS RegOverridePredefKey(HKEY hKey, HKEY hNewHKey) { return ops::OverridePredefined(hKey, hNewHKey); }

LSTATUS RegQueryValueExW(HKEY k, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* cb) {
  return QueryValue(k, name, type, data, cb);
}
LSTATUS RegQueryValueExA(HKEY k, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* cb) {
  return QueryValue(k, name, type, data, cb);
}

LSTATUS RegSetValueExW(HKEY k, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD cb) {
  return SetValue(k, name, type, data, cb);
}
LSTATUS RegSetValueExA(HKEY k, const char* name, DWORD, DWORD type, const BYTE* data, DWORD cb) {
  return SetValue(k, name, type, data, cb);
}

// A null name and an empty one both address the value with the empty name.
LSTATUS RegDeleteValueW(HKEY k, LPCWSTR name) { return ops::DeleteValue(k, Form<char16_t>::Name(name)); }
LSTATUS RegDeleteValueA(HKEY k, const char* name) { return ops::DeleteValue(k, Form<char>::Name(name)); }

LSTATUS RegDeleteKeyW(HKEY k, LPCWSTR sub) { return DeleteKey(k, sub); }
LSTATUS RegDeleteKeyA(HKEY k, const char* sub) { return DeleteKey(k, sub); }

// Null is let through here, unlike in RegDeleteKeyW: it becomes the empty path, for which the key
// is emptied but kept.
LSTATUS RegDeleteTreeW(HKEY k, LPCWSTR sub) { return ops::DeleteTree(k, Form<char16_t>::Name(sub)); }
LSTATUS RegDeleteTreeA(HKEY k, const char* sub) { return ops::DeleteTree(k, Form<char>::Name(sub)); }

LSTATUS RegEnumKeyExW(HKEY k, DWORD i, LPWSTR name, DWORD* cch, DWORD*, LPWSTR cls, DWORD* cchCls, void* ft) {
  return EnumKey(k, i, name, cch, cls, cchCls, ft);
}
LSTATUS RegEnumKeyExA(HKEY k, DWORD i, char* name, DWORD* cch, DWORD*, char* cls, DWORD* cchCls, void* ft) {
  return EnumKey(k, i, name, cch, cls, cchCls, ft);
}

LSTATUS RegEnumValueW(HKEY k, DWORD i, LPWSTR name, DWORD* cch, DWORD*, DWORD* type, BYTE* data, DWORD* cb) {
  return EnumValue(k, i, name, cch, type, data, cb);
}
LSTATUS RegEnumValueA(HKEY k, DWORD i, char* name, DWORD* cch, DWORD*, DWORD* type, BYTE* data, DWORD* cb) {
  return EnumValue(k, i, name, cch, type, data, cb);
}

LSTATUS RegQueryInfoKeyW(HKEY k, LPWSTR cls, DWORD* cchCls, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                         DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                         DWORD* securityDescriptor, void* ft) {
  return QueryInfoKey(k, cls, cchCls, subKeys, maxSubKeyLen, maxClassLen, values, maxValueNameLen, maxValueLen,
                      securityDescriptor, ft);
}
LSTATUS RegQueryInfoKeyA(HKEY k, char* cls, DWORD* cchCls, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                         DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                         DWORD* securityDescriptor, void* ft) {
  return QueryInfoKey(k, cls, cchCls, subKeys, maxSubKeyLen, maxClassLen, values, maxValueNameLen, maxValueLen,
                      securityDescriptor, ft);
}
