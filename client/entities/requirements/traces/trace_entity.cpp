/*
 * Reads, changes, locks and posts one trace as seen from its owner requirement. Attach sets the
 * owner and direction, which the key text, the fetch and the lock request then name. Whether the
 * trace is virtual, that is new and not yet stored, decides much of the rest: only a virtual trace
 * takes a traced requirement, and only a stored one can be locked. A post's answer is kept by
 * OnPostAnswer and used by OnPostedUnlocked, after the lock is let go.
 */
#include "client/entities/requirements/traces/trace_entity.h"

#include <utility>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/framework/link_factories/requirement_counters.h"
#include "client/idl/entity_base.h"
#include "client/framework/link_factories/link_targets.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kRequirementType = 7;
constexpr LONG kTraceCountChanged = 29;
// Each error code goes with the string number of its message: 1304 with 367, 5210 with 456, 5100
// with 235.
constexpr LONG kReadOnly = 1304;
constexpr UINT kReadOnlyMessage = 367;
constexpr LONG kInvalidRequest = 5210;
constexpr UINT kOnlyVirtualTrace = 456;
constexpr LONG kInvalidParam = 5100;
constexpr UINT kInvalidObject = 235;

}  // namespace

// A null entity gives null too, as dynamic_cast does for a null pointer.
CQvTraceEntity* TraceOf(CQvBaseField* entity) { return dynamic_cast<CQvTraceEntity*>(entity); }

CQvTraceEntity::CQvTraceEntity(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
    : CFactoryEntity(std::move(binding)), link_(std::move(link)) {
  // The core trace part reaches this object through ITraceEntityBase for its plain key, virtual
  // state and subscriber, so the binding must last exactly as long as the object.
  BindBase(this);
}

CQvTraceEntity::~CQvTraceEntity() {
  // The core part must not ask this object, which is going, anything.
  BindBase(nullptr);
}

HRESULT CQvTraceEntity::Attach(const CBstr& ownerKey, LONG direction) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  VARIANT owner;
  VariantInit(&owner);
  ownerKey.CopyToVariant(&owner);
  const HRESULT hr = Initialize(owner, direction);
  VariantClear(&owner);
  // A stored trace already has its owner in its columns, so only a new one goes on to have the
  // owner's id written.
  if (FAILED(hr) || !Virtual()) return hr;
  SetFieldValueKeepOriginal(CBstr(OwnerField()), CBstr(CExtensibleID::GetIdFromText(ownerKey)));
  return S_OK;
}

LONG CQvTraceEntity::OwnerId() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return CExtensibleID::GetIdFromText(CBstr(OwnerRequirementId()));
}

bool CQvTraceEntity::Virtual() {
  // Starting from VARIANT_FALSE means that a get_Virtual that fails without writing leaves the
  // trace counted as stored.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  return isVirtual == VARIANT_TRUE;
}

CBstr CQvTraceEntity::GetKeyText() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // Until the factory attached it, the trace is keyed as any entity.
  if (CBstr(OwnerRequirementId()) == u"-1") return CFactoryEntity::GetKeyText();
  return KeyText(CBstr());
}

// The call names CFactoryEntity because a plain GetKeyText would run this class's override, which
// asks the core part for the key and could come back here without end. The suffix is not used.
CBstr CQvTraceEntity::BaseKeyText(const CBstr&) const {
  return const_cast<CQvTraceEntity*>(this)->CFactoryEntity::GetKeyText();
}

bool CQvTraceEntity::IsVirtual() const { return const_cast<CQvTraceEntity*>(this)->Virtual(); }

ISubscriber* CQvTraceEntity::Subscriber() const {
  return static_cast<ISubscriber*>(const_cast<CQvTraceEntity*>(this));
}

HRESULT CQvTraceEntity::GetRequirement(const CBstr& column, IDispatch** requirement) {
  if (!requirement) return E_POINTER;
  *requirement = nullptr;
  LONG id = -1;
  const HRESULT hr = GetFieldLong(column, &id);
  if (FAILED(hr)) return hr;
  // The connection's lookup takes the requirement factory's lock: asked
  // with no lock of the trace held.
  return CRemApiLinkXPtr(link_).GetItemByTypeAndId(kRequirementType, id, requirement);
}

// Both checks come before any write, so a refused call leaves the columns as they were. A null
// object is refused with the same error as one that is no requirement.
HRESULT CQvTraceEntity::PutTracedRequirement(IDispatch* requirement, IDispatch* wrapper) {
  if (!Virtual()) {
    return Global::MakeQvError(kInvalidRequest, kOnlyVirtualTrace, TypeInfo().typeGuid, IBaseField::kIid);
  }
  // A requirement is an entity whose framework face says type 7 (the
  // requirement's own object, IReq, says so too).
  LONG traced = -1;
  if (!requirement || !IsEntityOfType(requirement, kRequirementType) || FAILED(EntityIdOf(requirement, traced))) {
    return Global::MakeQvError(kInvalidParam, kInvalidObject, TypeInfo().typeGuid, IBaseField::kIid);
  }
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = traced;
  HRESULT hr = S_OK;
  {
    // With direction 1 the owner is on the from side, so requirement 12 goes into RT_TO_REQ_ID;
    // with 0 it goes into RT_FROM_REQ_ID. The inner scope ends the lock before put_Field is
    // called.
    LONG direction = 0;
    {
      const qv::sys::CriticalSectionLock guard(EntityLock());
      direction = Direction();
    }
    // The traced side is the one the owner is not on.
    hr = put_Field(CBstr(direction != 0 ? u"RT_TO_REQ_ID" : u"RT_FROM_REQ_ID"), id, wrapper);
  }
  VariantClear(&id);
  return hr;
}

HRESULT CQvTraceEntity::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  // "rq_name" is refused, while "RQ" and "RT_TO_REQ_ID" go on to the base.
  if (name.View().size() >= 3 && qv::text::EqualsNoCase(name.View().substr(0, 3), u"RQ_")) {
    return Global::MakeQvError(kReadOnly, kReadOnlyMessage, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return CFactoryEntity::put_Field(name, value, wrapper, origin);
}

HRESULT CQvTraceEntity::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  // S_FALSE is a success code: a caller that tests only for failure sees an unlocked trace and no
  // error.
  if (Virtual()) return S_FALSE;
  return CFactoryEntity::get_IsLocked(locked);
}

HRESULT CQvTraceEntity::LockObject(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  if (Virtual()) return S_FALSE;
  return CFactoryEntity::LockObject(changed);
}

HRESULT CQvTraceEntity::UnLockObject() {
  if (Virtual()) return S_FALSE;
  return CFactoryEntity::UnLockObject();
}

// The owner's key text is reduced to its id, just as in OfferFetch, so the lock and the fetch name
// the same side of the trace.
HRESULT CQvTraceEntity::AddLockRequestEntries(CFrec& request) {
  request.AddLong(u"REQ_ID", CExtensibleID::GetIdFromText(CBstr(OwnerRequirementId())));
  request.Add(u"TRACE_DIRECTION", DirectionText());
  return S_OK;
}

HRESULT CQvTraceEntity::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  // Set before the call, so a fetch that fails also counts as handled; the result carries the
  // error and the answer stays empty.
  handled = true;
  answer = CBstr();
  CFrec asked(request);
  // The caller's request is read before the two entries are added, so the record that is sent
  // carries both.
  asked.ReadRecord();
  asked.AddLong(u"REQ_ID", CExtensibleID::GetIdFromText(CBstr(OwnerRequirementId())));
  asked.Add(u"TRACE_DIRECTION", DirectionText());
  try {
    answer = NamedServerCall(link_, u"GetTraceValue", asked.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return S_OK;
}

HRESULT CQvTraceEntity::_DoPost_(const CBstr& record, CBstr& answer, LONG) {
  // A link failure arrives as an exception and leaves as an error result, with the answer
  // unassigned.
  try {
    answer = NamedServerCall(link_, u"PostTrace", record);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return S_OK;
}

// The answer is only stored at this point, because the requirements must not be told while the
// trace's lock is held.
HRESULT CQvTraceEntity::OnPostAnswer(const CBstr& answer) {
  postAnswer_ = answer;
  return S_OK;
}

HRESULT CQvTraceEntity::OnPostedUnlocked(HRESULT result) {
  CBstr answer;
  {
    // Taking the answer out and emptying the member under one lock means it is told at most once.
    // It is dropped even when the post failed, so it cannot be mistaken for the answer of a later
    // post.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    answer = std::move(postAnswer_);
    postAnswer_ = CBstr();
  }
  if (FAILED(result) || answer.IsEmpty()) return result;
  // The requirements are told with the trace's lock let go: each takes its
  // own.
  const HRESULT told = TellRequirementCountersOfAnswer(link_, answer, u"TRACES_COUNT", kTraceCountChanged);
  // The post's own code, S_FALSE included, is returned as it came unless telling the requirements
  // failed.
  return FAILED(told) ? told : result;
}
