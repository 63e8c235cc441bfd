#pragma once
// The ids of the entities a factory's list holds, in order, read through
// the items' own IBaseField; -1 stands for an item that is no entity or
// whose ID is no number, so that such an item shows in what a test
// compares instead of dropping out of it. A null list holds nothing.
#include <gtest/gtest.h>

#include <vector>

#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"

namespace qv::testing {

inline std::vector<LONG> IdsOf(IList* list) {
  std::vector<LONG> ids;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return ids;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    CComPtr<IBaseField> entity;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    }
    VariantClear(&item);
    VARIANT id;
    VariantInit(&id);
    const bool read = entity && SUCCEEDED(entity->get_ID(&id)) && SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4));
    ids.push_back(read ? id.lVal : -1);
    VariantClear(&id);
  }
  return ids;
}

}  // namespace qv::testing
