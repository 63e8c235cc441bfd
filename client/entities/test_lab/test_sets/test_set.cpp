/*
 * Turns calls on a test set's automation object into calls on its entity, adding the object's link
 * where the work needs one. AttachEntity comes first: until it has bound an entity, the members
 * that check for one answer kNotAttached. Members with a simple out slot share WithEntity for the
 * trace, the checks and the clearing, while setters and VARIANT results do these steps themselves.
 * Graphs, settings objects and execution starts are not built by the entity: helpers here gather
 * its id or stored text and pass them on to the code that makes the object.
 */
#include "client/entities/test_lab/test_sets/test_set.h"

#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/entities/test_lab/execution_settings/exec_settings.h"
#include "client/entities/test_lab/execution_settings/notification_settings.h"
#include "client/entities/test_lab/test_sets/execution_start.h"
#include "client/entities/test_lab/test_sets/test_set_columns.h"
#include "client/entities/test_lab/test_sets/test_set_graphs.h"

namespace {

// Runs the entity's part of a member once the out slot is cleared.
template <class Out, class Call>
HRESULT WithEntity(CTestSet& self, const char* member, Out* out, Call call) {
  const CLogRecord trace = WrapperTrace(member, &self);
  // The slot is tested before the entity, so a null slot gives E_POINTER even on an unattached
  // object. A usable slot is already cleared when kNotAttached goes back, to null for a pointer or
  // text and to 0 for a LONG.
  if (!out) return E_POINTER;
  *out = Out{};
  if (!self.InnerEntity()) return CTestSet::kNotAttached;
  return call(*self.InnerEntity());
}

}  // namespace

CTestSet::CTestSet(LONG kind) : CWrapperExtensions<CTestSet>(*this), kind_(kind) {
  // After the template's own faces: links, audit, subtype and mail.
  RegisterDualFace(static_cast<IDispatchImpl<ILinkable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAuditable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISubtypedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

const CBstr& CTestSet::HasLinkageColumn() {
  static const CBstr column(TESTSET_HAS_LINKAGE);
  return column;
}

HRESULT CTestSet::AttachEntity(VARIANT vLink, VARIANT vEntity) {
  // The base goes first because the extensions are bound to the link and the entity it attaches.
  // If it fails, no extensions are made.
  const HRESULT hr = Base::AttachEntity(vLink, vEntity);
  if (FAILED(hr)) return hr;
  BindWrapperExtensions(ServerLink(), kind_, InnerEntityRef());
  // As the extensions' answers, the kind's further step does not change
  // the attach.
  FinishWrapperExtensions(kind_, ServerLink());
  return hr;
}

HRESULT CTestSet::get_Field(BSTR fieldName, VARIANT* value) {
  const CLogRecord trace = WrapperTrace("get_Field", this);
  if (!value) return E_POINTER;
  // VariantInit overwrites the slot without freeing it, so a caller must not pass a VARIANT that
  // still owns a string or an object.
  VariantInit(value);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_Field(CBstr(fieldName), value, AutomationObject());
}

HRESULT CTestSet::put_Field(BSTR fieldName, VARIANT value) {
  const CLogRecord trace = WrapperTrace("put_Field", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->put_Field(CBstr(fieldName), value, AutomationObject());
}

HRESULT CTestSet::_put_Field(BSTR FieldName, VARIANT Value, VARIANT_BOOL Trusted) {
  // Traced as the client's put: scripts read one name for both.
  const CLogRecord trace = WrapperTrace("put_Field", this);
  if (!InnerEntity()) return kNotAttached;
  // Any non-zero value counts as trusted, 1 as well as VARIANT_TRUE, which is -1.
  return InnerEntity()->_put_Field(CBstr(FieldName), Value, AutomationObject(), Trusted != VARIANT_FALSE);
}

HRESULT CTestSet::get_Name(BSTR* pVal) { return GetTextProperty("get_Name", CBstr(TESTSET_NAME), pVal); }

HRESULT CTestSet::put_Name(BSTR newVal) {
  const CLogRecord trace = WrapperTrace("put_Name", this);
  if (!InnerEntity()) return kNotAttached;
  // The name has an entity call of its own, whereas put_Status writes its column as a plain text
  // property.
  return InnerEntity()->PutName(CBstr(newVal), AutomationObject());
}

HRESULT CTestSet::get_Status(BSTR* pVal) { return GetTextProperty("get_Status", CBstr(TESTSET_STATUS), pVal); }

HRESULT CTestSet::put_Status(BSTR newVal) { return PutTextProperty("put_Status", CBstr(TESTSET_STATUS), newVal); }

HRESULT CTestSet::get_TSTestFactory(IDispatch** pVal) {
  // The entity makes a new factory on every call, so two requests give two separate objects bound
  // to the same test set.
  return WithEntity(*this, "get_TSTestFactory", pVal,
                    [&](CTestSetEntity& entity) { return entity.GetTSTestFactory(pVal, ServerLink()); });
}

HRESULT CTestSet::get_ConditionFactory(IDispatch** pVal) {
  // The entity reads the stored condition text before it makes this factory, so a failed read
  // comes back from here with the slot still null.
  return WithEntity(*this, "get_ConditionFactory", pVal,
                    [&](CTestSetEntity& entity) { return entity.GetConditionFactory(pVal, ServerLink()); });
}

// The unnamed parameters, MaxCols and ForceRefresh in the header, have no effect on the graph.
HRESULT CTestSet::BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG, VARIANT Filter,
                                    VARIANT_BOOL, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  return WithEntity(*this, "BuildSummaryGraph", pGraph, [&](CTestSetEntity& entity) {
    TestSetGraphRequest request;
    request.kind = TestSetGraphKind::kSummary;
    request.xAxis = CBstr(XAxisField);
    request.groupBy = CBstr(GroupByField);
    request.sumOf = CBstr(SumOfField);
    entity.get_ID(&request.testSetId);
    // Only the address is passed on. Filter is this member's own parameter and lives until it
    // returns, so the request must not outlast the call.
    request.filter = &Filter;
    // Only VARIANT_TRUE itself, -1, turns full paths on.
    request.showFullPath = ShowFullPath == VARIANT_TRUE;
    const HRESULT hr = BuildTestSetGraph(ServerLink(), request, pGraph);
    // The id may own a string, so it is cleared here, whether or not the graph could be built.
    VariantClear(&request.testSetId);
    return hr;
  });
}

// Filter and FRDate refer to the calling member's parameters, which outlive this call, so the
// request can hold their addresses. The member name is passed in so that each public member traces
// under its own.
HRESULT CTestSet::ProgressGraph(const char* member, BSTR GroupByField, BSTR SumOfField, const VARIANT& Filter,
                                const VARIANT& FRDate, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  return WithEntity(*this, member, pGraph, [&](CTestSetEntity& entity) {
    TestSetGraphRequest request;
    request.kind = TestSetGraphKind::kProgress;
    request.groupBy = CBstr(GroupByField);
    request.sumOf = CBstr(SumOfField);
    entity.get_ID(&request.testSetId);
    request.filter = &Filter;
    request.startDate = &FRDate;
    request.showFullPath = ShowFullPath == VARIANT_TRUE;
    const HRESULT hr = BuildTestSetGraph(ServerLink(), request, pGraph);
    VariantClear(&request.testSetId);
    return hr;
  });
}

HRESULT CTestSet::BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG, LONG, LONG, VARIANT Filter,
                                     VARIANT FRDate, VARIANT_BOOL, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  return ProgressGraph("BuildProgressGraph", GroupByField, SumOfField, Filter, FRDate, ShowFullPath, pGraph);
}

HRESULT CTestSet::BuildProgressGraphEx(BSTR GroupByField, BSTR SumOfField, LONG, LONG, LONG, LONG, VARIANT Filter,
                                       VARIANT FRDate, VARIANT_BOOL, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  // ByHistory, the skips, MaxCols and ForceRefresh are dropped, so equal remaining arguments give
  // the same request as BuildProgressGraph.
  return ProgressGraph("BuildProgressGraphEx", GroupByField, SumOfField, Filter, FRDate, ShowFullPath, pGraph);
}

HRESULT CTestSet::BuildTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG, VARIANT Filter, VARIANT FRDate,
                                  VARIANT_BOOL, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  return WithEntity(*this, "BuildTrendGraph", pGraph, [&](CTestSetEntity& entity) {
    TestSetGraphRequest request;
    // The request carries the same parts as a progress graph; the kind alone tells them apart.
    request.kind = TestSetGraphKind::kTrend;
    request.groupBy = CBstr(GroupByField);
    request.sumOf = CBstr(SumOfField);
    entity.get_ID(&request.testSetId);
    request.filter = &Filter;
    request.startDate = &FRDate;
    request.showFullPath = ShowFullPath == VARIANT_TRUE;
    const HRESULT hr = BuildTestSetGraph(ServerLink(), request, pGraph);
    VariantClear(&request.testSetId);
    return hr;
  });
}

// Does not go through WithEntity, so it succeeds on an unattached object and with a null slot too.
HRESULT CTestSet::BuildPerfGraph(BSTR, BSTR, LONG, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL,
                                 IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildPerfGraph", this);
  // No graph of this kind exists any more: the slot says so rather than
  // keeping what it held.
  if (pGraph) *pGraph = nullptr;
  return S_OK;
}

HRESULT CTestSet::StartExecution(BSTR ServerName, IDispatch** Scheduler) {
  // -1 is passed where the caller names no execution, so StartExecutionEx with -1 does the same
  // under another trace name.
  return Start("StartExecution", ServerName, -1, Scheduler);
}

HRESULT CTestSet::StartExecutionEx(BSTR ServerName, LONG testExecutionId, IDispatch** Scheduler) {
  return Start("StartExecutionEx", ServerName, testExecutionId, Scheduler);
}

HRESULT CTestSet::Start(const char* member, BSTR ServerName, LONG testExecutionId, IDispatch** Scheduler) {
  // The entity's lock is not held: the start waits for the controller (up
  // to two minutes) and must not stop every other use of the test set
  // meanwhile.
  return WithEntity(*this, member, Scheduler, [&](CTestSetEntity&) -> HRESULT {
    // Read once into a local: the null test and the call then use the same pointer, even if
    // SetExecutionStarter changes it in between.
    const ExecutionStarter start = GetExecutionStarter();
    if (!start) return REGDB_E_CLASSNOTREG;
    // No exception may cross the COM boundary. A ComError keeps its own error and anything else
    // becomes 5000, both reported under ITestSet, which InterfaceSupportsErrorInfo lists.
    try {
      return start(CBstr(ServerName), testExecutionId, ServerLink(), static_cast<ITestSet4*>(this), Scheduler);
    } catch (const qv::ComError& error) {
      return Global::MakeQvError(error, kTestSetClsid, ITestSet::kIid);
    } catch (...) {
      return Global::MakeQvError(5000, kTestSetClsid, ITestSet::kIid);
    }
  });
}

HRESULT CTestSet::PurgeExecutions() {
  const CLogRecord trace = WrapperTrace("PurgeExecutions", this);
  if (!InnerEntity()) return kNotAttached;
  // The same entity call as ResetTestSet with DeleteRuns set.
  return InnerEntity()->ResetTestSet(true, ServerLink());
}

HRESULT CTestSet::ResetTestSet(VARIANT_BOOL DeleteRuns) {
  const CLogRecord trace = WrapperTrace("PurgeExecutions", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ResetTestSet(DeleteRuns != VARIANT_FALSE, ServerLink());
}

HRESULT CTestSet::SettingsObject(const char* member, SettingsKind kind, IDispatch** pVal) {
  // Made with the entity's lock let go: an execution-settings object finds
  // the test set again through its factory, whose lock comes first.
  return WithEntity(*this, member, pVal, [&](CTestSetEntity& entity) -> HRESULT {
    VARIANT id;
    VariantInit(&id);
    HRESULT hr = entity.get_ID(&id);
    // Converted in place because the mail and report branches read id.lVal: a key text "17"
    // becomes the number 17, and a text that is no number fails here. Once it is VT_I4 the id owns
    // no memory, so the later returns need not clear it.
    if (SUCCEEDED(hr)) hr = VariantChangeType(&id, &id, 0, VT_I4);
    if (FAILED(hr)) {
      // After a failed conversion the id may still hold its original string.
      VariantClear(&id);
      return hr;
    }
    switch (kind) {
      case SettingsKind::kOwnExecution:
      case SettingsKind::kInstanceDefaults: {
        VARIANT none;
        VariantInit(&none);
        none.vt = VT_I4;
        none.lVal = -1;
        // The two kinds of execution settings differ only in the number 2 or 1; both get the test
        // set's id and -1 for the other key.
        return CExecSettings::Create(kind == SettingsKind::kOwnExecution ? 2 : 1, id, none, ServerLink(), pVal);
      }
      case SettingsKind::kMail:
      case SettingsKind::kReport: {
        CBstr stored;
        const bool mail = kind == SettingsKind::kMail;
        // The mail flag picks the column here and the class below, so the two choices must stay in
        // step. The text is read before anything is made, and a failed read leaves the slot null.
        if (FAILED(hr = entity.GetFieldString(CBstr(mail ? TESTSET_MAIL_SETTINGS : TESTSET_REPORT_SETTINGS), stored))) {
          return hr;
        }
        return mail ? CExecEventNotifyByMailSettings::Create(id.lVal, stored, ServerLink(), pVal)
                    : CTestSetExecutionReportSettings::Create(id.lVal, stored, ServerLink(), pVal);
      }
    }
    // The switch has no default: a new SettingsKind without a case of its own ends here with the
    // slot null.
    return E_UNEXPECTED;
  });
}

HRESULT CTestSet::get_ExecEventNotifyByMailSettings(IDispatch** pVal) {
  return SettingsObject("get_ExecEventNotifyByMailSettings", SettingsKind::kMail, pVal);
}

HRESULT CTestSet::get_ExecutionSettings(IDispatch** pVal) {
  return SettingsObject("get_ExecutionSettings", SettingsKind::kOwnExecution, pVal);
}

HRESULT CTestSet::get_TestDefaultExecutionSettings(IDispatch** pVal) {
  return SettingsObject("get_ExecutionSettings", SettingsKind::kInstanceDefaults, pVal);
}

HRESULT CTestSet::get_ExecutionReportSettings(IDispatch** pVal) {
  return SettingsObject("get_ExecutionReportSettings", SettingsKind::kReport, pVal);
}

HRESULT CTestSet::CheckTestInstances(BSTR TestIDs, BSTR* pVal) {
  return WithEntity(*this, "CheckTestInstances", pVal, [&](CTestSetEntity& entity) {
    CBstr result;
    const HRESULT hr = entity.CheckTestInstances(CBstr(TestIDs), result, ServerLink());
    // The text is copied out only on success, and the caller then owns the string and frees it. On
    // failure the slot keeps the null that WithEntity put there.
    if (SUCCEEDED(hr)) *pVal = result.AllocSysString();
    return hr;
  });
}

HRESULT CTestSet::get_TestSetFolder(VARIANT* pNode) {
  const CLogRecord trace = WrapperTrace("get_TestSetFolder", this);
  if (!pNode) return E_POINTER;
  // As in get_Field, whatever the slot held before is overwritten and not freed.
  VariantInit(pNode);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetTestSetFolder(pNode);
}

HRESULT CTestSet::put_TestSetFolder(VARIANT newVal) {
  const CLogRecord trace = WrapperTrace("put_TestSetFolder", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutTestSetFolder(newVal);
}

HRESULT CTestSet::get_FolderId(LONG* pVal) {
  return WithEntity(*this, "get_FolderId", pVal, [&](CTestSetEntity& entity) { return entity.GetFolderId(pVal); });
}

HRESULT CTestSet::InterfaceSupportsErrorInfo(REFIID riid) {
  // A face added to the class needs an entry here besides the one in the interface map; without it
  // callers get S_FALSE and have no reason to read the error details its members leave.
  static const IID* const kFaces[] = {&ITestSet::kIid,       &ITestSet2::kIid,        &ITestSet3::kIid,
                                      &ITestSet4::kIid,      &IID_IBaseField3,        &IID_IBaseField2,
                                      &IID_IBaseField,       &IID__IBaseField,        &IMailableEntity::kIid,
                                      &IID_IObjectLockingSupport, &ILinkable::kIid,   &IAuditable::kIid,
                                      &IBaseFieldEx::kIid,   &ISubtypedEntity::kIid};
  for (const IID* face : kFaces) {
    if (riid == *face) return S_OK;
  }
  return S_FALSE;
}
