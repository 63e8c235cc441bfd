// A coverage row: its owner, the columns it lets change, its own fetch and
// post, and the requirement and the test or instance it joins.
#include "client/entities/requirements/coverage/coverage_entity.h"

#include <string>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/entities/requirements/coverage/coverage_columns.h"
#include "client/framework/extensions/entity_by_key.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

using namespace qv::coverage;

namespace {

// The whole text of a column as a long: a value that is no whole number
// (or is below 1) names no row.
bool PositiveId(const VARIANT& given, LONG& id) {
  // Follows one level of reference, then converts into a separate variant so that the caller's
  // value stays as it was.
  const VARIANT& value = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  VARIANT converted;
  VariantInit(&converted);
  // The conversion takes the text as a whole: "12" gives 12, while "12abc" fails instead of being
  // read as 12. "0" converts but is still turned down by the lower bound.
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
  id = SUCCEEDED(hr) ? converted.lVal : 0;
  VariantClear(&converted);
  return SUCCEEDED(hr) && id >= 1;
}

CBstr TextOf(const VARIANT& given) {
  const VARIANT& value = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  return CBstr(CBstr::FromVariant(value));
}

}  // namespace

HRESULT CQvBaseCoverageEntity::Refuse(LONG code, UINT message) const {
  return Global::MakeQvError(code, message, TypeInfo().typeGuid, IID_IBaseField);
}

HRESULT CQvBaseCoverageEntity::AttachOwner(const CBstr& ownerKey) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // Stored first, because FillOwnerFields works out the owner's type and id from ownerKey_.
  ownerKey_ = ownerKey;
  return FillOwnerFields();
}

CBstr CQvBaseCoverageEntity::OwnerKey() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return ownerKey_;
}

// The caller holds the entity's lock. The answer is -1 when the key can't be parsed, there is no
// type table, or the table doesn't know the key's type.
LONG CQvBaseCoverageEntity::OwnerTypeLocked() const {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownerKey_);
  const IObjectTypeTable* types = ObjectTypeTable();
  if (!key || !types) return -1;
  const EntityTypeInfo* type = types->FindByTable(key->GetType());
  return type ? type->typeNumber : -1;
}

LONG CQvBaseCoverageEntity::OwnerType() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return OwnerTypeLocked();
}

LONG CQvBaseCoverageEntity::OwnerId() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownerKey_);
  return key ? key->GetId() : -1;
}

// Joins the row's own key and its owner's as "own|owner", or gives the own key alone when there is
// no owner. Code that needs to parse the row's key asks the base for it instead. GetRowFactory
// calls this with the lock already held, so the lock must allow the same thread to enter again.
CBstr CQvBaseCoverageEntity::GetKeyText() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  const CBstr own = CQvBaseSimpleKeyField::GetKeyText();
  if (ownerKey_.IsEmpty()) return own;
  return CBstr(std::u16string(own.View()) + u'|' + std::u16string(ownerKey_.View()));
}

HRESULT CQvBaseCoverageEntity::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(RC_REQ_ID), CBstr(RC_ENTITY_ID), CBstr(RC_ENTITY_TYPE), CBstr(RC_COVERAGE_MODE)};
  return S_OK;
}

// Writes the owner's side of a new row into its columns as loaded values. The caller holds the
// lock. It runs on attaching and again after a refresh or an undo; a row that already exists is
// left alone, as its columns come from the server.
HRESULT CQvBaseCoverageEntity::FillOwnerFields() {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual != VARIANT_TRUE) return S_OK;
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownerKey_);
  // An owner key that can't be parsed gives the id -1, which names no row.
  const CBstr ownerId(key ? key->GetId() : -1L);
  switch (OwnerTypeLocked()) {
    case kTestType:
      SetLoadedFieldValue(CBstr(RC_ENTITY_TYPE), CBstr(u"TEST"));
      SetLoadedFieldValue(CBstr(RC_ENTITY_ID), ownerId);
      SetLoadedFieldValue(CBstr(RC_COVERAGE_MODE), CBstr(qv::core::LoadStringResource(kAllConfigurationsMessage)));
      break;
    case kTestInstanceType:
      SetLoadedFieldValue(CBstr(RC_ENTITY_TYPE), CBstr(u"TESTCYCL"));
      SetLoadedFieldValue(CBstr(RC_ENTITY_ID), ownerId);
      break;
    // Every other owner type is treated as a requirement, and so is an unknown one (-1).
    default:
      SetLoadedFieldValue(CBstr(RC_REQ_ID), ownerId);
      break;
  }
  return S_OK;
}

// Decides from the owner's type and the row's newness which columns may change, then leaves the
// storing to the base. The mode can also be changed on an existing row; the type and the two ids
// only on a new one, and only on the side the owner doesn't fix. Other columns are refused.
HRESULT CQvBaseCoverageEntity::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                         PutOrigin origin) {
  LONG owner = -1;
  bool isVirtual = false;
  {
    // The two facts are read together under the lock, which is let go before a refusal is built or
    // the base is called.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    owner = OwnerTypeLocked();
    VARIANT_BOOL flag = VARIANT_FALSE;
    get_Virtual(&flag);
    isVirtual = flag == VARIANT_TRUE;
  }
  const bool coveredByOwner = owner == kTestType || owner == kTestInstanceType;
  if (name.EqualsNoCase(RC_COVERAGE_MODE)) {
    // A test instance covers in its own configuration: it has no mode.
    if (owner == kTestInstanceType) return Refuse(kReadOnly, kReadOnlyMessage);
    return CQvBaseSimpleKeyField::put_Field(name, value, wrapper, origin);
  }
  if (!isVirtual) return Refuse(kReadOnly, kReadOnlyMessage);
  if (name.EqualsNoCase(RC_ENTITY_TYPE)) {
    if (coveredByOwner) return Refuse(kReadOnly, kReadOnlyMessage);
    const CBstr type = TextOf(value);
    if (!type.EqualsNoCase(u"TEST") && !type.EqualsNoCase(u"TESTCYCL")) {
      return Refuse(kInvalidParam, kInvalidKeyMessage);
    }
  } else if (name.EqualsNoCase(RC_ENTITY_ID) || name.EqualsNoCase(RC_REQ_ID)) {
    const bool entitySide = name.EqualsNoCase(RC_ENTITY_ID);
    // With a test as owner (type 10), RC_ENTITY_ID is refused and RC_REQ_ID may be set; with a
    // requirement (type 7) it is the other way round. An owner of unknown type (-1) fixes neither
    // side.
    if (entitySide ? coveredByOwner : !coveredByOwner && owner != -1) return Refuse(kReadOnly, kReadOnlyMessage);
    LONG id = 0;
    // The number is used for the check only; the base gets the value as it was given.
    if (!PositiveId(value, id)) return Refuse(kInvalidKey, kInvalidKeyMessage);
  } else {
    return Refuse(kReadOnly, kReadOnlyMessage);
  }
  return CQvBaseSimpleKeyField::put_Field(name, value, wrapper, origin);
}

bool CQvBaseCoverageEntity::CoverageModeChanged() { return IsFieldModified(CBstr(RC_COVERAGE_MODE)); }

HRESULT CQvBaseCoverageEntity::_DoPost_(const CBstr& record, CBstr& answer, LONG) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // An existing row has nothing to post but its mode, the one column put_Field lets change there.
  if (isVirtual != VARIANT_TRUE && !CoverageModeChanged()) return Refuse(kReadOnly, kReadOnlyMessage);
  try {
    IQvServerApi4* server = link_.operator->();
    const qv::core::InText sent(record);
    qv::core::OutText received;
    // A new row is created with CoverReq; a changed mode goes through the generic call, which
    // takes the server function by name.
    if (isVirtual == VARIANT_TRUE) {
      qv::ThrowIfFailed(server->CoverReq(sent, received.Out()));
    } else {
      const qv::core::InText function(CBstr(u"PostReqCover"));
      qv::ThrowIfFailed(server->GenericFRecCall(function, sent, received.Out()));
    }
    // Reached only after a successful call, so a failure leaves answer untouched.
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
}

HRESULT CQvBaseCoverageEntity::OfferFetch(const CBstr& request, CBstr& answer, bool& handled) {
  // Set before anything can fail, so a failed GetCoverage is still reported as this class's own
  // fetch.
  handled = true;
  const IObjectTypeTable* types = ObjectTypeTable();
  // OwnerTypeLocked takes no lock itself, so the entity's lock must be held on entry.
  const EntityTypeInfo* owner = types ? types->FindByNumber(OwnerTypeLocked()) : nullptr;
  CFrec asked(request);
  asked.ReadRecord();
  // The owner's table name is put into the request beside what the base asked for; an unknown
  // owner type sends an empty one.
  asked.Set(u"RC_ENTITY_TYPE", owner ? owner->tableName : CBstr());
  try {
    IQvServerApi4* server = link_.operator->();
    const qv::core::InText sent(asked.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(server->GetCoverage(sent, received.Out()));
    received.MoveTo(answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_IBaseField);
  }
}

LONG CQvBaseCoverageEntity::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  // Answered here with an empty text and not passed on to the base.
  if (eventValue == kOwnerQuery) {
    text = CBstr();
    return S_OK;
  }
  return CQvBaseSimpleKeyField::OnNotify(eventValue, text, argument);
}

HRESULT CQvBaseCoverageEntity::RefreshCoverage() {
  const HRESULT hr = Refresh();
  if (FAILED(hr)) return hr;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // A new row needs its owner's columns put back after the base's refresh. If that succeeds, the
  // refresh's own success code is returned, so an S_FALSE isn't lost.
  const HRESULT filled = FillOwnerFields();
  return FAILED(filled) ? filled : hr;
}

HRESULT CQvBaseCoverageEntity::UndoCoverage() {
  const HRESULT hr = Undo();
  if (FAILED(hr)) return hr;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // The same as after a refresh: a new row gets its owner's columns back before the caller goes
  // on.
  const HRESULT filled = FillOwnerFields();
  return FAILED(filled) ? filled : hr;
}

HRESULT CQvBaseCoverageEntity::GetRequirementEntity(IDispatch** requirement) {
  if (!requirement) return E_POINTER;
  *requirement = nullptr;
  LONG id = -1;
  CBstr own;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    const HRESULT hr = GetFieldLong(CBstr(RC_REQ_ID), &id);
    if (FAILED(hr)) return hr;
    // The base's key without the owner's part, since it is parsed below as a single key. It is
    // read under the same lock as the id, so the two belong together.
    own = CQvBaseSimpleKeyField::GetKeyText();
  }
  // A new row whose requirement hasn't been chosen yet ends here as not found.
  if (id < 1) return Refuse(kNotFound, kNotFoundMessage);
  // The requirement lies where the row lies: the row's key (its baseline
  // kept) with the requirement's table and id.
  std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(own);
  if (!key) {
    const auto session = UserSessionOf(link_);
    if (!session) return Global::MakeQvError(1021, u"Project is not connected.", IID_NULL, IID_NULL);
    key = std::make_unique<CExtensibleID>(session->DomainName(), session->ProjectName(), id, CBstr(u"REQ"));
  }
  // Only the table and id are replaced; domain, project and any baseline stay those of the row.
  key->SetType(CBstr(u"REQ"));
  key->SetId(id);
  CRemApiLinkXPtr link = link_;
  return GetEntityByExtensibleKey(*key, link, requirement);
}

HRESULT CQvBaseCoverageEntity::GetTargetEntity(IDispatch** target) {
  if (!target) return E_POINTER;
  *target = nullptr;
  LONG id = -1;
  CBstr type;
  CBstr own;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    HRESULT hr = GetFieldLong(CBstr(RC_ENTITY_ID), &id);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = GetFieldString(CBstr(RC_ENTITY_TYPE), type))) return hr;
    own = CQvBaseSimpleKeyField::GetKeyText();
  }
  if (id < 1) return Refuse(kNotFound, kNotFoundMessage);
  CRemApiLinkXPtr link = link_;
  // Any type but TEST is taken as a test instance and fetched by number alone, so a baseline in
  // the row's key plays no part for it.
  if (!type.EqualsNoCase(u"TEST")) return link.GetItemByTypeAndId(kTestInstanceType, id, target);
  const std::unique_ptr<CExtensibleID> rowKey = CExtensibleID::Parse(own);
  std::unique_ptr<CExtensibleID> key;
  // The class of the parsed key tells whether the row belongs to a baseline; an unparsed key
  // counts as having none.
  if (rowKey && dynamic_cast<CBaselinedID*>(rowKey.get())) {
    // A row of a baseline names the test as that baseline holds it.
    key = CExtensibleID::Parse(rowKey->ToString());
  } else {
    const auto session = UserSessionOf(link_);
    // The row's own domain and project come first, then the session's; with neither, the key is
    // built with empty names.
    const CBstr domain = rowKey ? rowKey->GetDomain() : session ? session->DomainName() : CBstr();
    const CBstr project = rowKey ? rowKey->GetProject() : session ? session->ProjectName() : CBstr();
    key = std::make_unique<CExtensibleID>(domain, project, id, CBstr(u"TEST"));
  }
  key->SetType(CBstr(u"TEST"));
  key->SetId(id);
  return GetEntityByExtensibleKey(*key, link, target);
}

HRESULT CQvBaseCoverageEntity::GetRowFactory(const char16_t* factoryClass, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CBstr name;
  bool isNew = false;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // The full key with the owner's part is used here, unlike in the two methods above. It is read
    // together with the row's newness, so the factory isn't given a key from before a post and a
    // state from after it.
    name = GetKeyText();
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    get_Virtual(&isVirtual);
    isNew = isVirtual == VARIANT_TRUE;
  }
  // Made with the row's lock let go: a factory's lock comes before an
  // entity's.
  return CreateOwnedChildFactory(factoryClass, kCoverageType, name, isNew, link_, factory);
}
