#pragma once
// What a value list holds, in order, read through its own members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"

namespace qv::testing {

// A list of numbers; -999 stands for an item that is not one.
inline std::vector<LONG> Numbers(IList* list) {
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  std::vector<LONG> values;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    values.push_back(item.vt == VT_I4 ? item.lVal : -999);
    VariantClear(&item);
  }
  return values;
}

// A list of texts; every item is expected to be one.
inline std::vector<std::u16string> Texts(IList* list) {
  std::vector<std::u16string> items;
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    EXPECT_EQ(item.vt, VT_BSTR);
    items.emplace_back(qv::BstrView(item.bstrVal));
    VariantClear(&item);
  }
  return items;
}

}  // namespace qv::testing
