// A step parameter's own rules beside the entity base: the ids its factory
// hands it, its kind, the step made on the server, its post record and the
// records a post's answer carries.
#include "client/entities/business_components/bp_step_params/bp_step_param_entity.h"

#include "client/core/entities/entity_key.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/entities/test_lab/run_steps/step_entity.h"

namespace {

constexpr LONG kStepCreated = 9;
const CBstr kRunColumn(u"BPSP_RUN_ID");
const CBstr kStepColumn(u"BPSP_STEP_ID");
const CBstr kKindColumn(u"BPSP_IS_OUT");

// Every record of nested record text (each with ID and FIELDS) into the
// project's cache under the table, keyed in the context of keyText.
void KeepRecords(CProjectData& project, const CBstr& nested, const CBstr& table, const CBstr& keyText) {
  CBstr domain, projectName, type;
  LONG ownId = 0;
  const bool extensible = CExtensibleID::ParseExtensible(keyText, domain, projectName, type, ownId);
  CFrec records(nested);
  while (records.ReadRecord() == 1) {
    const CBstr& fields = records.Get(u"FIELDS");
    if (fields.IsEmpty() || !records.Exists(u"ID")) continue;
    const LONG id = records.GetLong(u"ID");
    const CBstr key = extensible ? CExtensibleID(domain, projectName, id, table).ToString() : CBstr(id);
    project.PutDataCacheEntry(table, key, fields);
  }
}

}  // namespace

CQvBaseBPStepParam* BPStepParamOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseBPStepParam*>(entity); }

LONG StepParamKindOf(const CBstr& text) {
  if (text.View() == u"Y") return 1;
  if (text.View() == u"R") return 2;
  return 0;
}

CBstr StepParamKindText(LONG kind) {
  if (kind == 1) return CBstr(u"Y");
  if (kind == 2) return CBstr(u"R");
  return CBstr(u"N");
}

HRESULT CQvBaseBPStepParam::SetUp(LONG runId, LONG stepId, RefPtr<CProjectData> project) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  runId_ = runId;
  stepId_ = stepId;
  project_ = std::move(project);
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual != VARIANT_TRUE) return S_OK;
  SetLoadedFieldValue(kRunColumn, CBstr(runId));
  if (stepId >= 0) SetLoadedFieldValue(kStepColumn, CBstr(stepId));
  return S_OK;
}

LONG CQvBaseBPStepParam::KnownStepId() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return stepId_;
}

HRESULT CQvBaseBPStepParam::GetType(LONG* type) {
  if (!type) return E_POINTER;
  *type = 0;
  CBstr text;
  const HRESULT hr = GetFieldString(kKindColumn, text);
  if (FAILED(hr)) return hr;
  *type = StepParamKindOf(text);
  return S_OK;
}

HRESULT CQvBaseBPStepParam::PutType(LONG type) { return PutFieldString(kKindColumn, StepParamKindText(type)); }

LONG CQvBaseBPStepParam::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue != kStepCreated) return CFactoryEntity::OnNotify(eventValue, text, argument);
  const qv::sys::CriticalSectionLock guard(EntityLock());
  ClearHasVirtualFather();
  // A step that existed only on the client has a temporary id (-10 and
  // below); the step's own id comes with the event.
  if (stepId_ < -1) {
    const LONG id = RunIdOfText(text);
    if (id >= 0) {
      stepId_ = id;
      VARIANT_BOOL isVirtual = VARIANT_FALSE;
      get_Virtual(&isVirtual);
      if (isVirtual == VARIANT_TRUE) SetLoadedFieldValue(kStepColumn, CBstr(id));
    }
  }
  return S_OK;
}

HRESULT CQvBaseBPStepParam::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  CFrec post;
  post.Add(u"TYPE", TableName());
  if (!inRecord.IsEmpty()) {
    CFrec given(inRecord);
    given.ReadRecord();
    for (int i = 0; i < given.GetCount(); ++i) post.Set(given.GetNameAt(i), given.GetValueAt(i));
  }
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_TRUE) {
    VARIANT id;
    VariantInit(&id);
    get_ID(&id);
    post.AddVariant(u"ID", id);
    VariantClear(&id);
    // The ids go as changes, so that the server gets them in NEW_VALUES;
    // kept, so that a refused post leaves them for the next try.
    SetLoadedFieldValue(kRunColumn, CBstr());
    SetFieldValueKeepOriginal(kRunColumn, CBstr(runId_));
    if (stepId_ >= 0) {
      SetLoadedFieldValue(kStepColumn, CBstr());
      SetFieldValueKeepOriginal(kStepColumn, CBstr(stepId_));
    }
  }
  return CFactoryEntity::BuildPostRecordLocked(post.WriteText(), record);
}

HRESULT CQvBaseBPStepParam::OnPostAnswer(const CBstr& answer) {
  // Under the entity's lock, which guards project_.
  if (!project_) return S_OK;
  CFrec reply(answer);
  while (reply.ReadRecord() == 1) {
    const bool steps = reply.Exists(u"STEPS_DATA");
    const bool params = reply.Exists(u"PARAMS_DATA");
    if (!steps && !params) continue;
    const CBstr key = GetKeyText();
    if (steps) KeepRecords(*project_, reply.Get(u"STEPS_DATA"), CBstr(u"STEP"), key);
    if (params) KeepRecords(*project_, reply.Get(u"PARAMS_DATA"), TableName(), key);
  }
  return S_OK;
}
