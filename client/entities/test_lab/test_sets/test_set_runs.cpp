// The runs and test instances of a test set on the server: the reset that
// deletes runs (PurgeExecutions) and the check of test instances
// (CheckTestInstances).
#include <memory>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/user_action.h"
#include "client/core/project/customization_service.h"
#include "client/entities/test_lab/test_sets/server_call.h"
#include "client/entities/test_lab/test_sets/test_set_entity.h"
#include "client/framework/keys/entity_key_of_id.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kNoRemove = 1422;
constexpr UINT kNoPermission = 362;

// Whether the user may delete runs and their steps and change the status
// of test instances, which a reset does to every instance of the set.
bool MayReset(const CRemApiLinkXPtr& link) {
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return false;
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (FAILED(project->GetPermissions(link, permissions)) || !permissions) return false;
  if (permissions->CheckCanRemoveItem(CBstr(u"RUN")) != S_OK) return false;
  if (permissions->CheckCanRemoveItem(CBstr(u"STEP")) != S_OK) return false;
  // The instances' status is changed beyond the items the user owns.
  bool enabled = false;
  return SUCCEEDED(IsFieldChangeEnabled(link, CBstr(u"TESTCYCL"), CBstr(u"TC_STATUS"), enabled)) && enabled;
}

// The records of a nested record stream of the answer, each one's ID.
std::vector<CBstr> IdsOf(const CFrec& answer, const char16_t* name) {
  std::vector<CBstr> ids;
  CFrec records(answer.Get(name));
  while (records.ReadRecord() == 1) {
    if (records.Exists(u"ID")) ids.push_back(records.Get(u"ID"));
  }
  return ids;
}

// The key text an answer's ID names in a table: a key text as it is,
// else the leading number of the ID in the test set's domain and project.
CBstr KeyOfAnswerId(const CBstr& id, const CBstr& baseKey, const char16_t* table) {
  if (CExtensibleID::Parse(id)) return id;
  const int tilde = id.Find(u'~');
  const CBstr number = tilde < 0 ? id : id.Left(tilde);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = number.AllocSysString();
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
  VariantClear(&value);
  if (FAILED(hr)) return id;
  return SetIdInText(baseKey, CBstr(table), converted.lVal);
}

}  // namespace

HRESULT CTestSetEntity::ResetTestSet(bool deleteRuns, const CRemApiLinkXPtr& link) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  if (!MayReset(link)) return FailWith(kNoRemove, kNoPermission);
  VARIANT id;
  VariantInit(&id);
  get_ID(&id);
  CFrec request;
  request.AddVariant(u"TESTSET", id);
  VariantClear(&id);
  request.Add(u"IDS", u"");
  request.Add(u"RUN_INFO", deleteRuns ? u"Y" : u"N");
  CBstr answerText;
  try {
    CallServerMember(link, &IQvServerApi::PurgeExecutions, request, answerText);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  CFrec answer(answerText);
  if (answer.ReadRecord() != 1) return S_OK;
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return S_OK;
  const CBstr ownKey = GetKeyText();
  // What the server deleted or reset is read again when next asked for.
  for (const CBstr& run : IdsOf(answer, u"RUNS")) {
    project->InvalidateDataCache(CBstr(u"RUN"), KeyOfAnswerId(run, ownKey, u"RUN"), 0);
  }
  for (const CBstr& instance : IdsOf(answer, u"TSTESTS")) {
    project->InvalidateDataCache(CBstr(u"TESTCYCL"), KeyOfAnswerId(instance, ownKey, u"TESTCYCL"), 0);
  }
  return S_OK;
}

HRESULT CTestSetEntity::CheckTestInstances(const CBstr& testIds, CBstr& result, const CRemApiLinkXPtr& link) {
  result = CBstr();
  const qv::sys::CriticalSectionLock guard(EntityLock());
  VARIANT id;
  VariantInit(&id);
  get_ID(&id);
  CFrec request;
  request.AddVariant(u"TESTSET", id);
  VariantClear(&id);
  request.Add(u"IDS", testIds);
  try {
    CallServerMember(link, &IQvServerApi::CheckTestInstances, request, result);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return S_OK;
}
