// The run step's own rules beside the entity base: attaching to its run,
// its status and the execution time it stamps, its post record and read,
// the run's new id, and the objects it hands out.
#include "client/entities/test_lab/run_steps/step_entity.h"

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/date_text.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/test_sets/server_call.h"
#include "client/framework/factory/answer_intake.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/link_factories/link_factory.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kOwnerGotId = 9;
constexpr UINT kNoRunMessage = 103;
constexpr UINT kNotAvailableMessage = 500;
constexpr char16_t kStatus[] = u"ST_STATUS";
constexpr char16_t kRunId[] = u"ST_RUN_ID";

// The post's own entries of a new step: {column, entry}, in the order
// they are sent. Each is sent once: not again among the new values.
struct NewStepEntry {
  const char16_t* column;
  const char16_t* entry;
};
constexpr NewStepEntry kNewStepEntries[] = {{u"ST_LINE_NO", u"LINENUMBER"},   {u"ST_STATUS", u"STATUS"},
                                            {u"ST_PATH", u"PATH"},            {u"ST_STEP_NAME", u"STEPNAME"},
                                            {u"ST_DESCRIPTION", u"DESCRIPTION"}};

}  // namespace

// Null in gives null out. The pointer is borrowed: the caller must keep the entity alive while
// using it.
CQvBaseStep* StepOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseStep*>(entity); }

// A key text is tried first, and only when it yields no id is the text read as a number. Empty
// text, or text with any character other than digits and minus, gives -1: "12a" is refused before
// StrToLong could see it.
LONG RunIdOfText(const CBstr& text) {
  const LONG id = CExtensibleID::GetIdFromText(text);
  if (id != -1) return id;
  const std::u16string_view digits = text.View();
  if (digits.empty() || digits.find_first_not_of(u"-0123456789") != std::u16string_view::npos) return -1;
  return StrToLong(digits);
}

// The search for "TEST" is a cheap first test over the whole text, so it may also hit inside a
// value. A step named "TEST A" merely takes the slower path, where the records without a TEST
// entry are copied to the steps. A record that has the entry is left out of the steps whole, its
// other entries included.
void SplitEmbeddedTests(const CBstr& answer, CBstr& steps, CBstr& tests) {
  steps = CBstr();
  tests = CBstr();
  if (answer.View().find(u"TEST") == std::u16string_view::npos) {
    steps = answer;
    return;
  }
  CFrec reader(answer);
  CFrec kept;
  std::u16string gathered;
  while (reader.ReadRecord() == 1) {
    if (reader.Exists(u"TEST")) {
      gathered += reader.Get(u"TEST").View();
      continue;
    }
    // Copied by position rather than by name, so the entries follow one another as they did in the
    // answer.
    for (int i = 0; i < reader.GetCount(); ++i) kept.Add(reader.GetNameAt(i), reader.GetValueAt(i));
    kept.EndRecord();
  }
  steps = kept.GetText();
  tests = CBstr(gathered);
}

// Does nothing when there are no test records, or when the link has no test factory or one without
// the intake interface; the caller is not told, since its steps are good without them.
void KeepTestRecords(const CRemApiLinkXPtr& link, const CBstr& tests) {
  if (tests.IsEmpty()) return;
  CRemApiLinkXPtr through = link;
  CComPtr<IDispatch> factory;
  if (FAILED(through.GetFactoryByTableName(CBstr(u"TEST"), &factory)) || !factory) return;
  CComPtr<IFactoryAnswerIntake> intake;
  if (FAILED(factory->QueryInterface(IFactoryAnswerIntake::kIid, reinterpret_cast<void**>(&intake))) || !intake) {
    return;
  }
  // The string passed in stays the caller's under COM rules, so this copy is freed here once the
  // call is over.
  BSTR handed = tests.AllocSysString();
  // The tests' fields are a convenience of the answer: a test factory that
  // cannot take them leaves the steps as they are.
  intake->TakeAnswerText(handed);
  SysFreeString(handed);
}

CQvBaseStep::CQvBaseStep(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
    : CFactoryEntity(std::move(binding)), link_(std::move(link)) {}

HRESULT CQvBaseStep::AttachToOwner(LONG runId) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  runId_ = runId;
  // A step already on the server only learns its run here; the defaults below would otherwise
  // cover the values of its row.
  if (!IsNewEntity()) return S_OK;
  SetLoadedFieldValue(CBstr(kRunId), CBstr(runId));
  SetFieldValueKeepOriginal(CBstr(u"ST_PATH"), CBstr(qv::core::LoadStringResource(kNotAvailableMessage)));
  SetFieldValueKeepOriginal(CBstr(kStatus), CBstr(qv::core::LoadStringResource(kNoRunMessage)));
  SetFieldValueKeepOriginal(CBstr(u"ST_LINE_NO"), CBstr(u"0"));
  return S_OK;
}

// Reads the column only while no id is kept. Zero and above count as known, so if the column
// yields -1 the next call reads it again. The caller must hold the entity's lock.
HRESULT CQvBaseStep::EnsureRunIdLocked() {
  if (runId_ >= 0) return S_OK;
  LONG id = -1;
  const HRESULT hr = GetFieldLong(CBstr(kRunId), &id);
  if (FAILED(hr)) return hr;
  runId_ = id;
  return S_OK;
}

// A failure to read the column is folded into -1, so the caller cannot tell it from a step without
// a run.
LONG CQvBaseStep::RunId() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return SUCCEEDED(EnsureRunIdLocked()) ? runId_ : -1;
}

HRESULT CQvBaseStep::PutCreationMode(SHORT mode) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // Starts as false so that, should the base leave it unset, the mode is refused rather than kept.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual != VARIANT_TRUE) return S_FALSE;
  creationMode_ = mode;
  return S_OK;
}

SHORT CQvBaseStep::CreationMode() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return creationMode_;
}

// Catches the status when it is put by column name, so that this way in stamps the execution time
// just as the status property does.
HRESULT CQvBaseStep::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  if (name.EqualsNoCase(CBstr(kStatus))) return PutStatus(value, wrapper);
  return CFactoryEntity::put_Field(name, value, wrapper, origin);
}

// The base's put_Field is called by its qualified name: this class's own override sends the status
// back here and would recurse without end.
HRESULT CQvBaseStep::PutStatus(const VARIANT& value, IDispatch* wrapper) {
  const HRESULT put = CFactoryEntity::put_Field(CBstr(kStatus), value, wrapper);
  if (FAILED(put) || !IsFieldModified(CBstr(kStatus))) return put;
  // Date and time both come from this one reading. Two readings around midnight could pair the old
  // day with a time just after 00:00, almost a day off.
  DATE now = 0;
  HRESULT hr = link_.GetServerTime(&now);
  if (FAILED(hr)) return hr;
  VARIANT text;
  VariantInit(&text);
  DateToDateText(now).CopyToVariant(&text);
  hr = CFactoryEntity::put_Field(CBstr(u"ST_EXECUTION_DATE"), text, wrapper);
  // Cleared before the result is checked, so an early return leaks nothing, and before the variant
  // is filled again, which would lose the first string.
  VariantClear(&text);
  if (FAILED(hr)) return hr;
  DateToTimeText(now).CopyToVariant(&text);
  hr = CFactoryEntity::put_Field(CBstr(u"ST_EXECUTION_TIME"), text, wrapper);
  VariantClear(&text);
  return hr;
}

// Only the run's new id is dealt with here; other events go to the base. The id is kept in both
// the member and the column, so a read of either gives the same run: for the plain text "57", both
// hold 57.
LONG CQvBaseStep::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue != kOwnerGotId) return CFactoryEntity::OnNotify(eventValue, text, argument);
  const qv::sys::CriticalSectionLock guard(EntityLock());
  ClearHasVirtualFather();
  runId_ = RunIdOfText(text);
  SetLoadedFieldValue(CBstr(kRunId), CBstr(runId_));
  return S_OK;
}

// Adds the step's entries to the caller's record, which may be empty, and hands the result to the
// base to finish. The run id is settled first, because without a readable one there is no RUNKEY
// to send and the post stops. The caller must hold the entity's lock.
HRESULT CQvBaseStep::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  record = CBstr();
  HRESULT hr = EnsureRunIdLocked();
  if (FAILED(hr)) return hr;
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  post.Set(u"RUNKEY", CBstr(runId_));
  post.Set(u"MODE", CBstr(static_cast<LONG>(creationMode_)));
  if (IsNewEntity()) {
    for (const NewStepEntry& entry : kNewStepEntries) {
      CBstr value;
      if (FAILED(hr = GetFieldString(CBstr(entry.column), value))) return hr;
      post.Set(entry.entry, value);
      // Must come before the base builds its part below: the cleared mark is what keeps the column
      // out of the new values.
      ClearFieldModified(CBstr(entry.column));
    }
    // The related object goes out among the new values as well.
    CBstr related;
    if (FAILED(hr = GetFieldString(CBstr(u"ST_REL_OBJ_ID"), related))) return hr;
    post.Set(u"RELOBJID", related);
  }
  return CFactoryEntity::BuildPostRecordLocked(post.WriteText(), record);
}

HRESULT CQvBaseStep::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  // Set before anything can fail, so a failed call is still reported as handled, with an empty
  // answer.
  handled = true;
  answer = CBstr();
  CFrec asked(request);
  asked.ReadRecord();
  asked.Set(u"RUNKEY", CBstr(runId_));
  asked.Set(u"HAS_LINKAGE", u"");
  CBstr received;
  try {
    // The server call reports failure by throwing; the catch turns that into an error result
    // carrying the step type's id, so a server error does not leave this method as an exception.
    CallServerMember(link_, &IQvServerApi::GetStepValue, asked, received);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  CBstr tests;
  SplitEmbeddedTests(received, answer, tests);
  KeepTestRecords(link_, tests);
  return S_OK;
}

// Takes the key and the new state under one hold of the lock, so a post in between cannot pair the
// old key with the new state. It locks by itself and has let go on return, leaving callers free to
// make factories. A run id that cannot be read does not stop it.
void CQvBaseStep::KeyAndState(CBstr& key, bool& isNew) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  key = GetKeyText();
  isNew = IsNewEntity();
  EnsureRunIdLocked();
}

HRESULT CQvBaseStep::GetRun(IDispatch** run) {
  if (!run) return E_POINTER;
  *run = nullptr;
  LONG id = -1;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    const HRESULT hr = EnsureRunIdLocked();
    if (FAILED(hr)) return hr;
    id = runId_;
  }
  CRemApiLinkXPtr through = link_;
  return through.GetItemByTypeAndId(kRunTypeCode, id, run);
}

// Looks under the lock, makes the factory without it, then looks again before keeping it. If two
// threads both find none, both make one; the first to lock again keeps its own, and the other's is
// released when its call returns.
HRESULT CQvBaseStep::GetBPStepParamFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  {
    const std::lock_guard guard(factoriesLock_);
    if (bpStepParams_) return bpStepParams_.CopyTo(factory);
  }
  CBstr key;
  bool isNew = false;
  KeyAndState(key, isNew);
  CComPtr<IDispatch> made;
  const HRESULT hr = CreateOwnedChildFactory(u"CBPStepParamFactory", kTypeCode, key, isNew, link_, &made);
  if (FAILED(hr)) return hr;
  // Success without an object is turned into a failure, so a null is neither kept nor handed out
  // as a factory.
  if (!made) return E_POINTER;
  const std::lock_guard guard(factoriesLock_);
  // Another caller kept one first: every caller gets that one.
  if (!bpStepParams_) bpStepParams_ = made;
  return bpStepParams_.CopyTo(factory);
}

// Made and kept in the same way as the parameter factory. The link passed in counts only for the
// call that makes the factory; later calls get the kept one, whatever link they bring.
HRESULT CQvBaseStep::GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  {
    const std::lock_guard guard(factoriesLock_);
    if (bugLinks_) return bugLinks_.CopyTo(factory);
  }
  CBstr key;
  bool isNew = false;
  KeyAndState(key, isNew);
  VARIANT owner;
  VariantInit(&owner);
  key.CopyToVariant(&owner);
  CComPtr<IDispatch> made;
  const HRESULT hr = CreateLinkFactory(u"CAll2BugLinkFactory", kTypeCode, owner, isNew, TypeInfo().tableName, link, &made);
  VariantClear(&owner);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  const std::lock_guard guard(factoriesLock_);
  if (!bugLinks_) bugLinks_ = made;
  return bugLinks_.CopyTo(factory);
}

// Success with a null factory: callers must test the pointer, not just the result.
HRESULT CQvBaseStep::GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr&) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return S_OK;
}

// Answers false without asking the server, in keeping with the null link factory above.
HRESULT CQvBaseStep::GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch*, const CRemApiLinkXPtr&) {
  if (!linked) return E_POINTER;
  *linked = VARIANT_FALSE;
  return S_OK;
}
