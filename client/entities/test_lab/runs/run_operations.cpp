// The run's server operations: its steps made from the test's design
// steps, its steps copied back into the test, its step parameters sent,
// and the cancellation of a run the client has just created.
#include <string>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/factories/table_names.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/runs/run_entity.h"
#include "client/entities/test_lab/test_sets/server_call.h"
#include "client/entities/test_plan/step_params/step_params.h"
#include "client/framework/field_property/field_property.h"
#include "client/framework/fields/system_fields.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"
#include "platform/system/local_time.h"

namespace {

constexpr LONG kUnexpected = 5000;
constexpr LONG kNoStepRights = 1563;
constexpr UINT kNoStepRightsMessage = 383;
constexpr LONG kNoParams = 5021;
constexpr UINT kNoParamsMessage = 382;
constexpr LONG kNoRights = 6100;
constexpr UINT kNoRightsMessage = 362;
constexpr LONG kStepFieldsEvent = 12;

// The casts pick one CBstr conversion for all three numbers. Nothing is padded here, so 9, 5 and 7
// with ':' give "9:5:7".
std::u16string Numbers(const char16_t separator, int a, int b, int c) {
  return CBstr(static_cast<LONG>(a)).Str() + separator + CBstr(static_cast<LONG>(b)).Str() + separator +
         CBstr(static_cast<LONG>(c)).Str();
}

}  // namespace

// The date goes month first whatever the user's regional settings: 5 March 2024 becomes
// "3/5/2024".
void CopyRequestDateTime(const SYSTEMTIME& local, CBstr& date, CBstr& time) {
  date = CBstr(Numbers(u'/', local.wMonth, local.wDay, local.wYear));
  time = CBstr(Numbers(u':', local.wHour, local.wMinute, local.wSecond));
}

// The request is two records deep: the ids and pending parameters form an inner record, whose text
// becomes the DATA field beside DATE and TIME. A failure returns before `record` is touched, so
// the caller never gets a half-filled one.
HRESULT CQvBaseRun::PrepareCopyDesignStepsRequest(CFrec& record) {
  CBstr date;
  CBstr time;
  // One clock reading supplies both texts, so they cannot fall on two sides of midnight.
  CopyRequestDateTime(qv::sys::LocalTime(qv::sys::SystemClock()), date, time);
  CFrec inner;
  qv::test_plan::CStepParams* testParams = nullptr;
  CComPtr<IDispatch> heldParams;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // Has to succeed before ids_ is read, as the run may not know its owner ids yet.
    const HRESULT hr = EnsureOwnerIdsLocked();
    if (FAILED(hr)) return hr;
    inner.AddLong(u"TESTKEY", ids_.test);
    inner.AddLong(u"TEST_INSTANCE", ids_.instance);
    inner.AddLong(u"RUNKEY", IdNumber());
    inner.AddLong(u"TESTSET", ids_.testSet);
    // The raw pointer is for the call after the lock, and heldParams keeps a reference so that the
    // object is still there by then.
    testParams = testParamsObject_;
    heldParams = testParams_;
  }
  // The parameter object takes its own lock.
  if (testParams) {
    const CBstr pending = testParams->GetPendingPostText();
    // Parameter values not yet posted go along with the copy; with none the field is left out
    // altogether.
    if (!pending.IsEmpty()) inner.Add(u"PARAMS", pending);
  }
  record.Add(u"DATE", date);
  record.Add(u"TIME", time);
  record.Add(u"DATA", inner.WriteText());
  return S_OK;
}

HRESULT CQvBaseRun::CopyDesignSteps(const CRemApiLinkXPtr& link) { return CreateFlcRunSteps(true, link); }

HRESULT CQvBaseRun::CreateFlcRunSteps(bool createComponentSteps, const CRemApiLinkXPtr& link) {
  try {
    CFrec request;
    const HRESULT hr = PrepareCopyDesignStepsRequest(request);
    if (FAILED(hr)) return hr;
    // Only a refusal is spelled out; CopyDesignSteps passes true, and its request goes without the
    // field.
    if (!createComponentSteps) request.Add(u"SHOULD_CREATE_COMP_DESIGN_STEPS", u"N");
    CBstr answer;
    CallServerMember(link, &IQvServerApi::CopyDesignSteps, request, answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  } catch (...) {
    return Global::MakeQvError(kUnexpected, u"Unknown error", TypeInfo().typeGuid, IBaseField::kIid);
  }
}

HRESULT CQvBaseRun::CopyStepsToTest(const CRemApiLinkXPtr& link) {
  try {
    CFrec request;
    {
      // The lock ends with this block, before the session lookup and the server call, which could
      // otherwise hold up other users of the run.
      const qv::sys::CriticalSectionLock guard(EntityLock());
      const HRESULT hr = EnsureOwnerIdsLocked();
      if (FAILED(hr)) return hr;
      request.AddLong(u"TESTKEY", ids_.test);
      request.AddLong(u"RUNKEY", IdNumber());
    }
    RefPtr<CProjectData> project;
    HRESULT hr = FindProjectDataOfSession(link, project);
    if (FAILED(hr)) return hr;
    const auto metadata = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(link));
    // All three columns must be modifiable, as the copy is asked for as a whole. If the first two
    // pass and DS_EXPECTED does not, the third turn returns kNoStepRights and no request is sent.
    for (const char16_t* column : {u"DS_STEP_NAME", u"DS_DESCRIPTION", u"DS_EXPECTED"}) {
      CComPtr<IFieldProperty7> property;
      if (FAILED(hr = CFieldProperty::Create(CBstr(column), metadata, false, &property))) return hr;
      VARIANT_BOOL modifiable = VARIANT_FALSE;
      if (FAILED(hr = property->get_IsModify(&modifiable))) return hr;
      if (modifiable != VARIANT_TRUE) return FailWith(kNoStepRights, kNoStepRightsMessage);
    }
    CBstr answer;
    CallServerMember(link, &IQvServerApi::CopyStepsToTest, request, answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  } catch (...) {
    return Global::MakeQvError(kUnexpected, u"Unknown error", TypeInfo().typeGuid, IBaseField::kIid);
  }
}

HRESULT CQvBaseRun::ResolveStepsParameters(bool returnSteps, const CRemApiLinkXPtr& link) {
  try {
    qv::test_plan::CStepParams* runParams = nullptr;
    CComPtr<IDispatch> held;
    CBstr keyText;
    LONG runId = -1;
    {
      const qv::sys::CriticalSectionLock guard(EntityLock());
      runParams = runParamsObject_;
      held = runParams_;
      runId = IdNumber();
    }
    // No parameter object is an error, while an object with nothing pending is a success that
    // needs no server call.
    if (!runParams) return FailWith(kNoParams, kNoParamsMessage);
    const CBstr pending = runParams->GetPendingPostText();
    if (pending.IsEmpty()) return S_OK;
    CFrec request;
    request.AddLong(u"TYPE", kRunStepParams);
    request.AddLong(u"KEY1", runId);
    request.Add(u"DATA", pending);
    if (returnSteps) request.Add(u"OutData", u"Y");
    CBstr answer;
    CallServerMember(link, &IQvServerApi::SetStepParams, request, answer);
    if (!returnSteps || answer.IsEmpty()) return S_OK;
    // "code*records": the loaded run steps take their resolved texts.
    const std::u16string_view text = answer.View();
    const std::size_t star = text.find(u'*');
    // "7*abc" gives type code 7 and the records "abc". Without a star the code is 0 and the whole
    // answer is taken as records.
    const LONG typeCode = star == std::u16string_view::npos ? 0 : StrToLong(text.substr(0, star));
    const CBstr records(star == std::u16string_view::npos ? text : text.substr(star + 1));
    RefPtr<CProjectData> project;
    HRESULT hr = FindProjectDataOfSession(link, project);
    if (FAILED(hr)) return hr;
    // Each record goes to the loaded entity of that type and id, under the
    // key it is registered with in the project (a step of this run: the
    // answer names only this run's steps); one not loaded drops it.
    const auto session = UserSessionOf(link);
    const IObjectTypeTable* types = ObjectTypeTable();
    const EntityTypeInfo* type = types ? types->FindByNumber(typeCode) : nullptr;
    // The server has accepted the values by now, so a missing session or an unknown type only
    // skips the refresh of loaded steps.
    if (!session || !type) return S_OK;
    CFrec reader(records);
    while (reader.ReadRecord() == 1) {
      CBstr fields = reader.Get(u"FIELDS");
      const LONG id = StrToLong(reader.Get(u"ID").View());
      const CBstr key =
          CExtensibleID(session->DomainName(), session->ProjectName(), id, type->tableName).ToString();
      LONG event = kStepFieldsEvent;
      project->QuerySubscriber(typeCode, key, event, fields, nullptr);
    }
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  } catch (...) {
    return Global::MakeQvError(kUnexpected, u"Unknown error", TypeInfo().typeGuid, IBaseField::kIid);
  }
}

// Both the status and the tester must allow the cancellation before the server is asked to delete
// the run; this object is then reset to an empty one.
HRESULT CQvBaseRun::CancelRun(const CRemApiLinkXPtr& link) {
  try {
    const CBstr user = ConnectedUser();
    CFrec request;
    {
      const qv::sys::CriticalSectionLock guard(EntityLock());
      // A successful _DoPost_ clears createdNow_, so a run saved after its creation is refused
      // here.
      if (!createdNow_) return FailWith(kNoRights, kNoRightsMessage);
      HRESULT hr = EnsureOwnerIdsLocked();
      if (FAILED(hr)) return hr;
      // A status or tester changed here but not posted does not hide what
      // the server holds: either value may allow the cancellation.
      const auto allows = [&](const CBstr& column, auto accepted) -> HRESULT {
        CBstr current;
        HRESULT read = GetFieldString(CBstr(column), current);
        if (FAILED(read)) return read;
        if (accepted(current)) return S_OK;
        VARIANT loaded;
        VariantInit(&loaded);
        read = GetFieldValue(CBstr(column), &loaded, nullptr, false);
        // Converted and cleared before the result is checked, so the variant is released on the
        // failure path too.
        const CBstr original(CBstr::FromVariant(loaded));
        VariantClear(&loaded);
        if (FAILED(read)) return read;
        return accepted(original) ? S_OK : FailWith(kNoRights, kNoRightsMessage);
      };
      // An empty status passes too. If the user has changed the status to something else but the
      // loaded value still equals cancellableStatus_, the second look accepts it.
      if (FAILED(hr = allows(RUN_STATUS, [&](const CBstr& status) {
            return status.IsEmpty() || status.EqualsNoCase(cancellableStatus_);
          }))) {
        return hr;
      }
      if (FAILED(hr = allows(RUN_TESTER_NAME, [&](const CBstr& tester) { return tester.EqualsNoCase(user); }))) {
        return hr;
      }
      request.AddLong(u"TESTSET", ids_.testSet);
      request.AddLong(u"TESTKEY", ids_.test);
      request.AddLong(u"TEST_INSTANCE", ids_.instance);
      request.AddLong(u"IDS", IdNumber());
    }
    CBstr answer;
    CallServerMember(link, &IQvServerApi::DeleteRun, request, answer);
    // The lock was let go for the server call and is taken again only to reset the object, after
    // the deletion went through without a throw.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_I4;
    none.lVal = -1;
    InitializeState(false, false, false, none, false);
    // ids_.testSet keeps its value; the test and the instance go back to -1, like the id passed to
    // InitializeState.
    ids_.test = -1;
    ids_.instance = -1;
    // A second CancelRun then stops at the first check without asking the server.
    createdNow_ = false;
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  } catch (...) {
    return Global::MakeQvError(kUnexpected, u"Unknown error", TypeInfo().typeGuid, IBaseField::kIid);
  }
}
