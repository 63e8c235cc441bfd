#pragma once
// Maps from an id text to a held object, for one call of the children-lists
// building: ids that differ only in letter case are one key. An entry holds
// one reference; replacing, removing or clearing it lets that go.
#include <string>
#include <unordered_map>

#include "client/idl/entity_base.h"
#include "client/idl/zeph.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

struct IdTextHashNoCase {
  std::size_t operator()(const std::u16string& text) const { return qv::text::HashNoCase(text); }
};
struct IdTextEqualNoCase {
  bool operator()(const std::u16string& a, const std::u16string& b) const { return qv::text::EqualsNoCase(a, b); }
};

template <class T>
using CBstrPtrMap = std::unordered_map<std::u16string, CComPtr<T>, IdTextHashNoCase, IdTextEqualNoCase>;

// The parents of a children-lists call by their id text.
using ItemsById = CBstrPtrMap<IBaseField>;
// The child lists of a children-lists call by their parent's id text.
using ChildListsById = CBstrPtrMap<IList>;
