// A KPI type's breakdown types end to end: the real KPITypes and
// BreakdownTypes sections loaded into one customization from the
// gateway's customization server, the KPI type asked through the
// customization's automation object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/entities/customization/breakdown/breakdown_types.h"
#include "client/entities/customization/breakdown/kpi_breakdown_maker.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/named_collections/kpi_types.h"
#include "client/entities/customization/named_collections/named_makers.h"
#include "client/entities/customization/section_data.h"
#include "client/entities/customization/section_registry.h"
#include "client/idl/customization.h"
#include "client/idl/customization_breakdown.h"
#include "client/idl/customization_named.h"
#include "platform/automation/bstr.h"
#include "tests/client/entities/customization/customization_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::customization::HeaderConvention;
using qv::customization::SectionRow;
using qv::testing::Arg;

// Three KPI types whose ids are what the breakdown rows refer to. "Coverage" (30) has no breakdown
// row, which provides the empty case.
std::u16string KPITypesData() {
  const std::vector<std::u16string> columns = {u"KPIT_ID", u"KPIT_NAME", u"KPIT_MEASUREMENT_TYPE", u"KPIT_ENTITY_TYPE"};
  const std::vector<SectionRow> rows = {
      {{u"KPIT_ID", u"10"}, {u"KPIT_NAME", u"Defect trend"}, {u"KPIT_MEASUREMENT_TYPE", u"count"}, {u"KPIT_ENTITY_TYPE", u"BUG"}},
      {{u"KPIT_ID", u"20"}, {u"KPIT_NAME", u"Open defects"}, {u"KPIT_MEASUREMENT_TYPE", u"count"}, {u"KPIT_ENTITY_TYPE", u"BUG"}},
      {{u"KPIT_ID", u"30"}, {u"KPIT_NAME", u"Coverage"}, {u"KPIT_MEASUREMENT_TYPE", u"percent"}, {u"KPIT_ENTITY_TYPE", u"REQ"}}};
  return qv::customization::WriteSectionData(columns, rows, HeaderConvention::kNamed).Str();
}

// Only id, name and KPI type vary, since these tests look at which type a row belongs to. The rest
// is filled with fixed values so that each column of the header has one.
SectionRow BreakdownRow(const char16_t* id, const char16_t* name, const char16_t* kpiType) {
  return {{u"KPIBT_ID", id},
          {u"KPIBT_NAME", name},
          {u"KPIBT_KPIT_ID", kpiType},
          {u"KPIBT_DEFAULT_GRAPH_LAYOUT", u"pie"},
          {u"KPIBT_FILTER", u"[Filter]"},
          {u"KPIBT_GROUP_BY_SF_COLUMN_NAME", u"BG_STATUS"},
          {u"KPIBT_FUNCTION_NAME", u"COUNT"},
          {u"KPIBT_FUNCTION_FIELD", u"BG_BUG_ID"},
          {u"KPIBT_ENABLED", u"Y"}};
}

// Rows 1 and 2 belong to KPI type 10 and row 3 to 20. These ids must stay in step with
// KPITypesData, as a row is tied to its KPI type by KPIBT_KPIT_ID alone.
std::u16string BreakdownData() {
  const std::vector<std::u16string> columns = {
      u"KPIBT_ID",     u"KPIBT_NAME",         u"KPIBT_KPIT_ID",       u"KPIBT_DEFAULT_GRAPH_LAYOUT",
      u"KPIBT_FILTER", u"KPIBT_GROUP_BY_SF_COLUMN_NAME", u"KPIBT_FUNCTION_NAME", u"KPIBT_FUNCTION_FIELD",
      u"KPIBT_ENABLED"};
  return qv::customization::WriteSectionData(columns,
                                             {BreakdownRow(u"1", u"By status", u"10"),
                                              BreakdownRow(u"2", u"By severity", u"10"),
                                              BreakdownRow(u"3", u"By owner", u"20")},
                                             HeaderConvention::kNamed)
      .Str();
}

class KPITypeBreakdowns : public ::testing::Test {
 protected:
  // Registers the makers and fills the server but does not load. Each test calls Load itself, so
  // it can still change the registered makers first.
  void SetUp() override {
    qv::customization::InstallNamedSections();
    qv::customization::InstallBreakdownTypesSection();
    qv::customization::InstallKPITypeBreakdownMaker();
    server_.SetSection(u"KPITypes", u"k1", KPITypesData());
    server_.SetSection(u"BreakdownTypes", u"b1", BreakdownData());
  }
  // The registrations outlive the fixture, so each name is given an empty maker again, which
  // leaves the customization of a later test without that section unless it is installed anew.
  void TearDown() override {
    for (const char16_t* name : {u"MailConditions", u"KPITypes", u"BusinessViews", u"BreakdownTypes"}) {
      qv::customization::RegisterSectionMaker(name, {});
    }
  }
  // Makes the customization over the makers registered now and loads it.
  void Load() {
    qv::customization::CustomizationSetup setup;
    // The tests query the sections as soon as Load returns, so nothing may still be loading in the
    // background.
    setup.backgroundLoad = false;
    auto core = std::make_shared<qv::customization::CCustomization>(
        std::make_unique<qv::testing::InProcessServer>(server_), setup);
    // Made over no link, then given the gateway's server and loaded.
    qv::customization::CCustomizationService::Create(core, CRemApiLinkXPtr(), service_);
    // A fatal assertion in this helper leaves only the helper, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop before they use an empty customization_.
    ASSERT_TRUE(service_);
    core->SetServer(std::make_unique<qv::testing::InProcessServer>(server_));
    ASSERT_EQ(core->Load(), S_OK);
    CComPtr<IDispatch> object;
    // From here on the tests hold the automation interface, the same way in that a client of the
    // customization takes.
    ASSERT_EQ(service_->QueryDispatch(&object), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_ICustomization, reinterpret_cast<void**>(&customization_)), S_OK);
  }
  // Walks from the customization to its KPITypes collection and asks that for the name. A failed
  // step is reported and gives an empty pointer, not a crash in this helper.
  CComPtr<ICustomizationKPIType> KPIType(const char16_t* name) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(customization_->get_KPITypes(&object), S_OK);
    CComPtr<ICustomizationKPITypes> types;
    if (object) object->QueryInterface(IID_ICustomizationKPITypes, reinterpret_cast<void**>(&types));
    CComPtr<IDispatch> found;
    if (types) {
      EXPECT_EQ(types->get_KPIType(Arg(name), &found), S_OK);
    }
    CComPtr<ICustomizationKPIType> type;
    if (found) found->QueryInterface(IID_ICustomizationKPIType, reinterpret_cast<void**>(&type));
    return type;
  }
  // Fetches a fresh collection on each call, so two calls for one KPI type show whether an
  // addition was kept behind the collection object. The name must exist, as the KPI type is used
  // without a check.
  CComPtr<ICustomizationBreakdownTypes> BreakdownsOf(const char16_t* kpiType) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(KPIType(kpiType)->get_BreakdownTypes(&object), S_OK);
    CComPtr<ICustomizationBreakdownTypes> breakdowns;
    if (object) object->QueryInterface(IID_ICustomizationBreakdownTypes, reinterpret_cast<void**>(&breakdowns));
    return breakdowns;
  }
  // Adds one entry for each list item, even when the item is no breakdown type, so a wrong item
  // shows up in the comparison instead of ending the run.
  static std::vector<std::u16string> Names(ICustomizationBreakdownTypes* breakdowns) {
    std::vector<std::u16string> names;
    CComPtr<IList> list;
    EXPECT_EQ(breakdowns->get_BreakdownTypes(&list), S_OK);
    LONG count = 0;
    if (list) list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<ICustomizationBreakdownType> type;
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(IID_ICustomizationBreakdownType, reinterpret_cast<void**>(&type));
      }
      // The item can be cleared before the name is read, because type holds a reference of its
      // own.
      VariantClear(&item);
      BSTR name = nullptr;
      if (type) type->get_Name(&name);
      names.emplace_back(qv::BstrView(name));
      SysFreeString(name);
    }
    return names;
  }

  qv::gateway::CustomizationServer server_;
  // Declared before customization_, so the interface pointer obtained from this service is
  // released first when the fixture is destroyed.
  std::shared_ptr<qv::customization::CCustomizationService> service_;
  CComPtr<ICustomization> customization_;
};

TEST_F(KPITypeBreakdowns, EachKPITypeListsItsOwnAndAddsToTheCustomizations) {
  ASSERT_NO_FATAL_FAILURE(Load());
  const auto trend = BreakdownsOf(u"Defect trend");
  ASSERT_TRUE(trend);
  EXPECT_EQ(Names(trend.get()), (std::vector<std::u16string>{u"By status", u"By severity"}));
  EXPECT_EQ(Names(BreakdownsOf(u"Open defects").get()), std::vector<std::u16string>{u"By owner"});
  // A KPI type without breakdown types gives an empty list with S_OK, not an error.
  EXPECT_EQ(Names(BreakdownsOf(u"Coverage").get()), std::vector<std::u16string>{});

  // One added through a KPI type is that type's and the customization's.
  CComPtr<IDispatch> added;
  ASSERT_EQ(BreakdownsOf(u"Coverage")->AddBreakdownType(Arg(u"By type"), &added), S_OK);
  // The collection used for the add was a temporary; finding "By type" through a new one proves
  // that the addition is stored in the section itself.
  EXPECT_EQ(Names(BreakdownsOf(u"Coverage").get()), std::vector<std::u16string>{u"By type"});
  CComPtr<IDispatch> own;
  // Asks the core for the section directly, past any KPI type, to get the collection that spans
  // them all.
  ASSERT_EQ(service_->Core()->GetSection(u"BreakdownTypes", u"Breakdown Types", &own), S_OK);
  CComPtr<ICustomizationBreakdownTypes> all;
  own->QueryInterface(IID_ICustomizationBreakdownTypes, reinterpret_cast<void**>(&all));
  // The loaded rows keep their order across KPI types and the added one comes last, although its
  // KPI type is none of theirs.
  EXPECT_EQ(Names(all.get()), (std::vector<std::u16string>{u"By status", u"By severity", u"By owner", u"By type"}));
}

TEST_F(KPITypeBreakdowns, ACustomizationWithoutTheSectionSaysItIsNotInitialized) {
  // An empty maker replaces the one from SetUp. It must happen before Load, since the
  // customization is made over the makers registered at that moment.
  qv::customization::RegisterSectionMaker(u"BreakdownTypes", {});
  ASSERT_NO_FATAL_FAILURE(Load());
  CComPtr<IDispatch> object;
  // The KPITypes section is still there, so the KPI type is found and only the request for its
  // breakdown types fails.
  const HRESULT hr = KPIType(u"Defect trend")->get_BreakdownTypes(&object);
  EXPECT_FALSE(object);
  EXPECT_EQ(qv::testing::ProductErrorOf(hr),
            (std::pair<unsigned, std::u16string>{5200u, u"Breakdown Types are not initialized."}));
}

}  // namespace
