#pragma once
// A set-up made as the customization makes it, with its automation face,
// and the product error a failure left.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "client/entities/customization/rbt/customization_rbt.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/customization/rbt_section.h"

namespace qv::testing {

// Hidden as the set-up's class is, whose pointer it keeps.
struct [[gnu::visibility("hidden")]] RbtSetUp {
  RbtSetUp() {
    EXPECT_EQ(CCustomizationRBT::Create(section), S_OK);
    rbt = static_cast<CCustomizationRBT*>(section.get());
    EXPECT_EQ(rbt->QueryDispatch(reinterpret_cast<IDispatch**>(&dispatch)), S_OK);
    EXPECT_EQ(dispatch->QueryInterface(IID_ICustomizationRBT2, reinterpret_cast<void**>(&face)), S_OK);
  }
  // Loads a section text; its result.
  HRESULT Load(const RbtSection& text) { return section->LoadFromSection(CBstr(text.Text())); }
  bool Updated() {
    VARIANT_BOOL updated = VARIANT_FALSE;
    EXPECT_EQ(face->get_Updated(&updated), S_OK);
    return updated == VARIANT_TRUE;
  }
  CBstr Changes() {
    CBstr changes;
    EXPECT_EQ(section->GetChanges(changes), S_OK);
    return changes;
  }

  std::shared_ptr<customization::CCustomizationSection> section;
  CCustomizationRBT* rbt = nullptr;
  CComPtr<IDispatch> dispatch;
  CComPtr<ICustomizationRBT2> face;
};

using ProductError = std::pair<unsigned, std::u16string>;

inline ProductError Error(unsigned code, std::u16string text) { return {code, std::move(text)}; }

// The question or answer object behind a dispatch.
template <class Face>
CComPtr<Face> As(IDispatch* object) {
  CComPtr<Face> face;
  if (object) object->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
  return face;
}

// The IDs of a list of questions or answers, in list order.
template <class Face>
std::vector<LONG> IdsOf(IList* list) {
  std::vector<LONG> ids;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return ids;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    LONG id = 0;
    if (item.vt == VT_DISPATCH) As<Face>(item.pdispVal)->get_ID(&id);
    VariantClear(&item);
    ids.push_back(id);
  }
  return ids;
}

}  // namespace qv::testing
