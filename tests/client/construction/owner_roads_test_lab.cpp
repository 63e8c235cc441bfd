#include <cstdio>
#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/requirement_faces.h"
#include "platform/automation/taskmem.h"
#include "platform/com/progid.h"
#include "platform/registry/registry.h"
#include "tests/client/construction/owner_roads.h"
#include "tests/client/support/variant_args.h"

namespace qv::construction_test {
namespace {

using qv::testing::NumberArg;

// A text argument that frees itself.
struct TextArg {
  explicit TextArg(std::u16string_view text) {
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  ~TextArg() { VariantClear(&value); }
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
  VARIANT value;
};


CComPtr<IDispatch> TestSet(OwnerRoadStart& start, std::string& why) {
  // The project's default test set, which every project has.
  const VARIANT id = NumberArg(0);
  return ObjectByName(ObjectByName(start.connection, u"TestSetFactory", why), u"Item", {&id, 1}, why);
}

CComPtr<IDispatch> ExecutionSettings(OwnerRoadStart& start, std::string& why) {
  return ObjectByName(TestSet(start, why), u"ExecutionSettings", why);
}

// The action parameters of the test-set-finished event (3) after its action
// was set to `action` (3 restarts, 0 does nothing).
CComPtr<IDispatch> ActionParams(OwnerRoadStart& start, LONG action, std::string& why) {
  CComPtr<IDispatch> settings = ExecutionSettings(start, why);
  if (!settings) return {};
  const VARIANT event = NumberArg(3);
  com::DispatchError error;
  const HRESULT set =
      com::PutProperty(settings.get(), u"OnExecEventSchedulerActionType", NumberArg(action), {&event, 1}, &error);
  if (FAILED(set)) {
    why = "OnExecEventSchedulerActionType could not be set: " + text::Utf16ToUtf8(error.description);
    return {};
  }
  return ObjectByName(settings, u"OnExecEventSchedulerActionParams", {&event, 1}, why);
}

// The default test set's execution started on this machine: the stand-in
// controller program built beside the client library is started for it.
CComPtr<IDispatch> Scheduler(OwnerRoadStart& start, std::string& why) {
  const TextArg here(u"");
  return ObjectByName(TestSet(start, why), u"StartExecution", {&here.value, 1}, why);
}

// The status of a run of `set` started on this machine, refreshed once,
// with the scheduler it came from (held by the caller: the controller
// program ends with it).
CComPtr<IDispatch> StatusOfARun(OwnerRoadStart& start, const CComPtr<IDispatch>& set, CComPtr<IDispatch>& scheduler,
                                std::string& why) {
  const TextArg here(u"");
  scheduler = ObjectByName(set, u"StartExecution", {&here.value, 1}, why);
  if (!scheduler) return {};
  // What the sample project does not answer by itself: the controller's
  // session token and approval, and no shared settings.
  start.gateway.Serve(u"CreateKembricToken", gateway::Answer().Text(u"run-token"));
  start.gateway.Serve(u"GetApprovalId", gateway::Answer().Text(u"approval"));
  start.gateway.Serve(u"GetCommonSetting", gateway::Answer().Text(u""));
  com::DispatchError error;
  HRESULT hr = com::CallMethod(scheduler.get(), u"Run", {}, nullptr, {}, &error);
  if (FAILED(hr)) {
    why = "Run failed: " + text::Utf16ToUtf8(error.description);
    return {};
  }
  CComPtr<IDispatch> status = ObjectByName(scheduler, u"ExecutionStatus", why);
  if (!status) return {};
  const TextArg all(u"all");
  VARIANT unforced;
  VariantInit(&unforced);
  unforced.vt = VT_BOOL;
  unforced.boolVal = VARIANT_FALSE;
  const VARIANT args[] = {all.value, unforced};
  hr = com::CallMethod(status.get(), u"RefreshExecStatusInfo", args, nullptr, {}, &error);
  if (FAILED(hr)) {
    why = "RefreshExecStatusInfo failed: " + text::Utf16ToUtf8(error.description);
    return {};
  }
  return status;
}

// The first event of a run of the default test set: it holds no tests, so
// the controller reports it finished at the first look, with the event that
// says so.
CComPtr<IDispatch> FirstEventOfARun(OwnerRoadStart& start, std::string& why) {
  CComPtr<IDispatch> scheduler;
  CComPtr<IDispatch> status = StatusOfARun(start, TestSet(start, why), scheduler, why);
  return ListItem(ObjectByName(status, u"EventsList", why), 1, why);
}

// The status of the first test of a run of a test set of the road's own,
// holding the sample test "Sign in" (test 1): the default test set stays
// empty for the roads that run it.
CComPtr<IDispatch> FirstTestStatusOfARun(OwnerRoadStart& start, std::string& why) {
  // Named, the test set is stored as it is made.
  const TextArg name(u"Class road run");
  CComPtr<IDispatch> set =
      ObjectByName(ObjectByName(start.connection, u"TestSetFactory", why), u"AddItem", {&name.value, 1}, why);
  if (!set) {
    why = "the test-set factory's " + why;
    return {};
  }
  const VARIANT test = NumberArg(1);
  if (!ObjectByName(ObjectByName(set, u"TSTestFactory", why), u"AddItem", {&test, 1}, why)) {
    why = "the test instances' " + why;
    return {};
  }
  CComPtr<IDispatch> scheduler;
  CComPtr<IDispatch> status = StatusOfARun(start, set, scheduler, why);
  return ListItem(status, 1, why);
}

CComPtr<IDispatch> Requirements(OwnerRoadStart& start, std::string& why) {
  return ObjectByName(start.connection, u"ReqFactory", why);
}

// The relation settings of the requirements each requirement traces to.
CComPtr<IDispatch> TracedToSettings(OwnerRoadStart& start, std::string& why) {
  const TextArg relation(u"REQ_TRACED_TO");
  const TextArg condition(u"AND");
  const TextArg filter(u"");
  const VARIANT args[] = {relation.value, condition.value, NumberArg(1), filter.value};
  return ObjectByName(Requirements(start, why), u"CreateTraceabilityMatrixRelationSettings", args, why);
}

// A new list holding the relation settings, as the matrix members take them.
CComPtr<IList> SettingsList(OwnerRoadStart& start, std::string& why) {
  CComPtr<IDispatch> settings = TracedToSettings(start, why);
  CComPtr<IList> list;
  if (!settings || FAILED(CVariantList::CreateList(&list))) return {};
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = settings.get();
  if (FAILED(list->Add(item))) {
    why = "the settings list took no item";
    return {};
  }
  return list;
}

CComPtr<IReqFactory5> MatrixFace(OwnerRoadStart& start, std::string& why) {
  // The sample project does not answer the matrix's requests by itself.
  start.entities.Requests().ServeTraceabilityMatrix(start.gateway);
  CComPtr<IDispatch> factory = Requirements(start, why);
  CComPtr<IReqFactory5> matrix;
  if (factory && FAILED(factory->QueryInterface(IReqFactory5::kIid, reinterpret_cast<void**>(&matrix)))) {
    why = "the requirement factory does not answer IReqFactory5";
  }
  return matrix;
}

// "<member> failed: <hr> <the thread's error description>".
std::string FailedWith(const char* member, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = std::string(member) + " failed: " + code;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    info->GetDescription(&description);
    if (description) text += " " + text::Utf16ToUtf8(description);
    SysFreeString(description);
    info->Release();
  }
  return text;
}

// The traceability matrix of requirement Access and the two below it: its
// statistics or its rows.
CComPtr<IDispatch> MatrixList(OwnerRoadStart& start, bool rows, std::string& why) {
  CComPtr<IReqFactory5> matrix = MatrixFace(start, why);
  CComPtr<IList> settings = SettingsList(start, why);
  if (!matrix || !settings) return {};
  CComPtr<IList> statistics, matrixRows, entities;
  const TextArg access(u"1,2,3");
  const HRESULT hr =
      matrix->CalculateTraceabilityMatrix(access.value.bstrVal, settings.get(), &statistics, &matrixRows, &entities);
  if (FAILED(hr)) {
    why = FailedWith("CalculateTraceabilityMatrix", hr);
    return {};
  }
  return CComPtr<IDispatch>(rows ? matrixRows.get() : statistics.get());
}

// The linked entities of requirement 1 by each relation.
CComPtr<IDispatch> LinkedEntitiesRow(OwnerRoadStart& start, std::string& why) {
  CComPtr<IReqFactory5> matrix = MatrixFace(start, why);
  CComPtr<IList> settings = SettingsList(start, why);
  if (!matrix || !settings) return {};
  CComPtr<IList> rows;
  const TextArg access(u"1");
  const HRESULT hr = matrix->GetAllLinkedEntities(access.value.bstrVal, settings.get(), &rows);
  if (FAILED(hr) || !rows) {
    why = FailedWith("GetAllLinkedEntities", hr);
    return {};
  }
  return ListItem(rows.get(), 1, why);
}

// Whether `object` answers to the class identifier `clsid` that
// entity_classes.def gives `className`, as a program sees it: the source of
// an error the object raises is the program identifier registered for its
// class. An entity class is not registered for creation, so the check
// registers a name of its own for it in the test program's registry first.
// `failing` is a member that fails on this object. Empty when it does.
std::string ClassIdentifierFault(IDispatch* object, std::u16string_view failing, std::span<const VARIANT> args,
                                 REFCLSID clsid, std::u16string_view className) {
  const std::u16string key = u"CLSID\\" + GuidToU16String(clsid) + u"\\ProgID";
  std::u16string name;
  LPOLESTR registered = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &registered)) && registered) {
    name = registered;
    CoTaskMemFree(registered);
  } else {
    name = u"ClassCheck." + std::u16string(className);
    HKEY made = nullptr;
    const std::u16string path = u"Software\\Classes\\" + key;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr) !=
            ERROR_SUCCESS ||
        RegSetValueEx(made, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                      static_cast<DWORD>((name.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS) {
      if (made) RegCloseKey(made);
      return "the class of " + text::Utf16ToUtf8(className) + " could not be named in the registry";
    }
    RegCloseKey(made);
  }
  VARIANT result;
  VariantInit(&result);
  com::DispatchError error;
  const HRESULT hr = com::InvokeByName(object, failing, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, {}, &result, &error);
  VariantClear(&result);
  if (SUCCEEDED(hr)) return text::Utf16ToUtf8(failing) + " did not fail, so no error named the class";
  if (error.source == name) return {};
  return "its class is not entity_classes.def's " + text::Utf16ToUtf8(className) + ": its errors name \"" +
         text::Utf16ToUtf8(error.source) + "\", that class is \"" + text::Utf16ToUtf8(name) + "\"";
}

}  // namespace

std::span<const OwnerRoad> TestLabOwnerRoads() {
  static const std::vector<OwnerRoad> roads = {
      // A test set's execution and notification settings.
      {u"ExecSettings",
       [](OwnerRoadStart& start, std::string& why) { return Made(ExecutionSettings(start, why)); }},
      {u"ExecEventActionParams",
       [](OwnerRoadStart& start, std::string& why) { return Made(ActionParams(start, 0, why)); }},
      {u"ExecEventRestartActionParams",
       [](OwnerRoadStart& start, std::string& why) { return Made(ActionParams(start, 3, why)); }},
      {u"ExecEventNotifyByMailSettings",
       [](OwnerRoadStart& start, std::string& why) {
         return Made(ObjectByName(TestSet(start, why), u"ExecEventNotifyByMailSettings", why));
       }},
      {u"TestSetExecutionReportSettings",
       [](OwnerRoadStart& start, std::string& why) {
         return Made(ObjectByName(TestSet(start, why), u"ExecutionReportSettings", why));
       }},
      // An execution of the default test set and what it reports.
      {u"TSScheduler", [](OwnerRoadStart& start, std::string& why) { return Made(Scheduler(start, why)); }},
      {u"ExecutionStatus",
       [](OwnerRoadStart& start, std::string& why) {
         return Made(ObjectByName(Scheduler(start, why), u"ExecutionStatus", why));
       }},
      {u"ExecEventInfo",
       [](OwnerRoadStart& start, std::string& why) {
         return Made(FirstEventOfARun(start, why));
       }},
      {u"TestExecStatus",
       [](OwnerRoadStart& start, std::string& why) { return Made(FirstTestStatusOfARun(start, why)); }},
      // The test-lab root as an item of the folder table's factory, then as
      // a node of the test-set tree; both answer to the class
      // entity_classes.def gives the folder table.
      {u"TestSetFolder",
       [](OwnerRoadStart& start, std::string& why) -> CComPtr<IUnknown> {
         const VARIANT root = NumberArg(0);
         CComPtr<IDispatch> item =
             ObjectByName(ObjectByName(start.connection, u"TestLabFolderFactory", why), u"Item", {&root, 1}, why);
         if (!item) return {};
         CComPtr<IDispatch> node = ObjectByName(ObjectByName(start.connection, u"TestSetTreeManager", why),
                                                u"NodeById", {&root, 1}, why);
         if (!node) return {};
         // The root holds no test sets: its TestSetFactory fails.
         std::string fault = ClassIdentifierFault(node.get(), u"TestSetFactory", {},
                                                  EntityClasses::TestSetFolder.clsid, u"TestSetFolder");
         if (!fault.empty()) {
           why = "the tree's folder: " + fault;
           return {};
         }
         // A column the folder table does not have.
         const TextArg column(u"CF_NO_SUCH_COLUMN");
         fault = ClassIdentifierFault(item.get(), u"Field", {&column.value, 1}, EntityClasses::TestSetFolder.clsid,
                                      u"TestSetFolder");
         if (!fault.empty()) {
           why = "the folder table's item: " + fault;
           return {};
         }
         return Made(node);
       }},
      // The parameters of sample test Sign in.
      {u"StepParams",
       [](OwnerRoadStart& start, std::string& why) {
         const VARIANT test = NumberArg(1);
         return Made(ObjectByName(ObjectByName(ObjectByName(start.connection, u"TestFactory", why), u"Item",
                                               {&test, 1}, why),
                                  u"Params", why));
       }},
      // Requirements: the project's first requirement type, the coverage
      // counts of requirement Access, the status counts below the root.
      {u"ReqType",
       [](OwnerRoadStart& start, std::string& why) {
         return Made(ListItem(ObjectByName(Requirements(start, why), u"GetRequirementTypes", why), 1, why));
       }},
      {u"ReqCoverageStatus",
       [](OwnerRoadStart& start, std::string& why) {
         const VARIANT access = NumberArg(1);
         return Made(ObjectByName(ObjectByName(Requirements(start, why), u"Item", {&access, 1}, why),
                                  u"ReqCoverageStatus", why));
       }},
      {u"ReqSummaryStatus",
       [](OwnerRoadStart& start, std::string& why) {
         const TextArg below(u"0");
         const TextArg noFilter(u"");
         VARIANT noCycles;
         VariantInit(&noCycles);
         noCycles.vt = VT_DISPATCH;
         noCycles.pdispVal = nullptr;
         const VARIANT args[] = {below.value, noFilter.value, noCycles};
         return Made(
             ListItem(ObjectByName(Requirements(start, why), u"GetRequirementsSummaryStatus", args, why), 1, why));
       }},
      // The traceability matrix of the requirements and what each traces to.
      {u"TraceabilityMatrixRelationSettings",
       [](OwnerRoadStart& start, std::string& why) { return Made(TracedToSettings(start, why)); }},
      {u"TraceabilityMatrixStatistic",
       [](OwnerRoadStart& start, std::string& why) { return Made(ListItem(MatrixList(start, false, why), 1, why)); }},
      {u"TraceabilityMatrixRow",
       [](OwnerRoadStart& start, std::string& why) { return Made(ListItem(MatrixList(start, true, why), 1, why)); }},
      {u"TraceabilityMatrixRelationResult",
       [](OwnerRoadStart& start, std::string& why) {
         return Made(ListItem(ObjectByName(ListItem(MatrixList(start, true, why), 1, why), u"Results", why), 1, why));
       }},
      {u"TraceabilityMatrixLinkedEntitiesRow",
       [](OwnerRoadStart& start, std::string& why) { return Made(LinkedEntitiesRow(start, why)); }},
      {u"TraceabilityMatrixLinkedEntitiesResult",
       [](OwnerRoadStart& start, std::string& why) {
         return Made(ListItem(ObjectByName(LinkedEntitiesRow(start, why), u"Results", why), 1, why));
       }},
      // The query of the sheet "Defects" of an analysis item's Excel report.
      {u"ExcelReportQuery",
       [](OwnerRoadStart& start, std::string& why) {
         const TextArg sheet(u"Defects");
         const VARIANT args[] = {NumberArg(1), sheet.value};
         return Made(
             ObjectByName(ObjectByName(start.connection, u"ExcelReportManager", why), u"GetReportQueryExecutor", args,
                          why));
       }},
  };
  return roads;
}

}  // namespace qv::construction_test
