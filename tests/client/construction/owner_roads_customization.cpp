#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "tests/client/construction/owner_roads.h"

namespace qv::construction_test {
// Named apart: the areas' files are compiled as one unit.
namespace customization_roads {
namespace {

// An argument of a member on the way: a text, or a number when `text` is
// null.
struct Arg {
  const char16_t* text = nullptr;
  long number = 0;
};
Arg Text(const char16_t* text) { return Arg{text, 0}; }
Arg Number(long number) { return Arg{nullptr, number}; }

// One member a program calls on the way, late-bound by name; `item` > 0
// then takes that item (from 1) of the list the member handed out.
struct Hop {
  const char16_t* member;
  std::vector<Arg> args = {};
  long item = 0;
};

// A class and the members that lead to it from the connection.
struct Chain {
  const char16_t* className;
  std::vector<Hop> hops;
};

std::string Hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// Calls `member` with `args` and keeps the object it answers in `at`.
HRESULT Call(CComPtr<IDispatch>& at, std::u16string_view member, const std::vector<Arg>& args,
             qv::com::DispatchError& error) {
  std::vector<VARIANT> values(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    VariantInit(&values[i]);
    if (args[i].text) {
      values[i].vt = VT_BSTR;
      values[i].bstrVal = SysAllocString(args[i].text);
    } else {
      values[i].vt = VT_I4;
      values[i].lVal = args[i].number;
    }
  }
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = qv::com::CallMethod(at.get(), member, values, &result, {}, &error);
  for (VARIANT& value : values) VariantClear(&value);
  if (SUCCEEDED(hr)) {
    if (result.vt == VT_DISPATCH && result.pdispVal) {
      at = result.pdispVal;
    } else {
      hr = E_NOINTERFACE;  // no object handed out
    }
  }
  VariantClear(&result);
  return hr;
}

// The object at the end of the chain, or null with `why` naming the member
// that failed and how.
CComPtr<IUnknown> Walk(IDispatch* connection, const std::vector<Hop>& hops, std::string& why) {
  CComPtr<IDispatch> at(connection);
  std::string path = "QvConnection";
  for (const Hop& hop : hops) {
    path += "." + qv::text::Utf16ToUtf8(hop.member);
    qv::com::DispatchError error;
    HRESULT hr = Call(at, hop.member, hop.args, error);
    if (SUCCEEDED(hr) && hop.item > 0) {
      path += ".Item(" + std::to_string(hop.item) + ")";
      hr = Call(at, u"Item", {Number(hop.item)}, error);
    }
    if (FAILED(hr)) {
      // A member's own failure comes back wrapped: name its code.
      why = path + " failed " + Hex(hr == DISP_E_EXCEPTION && FAILED(error.scode) ? error.scode : hr);
      if (!error.description.empty()) why += ": " + qv::text::Utf16ToUtf8(error.description);
      return {};
    }
  }
  return CComPtr<IUnknown>(at.get());
}

const Hop kCustomization{u"Customization"};

// From the sample project's customization: its users, groups, actions,
// "Bug Status" list, BUG fields, permissions, types and risk questions.
// Sections the project does not fill (mail conditions, KPI and breakdown
// types, business views) hand out their items as a program adds them.
const std::vector<Chain>& Chains() {
  static const std::vector<Chain> chains = {
      {u"Customization", {kCustomization}},
      {u"CustomizationActions", {kCustomization, {u"Actions"}}},
      {u"CustomizationAction", {kCustomization, {u"Actions"}, {u"Actions", {}, 1}}},
      {u"CustomizationFields", {kCustomization, {u"Fields"}}},
      {u"CustomizationField", {kCustomization, {u"Fields"}, {u"Fields", {Text(u"BUG")}, 1}}},
      {u"CustomizationLists", {kCustomization, {u"Lists"}}},
      {u"CustomizationList", {kCustomization, {u"Lists"}, {u"List", {Text(u"Bug Status")}}}},
      {u"CustomizationListNode",
       {kCustomization, {u"Lists"}, {u"List", {Text(u"Bug Status")}}, {u"RootNode"}}},
      {u"CustomizationModules", {kCustomization, {u"Modules"}}},
      {u"CustomizationWorkflow", {kCustomization, {u"Workflow"}}},
      {u"CustomizationMailConditions", {kCustomization, {u"MailConditions"}}},
      {u"CustomizationMailCondition",
       {kCustomization,
        {u"MailConditions"},
        {u"AddCondition", {Text(u"Road"), Number(1), Text(u"[BG_STATUS] = Open")}}}},
      {u"CustomizationKPITypes", {kCustomization, {u"KPITypes"}}},
      {u"CustomizationKPIType",
       {kCustomization, {u"KPITypes"}, {u"AddKPIType", {Text(u"Road"), Text(u"Count"), Text(u"REQ")}}}},
      {u"CustomizationBreakdownTypes",
       {kCustomization,
        {u"KPITypes"},
        {u"AddKPIType", {Text(u"Road breakdowns"), Text(u"Count"), Text(u"REQ")}},
        {u"BreakdownTypes"}}},
      {u"CustomizationBreakdownType",
       {kCustomization,
        {u"KPITypes"},
        {u"AddKPIType", {Text(u"Road breakdown"), Text(u"Count"), Text(u"REQ")}},
        {u"BreakdownTypes"},
        {u"AddBreakdownType", {Text(u"Road")}}}},
      {u"CustomizationBusinessViews", {kCustomization, {u"BusinessViews"}}},
      {u"CustomizationBusinessView",
       {kCustomization, {u"BusinessViews"}, {u"AddBusinessView", {Text(u"Road"), Text(u"Road view")}}}},
      {u"CustomizationPermissions", {kCustomization, {u"Permissions"}}},
      {u"CustomizationTransitionRules",
       {kCustomization, {u"Permissions"}, {u"TransitionRules", {Text(u"BUG"), Text(u"BG_STATUS"), Text(u"Viewer")}}}},
      {u"CustomizationTransitionRule",
       {kCustomization,
        {u"Permissions"},
        {u"TransitionRules", {Text(u"BUG"), Text(u"BG_STATUS"), Text(u"Viewer")}},
        {u"AddTransitionRule"}}},
      {u"CustomizationTypes", {kCustomization, {u"Types"}}},
      // Requirement types are entity type 0; 3 is "Functional".
      {u"CustomizationReqType",
       {kCustomization, {u"Types"}, {u"GetEntityCustomizationType", {Number(0), Number(3)}}}},
      {u"CustomizationTypedField",
       {kCustomization,
        {u"Types"},
        {u"GetEntityCustomizationType", {Number(0), Number(3)}},
        {u"Field", {Text(u"RQ_REQ_STATUS")}}}},
      {u"CustomizationSubtype", {kCustomization, {u"Types"}, {u"GetDefaultSubtype", {Text(u"TEST")}}}},
      {u"EntitySubtype",
       {kCustomization, {u"Types"}, {u"GetDefaultSubtype", {Text(u"TEST")}}, {u"GetEntitySubtype"}}},
      {u"CustomizationRelations", {kCustomization, {u"Relations"}}},
      {u"CustomizationEntitiesMetadata", {kCustomization, {u"EntitiesMetadata"}}},
      {u"CustomizationEntityAttributes", {kCustomization, {u"EntityAttributes"}}},
      {u"CustomizationEntityAttribute",
       {kCustomization, {u"EntityAttributes"}, {u"GetEntityAttributes", {Text(u"REQ")}, 1}}},
      {u"CustomizationReportProjectTemplates", {kCustomization, {u"ReportProjectTemplates"}}},
      {u"CustomizationReportProjectTemplate",
       {kCustomization,
        {u"ReportProjectTemplates"},
        {u"GetReportProjectTemplate", {Text(u"Summary"), Text(u"Excel")}}}},
      {u"CustomizationUsersGroups", {kCustomization, {u"UsersGroups"}}},
      {u"CustomizationUsersGroup", {kCustomization, {u"UsersGroups"}, {u"Group", {Text(u"Viewer")}}}},
      {u"CustomizationUsers", {kCustomization, {u"Users"}}},
      {u"CustomizationUser", {kCustomization, {u"Users"}, {u"User", {Text(u"alice")}}}},
      // The policy's administrators are the project's users as the site
      // keeps them.
      {u"ProjectUser", {{u"PolicyStatus"}, {u"Administrators", {}, 1}}},
      {u"ActionPermission", {{u"ActionPermission"}}},
      {u"CustomizationRBT", {kCustomization, {u"RBT"}}},
      {u"CustomizationRBTQuestion", {kCustomization, {u"RBT"}, {u"BIQuestions", {}, 1}}},
      {u"CustomizationRBTAnswer", {kCustomization, {u"RBT"}, {u"BIQuestions", {}, 1}, {u"Answers", {}, 1}}},
  };
  return chains;
}

}  // namespace
}  // namespace customization_roads

std::span<const OwnerRoad> CustomizationOwnerRoads() {
  using customization_roads::Chain;
  static const std::vector<OwnerRoad> roads = [] {
    std::vector<OwnerRoad> made;
    for (const Chain& chain : customization_roads::Chains()) {
      made.push_back({chain.className, [&chain](OwnerRoadStart& start, std::string& why) {
                        return customization_roads::Walk(start.connection, chain.hops, why);
                      }});
    }
    return made;
  }();
  return roads;
}

}  // namespace qv::construction_test
