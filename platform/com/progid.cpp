/*
 * Translates between program identifiers and class identifiers by reading HKEY_CLASSES_ROOT. One
 * direction follows CurVer links until a name has a CLSID; the other reads a single key and copies
 * its text for the caller.
 */
#include "platform/com/progid.h"

#include <cstring>
#include <set>
#include <string>

#include "platform/automation/taskmem.h"
#include "platform/com/registry_text.h"
#include "platform/text/case.h"

using qv::com::detail::ReadString;

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = CLSID_NULL;
  std::u16string name(lpszProgID);
  // CurVer names another program identifier; a chain that comes back on
  // itself must not loop.
  std::set<std::u16string, qv::text::NoCaseLess> visited;
  // The insert fails for a name already seen: with A naming B and B naming A, the third step ends
  // the loop.
  while (!name.empty() && visited.insert(name).second) {
    if (const auto text = ReadString(HKEY_CLASSES_ROOT, name + u"\\CLSID")) {
      if (const auto clsid = qv::TryParseGuid(std::u16string_view(*text))) {
        *lpclsid = *clsid;
        return S_OK;
      }
      // A CLSID text that does not parse ends the search; CurVer is not tried as a fallback.
      return CO_E_CLASSSTRING;
    }
    const auto current = ReadString(HKEY_CLASSES_ROOT, name + u"\\CurVer");
    if (!current) break;
    name = *current;
  }
  return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  const auto progid = ReadString(HKEY_CLASSES_ROOT, u"CLSID\\" + qv::GuidToU16String(clsid) + u"\\ProgID");
  if (!progid || progid->empty()) return REGDB_E_CLASSNOTREG;
  // The size includes the terminator: a three-character name takes (3 + 1) * 2 = 8 bytes.
  const std::size_t bytes = (progid->size() + 1) * sizeof(char16_t);
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, progid->c_str(), bytes);
  *lplpszProgID = out;
  return S_OK;
}
