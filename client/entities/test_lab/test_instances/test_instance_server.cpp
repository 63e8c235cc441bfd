// What a test instance sends the server and hears back: its read (by its
// ID, or by its test and number before it has one), its lock request, its
// post record and answer, and the events of its project.
#include <string>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/test_instances/planning_test_watch.h"
#include "client/entities/test_lab/test_instances/test_instance_entity.h"
#include "client/entities/test_lab/test_sets/server_call.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

namespace {

// The error code and message with which BuildPostRecordLocked refuses a virtual instance that
// lacks a test set, or has neither a test nor a configuration.
constexpr LONG kCreateFailed = 1307;
constexpr UINT kNoTest = 412;
// The event values that OnNotify answers itself; other values go on to the base class.
constexpr LONG kStepsAdded = 1;
constexpr LONG kStepsRemoved = 2;
constexpr LONG kOwnerGotId = 9;
// A cover or a coverage removal changed how many requirements the
// instance covers: the text is the new count.
constexpr LONG kCoverCount = 11;
constexpr LONG kLock = 14;
constexpr LONG kUnlock = 15;
constexpr LONG kRefreshParams = 19;
constexpr LONG kParamsData = 20;
constexpr LONG kAlertChanged = 21;

void AddReadEntries(CFrec& request) {
  for (const char16_t* entry :
       {u"HAS_LINKAGE", u"INCLUDE_COVERAGE_INFO", u"INCLUDE_ALERTS_INFO", u"INCLUDE_OLD_TO_NEW_KEY_MAPPING"}) {
    request.Set(entry, u"");
  }
}

}  // namespace

// Builds a fresh request from the prepared one, calls the server under the entity lock and leaves
// the reply in answer. An instance without an ID is asked for by test and number, and the ID in
// the reply then becomes its key. Since handled is set first, it is true on failure as well.
HRESULT CQvBaseTSTest::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = true;
  answer = CBstr();
  const qv::sys::CriticalSectionLock guard(EntityLock());
  CFrec prepared(request);
  prepared.ReadRecord();
  // A record of its own: the one read keeps the text it was read from,
  // which the call would send instead.
  CFrec asked;
  for (int i = 0; i < prepared.GetCount(); ++i) asked.Add(prepared.GetNameAt(i), prepared.GetValueAt(i));
  // Remembered before the call, because InitializeState below changes the key and the choice must
  // rest on the state the request was built from.
  const bool withoutId = IdNumber() == -1;
  if (withoutId) {
    // The server knows the instance by its test and number until it has
    // told the client the ID.
    asked.Remove(u"IDS");
    asked.AddLong(u"TESTID", testId_);
    asked.AddLong(u"TEST_INSTANCE", instance_);
  }
  asked.Set(u"TESTSET", CBstr(static_cast<LONG>(testSetId_)));
  AddReadEntries(asked);
  try {
    CallServerMember(link_, &IQvServerApi::GetTSTestValue, asked, answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  // An instance that already had its ID keeps its key, so the answer needs no further work here.
  if (!withoutId) return S_OK;
  CFrec read(answer);
  while (read.ReadRecord() == 1) {
    // Records without an ID or of another table are passed over; the first one that fits sets the
    // key and ends the loop.
    if (!read.Exists(u"ID") || TableNameDiffers(read)) continue;
    const LONG id = StrToLong(read.Get(u"ID").View());
    const auto session = UserSessionOf(link_);
    RefPtr<CProjectData> project;
    // Without a session or project data the read still succeeds with the answer as it came, and
    // the instance keeps its old key.
    if (!session || FAILED(FindProjectDataOfSession(link_, project)) || !project) return S_OK;
    // The record the read waits for is taken under the key the read began
    // with; from now on the ID keys the instance.
    const CBstr asKey = GetKeyText();
    project->PutDataCacheEntry(TableName(), asKey, read.Get(u"FIELDS"));
    const CBstr keyText = CExtensibleID(session->DomainName(), session->ProjectName(), id, TableName()).ToString();
    VARIANT key;
    VariantInit(&key);
    keyText.CopyToVariant(&key);
    InitializeState(false, false, false, key, false);
    VariantClear(&key);
    // Needed only for an instance that already had a composite key: whoever still holds that key
    // can then be led to the new one.
    if (!compositeKey_.IsEmpty()) MapCompositeKey(keyText);
    break;
  }
  return S_OK;
}

// Stores the ID key under the name built from test set, test and number. With test set 12, test 34
// and number 1 the name is "12~34~1". If no project data is found, nothing is stored and
// mappedKey_ stays as it was.
void CQvBaseTSTest::MapCompositeKey(const CBstr& keyText) {
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link_, project)) || !project) return;
  const CBstr full = CBstr(static_cast<LONG>(testSetId_)) + CBstr(u"~") + CBstr(static_cast<LONG>(testId_)) +
                     CBstr(u"~") + CBstr(instance_);
  project->SetNamedValue(full, keyText);
  mappedKey_ = full;
}

// Both owner IDs are obtained before the first entry is added, so a failure leaves the request
// untouched. TEST_INSTANCE carries the instance's ID here, while OfferFetch puts the instance
// number under the same name.
HRESULT CQvBaseTSTest::AddLockRequestEntries(CFrec& request) {
  LONG testSet = -1;
  LONG test = -1;
  HRESULT hr = EnsureTestSetId(testSet);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = EnsureTestId(test))) return hr;
  request.AddLong(u"TESTSET", testSet);
  request.AddLong(u"TESTID", test);
  request.AddLong(u"TEST_INSTANCE", IdNumber());
  request.Add(u"INCLUDE_RELATED_DATA", u"");
  return S_OK;
}

// Adds the identifying entries to the caller's record and lets the base build the final one. A
// virtual instance sends the IDs it holds, while a posted one may have to obtain them first and
// also sends its own ID.
HRESULT CQvBaseTSTest::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // Nothing to send: the base answers as for any entity.
  if (isVirtual != VARIANT_TRUE && !AnyModified()) return CExtensibleFactoryEntity::BuildPostRecordLocked(inRecord, record);
  CFrec post;
  // Entries the caller already put in are read first, so the ones set below join them instead of
  // starting from an empty record.
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  LONG testSet = testSetId_;
  LONG test = testId_;
  LONG config = testConfigId_;
  HRESULT hr = S_OK;
  if (isVirtual == VARIANT_TRUE) {
    // A test set is required, plus a test or a configuration. Test set 5 with test -1 and
    // configuration 7 passes; test set 5 with test 0 and configuration -1 is refused.
    if (!((test > 0 || config >= 0) && testSet >= 0)) return FailWith(kCreateFailed, kNoTest);
    post.Set(u"TESTSET", CBstr(testSet));
    post.Set(u"TESTID", CBstr(test));
  } else {
    if (FAILED(hr = EnsureTestSetId(testSet))) return hr;
    post.Set(u"TESTSET", CBstr(testSet));
    post.Set(u"TEST_INSTANCE", CBstr(IdNumber()));
    if (FAILED(hr = EnsureTestId(test))) return hr;
    post.Set(u"TESTID", CBstr(test));
    if (FAILED(hr = EnsureTestConfigId(config))) return hr;
  }
  post.Set(u"TESTCONFIGID", CBstr(config));
  return CExtensibleFactoryEntity::BuildPostRecordLocked(post.WriteText(), record);
}

// Takes over the IDs and the number the server reports for the new instance; a field missing from
// the answer leaves its member unchanged. It only sets created_, and OnPostedUnlocked acts on that
// flag later.
HRESULT CQvBaseTSTest::OnAfterCreate(const CFrec& answer) {
  CFrec fields(answer.Get(u"FIELDS"));
  if (fields.ReadRecord() == 1) {
    if (fields.Exists(TSTEST_TEST_ID)) testId_ = StrToLong(fields.Get(TSTEST_TEST_ID).View());
    if (fields.Exists(TSTEST_TEST_CONFIG_ID)) testConfigId_ = StrToLong(fields.Get(TSTEST_TEST_CONFIG_ID).View());
    if (fields.Exists(TSTEST_TEST_INSTANCE)) instance_ = StrToLong(fields.Get(TSTEST_TEST_INSTANCE).View());
  }
  created_ = true;
  return S_OK;
}

// Reads and clears the flag under the lock, then subscribes once the lock is released. The flag is
// cleared even when the post failed, so a later post cannot act on an old creation.
HRESULT CQvBaseTSTest::OnPostedUnlocked(HRESULT result) {
  bool created = false;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    created = created_;
    created_ = false;
  }
  if (created && SUCCEEDED(result)) WatchPlanningTest();
  return result;
}

// Replaces the current subscription with one on the instance's test. It returns early, keeping the
// old subscription, when there is no positive test ID, session or project data.
void CQvBaseTSTest::WatchPlanningTest() {
  const LONG test = testId_;
  if (test <= 0) return;
  RefPtr<CProjectData> project;
  const auto session = UserSessionOf(link_);
  if (!session || FAILED(FindProjectDataOfSession(link_, project)) || !project) return;
  StopWatching();
  // The watch is given a weak reference, so passing the instance to it does not by itself keep the
  // instance alive.
  auto watch = std::make_shared<CPlanningTestWatch>(weak_from_this());
  const CKeyedText own{kTypeCode, GetKeyText() + CBstr(u"~test")};
  const CKeyedText planningTest{kTestType,
                                CExtensibleID(session->DomainName(), session->ProjectName(), test, CBstr(TEST_TABLE))
                                    .ToString()};
  project->Subscribe(watch, own, planningTest);
  // The lock covers only the storing of what StopWatching needs later: the watch, its key and the
  // project it was registered with.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  watch_ = std::move(watch);
  watchKey_ = own;
  watchProject_ = project;
}

// Moves the subscription out under the lock and unsubscribes after releasing it, so the project is
// not called with this lock held by the function. A second call finds no watch and does nothing.
void CQvBaseTSTest::StopWatching() {
  std::shared_ptr<CPlanningTestWatch> watch;
  CKeyedText key;
  RefPtr<CProjectData> project;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    watch = std::move(watch_);
    key = watchKey_;
    project = std::move(watchProject_);
  }
  if (watch && project) project->Unsubscribe(watch.get(), key);
}

LONG CQvBaseTSTest::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  switch (eventValue) {
    case kStepsAdded:
    case kStepsRemoved: {
      const bool added = eventValue == kStepsAdded;
      // The event counts only with its matching text: "ADD_DES" for added steps sets TS_STEPS to
      // "1", "EMP_DES" for removed steps sets it to "0". Other texts are ignored.
      if (text != CBstr(added ? u"ADD_DES" : u"EMP_DES")) return S_OK;
      const qv::sys::CriticalSectionLock guard(EntityLock());
      SetLoadedFieldValue(CBstr(u"TS_STEPS"), CBstr(added ? u"1" : u"0"));
      return S_OK;
    }
    case kOwnerGotId: {
      const qv::sys::CriticalSectionLock guard(EntityLock());
      ClearHasVirtualFather();
      // The text is the owner's new ID. The member and the loaded field change under one lock, so
      // code that takes the lock sees both agree.
      testSetId_ = StrToLong(text.View());
      SetLoadedFieldValue(CBstr(TSTEST_TESTSET_ID), text);
      return S_OK;
    }
    case kLock: {
      VARIANT_BOOL changed = VARIANT_FALSE;
      return LockObject(&changed);
    }
    case kUnlock: {
      // A new entity answers success without an unlock call.
      if (IsNewEntity()) return S_OK;
      return UnLockObject();
    }
    case kRefreshParams:
      return RefreshField(CBstr(u"TS_STEP_PARAMS_DATA"));
    case kParamsData: {
      const qv::sys::CriticalSectionLock guard(EntityLock());
      SetLoadedFieldValue(CBstr(u"TS_STEP_PARAMS_DATA"), text);
      return S_OK;
    }
    case kAlertChanged:
      return RefreshAlert(text, link_);
    case kCoverCount: {
      const qv::sys::CriticalSectionLock guard(EntityLock());
      // Going through a number stores plain digits, whatever form the text had.
      SetLoadedFieldValue(CBstr(TSTEST_COVER_COUNT), CBstr(StrToLong(text.View())));
      return S_OK;
    }
    default:
      return CExtensibleFactoryEntity::OnNotify(eventValue, text, argument);
  }
}
