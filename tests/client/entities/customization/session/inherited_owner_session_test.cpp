// Items whose table names no owner field of its own take their parent's
// owner: a design step its test's, a component step and a component
// parameter their component's, a flow row its test's, an iteration its
// flow row's. Where the grants leave a change or a removal to owners, the
// sample account (group 3, no administrator) may change and remove such an
// item under a parent it owns, and may not under another user's. Each item
// is reached as a script reaches it, through the connection's factories,
// over the loopback gateway.
#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "tests/client/entities/customization/session/session_fixture.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/gateway/sample_project/sample_permissions.h"

namespace qv::testing {
namespace {

// One item of a table that takes its owner from a parent.
struct InheritingTable {
  const char* name;
  const char16_t* table;
  const char16_t* field;  // the field the grants leave to owners
  // The members a script walks from the connection to the factory that
  // holds the item, each with the index it is read with (0: none).
  std::vector<std::pair<const char16_t*, LONG>> road;
  LONG item;
};

const std::vector<InheritingTable>& Tables() {
  static const std::vector<InheritingTable> tables = {
      {"DesignStep", u"DESSTEPS", u"DS_STEP_NAME", {{u"TestFactory", 0}, {u"Item", 1}, {u"DesignStepFactory", 0}}, 81},
      {"ComponentStep",
       u"COMPONENT_STEP",
       u"CS_STEP_NAME",
       {{u"ComponentFactory", 0}, {u"Item", 7}, {u"ComponentStepFactory", 0}},
       71},
      {"ComponentParameter",
       u"FRAMEWORK_PARAM",
       u"FP_DESC",
       {{u"ComponentFactory", 0}, {u"Item", 7}, {u"ComponentParamFactory", 0}},
       61},
      {"FlowRow", u"BPTEST_TO_COMPONENTS", u"BC_NAME", {{u"BPComponentFactory", 0}}, 11},
      {"FlowIteration",
       u"BP_ITERATION",
       u"BPI_ORDER",
       {{u"BPComponentFactory", 0}, {u"Item", 11}, {u"BPIterationFactory", 0}},
       31},
  };
  return tables;
}

struct OwnerCase {
  InheritingTable table;
  bool accountOwnsParent;
};

std::string CaseName(const ::testing::TestParamInfo<OwnerCase>& info) {
  return std::string(info.param.table.name) + (info.param.accountOwnsParent ? "UnderTheAccounts" : "UnderAnothers");
}

std::vector<OwnerCase> Cases() {
  std::vector<OwnerCase> cases;
  for (const InheritingTable& table : Tables()) {
    for (const bool owns : {true, false}) cases.push_back({table, owns});
  }
  return cases;
}

// What a late-bound call left: the member's own failure, not the
// dispatcher's wrapping of it.
HRESULT Outcome(HRESULT hr, const com::DispatchError& error) { return hr == DISP_E_EXCEPTION ? error.scode : hr; }

class InheritedOwnerSession : public ConnectionSession, public ::testing::WithParamInterface<OwnerCase> {
 protected:
  InheritedOwnerSession() {
    const std::u16string owner = GetParam().accountOwnsParent ? std::u16string(gateway::SampleProject::Account().user)
                                                               : std::u16string(u"bob");
    // The sample account as it is: group 3, no administrator.
    project_.SetAccountGroupMask(u"1");
    // Group 0 may remove items of the five tables and change the fields;
    // group 3 only its own. Tests and components name their owner fields.
    gateway::PermissionSections sections;
    const std::initializer_list<std::u16string_view> inheriting = {u"DESSTEPS", u"COMPONENT_STEP", u"FRAMEWORK_PARAM",
                                                                   u"BPTEST_TO_COMPONENTS", u"BP_ITERATION"};
    for (gateway::PermissionRow row : gateway::SamplePermissions().tables) {
      std::u16string table;
      for (const auto& [column, value] : row) {
        if (column == u"TB_TABLE_NAME") table = value;
      }
      const auto set = [&row](std::u16string_view column, std::u16string value) {
        for (auto& [name, text] : row) {
          if (name == column) {
            text = std::move(value);
            return;
          }
        }
        row.emplace_back(std::u16string(column), std::move(value));
      };
      if (table == u"TEST") set(u"TB_OWNER_FIELD_NAME", u"TS_RESPONSIBLE");
      if (table == u"COMPONENT") set(u"TB_OWNER_FIELD_NAME", u"CO_CREATED_BY");
      for (const std::u16string_view name : inheriting) {
        if (table != name) continue;
        set(u"TB_GRANT_DELETE", u"8");
        set(u"TB_OWNER_SENSIBLE_DELETE", u"1");
      }
      sections.tables.push_back(std::move(row));
    }
    gateway::ServePermissionSections(project_.Customization(), sections);
    std::vector<customization::SectionRow> fields = gateway::SampleFieldRowsWithRights();
    for (customization::SectionRow& row : fields) {
      bool owned = false;
      for (const InheritingTable& table : Tables()) {
        for (const auto& [column, value] : row) owned = owned || (column == u"SF_COLUMN_NAME" && value == table.field);
      }
      if (!owned) continue;
      // A field every kind of item has: the flow row below is left without
      // a kind, since the sample customization describes none of a flow
      // row's kinds.
      for (const auto& [name, text] : {std::pair{u"SF_GRANT_MODIFY", u"8"}, std::pair{u"SF_OWNER_SENSIBLE", u"1"},
                                       std::pair{u"SF_IS_CROSS_SUBTYPE", u"Y"}}) {
        bool found = false;
        for (auto& [column, value] : row) {
          if (column != name) continue;
          value = text;
          found = true;
        }
        if (!found) row.emplace_back(name, text);
      }
    }
    gateway::ServeSampleFields(project_.Customization(), fields, u"0e1a7b");
    // The parents, owned by the case's user: test 1 (with step 81),
    // component 7 (with step 71 and parameter 61), flow test 5 (with flow
    // row 11 and its iteration 31).
    entities_.Update([&owner](gateway::ProjectStore& store) {
      store.Update(u"TEST", 1, u"TS_RESPONSIBLE", owner);
      store.Insert(u"TEST", 5,
                   {{u"TS_NAME", u"Checkout"}, {u"TS_SUBJECT", u"4"}, {u"TS_TYPE", u"FLOW"}, {u"TS_RESPONSIBLE", owner},
                    {u"TS_STEPS", u"0"}, {u"TS_CONFIGURATIONS_COUNT", u"0"}, {u"TS_TEST_VER_STAMP", u"1"}});
      store.Insert(u"DESSTEPS", 81,
                   {{u"DS_TEST_ID", u"1"}, {u"DS_STEP_NAME", u"Open"}, {u"DS_STEP_ORDER", u"1"}, {u"DS_VER_STAMP", u"1"}});
      store.Insert(u"COMPONENT", 7,
                   {{u"CO_NAME", u"Login"}, {u"CO_FOLDER_ID", u"2"}, {u"CO_CREATED_BY", owner}, {u"CO_VER_STAMP", u"1"}});
      store.Update(u"BPTEST_TO_COMPONENTS", 11, u"BC_SUBTYPE_ID", u"");
      store.Insert(u"COMPONENT_STEP", 71, {{u"CS_COMPONENT_ID", u"7"}, {u"CS_STEP_NAME", u"Type"}, {u"CS_STEP_ORDER", u"1"}});
    });
  }

  // The factory holding the case's item, walked to from the connection.
  CComPtr<IDispatch> Factory() {
    CComPtr<IDispatch> at(Opened().get());
    for (const auto& [member, index] : GetParam().table.road) {
      if (!at) break;
      VARIANT next;
      VariantInit(&next);
      const VARIANT position = VariantArg(index);
      const HRESULT hr = com::GetProperty(at.get(), member, &next,
                                          index ? std::span<const VARIANT>(&position, 1) : std::span<const VARIANT>());
      EXPECT_EQ(hr, S_OK) << text::Utf16ToUtf8(member);
      at = next.vt == VT_DISPATCH ? CComPtr<IDispatch>(next.pdispVal) : CComPtr<IDispatch>();
      VariantClear(&next);
    }
    return at;
  }
  CComPtr<IDispatch> Item(IDispatch* factory) {
    VARIANT got;
    VariantInit(&got);
    const VARIANT id = VariantArg(GetParam().table.item);
    EXPECT_EQ(com::GetProperty(factory, u"Item", &got, std::span<const VARIANT>(&id, 1)), S_OK);
    CComPtr<IDispatch> item(got.vt == VT_DISPATCH ? got.pdispVal : nullptr);
    VariantClear(&got);
    return item;
  }
  bool Held() {
    bool held = false;
    entities_.Update([&](gateway::ProjectStore& store) {
      held = store.HasRow(std::u16string(GetParam().table.table), GetParam().table.item);
    });
    return held;
  }

  gateway::SampleDefects entities_{gateway_};
};

TEST_P(InheritedOwnerSession, OnlyTheParentsOwnerChangesAndRemovesTheItem) {
  const bool owns = GetParam().accountOwnsParent;
  const CComPtr<IDispatch> factory = Factory();
  ASSERT_TRUE(factory);
  const CComPtr<IDispatch> item = Item(factory.get());
  ASSERT_TRUE(item);

  com::DispatchError error;
  const VariantArg fieldName(GetParam().table.field);
  const VARIANT field = fieldName;
  const VariantArg value(u"4");
  const HRESULT changed =
      Outcome(com::PutProperty(item.get(), u"Field", value, std::span<const VARIANT>(&field, 1), &error), error);
  if (owns) {
    EXPECT_EQ(changed, S_OK) << text::Utf16ToUtf8(ProductFailure(changed).second);
  } else {
    EXPECT_EQ(changed, ProductError(1300));
  }

  error = {};
  const VARIANT id = VariantArg(GetParam().table.item);
  const HRESULT removed = Outcome(
      com::CallMethod(factory.get(), u"RemoveItem", std::span<const VARIANT>(&id, 1), nullptr, {}, &error), error);
  if (owns) {
    EXPECT_EQ(removed, S_OK) << text::Utf16ToUtf8(ProductFailure(removed).second);
    EXPECT_FALSE(Held());
  } else {
    EXPECT_EQ(removed, ProductError(1422));
    EXPECT_TRUE(Held());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryInheritingTable, InheritedOwnerSession, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace qv::testing
