// A factory's subtype by its ID on a factory bound to a project opened at
// the gateway: the subtypes it loaded first, then the project's answer.
#include <gtest/gtest.h>

#include "client/core/values/variant_list.h"
#include "client/framework/template_support/subtype_lookup.h"
#include "client/idl/entity_subtypes.h"
#include "platform/automation/bstr.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/client/framework/template_support/fake_subtype.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

class FactorySubtypes : public FactoryAtTheGateway {
 protected:
  // What the project answers for the ID, as the factory's fallback.
  HRESULT ProjectsAnswer(const char16_t* id) {
    CComPtr<IDispatch> info;
    return factory_->Project()->GetSubtypeInfo(factory_->Link(), factory_->TableName(), CBstr(id), &info);
  }
};

TEST_F(FactorySubtypes, ALoadedSubtypeIsFoundThereAndAnyOtherIsTheProjectsAnswer) {
  CComPtr<IDispatch> loaded(static_cast<IDispatch*>(new FakeSubtype(u"bug-major")));
  CComPtr<IList> list;
  ASSERT_EQ(CVariantList::CreateList(&list), S_OK);
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = loaded.get();
  ASSERT_EQ(list->Add(item), S_OK);

  BSTR id = SysAllocString(u"BUG-MAJOR");
  IDispatch* result = nullptr;
  EXPECT_EQ(FactoryGetSubtype(*factory_, list.get(), id, &result), S_OK);
  EXPECT_EQ(result, loaded.get());
  if (result) result->Release();
  SysFreeString(id);

  // Not among the loaded ones, or nothing loaded: the project's answer,
  // whatever it is, and no subtype.
  id = SysAllocString(u"bug-minor");
  const HRESULT project = ProjectsAnswer(u"bug-minor");
  for (IList* subtypes : {list.get(), static_cast<IList*>(nullptr)}) {
    result = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(FactoryGetSubtype(*factory_, subtypes, id, &result), project);
    if (FAILED(project)) {
      EXPECT_EQ(result, nullptr);
    }
    if (result) result->Release();
  }
  SysFreeString(id);
}

TEST_F(FactorySubtypes, NeedsAResultAndAFactoryBoundToAProject) {
  CComPtr<IDispatch> loaded(static_cast<IDispatch*>(new FakeSubtype(u"s1")));
  CComPtr<IList> list;
  ASSERT_EQ(CVariantList::CreateList(&list), S_OK);
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = loaded.get();
  ASSERT_EQ(list->Add(item), S_OK);
  BSTR id = SysAllocString(u"s1");
  EXPECT_EQ(FactoryGetSubtype(*factory_, list.get(), id, nullptr), E_POINTER);

  // Subtypes belong to a project: a factory without one looks at none.
  TableFactory unbound(2, u"BUG");
  IDispatch* result = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(FactoryGetSubtype(unbound, list.get(), id, &result), E_FAIL);
  EXPECT_EQ(result, nullptr);
  SysFreeString(id);
}

}  // namespace
}  // namespace qv::testing
