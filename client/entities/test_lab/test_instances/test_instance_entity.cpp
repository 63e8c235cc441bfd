// The test instance's own state beside the entity base: the key it was
// asked for by, its test set, its ids and its field rules.
#include "client/entities/test_lab/test_instances/test_instance_entity.h"

#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/test_instances/instance_keys.h"
#include "client/entities/test_lab/test_instances/planning_test_watch.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kReadOnlyField = 11112;
constexpr LONG kNotVirtual = 6001;
constexpr UINT kTestCannotBeVirtual = 411;
// A string table id, not an error code: AttachToOwner loads its text as the status of a new
// instance.
constexpr UINT kNoRun = 103;
constexpr std::u16string_view kStepsNotify = u"TS_STEPSNOTIFY";

const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// The length is compared first, so a name shorter than the head is simply no match.
bool StartsWithNoCase(const CBstr& text, std::u16string_view head) {
  return text.View().size() >= head.size() && qv::text::EqualsNoCase(text.View().substr(0, head.size()), head);
}

IUnknown* ObjectOf(const VARIANT& value) {
  if (value.vt == VT_DISPATCH) return value.pdispVal;
  if (value.vt == VT_UNKNOWN) return value.punkVal;
  return nullptr;
}

// An id a put hands in: a number, or the ID of an entity object; false when
// it names none.
bool IdOfValue(const VARIANT& value, LONG& id) {
  // The object's own ID is converted, so an ID held as the text "40" gives 40. On failure id keeps
  // its earlier value.
  if (IUnknown* object = ObjectOf(value)) {
    CComPtr<IBaseField> field;
    if (FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field))) || !field) return false;
    VARIANT entityId;
    VariantInit(&entityId);
    const HRESULT hr = field->get_ID(&entityId);
    VARIANT number;
    VariantInit(&number);
    const bool read = SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&number, &entityId, 0, VT_I4));
    VariantClear(&entityId);
    if (read) id = number.lVal;
    return read;
  }
  VARIANT number;
  VariantInit(&number);
  // An empty variant converts to 0 and counts as read, so callers must check the range themselves,
  // as PutNewInstanceId does.
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return false;
  id = number.lVal;
  return true;
}

}  // namespace

CQvBaseTSTest* TestInstanceOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseTSTest*>(entity); }

CQvBaseTSTest::CQvBaseTSTest(std::shared_ptr<CItemBinding> binding, LONG kind, CRemApiLinkXPtr link)
    : CExtensibleFactoryEntity(std::move(binding), kind), link_(std::move(link)) {}

CQvBaseTSTest::~CQvBaseTSTest() {
  // Listening ends before the members are destroyed, so that no event of the planning test reaches
  // a half-destroyed instance.
  StopWatching();
  // The map would otherwise lead a later request to a key nobody serves.
  if (mappedKey_.IsEmpty()) return;
  RefPtr<CProjectData> project;
  // A project that cannot be found is passed over: a destructor has nobody to report the failure
  // to.
  if (SUCCEEDED(FindProjectDataOfSession(link_, project)) && project) project->RemoveNamedValue(mappedKey_);
}

HRESULT CQvBaseTSTest::FailWith(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, TypeInfo().typeGuid, IBaseField::kIid);
}

void CQvBaseTSTest::TakeKey(const CBstr& keyText) {
  if (!qv::test_lab::IsCompositeKeyText(keyText)) return;
  const qv::test_lab::CompositeKey key = qv::test_lab::ReadCompositeKey(keyText);
  // The composite text and the instance number are plain members that need this lock; the other
  // ids are atomics.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  compositeKey_ = keyText;
  // "5~12~40" sets test set 5 and test 12. The third part is not stored on its own and stays only
  // in the composite text.
  if (key.parts >= 3) {
    testSetId_ = key.first;
    testId_ = key.second;
    return;
  }
  // Test and number: the test set is the owner's (a first part read as
  // the test set would send the read to the wrong one).
  testSetId_ = -1;
  // "12~3" gives test 12 and instance number 3.
  testId_ = key.first;
  instance_ = key.second;
}

CBstr CQvBaseTSTest::CompositeKey() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return compositeKey_;
}

// An ID that does not convert to a number counts as -1, the value by which GetKeyText and
// AttachToOwner recognise an instance that does not know its ID yet.
LONG CQvBaseTSTest::IdNumber() {
  VARIANT id;
  VariantInit(&id);
  get_ID(&id);
  VARIANT number;
  VariantInit(&number);
  const bool read = SUCCEEDED(VariantChangeType(&number, &id, 0, VT_I4));
  VariantClear(&id);
  return read ? number.lVal : -1;
}

CBstr CQvBaseTSTest::GetKeyText() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // The key text changes during the object's life: "12~3" until the ID is learned, the base's text
  // from then on. A new entity uses the base's text even if it was given a composite key.
  if (!compositeKey_.IsEmpty() && !IsNewEntity() && IdNumber() == -1) return compositeKey_;
  return CExtensibleFactoryEntity::GetKeyText();
}

// An existing instance returns early, after reading itself if it has only a composite key; the
// defaults below are for a virtual one.
HRESULT CQvBaseTSTest::AttachToOwner(LONG testSetId) {
  bool watch = false;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // A factory without a test set keeps the one a key named.
    if (testSetId != -1 || testSetId_ < 0) testSetId_ = testSetId;
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    get_Virtual(&isVirtual);
    if (isVirtual != VARIANT_TRUE) {
      if (IdNumber() == -1 && !compositeKey_.IsEmpty()) {
        // Asked for by its test and number: it reads itself now, which
        // gives it its ID.
        LONG id = -1;
        const HRESULT hr = GetFieldLong(CBstr(TSTEST_UNIQUE_ID), &id);
        if (FAILED(hr)) return hr;
      }
      return S_OK;
    }
    SetLoadedFieldValue(CBstr(TSTEST_TESTSET_ID), CBstr(testSetId));
    SetLoadedFieldValue(CBstr(TSTEST_STATUS), CBstr(qv::core::LoadStringResource(kNoRun)));
    // Without a session the tester name is set to an empty text.
    CBstr user;
    if (const auto session = UserSessionOf(link_)) user = session->UserName();
    SetFieldValueKeepOriginal(CBstr(TSTEST_TESTER_NAME), user);
    SetFieldValueKeepOriginal(CBstr(TSTEST_IS_DYNAMIC), CBstr(u"N"));
    // A test is known here only if a key named it. Otherwise listening starts when
    // PutNewInstanceId takes the test.
    watch = testId_ > 0;
  }
  // The decision is carried out of the locked block because WatchPlanningTest must be called
  // without the entity's lock.
  if (watch) WatchPlanningTest();
  return S_OK;
}

HRESULT CQvBaseTSTest::EnsureTestSetId(LONG& id) {
  // A cached id is returned without taking the lock; only a negative one leads to a read.
  id = testSetId_;
  if (id >= 0) return S_OK;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  LONG read = -1;
  HRESULT hr = GetFieldLong(CBstr(TSTEST_TESTSET_ID), &read);
  if (FAILED(hr)) return hr;
  if (read == -1) {
    // A value loaded before the test set was known: read it again.
    if (FAILED(hr = RefreshField(CBstr(TSTEST_TESTSET_ID)))) return hr;
    if (FAILED(hr = GetFieldLong(CBstr(TSTEST_TESTSET_ID), &read))) return hr;
  }
  // If the column still says -1 after the refresh, the call succeeds with -1 and nothing is cached
  // in effect, so the next call reads again.
  testSetId_ = read;
  id = read;
  return S_OK;
}

// No lock is taken here. Two callers that both find the id negative each read the column and store
// what they read.
HRESULT CQvBaseTSTest::EnsureTestId(LONG& id) {
  id = testId_;
  if (id >= 0) return S_OK;
  LONG read = -1;
  const HRESULT hr = GetFieldLong(CBstr(TSTEST_TEST_ID), &read);
  if (FAILED(hr)) return hr;
  testId_ = read;
  id = read;
  return S_OK;
}

HRESULT CQvBaseTSTest::EnsureTestConfigId(LONG& id) {
  id = testConfigId_;
  if (id >= 0) return S_OK;
  LONG read = -1;
  const HRESULT hr = GetFieldLong(CBstr(TSTEST_TEST_CONFIG_ID), &read);
  if (FAILED(hr)) return hr;
  testConfigId_ = read;
  id = read;
  return S_OK;
}

HRESULT CQvBaseTSTest::GetIdText(VARIANT* id) {
  if (!id) return E_POINTER;
  // Initialises the result without releasing what it held, so the caller must pass a variant that
  // owns nothing. The text returned belongs to the caller.
  VariantInit(id);
  VARIANT held;
  VariantInit(&held);
  HRESULT hr = get_ID(&held);
  if (SUCCEEDED(hr)) hr = VariantChangeType(id, &held, 0, VT_BSTR);
  VariantClear(&held);
  return hr;
}

HRESULT CQvBaseTSTest::GetName(CBstr& name) {
  name = CBstr();
  LONG instance = 0;
  HRESULT hr = GetFieldLong(CBstr(TSTEST_TEST_INSTANCE), &instance);
  if (FAILED(hr)) return hr;
  // The stored configuration name, read past this class's own get_Field,
  // which composes the name from it.
  VARIANT stored;
  VariantInit(&stored);
  // get_Field answers TSC_NAME by calling this method, so a read through it would recurse without
  // end.
  if (FAILED(hr = GetFieldValue(CBstr(u"TSC_NAME"), &stored, nullptr, true))) return hr;
  const CBstr config(CBstr::FromVariant(stored));
  VariantClear(&stored);
  // Instance number 3 with the configuration "Basic" reads as "[3]Basic".
  name = CBstr(u"[") + CBstr(instance) + CBstr(u"]") + config;
  return S_OK;
}

HRESULT CQvBaseTSTest::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  if (!name.EqualsNoCase(CBstr(u"TSC_NAME"))) return CExtensibleFactoryEntity::get_Field(name, value, wrapper);
  if (!value) return E_POINTER;
  VariantInit(value);
  CBstr composed;
  const HRESULT hr = GetName(composed);
  if (FAILED(hr)) return hr;
  composed.CopyToVariant(value);
  return S_OK;
}

// Serves three columns of a new instance: test, configuration and, for any other column passed,
// the instance number. Zero and negative ids are refused before anything changes.
HRESULT CQvBaseTSTest::PutNewInstanceId(const CBstr& column, const VARIANT& value, bool lookUpTest) {
  LONG id = 0;
  if (!IdOfValue(value, id) || id <= 0) return FailWith(kNotVirtual, kTestCannotBeVirtual);
  if (lookUpTest) {
    // The test must exist; the lookup's failure says why not.
    CComPtr<IDispatch> test;
    // The lookup runs before the entity's lock is taken, and the object found is released at once:
    // only its existence counts.
    const HRESULT hr = GetFactoryItemById(id, &test, link_);
    if (FAILED(hr)) return hr;
  }
  bool watch = false;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    if (column.EqualsNoCase(CBstr(TSTEST_TEST_ID))) {
      testId_ = id;
      watch = true;
    } else if (column.EqualsNoCase(CBstr(TSTEST_TEST_CONFIG_ID))) {
      testConfigId_ = id;
    } else {
      instance_ = id;
    }
    // The cached id and the column change under the same lock, so users of that lock see both old
    // or both new.
    SetLoadedFieldValue(column, CBstr(id));
  }
  // A new test means another planning test to listen to; the call waits until the lock is
  // released.
  if (watch) WatchPlanningTest();
  return S_OK;
}

HRESULT CQvBaseTSTest::put_Field(const CBstr& name, const VARIANT& given, IDispatch* wrapper, PutOrigin origin) {
  const VARIANT& value = Referred(given);
  // The prefix test also catches TSC_NAME, so the composed name cannot be put. TS_STEPSNOTIFY
  // shares the prefix and has to be let through inside this branch.
  if (StartsWithNoCase(name, u"TS") || StartsWithNoCase(name, u"CY")) {
    if (name.EqualsNoCase(CBstr(kStepsNotify))) {
      // The planning test's count of steps as it told it: shown, not a
      // change of the instance.
      const qv::sys::CriticalSectionLock guard(EntityLock());
      SetLoadedFieldValue(CBstr(u"TS_STEPS"), CBstr(CBstr::FromVariant(value)));
      return S_OK;
    }
    // Silently dropping the put would let a script believe it changed the
    // planning test or the test set.
    const std::u16string text = u"The field " + name.Str() + u" is read-only in a test instance.";
    return Global::MakeQvError(kReadOnlyField, text.c_str(), TypeInfo().typeGuid, IBaseField::kIid);
  }
  // Only an object takes this path; a host given as text goes on to the base's put. The object is
  // replaced by its HO_NAME text, and one without IBaseField leaves that text empty.
  if (name.EqualsNoCase(CBstr(TSTEST_HOST_NAME)) && ObjectOf(value)) {
    CBstr host;
    CComPtr<IBaseField> field;
    if (SUCCEEDED(ObjectOf(value)->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field))) && field) {
      VARIANT hostName;
      VariantInit(&hostName);
      BSTR column = SysAllocString(u"HO_NAME");
      const HRESULT hr = field->get_Field(column, &hostName);
      SysFreeString(column);
      if (FAILED(hr)) {
        VariantClear(&hostName);
        return hr;
      }
      host = CBstr(CBstr::FromVariant(hostName));
      VariantClear(&hostName);
    }
    VARIANT text;
    VariantInit(&text);
    host.CopyToVariant(&text);
    const HRESULT hr = CExtensibleFactoryEntity::put_Field(name, text, wrapper, origin);
    VariantClear(&text);
    return hr;
  }
  // These three columns are handled here only until the instance is posted; after that a put on
  // them goes to the base. Only the test is looked up, while configuration and number are merely
  // checked to be positive.
  if (IsNewEntity()) {
    if (name.EqualsNoCase(CBstr(TSTEST_TEST_ID))) return PutNewInstanceId(CBstr(TSTEST_TEST_ID), value, true);
    if (name.EqualsNoCase(CBstr(TSTEST_TEST_CONFIG_ID))) {
      return PutNewInstanceId(CBstr(TSTEST_TEST_CONFIG_ID), value, false);
    }
    if (name.EqualsNoCase(CBstr(TSTEST_TEST_INSTANCE))) {
      return PutNewInstanceId(CBstr(TSTEST_TEST_INSTANCE), value, false);
    }
  }
  // The base receives the value as given, not the unwrapped one used for the checks above.
  return CExtensibleFactoryEntity::put_Field(name, given, wrapper, origin);
}

HRESULT CQvBaseTSTest::GetHasCoverage(VARIANT_BOOL* covered) {
  if (!covered) return E_POINTER;
  *covered = VARIANT_FALSE;
  CBstr count;
  const HRESULT hr = GetFieldString(CBstr(TSTEST_COVER_COUNT), count);
  if (FAILED(hr)) return hr;
  *covered = StrToLong(count.View()) >= 1 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvBaseTSTest::GetSubjectId(LONG* id) {
  if (!id) return E_POINTER;
  CBstr value;
  int group = 0;
  // A missing or empty value still returns S_OK, so a caller must set *id beforehand to tell that
  // case from a folder that was read.
  if (GetValueAndGroup(CBstr(u"TS_SUBJECT"), value, group) != 1 || value.IsEmpty()) return S_OK;
  *id = StrToLong(value.View());
  return S_OK;
}

HRESULT CQvBaseTSTest::LoadOwnAlerts(const CRemApiLinkXPtr&) {
  CBstr data;
  // The alert text comes from the instance's own field, which is why the link parameter is not
  // used. If that read fails, LoadAlerts is not called.
  const HRESULT hr = GetFieldString(CBstr(u"ALERT_DATA"), data);
  if (FAILED(hr)) return hr;
  return LoadAlerts(CBstr(TSTEST_TABLE), IdNumber(), -1, -1, data);
}
