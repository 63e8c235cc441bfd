#pragma once
// The registry calls on UTF-16 names and raw data; the W and A entry points
// add the buffer conventions and, for the A forms, the UTF-8 conversions.
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/key_tree.h"
#include "platform/registry/registry.h"

namespace qv::registry::ops {

LONG OpenKey(HKEY parent, std::u16string_view sub, REGSAM sam, HKEY* out);
LONG CreateKey(HKEY parent, std::u16string_view sub, REGSAM sam, HKEY* out, DWORD* disposition);
LONG CloseKey(HKEY key);
LONG QueryValue(HKEY key, std::u16string_view name, Value* out);
LONG SetValue(HKEY key, std::u16string_view name, DWORD type, std::vector<BYTE> data);
LONG DeleteValue(HKEY key, std::u16string_view name);
LONG DeleteKey(HKEY key, std::u16string_view sub);
// An empty path empties the key itself.
LONG DeleteTree(HKEY key, std::u16string_view sub);
LONG EnumKey(HKEY key, DWORD index, std::u16string* name);
LONG EnumValue(HKEY key, DWORD index, Value* out);
LONG QueryInfo(HKEY key, std::vector<std::u16string>* subkeys, std::vector<Value>* values);
LONG OverridePredefined(HKEY predefined, HKEY target);

}  // namespace qv::registry::ops
