/*
 * Holds a test set's two notification settings as editable copies of stored text. Create parses
 * the text into members, the getters and setters touch only those members under the object's lock,
 * and Save builds a fresh record from them. SaveInto then fetches the test set by its id, puts the
 * record's text into the column and posts it if asked. Until Save is called, no edit reaches the
 * test set.
 */
#include "client/entities/test_lab/execution_settings/notification_settings.h"

#include <mutex>

#include "client/core/factories/table_names.h"
#include "client/core/records/frec.h"
#include "client/entities/test_lab/execution_settings/exec_settings.h"
#include "client/idl/entity_base.h"

namespace {

// Locks on construction and unlocks on destruction, so an early return cannot leave the object
// locked. It cannot be copied, since a copy would unlock a second time.
template <class T>
class ObjectLock {
 public:
  explicit ObjectLock(T& object) : object_(object) { object_.Lock(); }
  ~ObjectLock() { object_.Unlock(); }
  ObjectLock(const ObjectLock&) = delete;
  ObjectLock& operator=(const ObjectLock&) = delete;

 private:
  T& object_;
};

// Anything but VARIANT_FALSE counts as yes, so a 1 from a C caller gives "Y" just as VARIANT_TRUE
// (-1) does.
const OLECHAR* YesNo(VARIANT_BOOL flag) { return flag == VARIANT_FALSE ? u"N" : u"Y"; }

// Index 2 gives "ENABLE-2". Create and Save both build their keys here, so the stored flags come
// back to the same index.
CBstr EnableKey(LONG index) { return CBstr(u"ENABLE-") + CBstr(index); }

// Hands out a new BSTR that the caller has to free, so later edits of the member do not reach it.
template <class T>
HRESULT GetText(T& object, const CBstr& member, BSTR* value) {
  if (!value) return E_POINTER;
  ObjectLock guard(object);
  *value = member.AllocSysString();
  // A null BSTR is a valid empty string, so null means out of memory only when the member has
  // text.
  return *value || member.IsEmpty() ? S_OK : E_OUTOFMEMORY;
}

template <class T>
HRESULT PutText(T& object, CBstr& member, BSTR value) {
  ObjectLock guard(object);
  // A null BSTR is taken as the empty string and clears the member.
  member = CBstr(value ? value : u"");
  return S_OK;
}

// Writes the record into the test set's column and posts it when asked.
HRESULT SaveInto(LONG testSetId, const CRemApiLinkXPtr& link, const OLECHAR* column, const CFrec& record,
                 VARIANT_BOOL autoPost) {
  // The id is wrapped as VT_I4 because the factory's Item takes its key as a variant.
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = testSetId;
  CComPtr<IDispatch> testSet;
  HRESULT hr = TestSetOfId(id, link, &testSet);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseField> field;
  // Without a test set hr still holds success from the lookup, so E_UNEXPECTED is returned; a
  // failed query returns its own code.
  if (!testSet || FAILED(hr = testSet->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  VARIANT text;
  VariantInit(&text);
  record.WriteText().CopyToVariant(&text);
  BSTR name = SysAllocString(column);
  hr = field->put_Field(name, text);
  // The name and the text are freed before hr is looked at, so a failed put leaks neither.
  SysFreeString(name);
  VariantClear(&text);
  if (FAILED(hr)) return hr;
  // Reached only when the put succeeded. Without autoPost the new text stays on the test set as an
  // unposted change.
  return autoPost == VARIANT_FALSE ? S_OK : field->Post();
}

template <class T>
HRESULT MakeObject(IDispatch** settings, CComObject<T>*& made) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  // The new object has no reference yet; each Create adds the caller's when it hands the object
  // out. Nothing between the two can return early, so no temporary reference is needed there.
  return CComObject<T>::CreateInstance(&made);
}

}  // namespace

HRESULT CExecEventNotifyByMailSettings::Create(LONG testSetId, const CBstr& stored, const CRemApiLinkXPtr& link,
                                               IDispatch** settings) {
  CComObject<CExecEventNotifyByMailSettings>* made = nullptr;
  const HRESULT hr = MakeObject(settings, made);
  if (FAILED(hr)) return hr;
  // The members are filled without the lock, since no other thread can know the object before it
  // is handed out.
  made->testSetId_ = testSetId;
  made->link_ = link;
  CFrec record(stored);
  record.ReadRecord();
  made->to_ = record.Get(u"MAIL");
  made->cc_ = record.Get(u"CC");
  made->message_ = record.Get(u"MESSEGE");
  // Reads all four flags, though callers reach only 1 to 3: index 0 has to be kept so that Save
  // can write it back unchanged.
  for (LONG i = 0; i < 4; ++i) made->enabled_[i] = record.GetBool(EnableKey(i));
  *settings = static_cast<IDispatchImpl<IExecEventNotifyByMailSettings2>*>(made);
  (*settings)->AddRef();
  return S_OK;
}

HRESULT CExecEventNotifyByMailSettings::get_EMailTo(BSTR* pVal) { return GetText(*this, to_, pVal); }
HRESULT CExecEventNotifyByMailSettings::put_EMailTo(BSTR newVal) { return PutText(*this, to_, newVal); }
HRESULT CExecEventNotifyByMailSettings::get_CCTo(BSTR* pVal) { return GetText(*this, cc_, pVal); }
HRESULT CExecEventNotifyByMailSettings::put_CCTo(BSTR newVal) { return PutText(*this, cc_, newVal); }
HRESULT CExecEventNotifyByMailSettings::get_UserMessage(BSTR* pVal) { return GetText(*this, message_, pVal); }
HRESULT CExecEventNotifyByMailSettings::put_UserMessage(BSTR newVal) { return PutText(*this, message_, newVal); }

HRESULT CExecEventNotifyByMailSettings::get_Enabled(LONG EventType, VARIANT_BOOL* pVal) {
  // Checked before the pointer, so a bad event type gives E_INVALIDARG even when pVal is null.
  if (EventType < 1 || EventType > 3) return E_INVALIDARG;
  if (!pVal) return E_POINTER;
  ObjectLock guard(*this);
  *pVal = enabled_[EventType];
  return S_OK;
}

HRESULT CExecEventNotifyByMailSettings::put_Enabled(LONG EventType, VARIANT_BOOL newVal) {
  if (EventType < 1 || EventType > 3) return E_INVALIDARG;
  ObjectLock guard(*this);
  // Stores only the two proper values, so a caller that puts 1 reads back VARIANT_TRUE (-1).
  enabled_[EventType] = newVal == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT CExecEventNotifyByMailSettings::Save(VARIANT_BOOL AutoPost) {
  ObjectLock guard(*this);
  // Built from nothing, not from the stored text, so the column ends up with just the keys added
  // here. A new setting must be added both here and in Create, or saving drops it.
  CFrec record;
  record.Add(u"MAIL", to_);
  record.Add(u"CC", cc_);
  record.Add(u"MESSEGE", message_);
  for (LONG i = 0; i < 4; ++i) record.Add(EnableKey(i), YesNo(enabled_[i]));
  // The object's lock stays held during the put and the post, so other calls on this object wait
  // until the save is done.
  return SaveInto(testSetId_, link_, TESTSET_MAIL_SETTINGS, record, AutoPost);
}

HRESULT CTestSetExecutionReportSettings::Create(LONG testSetId, const CBstr& stored, const CRemApiLinkXPtr& link,
                                                IDispatch** settings) {
  CComObject<CTestSetExecutionReportSettings>* made = nullptr;
  const HRESULT hr = MakeObject(settings, made);
  if (FAILED(hr)) return hr;
  made->testSetId_ = testSetId;
  made->link_ = link;
  // The default fields apply only when nothing at all is stored. Once a record exists its FIELDS
  // are taken as they stand, so a list the user has emptied stays empty after a save.
  if (stored.IsEmpty()) {
    made->fields_ = CBstr(kDefaultRunFields);
  } else {
    CFrec record(stored);
    record.ReadRecord();
    made->to_ = record.Get(u"MAIL");
    made->cc_ = record.Get(u"CC");
    made->enabled_ = record.GetBool(u"ENABLE");
    made->fields_ = record.Get(u"FIELDS");
  }
  *settings = static_cast<IDispatchImpl<ITestSetExecutionReportSettings2>*>(made);
  (*settings)->AddRef();
  return S_OK;
}

HRESULT CTestSetExecutionReportSettings::get_EMailTo(BSTR* pVal) { return GetText(*this, to_, pVal); }
HRESULT CTestSetExecutionReportSettings::put_EMailTo(BSTR newVal) { return PutText(*this, to_, newVal); }
HRESULT CTestSetExecutionReportSettings::get_CCTo(BSTR* pVal) { return GetText(*this, cc_, pVal); }
HRESULT CTestSetExecutionReportSettings::put_CCTo(BSTR newVal) { return PutText(*this, cc_, newVal); }
HRESULT CTestSetExecutionReportSettings::get_RunFields(BSTR* pVal) { return GetText(*this, fields_, pVal); }
HRESULT CTestSetExecutionReportSettings::put_RunFields(BSTR newVal) { return PutText(*this, fields_, newVal); }

HRESULT CTestSetExecutionReportSettings::get_Enabled(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  ObjectLock guard(*this);
  *pVal = enabled_;
  return S_OK;
}

HRESULT CTestSetExecutionReportSettings::put_Enabled(VARIANT_BOOL newVal) {
  ObjectLock guard(*this);
  enabled_ = newVal == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT CTestSetExecutionReportSettings::Save(VARIANT_BOOL AutoPost) {
  ObjectLock guard(*this);
  CFrec record;
  record.Add(u"MAIL", to_);
  record.Add(u"CC", cc_);
  record.Add(u"FIELDS", fields_);
  // Here the one flag has the bare key "ENABLE", without the index the per-event mail flags carry.
  record.Add(u"ENABLE", YesNo(enabled_));
  return SaveInto(testSetId_, link_, TESTSET_REPORT_SETTINGS, record, AutoPost);
}
