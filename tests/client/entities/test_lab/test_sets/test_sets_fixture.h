#pragma once
// The test sets of a project opened through the real transport at the
// loopback gateway: the CYCLE table with the default test set (0) and
// test sets of folders 12 and 17 (the project's two folders), a test instance and two runs of test set
// 5, and the factories of test sets, conditions and links registered as
// the module registers them.
#include <string>
#include <vector>

#include "client/entities/test_lab/conditions/condition_factory.h"
#include "client/entities/test_lab/test_sets/test_set_factory.h"
#include "client/framework/link_factories/trace_factory.h"
#include "platform/automation/safearray.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {

class TestSetsAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  static constexpr LONG kStatusGroup = 3;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    // The user's group may change the instances' status (a purge or reset
    // asks it).
    customization_->userGroups[u"alice"] = {kStatusGroup};
    customization_->fields[{u"TESTCYCL", u"TC_STATUS"}].grant = {kStatusGroup};
    store_.AddTable(gateway::TestSetSchema());
    store_.AddTable(gateway::TestSetFolderSchema());
    store_.AddTable(gateway::TestInstanceSchema());
    store_.AddTable(gateway::RunSchema());
    store_.Insert(u"CYCLE", 0, {{u"CY_CYCLE", u"default"}, {u"CY_FOLDER_ID", u"-2"}});
    store_.Insert(u"CYCLE", 5, {{u"CY_CYCLE", u"Smoke old"}, {u"CY_FOLDER_ID", u"12"}, {u"CY_CYCLE_VER_STAMP", u"1"},
                                {u"CY_DESCRIPTION", Conditions()}});
    store_.Insert(u"CYCLE", 10, {{u"CY_CYCLE", u"Regression"}, {u"CY_FOLDER_ID", u"12"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
    store_.Insert(u"CYCLE", 11, {{u"CY_CYCLE", u"Nightly"}, {u"CY_FOLDER_ID", u"17"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
    for (const long folder : {12, 17}) store_.Insert(u"CYCL_FOLD", folder, {{u"CF_FATHER_ID", u"0"}});
    store_.Insert(u"TESTCYCL", 31, {{u"TC_CYCLE_ID", u"5"}, {u"TC_STATUS", u"Passed"}});
    store_.Insert(u"RUN", 41, {{u"RN_CYCLE_ID", u"5"}, {u"RN_TESTCYCL_ID", u"31"}});
    store_.Insert(u"RUN", 42, {{u"RN_CYCLE_ID", u"5"}, {u"RN_TESTCYCL_ID", u"31"}});
    requests_->ServeTestSets(gateway_);
    // The link makes the classes' factories as the module's does.
    RegisterFactoryClasses();
    RegisterTestSetFactory();
    RegisterConditionFactory();
    InstallLinkFactoryClasses();
  }
  void TearDown() override {
    UninstallLinkFactoryClasses();
    UnregisterConditionFactory();
    UnregisterTestSetFactory();
    UnregisterFactoryClasses();
    FactoryClassAtTheGateway::TearDown();
  }
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = BugFieldRows();
    const Properties system{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column : {u"CY_CYCLE_ID", u"CY_CYCLE", u"CY_FOLDER_ID", u"CY_STATUS", u"CY_DESCRIPTION",
                                   u"CY_PINNED_BASELINE", u"CY_HAS_LINKAGE", u"CY_CYCLE_VER_STAMP"}) {
      rows.push_back(Field(column, u"CYCLE", system));
    }
    return rows;
  }
  // Test set 5's stored conditions: numbers 0 and 4.
  static std::u16string Conditions() {
    CFrec records;
    const char16_t* rows[][6] = {{u"0", u"1", u"2", u"7~1", u"3~1", u"after smoke"},
                                 {u"4", u"1", u"1", u"7~2", u"12~3", u""}};
    const char16_t* columns[] = {u"CN_COND_ID", u"CN_TYPE", u"CN_VALUE", u"CN_TARGET", u"CN_SOURCE", u"CN_DESCRIPTION"};
    for (const auto& row : rows) {
      for (int i = 0; i < 6; ++i) records.Add(columns[i], row[i]);
      records.EndRecord();
    }
    return records.GetText().Str();
  }

  // The connection's test-set factory (bound to no folder).
  CComPtr<ITestSetFactory2> TestSets() {
    CComPtr<IBaseFactory3> bound = Bound(u"CTestSetFactory");
    CComPtr<ITestSetFactory2> factory;
    if (bound) bound->QueryInterface(ITestSetFactory2::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  template <class Face>
  static CComPtr<Face> As(IUnknown* object) {
    CComPtr<Face> face;
    if (object) object->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  // The first record of a request.
  static CFrec Record(const std::u16string& text) {
    CFrec record{CBstr(text)};
    record.ReadRecord();
    return record;
  }
  // An array of VARIANTs, each given as a text or a number.
  struct Element {
    Element(const char16_t* text) : text(text) {}  // NOLINT: a table's cells
    Element(LONG number) : number(number), isNumber(true) {}  // NOLINT
    const char16_t* text = nullptr;
    LONG number = 0;
    bool isNumber = false;
  };
  static VARIANT ArrayOf(const std::vector<Element>& elements) {
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_VARIANT;
    array.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
    for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
      VARIANT value;
      VariantInit(&value);
      if (elements[i].isNumber) {
        value.vt = VT_I4;
        value.lVal = elements[i].number;
      } else {
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(elements[i].text);
      }
      SafeArrayPutElement(array.parray, &i, &value);
      VariantClear(&value);
    }
    return array;
  }
  static std::u16string FieldText(IDispatch* item, const char16_t* column) {
    CComPtr<IBaseField> field = As<IBaseField>(item);
    if (!field) return u"(no field face)";
    VARIANT value;
    VariantInit(&value);
    BSTR name = SysAllocString(column);
    const HRESULT hr = field->get_Field(name, &value);
    SysFreeString(name);
    std::u16string text = FAILED(hr) ? u"(failed)" : CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }
};

}  // namespace qv::testing
