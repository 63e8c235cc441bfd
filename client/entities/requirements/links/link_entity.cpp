/*
 * Finds the ends of a link as seen from its owner and carries its fetches and posts to the server.
 * The owner key without its mark, or the link's own type and id columns, give a table and an id,
 * which ItemOf turns into an object through the connection. A post runs in steps: _DoPost_ sends
 * the record, OnPostAnswer keeps the answer in postAnswer_, and OnPostedUnlocked takes it out
 * under the entity lock and tells the requirement counters after letting the lock go.
 */
#include "client/entities/requirements/links/link_entity.h"

#include <utility>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/link/server_call_text.h"
#include "client/framework/entity_server/project_entity_server.h"
#include "client/framework/entity_server/server_member_call.h"
#include "client/framework/link_factories/link_targets.h"
#include "client/framework/link_factories/requirement_counters.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kLinkCountChanged = 30;
constexpr LONG kReadOnly = 1304;
constexpr UINT kReadOnlyMessage = 367;
constexpr LONG kInvalidParam = 5100;
constexpr UINT kInvalidObject = 235;

// The owner key without the mark a defect gives its links to others.
CBstr WithoutMark(const CBstr& ownerKey) {
  // Everything from the mark on is cut: "K~~x" gives "K". A negative position means there is no
  // mark, and the key comes back whole.
  const int mark = ownerKey.Find(u"~~");
  return mark < 0 ? ownerKey : ownerKey.Left(mark);
}

}  // namespace

CQvBaseLink* LinkOf(CQvBaseField* entity) { return dynamic_cast<CQvBaseLink*>(entity); }

CQvBaseLink::CQvBaseLink(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
    : CLinkEntity(std::move(binding)), link_(std::move(link)) {}

bool CQvBaseLink::Virtual() {
  // Starting from VARIANT_FALSE makes a call that leaves the flag alone count as a stored link.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  return isVirtual == VARIANT_TRUE;
}

CBstr CQvBaseLink::OwnerTable() {
  const auto owner = CExtensibleID::Parse(WithoutMark(OwnerKey()));
  // A key that does not parse gives an empty table name, not an error.
  return owner ? owner->GetType() : CBstr();
}

LONG CQvBaseLink::OwnerId() { return CExtensibleID::GetIdFromText(WithoutMark(OwnerKey())); }

HRESULT CQvBaseLink::ItemOf(const CBstr& table, LONG id, IDispatch** entity) {
  // The connection's lookup takes the table's factory's lock: asked with
  // no lock of the link held.
  return CRemApiLinkXPtr(link_).GetItemByTableNameAndId(table, id, entity);
}

HRESULT CQvBaseLink::GetSourceEntity(IDispatch** entity) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  return ItemOf(OwnerTable(), OwnerId(), entity);
}

HRESULT CQvBaseLink::GetTargetEntity(IDispatch** entity) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  CBstr entityType;
  LONG entityId = -1;
  HRESULT hr = GetFieldString(CBstr(u"LN_ENTITY_TYPE"), entityType);
  if (FAILED(hr) || FAILED(hr = GetFieldLong(CBstr(u"LN_ENTITY_ID"), &entityId))) return hr;
  const CBstr ownerTable = OwnerTable();
  const bool ownerIsDefect = qv::text::EqualsNoCase(ownerTable.View(), u"BUG");
  // Type and id must both match, since TEST 7 is not BUG 7. With owner BUG 7, an entity side of
  // TEST 12 leads to TEST 12, while an entity side of BUG 7 is the owner itself, so the other end
  // is the defect in LN_BUG_ID. An owner such as REQ 4 goes to LN_BUG_ID whatever the entity side
  // is.
  const bool sideIsOwner = qv::text::EqualsNoCase(entityType.View(), u"BUG") && entityId == OwnerId();
  if (ownerIsDefect && !sideIsOwner) return ItemOf(entityType, entityId, entity);
  LONG defect = -1;
  if (FAILED(hr = GetFieldLong(CBstr(u"LN_BUG_ID"), &defect))) return hr;
  return ItemOf(CBstr(u"BUG"), defect, entity);
}

HRESULT CQvBaseLink::PutTargetEntity(IDispatch* defect, IDispatch* wrapper) {
  if (!Virtual()) return S_OK;
  // A defect is an entity with the defect's own face.
  LONG id = -1;
  // The tests run left to right: null is turned away before IsDefect is asked, and the id is read
  // only from a defect.
  if (!defect || !IsDefect(defect) || FAILED(EntityIdOf(defect, id))) {
    return Global::MakeQvError(kInvalidParam, kInvalidObject, TypeInfo().typeGuid, IBaseField::kIid);
  }
  // A VT_I4 value owns no memory, so it needs no VariantClear afterwards.
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = id;
  return put_Field(CBstr(u"LN_BUG_ID"), value, wrapper);
}

HRESULT CQvBaseLink::GetLinkedByEntity(IDispatch** entity) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  CBstr entityType;
  LONG entityId = -1;
  HRESULT hr = GetFieldString(CBstr(u"LN_ENTITY_TYPE"), entityType);
  if (FAILED(hr) || FAILED(hr = GetFieldLong(CBstr(u"LN_ENTITY_ID"), &entityId))) return hr;
  return ItemOf(entityType, entityId, entity);
}

HRESULT CQvBaseLink::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  // "bg_x" is refused before the base sees it, while "BG" is too short to match and "LN_BUG_ID"
  // has another beginning, so both go on to the base.
  if (name.View().size() >= 3 && qv::text::EqualsNoCase(name.View().substr(0, 3), u"BG_")) {
    return Global::MakeQvError(kReadOnly, kReadOnlyMessage, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return CLinkEntity::put_Field(name, value, wrapper, origin);
}

HRESULT CQvBaseLink::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  // S_FALSE is a success code, so a caller testing with FAILED carries on and reads the
  // VARIANT_FALSE set above.
  if (Virtual()) return S_FALSE;
  return CLinkEntity::get_IsLocked(locked);
}

HRESULT CQvBaseLink::LockObject(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  if (Virtual()) return S_FALSE;
  return CLinkEntity::LockObject(changed);
}

HRESULT CQvBaseLink::UnLockObject() {
  if (Virtual()) return S_FALSE;
  return CLinkEntity::UnLockObject();
}

HRESULT CQvBaseLink::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  // Set before the server is called, so a failing call also counts as handled.
  handled = true;
  answer = CBstr();
  CFrec asked(request);
  asked.ReadRecord();
  // The link's three fields join the request that was read in, so the server gets a single record.
  asked.AddLong(u"SOURCE_ID", OwnerId());
  asked.Add(u"SOURCE_TYPE", OwnerTable());
  asked.Add(u"TARGET_TYPE", TargetType());
  // Only qv::ComError is turned into an error result; other exceptions leave the method.
  try {
    CallServerMember(link_, &IQvServerApi::GetLinkValue, asked.WriteText(), answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return S_OK;
}

HRESULT CQvBaseLink::_DoPost_(const CBstr& record, CBstr& answer, LONG) {
  try {
    CallServerMember(link_, &IQvServerApi::PostLink, record, answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
  return S_OK;
}

HRESULT CQvBaseLink::OnPostAnswer(const CBstr& answer) {
  // The text is only kept here, because the counters are to be told with the entity lock free, in
  // OnPostedUnlocked.
  postAnswer_ = answer;
  return S_OK;
}

HRESULT CQvBaseLink::OnPostedUnlocked(HRESULT result) {
  CBstr answer;
  {
    // Taking the answer and emptying the member happen under one lock, so a later post cannot find
    // this answer and tell it again.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    answer = std::move(postAnswer_);
    postAnswer_ = CBstr();
  }
  // A failed post, or one without an answer text, tells no counters. Its kept answer has already
  // been dropped above.
  if (FAILED(result) || answer.IsEmpty()) return result;
  const HRESULT told = TellRequirementCountersOfAnswer(link_, answer, u"LINK_COUNT", kLinkCountChanged);
  // A failure to tell the counters replaces the post's success; otherwise the post's own result
  // goes back, including a success code other than S_OK.
  return FAILED(told) ? told : result;
}
