#pragma once
// Over a fixture of the test instances (or of the runs, which builds on
// it): the parameters of test 12, "user" (1) and "password" (2), and of
// test 13, "other" (3); instance 40 gives "user" the value "bob". Served as
// the server serves them, with the parameter factories registered as the
// module registers them.
#include <string>
#include <vector>

#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/idl/entity_base.h"
#include "client/idl/list.h"
#include "tests/client/entities/test_plan/parameters/parameter_field_rows.h"
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::testing {

template <class Base>
class WithParameterValues : public Base {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Base::SetUp());
    this->requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::TestParamsSchema());
      store.AddTable(gateway::StepParamsSchema());
      store.Insert(u"TEST_PARAMS", 1, {{u"TP_TEST_ID", u"12"}, {u"TP_NAME", u"user"}, {u"TP_REF_COUNT", u"1"}});
      store.Insert(u"TEST_PARAMS", 2, {{u"TP_TEST_ID", u"12"}, {u"TP_NAME", u"password"}, {u"TP_REF_COUNT", u"0"}});
      store.Insert(u"TEST_PARAMS", 3, {{u"TP_TEST_ID", u"13"}, {u"TP_NAME", u"other"}, {u"TP_REF_COUNT", u"0"}});
      store.Insert(u"STEP_PARAMS", 1, {{u"SP_PARAM_ID", u"1"}, {u"SP_OWNER_ID", u"40"}, {u"SP_ENTITY", u"TESTCYCL"},
                                       {u"SP_PARAM_ACTUAL_VALUE", u"bob"}});
    });
    this->requests_->ServeSimpleKeyTables(this->gateway_,
                                          {{u"TEST_PARAMS", u"TP_TEST_ID", u""}, {u"STEP_PARAMS", u"SP_PARAM_ID", u""}});
    RegisterParameterFactories();
  }
  void TearDown() override {
    UnregisterParameterFactories();
    Base::TearDown();
  }
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = Base::FieldRows();
    AddParameterFieldRows(rows);
    return rows;
  }

  // "name=value" of every item an owner's parameter value factory lists.
  static std::vector<std::u16string> ListedValues(IDispatch* made) {
    std::vector<std::u16string> listed;
    CComPtr<IBaseFactory> factory;
    if (!made || FAILED(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return listed;
    CComPtr<IList> list;
    EXPECT_EQ(factory->NewList(nullptr, &list), S_OK);
    LONG count = 0;
    if (list) list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<IBaseField> field;
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
      }
      VariantClear(&item);
      const auto text = [&field](const char16_t* column) {
        VARIANT value;
        VariantInit(&value);
        BSTR name = AllocBstr(column);
        if (field) field->get_Field(name, &value);
        SysFreeString(name);
        std::u16string read = value.vt == VT_BSTR && value.bstrVal ? std::u16string(CBstr(value.bstrVal).View()) : u"";
        VariantClear(&value);
        return read;
      };
      listed.push_back(text(u"TP_NAME") + u"=" + text(u"SP_PARAM_ACTUAL_VALUE"));
    }
    return listed;
  }
};

}  // namespace qv::testing
