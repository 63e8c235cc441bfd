/*
 * Holds the value that one owner gives a test parameter, from fetching it to changing and posting
 * it. put_Field locks the owner before the first change and then leaves the storing to the base.
 * For a post, BuildPostRecordLocked chooses between creating and changing a stored row, _DoPost_
 * sends the record, and OnPostAnswer works out what the entity now knows. OnPostedUnlocked then
 * reads back what is still open and tells the owner. The flags posted_ and readBack_ carry the
 * outcome between these steps, so they are cleared when a record is built and again when they are
 * consumed.
 */
#include "client/entities/test_plan/parameters/parameter_value_entity.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kLockOwner = 14;
constexpr LONG kUnlockOwner = 15;
constexpr LONG kParametersChanged = 20;
constexpr LONG kIllegalPut = 5001;
constexpr UINT kIllegalPutText = 622;
constexpr LONG kUnexpected = 5000;
constexpr std::u16string_view kOneValue = u"ADD_PARAMVALUE1";
constexpr char16_t kActualValue[] = u"SP_PARAM_ACTUAL_VALUE";

// The columns a post's answer may leave to be read back.
constexpr const char16_t* kStoredColumns[] = {u"SP_ENTITY", u"SP_OWNER_ID", kActualValue, u"SP_ID"};

// Looks the item up through the link and passes on its own lock state. A lookup that succeeds
// without giving an item is reported as E_FAIL, so the caller's preset VARIANT_FALSE is not taken
// for an answer.
HRESULT LockStateOf(CRemApiLinkXPtr link, LONG type, LONG id, VARIANT_BOOL* locked) {
  CComPtr<IDispatch> item;
  HRESULT hr = link.GetItemByTypeAndId(type, id, &item);
  if (FAILED(hr)) return hr;
  if (!item) return E_FAIL;
  CComPtr<IObjectLockingSupport> locking;
  if (FAILED(hr = item->QueryInterface(IObjectLockingSupport::kIid, reinterpret_cast<void**>(&locking)))) return hr;
  return locking->get_IsLocked(locked);
}

}  // namespace

// A record whose SP_ID is 1 or more is a stored value and goes back exactly as it came. With SP_ID
// missing, 0 or -1 the owner columns are overwritten and SP_ID becomes -1. A value already in the
// record is kept, since it may be a default to show; an empty one is added just where the column
// is missing.
CBstr CompleteParameterValueFields(const CBstr& fields, const CBstr& parameterId, LONG ownerId,
                                   const CBstr& ownerTable) {
  CFrec record(fields);
  record.ReadRecord();
  if (record.Exists(u"SP_ID") && record.GetLong(u"SP_ID") >= 1) return fields;
  record.Set(u"SP_OWNER_ID", CBstr(ownerId));
  record.Set(u"SP_TEST_PARAM_ID", parameterId);
  if (!record.Exists(kActualValue)) record.Set(kActualValue, CBstr());
  record.Set(u"SP_ENTITY", ownerTable);
  record.Set(u"SP_ID", CBstr(static_cast<LONG>(-1)));
  return record.WriteText();
}

CQvBaseParameterValue* ParameterValueOf(CQvBaseField* entity) {
  return dynamic_cast<CQvBaseParameterValue*>(entity);
}

CQvBaseParameterValue::CQvBaseParameterValue(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link,
                                             ParameterValueOwner owner)
    : CFactoryEntity(std::move(binding)), link_(std::move(link)), owner_(std::move(owner)) {}

// Returns a copy made under the lock, so the caller can go on using it after the lock is let go.
ParameterValueOwner CQvBaseParameterValue::Owner() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return owner_;
}

// With a base key text of "12" and a suffix of "5" the result is "12|5".
CBstr CQvBaseParameterValue::GetKeyText() {
  // The suffix is set once, when the value is made.
  return CBstr(std::u16string(CFactoryEntity::GetKeyText().View()) + u"|" + std::u16string(owner_.suffix.View()));
}

HRESULT CQvBaseParameterValue::LockObject(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  CBstr text(kOneValue);
  return SendOwnerEvent(kLockOwner, text);
}

HRESULT CQvBaseParameterValue::UnLockObject() {
  CBstr text(kOneValue);
  return SendOwnerEvent(kUnlockOwner, text);
}

// An owner of type 4 has its test asked for the lock (type 10, testId), while one of type 12 is
// asked itself. S_FALSE is a success code, so callers that test with FAILED see an unlocked value,
// not an error.
HRESULT CQvBaseParameterValue::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  if (IsNewEntity()) return S_FALSE;
  const ParameterValueOwner owner = Owner();
  if (owner.ownerType == 4) return LockStateOf(link_, 10, owner.testId, locked);
  if (owner.ownerType == 12) return LockStateOf(link_, 12, owner.ownerId, locked);
  return S_FALSE;
}

HRESULT CQvBaseParameterValue::NameError(LONG code, UINT message) {
  return Global::MakeQvError(code, message, TypeInfo().typeGuid, IID_IBaseField);
}

HRESULT CQvBaseParameterValue::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                         PutOrigin origin) {
  if (!qv::text::EqualsNoCase(name.View(), kActualValue)) return NameError(kIllegalPut, kIllegalPutText);
  // Whether this is the first change must be found out under the entity's lock, but LockObject
  // sends an event to the owner and so has to run after the inner block has let that lock go.
  bool first = false;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    first = !AnyModified();
  }
  // A put of origin kClientCheck does not lock the owner. Otherwise a refused lock ends the put
  // before the base has stored anything.
  if (first && origin != PutOrigin::kClientCheck) {
    VARIANT_BOOL changed = VARIANT_FALSE;
    const HRESULT hr = LockObject(&changed);
    if (FAILED(hr)) return hr;
  }
  return CFactoryEntity::put_Field(name, value, wrapper, origin);
}

HRESULT CQvBaseParameterValue::BuildPostRecordLocked(const CBstr&, CBstr& record) {
  record = CBstr();
  CBstr id, entity, value, parameter, ownerId, name;
  // Pairs a column with the local that receives its text, so that one loop reads them and the
  // first failure leaves the record empty.
  struct Read {
    const char16_t* column;
    CBstr& text;
  };
  const Read reads[] = {{u"SP_ID", id},          {u"SP_ENTITY", entity},        {kActualValue, value},
                        {u"SP_TEST_PARAM_ID", parameter}, {u"SP_OWNER_ID", ownerId}, {u"TP_NAME", name}};
  for (const Read& read : reads) {
    const HRESULT hr = GetFieldString(CBstr(read.column), read.text);
    if (FAILED(hr)) return hr;
  }
  // A value shown from another entity (the test's, for its step) is the
  // owner's own only once created for it.
  const bool create =
      StrToLong(id.View()) < 1 || !qv::text::EqualsNoCase(entity.View(), owner_.ownerTable.View());
  CFrec values;
  values.Add(kActualValue, value);
  CFrec post;
  post.Add(u"ID", id);
  post.Add(u"TABLE_NAME", u"STEP_PARAMS");
  post.Add(u"NEW_VALUES", values.WriteText());
  post.Add(u"TP_TEST_ID", CBstr(owner_.testId));
  // OWNER_ID carries the test parameter's id here; the id of the value's owner travels in
  // SP_OWNER_ID.
  post.Add(u"OWNER_ID", parameter);
  post.Add(kActualValue, value);
  // For an owner table of "DESSTEPS", SP_ID -1 is a creation, and so is SP_ID 7 with SP_ENTITY
  // "TEST": both go out under this owner's table and id. SP_ID 7 with "DESSTEPS" is a change and
  // keeps the entity and owner id read from the fields.
  if (create) {
    post.Add(u"METHOD", u"CREATE");
    post.Add(u"SP_ORIGIN_TEST", CBstr(static_cast<LONG>(-1)));
    post.Add(u"SP_PARAM_NAME", name);
    post.Add(u"SP_TEST_PARAM_ID", parameter);
    post.Add(u"SP_ENTITY", owner_.ownerTable);
    post.Add(u"SP_OWNER_ID", CBstr(owner_.ownerId));
  } else {
    post.Add(u"METHOD", u"POST");
    post.Add(u"OLD_VALUES", u"*");
    post.Add(u"SP_ENTITY", entity);
    post.Add(u"SP_OWNER_ID", ownerId);
  }
  posted_ = false;
  readBack_ = false;
  record = post.WriteText();
  return S_OK;
}

// Exceptions end here and become HRESULTs. The answer is emptied first, so a failed call leaves no
// text from before.
HRESULT CQvBaseParameterValue::_DoPost_(const CBstr& record, CBstr& answer, LONG) {
  answer = CBstr();
  try {
    answer = NamedServerCall(link_, u"PostSimpleKeyEntity", record);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  } catch (...) {
    return Global::MakeQvError(kUnexpected, TypeInfo().typeGuid, IID_IBaseField);
  }
}

HRESULT CQvBaseParameterValue::OnPostAnswer(const CBstr& answer) {
  // Set ahead of the field reads, which can fail and return early.
  posted_ = true;
  CBstr id, entity, value;
  HRESULT hr = GetFieldString(CBstr(u"SP_ID"), id);
  if (SUCCEEDED(hr)) hr = GetFieldString(CBstr(u"SP_ENTITY"), entity);
  if (SUCCEEDED(hr)) hr = GetFieldString(CBstr(kActualValue), value);
  if (FAILED(hr)) return hr;
  const bool own = qv::text::EqualsNoCase(entity.View(), owner_.ownerTable.View());
  if (StrToLong(id.View()) > 0 && own) {
    // A changed value of the owner's own: the server holds what was sent,
    // unless it was emptied (then the owner shows what it inherits).
    readBack_ = value.IsEmpty();
    return S_OK;
  }
  CFrec reply(answer);
  reply.ReadRecord();
  const LONG created = reply.GetLong(u"ID");
  // What is left are creations. If the value was shown from another entity's row, or the reply has
  // no usable ID, the columns are read back from the server. With SP_ID -1 and a reply ID of 42,
  // the entity takes 42 and its owner's table and id directly, without another call.
  if (StrToLong(id.View()) > 0 || created < 1) {
    readBack_ = true;
    return S_OK;
  }
  SetLoadedFieldValue(CBstr(u"SP_ENTITY"), owner_.ownerTable);
  SetLoadedFieldValue(CBstr(u"SP_OWNER_ID"), CBstr(owner_.ownerId));
  SetLoadedFieldValue(CBstr(u"SP_ID"), CBstr(created));
  return S_OK;
}

// Takes over the flags and clears them in one step under the lock, then refreshes and sends events
// without it. A failed post returns before the owner is sent event 20 or the unlock event.
HRESULT CQvBaseParameterValue::OnPostedUnlocked(HRESULT result) {
  bool posted = false, readBack = false;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    posted = posted_;
    readBack = readBack_;
    posted_ = readBack_ = false;
  }
  if (FAILED(result) || !posted) return result;
  if (readBack) {
    for (const char16_t* column : kStoredColumns) {
      const HRESULT hr = RefreshField(CBstr(column));
      if (FAILED(hr)) return hr;
    }
  }
  // The owner hears of the change while it is still locked; the unlock event follows last.
  CBstr empty;
  HRESULT hr = SendOwnerEvent(kParametersChanged, empty);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = UnLockObject())) return hr;
  return result;
}

// Rewrites the request with the owner's keys, sends it, and completes the records that come back.
// The fetch is marked as handled from the start, so failures are reported as this value's own.
HRESULT CQvBaseParameterValue::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = true;
  answer = CBstr();
  const ParameterValueOwner owner = owner_;
  CFrec asked(request);
  asked.ReadRecord();
  asked.Set(u"TABLE_NAME", u"TEST_PARAMS");
  asked.Set(u"SP_ENTITY", owner.ownerTable);
  asked.Set(u"SP_OWNER_ID", CBstr(owner.ownerId));
  asked.Set(u"OWNER_ID", CBstr(owner.ownerId));
  asked.Set(u"KEY1", CBstr(owner.testId));
  asked.Set(u"KEY2", CBstr(owner.ownerId));
  asked.Set(u"KEY3", CBstr(owner.key3));
  // The version record just decides which call is made, by having fields or not; its contents are
  // not added to the request.
  CFrec version;
  AddVersionOrBaseline(version);
  CBstr sent;
  try {
    sent = NamedServerCall(link_, version.GetCount() > 0 ? u"GetHistStepParams" : u"GetSimpleKeyEntity",
                           asked.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
  // The records as a list completes them: an owner without a stored value
  // shows the defaults.
  CFrec reader(sent);
  CFrec completed;
  // Copies the answer record by record. The nested FIELDS text is completed with the record's own
  // ID as the parameter id, other columns pass through in their order, and EndRecord keeps the
  // records apart.
  while (reader.ReadRecord() == 1) {
    for (int i = 0; i < reader.GetCount(); ++i) {
      const CBstr& name = reader.GetNameAt(i);
      if (qv::text::EqualsNoCase(name.View(), u"FIELDS")) {
        completed.Add(name, CompleteParameterValueFields(reader.GetValueAt(i), reader.Get(u"ID"), owner.ownerId,
                                                          owner.ownerTable));
      } else {
        completed.Add(name, reader.GetValueAt(i));
      }
    }
    completed.EndRecord();
  }
  answer = completed.GetText();
  return S_OK;
}
