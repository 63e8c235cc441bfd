/*
 * Keeps a test parameter tied to the test that declares it. AttachToOwner records the test's id,
 * which fetches, posts and the lock state then use. Changes lock the test first, and a successful
 * post lets it go again in OnPostedUnlocked. A creation is noted in created_ by OnAfterCreate and
 * reported to the test later, once the entity's lock is no longer held. The object counts its own
 * references and destroys itself in Release.
 */
#include "client/entities/test_plan/parameters/test_parameter_entity.h"

#include <string>

#include "client/framework/entity_object/first_change_lock.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/text/wide_space.h"
#include "client/framework/factory_overrides/com_entity_ref.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kLockOwner = 14;
constexpr LONG kUnlockOwner = 15;
constexpr LONG kParametersChanged = 20;
constexpr LONG kDuplicateName = 8203;
constexpr UINT kDuplicateNameText = 617;
constexpr std::u16string_view kOneParameter = u"ADD_TESTPARAM1";

// Cuts wide spaces from both ends and leaves inner ones alone. Text made up of nothing but spaces
// gives an empty string, because first then meets last.
std::u16string Trimmed(std::u16string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && qv::core::IsWideSpace(text[first])) ++first;
  while (last > first && qv::core::IsWideSpace(text[last - 1])) --last;
  return std::u16string(text.substr(first, last - first));
}

}  // namespace

std::shared_ptr<CFactoryEntity> CTestParameterEntity::Make(std::shared_ptr<CItemBinding> binding,
                                                           CRemApiLinkXPtr link) {
  // The destructor is private and the count starts at 0, so the object cannot be handed to an
  // ordinary shared pointer; its life has to run through AddRef and Release.
  auto* made = new CTestParameterEntity(std::move(binding), std::move(link));
  // From here the object's own count decides: should the shared owner not
  // be made, the reference just taken is given back and the object goes.
  return std::static_pointer_cast<CFactoryEntity>(MakeComEntityRef(made, made));
}

// The test's id is remembered for stored parameters too, but only a new one has its columns filled
// in, since a stored one has them from the server.
HRESULT CTestParameterEntity::AttachToOwner(LONG testId) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  ownerTestId_ = testId;
  if (!IsNewEntity()) return S_OK;
  SetFieldValueKeepOriginal(CBstr(u"TP_TEST_ID"), CBstr(testId));
  SetFieldValueKeepOriginal(CBstr(u"TP_REF_COUNT"), CBstr(static_cast<LONG>(0)));
  return S_OK;
}

LONG CTestParameterEntity::OwnerTestId() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return ownerTestId_;
}

HRESULT CTestParameterEntity::LockObject(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  CBstr text(kOneParameter);
  return SendOwnerEvent(kLockOwner, text);
}

// If the test cannot be locked, the put ends here and the field keeps its value.
HRESULT CTestParameterEntity::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                        PutOrigin origin) {
  if (const HRESULT hr = LockBeforeFirstChange(*this, origin); FAILED(hr)) return hr;
  return CFactoryEntity::put_Field(name, value, wrapper, origin);
}

HRESULT CTestParameterEntity::UnLockObject() {
  CBstr text(kOneParameter);
  return SendOwnerEvent(kUnlockOwner, text);
}

HRESULT CTestParameterEntity::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  CComPtr<IDispatch> test;
  CRemApiLinkXPtr link = link_;
  // OwnerTestId takes and releases the entity's lock by itself, so the lookup and the question to
  // the test run without it.
  HRESULT hr = link.GetItemByTypeAndId(10, OwnerTestId(), &test);
  if (FAILED(hr)) return hr;
  if (!test) return E_FAIL;
  CComPtr<IObjectLockingSupport> locking;
  if (FAILED(hr = test->QueryInterface(IObjectLockingSupport::kIid, reinterpret_cast<void**>(&locking)))) return hr;
  return locking->get_IsLocked(locked);
}

// Only a TP_NAME given as a BSTR is trimmed, for example "  Color " to "Color". Other columns, and
// a name of another variant type, go to the base unchanged.
HRESULT CTestParameterEntity::SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                            PutOrigin origin) {
  if (!qv::text::EqualsNoCase(name.View(), u"TP_NAME") || (value.vt != VT_BSTR)) {
    return CFactoryEntity::SetFieldValue(name, value, wrapper, origin);
  }
  const CBstr trimmed(Trimmed(CBstr::FromVariant(value)));
  VARIANT stored;
  VariantInit(&stored);
  stored.vt = VT_BSTR;
  // The variant owns this copy of the text, which is why it is cleared once the base has returned,
  // whether the base stored the name or refused it.
  stored.bstrVal = trimmed.AllocSysString();
  const HRESULT hr = CFactoryEntity::SetFieldValue(name, stored, wrapper, origin);
  VariantClear(&stored);
  return hr;
}

// Starts from the incoming record, so its columns survive unless they are set again here, and
// leaves the rest of the record to the base. The modified marks must be cleared before that last
// call.
HRESULT CTestParameterEntity::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  record = CBstr();
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  post.Set(u"TABLE_NAME", TableName());
  post.Set(u"OWNER_ID", CBstr(ownerTestId_));
  if (IsNewEntity()) {
    CBstr name;
    HRESULT hr = GetFieldString(CBstr(u"TP_NAME"), name);
    if (FAILED(hr)) return hr;
    // The record names them itself: they are not sent again among the new
    // values.
    ClearFieldModified(CBstr(u"TP_NAME"));
    ClearFieldModified(CBstr(u"TP_TEST_ID"));
    post.Set(u"TP_NAME", name);
    LONG uses = 0;
    if (FAILED(hr = GetFieldLong(CBstr(u"TP_REF_COUNT"), &uses))) return hr;
    ClearFieldModified(CBstr(u"TP_REF_COUNT"));
    post.Set(u"TP_REF_COUNT", CBstr(uses));
  }
  created_ = false;
  return CFactoryEntity::BuildPostRecordLocked(post.WriteText(), record);
}

HRESULT CTestParameterEntity::_DoPost_(const CBstr& record, CBstr& answer, LONG flag) {
  const HRESULT hr = CFactoryEntity::_DoPost_(record, answer, flag);
  // 8203 is 0x200B, so the code compared with is 0x8004200B. Other results pass through as the
  // base gave them.
  if (hr == static_cast<HRESULT>(0x80040000u + kDuplicateName)) {
    return Global::MakeQvError(kDuplicateName, kDuplicateNameText, TypeInfo().typeGuid, IID_IBaseField);
  }
  return hr;
}

// Just leaves a note: the event to the test has to wait until the entity's lock is let go.
HRESULT CTestParameterEntity::OnAfterCreate(const CFrec&) {
  created_ = true;
  return S_OK;
}

HRESULT CTestParameterEntity::OnPostedUnlocked(HRESULT result) {
  bool created = false;
  {
    // The note is taken and cleared even when the post failed, so it cannot cause an event after a
    // later post.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    created = created_;
    created_ = false;
  }
  if (FAILED(result)) return result;
  if (created) {
    // The test has parameters now, and its stored step parameters are
    // stale.
    CBstr yes(u"Y");
    const HRESULT told = SendOwnerEvent(kParametersChanged, yes);
    if (FAILED(told)) return told;
  }
  // A lock of the test taken through this parameter ends with the post.
  const HRESULT unlocked = UnLockObject();
  // A failed unlock replaces a successful result; otherwise the post's own result code is kept.
  return FAILED(unlocked) ? unlocked : result;
}

// Names the table and the owning test in the request and hands back the server's answer as it is,
// with no completing of records.
HRESULT CTestParameterEntity::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = true;
  answer = CBstr();
  CFrec asked(request);
  asked.ReadRecord();
  asked.Set(u"TABLE_NAME", TableName());
  asked.Set(u"OWNER_ID", CBstr(ownerTestId_));
  CFrec version;
  AddVersionOrBaseline(version);
  const bool shownVersion = version.GetCount() > 0;
  try {
    answer = NamedServerCall(link_, shownVersion ? u"GetHistStepParams" : u"GetSimpleKeyEntity", asked.WriteText());
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
}

HRESULT CTestParameterEntity::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Interfaces other than IUnknown are refused, IObjectLockingSupport among them, so the entity's
  // other members are reached through C++ pointers.
  if (iid != IID_IUnknown) return E_NOINTERFACE;
  *object = static_cast<IUnknown*>(this);
  AddRef();
  return S_OK;
}

ULONG CTestParameterEntity::Release() {
  // The new count is kept in a local because the member is gone once the object has been deleted.
  const ULONG left = --count_;
  if (left == 0) {
    // A reference taken and given back while the entity goes must not
    // destroy it a second time.
    count_.store(0x3FFFFFFF);
    delete this;
  }
  return left;
}

// An empty list with S_OK says that there are no extension objects, which is not an error.
HRESULT CTestParameterEntity::GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) {
  extensions.clear();
  return S_OK;
}
