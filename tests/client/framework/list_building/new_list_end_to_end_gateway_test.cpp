// A defect list end to end, as a script reads one: the project opened at
// the gateway, the connection's link hands out the defect factory of the
// registered classes, and late-bound calls list the open defects and read
// their fields, all on the one request the list sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/framework/factory_template/factory_object.h"
#include "platform/automation/bstr.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace qv::testing {
namespace {

class DefectsAtTheGateway : public FactoryAtTheGateway {
 protected:
  // A late-bound property read with one text argument (none when empty).
  static std::u16string Read(IDispatch* object, std::u16string_view property, std::u16string_view argument = {}) {
    VARIANT index;
    VariantInit(&index);
    if (!argument.empty()) {
      index.vt = VT_BSTR;
      index.bstrVal = qv::AllocBstr(argument);
    }
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = argument.empty() ? qv::com::GetProperty(object, property, &value)
                                        : qv::com::GetProperty(object, property, &value, {&index, 1});
    VariantClear(&index);
    const std::u16string text = SUCCEEDED(hr) ? CBstr::FromVariant(value) : u"(failed)";
    VariantClear(&value);
    return text;
  }

  // The factory's NewList called by name, as a script calls it.
  static CComPtr<IDispatch> NewList(IDispatch* factory, const std::u16string& filter) {
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = qv::AllocBstr(filter);
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(qv::com::CallMethod(factory, u"NewList", {&text, 1}, &result), S_OK);
    VariantClear(&text);
    CComPtr<IDispatch> list;
    if (result.vt == VT_DISPATCH) list = CComPtr<IDispatch>(result.pdispVal);
    VariantClear(&result);
    return list;
  }
};

TEST_F(DefectsAtTheGateway, AScriptListsTheOpenDefectsAndReadsTheirFields) {
  RegisterFactoryClasses();
  CComPtr<IDispatch> bugs;
  const HRESULT made = connectionObject_->Link().GetBugFactory(&bugs);
  UnregisterFactoryClasses();
  ASSERT_EQ(made, S_OK);

  const std::u16string open = gateway::testing::FilterOf(u"BG_STATUS", u"Open");
  CComPtr<IDispatch> list = NewList(bugs.get(), open);
  ASSERT_TRUE(list);
  ASSERT_EQ(Read(list.get(), u"Count"), u"3");
  std::vector<std::u16string> read;
  for (LONG i = 1; i <= 3; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(qv::com::GetProperty(list.get(), u"Item", &item, {&index, 1}), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    read.push_back(Read(item.pdispVal, u"ID") + u" " + Read(item.pdispVal, u"Field", u"BG_STATUS") + u" " +
                   Read(item.pdispVal, u"Field", u"BG_SUMMARY"));
    VariantClear(&item);
  }
  EXPECT_EQ(read, (std::vector<std::u16string>{u"1 Open Defect 1", u"3 Open Defect 3", u"5 Open Defect 5"}));
  // The items read what the list brought; the same filter again is the
  // list the project keeps.
  EXPECT_EQ(Sent(u"GetBugValue").size(), 1u);
  CComPtr<IDispatch> again = NewList(bugs.get(), open);
  EXPECT_EQ(again.get(), list.get());
  EXPECT_EQ(Sent(u"GetBugValue").size(), 1u);
}

}  // namespace
}  // namespace qv::testing
