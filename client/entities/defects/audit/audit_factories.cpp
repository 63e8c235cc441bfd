/*
 * Builds the factories that list audit records and their changed fields, and sends custom audit
 * events to the server. MakeAuditFactory looks up the class row, creates the object and calls
 * BindContext; a factory initialised by another road derives its context in InitializeFactory.
 * From then on AddOwnerContext writes the context into list requests and CreateItemObject copies
 * it into the entities made. RegisterAuditFactories has to run before MakeAuditFactory, which
 * accepts only objects derived from CAuditFactoryBase.
 */
#include "client/entities/defects/audit/audit_factories.h"

#include <new>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/permission_mask.h"
#include "client/entities/defects/audit/audit_wrappers.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "platform/errors/com_error.h"

namespace qv::audit {
namespace {

constexpr LONG kNoPermission = 1300;
// The type code of an audit record, used as the owner type when a property factory is bound to one
// action.
constexpr LONG kAuditRecordType = 32;

const char16_t* const kRecordColumns[] = {u"AU_ACTION_ID", u"AU_FATHER_ID",   u"AU_USER",
                                          u"AU_SESSION_ID", u"AU_TIME",       u"AU_ACTION",
                                          u"AU_ENTITY_TYPE", u"AU_ENTITY_ID", u"AU_DESCRIPTION"};
// The AU_ names repeat columns of the record list; CAuditProperty reads its action, user, session,
// time and entity from them.
const char16_t* const kPropertyColumns[] = {
    u"AP_PROPERTY_ID",    u"AP_ACTION_ID",      u"AP_TABLE_NAME",     u"AP_FIELD_NAME",     u"AP_PROPERTY_NAME",
    u"AP_OLD_VALUE",      u"AP_NEW_VALUE",      u"AP_OLD_DATE_VALUE", u"AP_NEW_DATE_VALUE", u"AP_OLD_LONG_VALUE",
    u"AP_NEW_LONG_VALUE", u"AU_ACTION_ID",      u"AU_USER",           u"AU_SESSION_ID",     u"AU_TIME",
    u"AU_ACTION",         u"AU_ENTITY_TYPE",    u"AU_ENTITY_ID"};

// Only the ASCII letters a to z are raised, so the test does not depend on a locale. "ca_Login"
// and "CA_" pass; "CA" is too short and "CAT_x" has no underscore in third place.
bool IsCustomAction(const CBstr& action) {
  const std::u16string_view text = action.View();
  if (text.size() < 3) return false;
  const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  return upper(text[0]) == u'C' && upper(text[1]) == u'A' && text[2] == u'_';
}

CBstr KeyTextOf(const VARIANT& key) {
  if (key.vt == VT_EMPTY || key.vt == VT_NULL) return CBstr();
  return CBstr(key);
}

// Reads one text member of the data or record object.
template <class Face>
CBstr ReadText(Face* object, HRESULT (Face::*getter)(BSTR*)) {
  BSTR raw = nullptr;
  const HRESULT hr = (object->*getter)(&raw);
  // The text is copied and the BSTR freed before the result is checked: ThrowIfFailed leaves the
  // function at once, and a string handed out along with a failure would leak.
  const CBstr text(std::u16string_view(raw ? raw : u""));
  SysFreeString(raw);
  qv::ThrowIfFailed(hr);
  return text;
}

// The factory classes have protected constructors, so their objects are made through
// CFactoryObject and not directly.
HRESULT MakeRecordFactoryObject(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IBaseFactory, CAuditRecordFactory>>(row, factory);
}
HRESULT MakePropertyFactoryObject(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IBaseFactory, CAuditPropertyFactory>>(row, factory);
}

}  // namespace

HRESULT CAuditFactoryBase::BindContext(const CRemApiLinkXPtr& link, const AuditContext& context) {
  {
    const ScopedLock guard(this);
    // Once bound_ is set, a later InitializeFactory keeps this context. Without the flag it would
    // rebuild one from its owner key and lose the entity type and the action.
    context_ = context;
    bound_ = true;
  }
  // Bound under the owner the lists belong to, so that the lists two
  // owners' factories cache never mix: an action's fields under the
  // action, an entity's trail under the entity.
  VARIANT owner;
  VariantInit(&owner);
  // A property factory for action 57 is bound under type 32 with key 57. A record factory, or a
  // property factory whose action is -1, is bound under the context's own table code and key.
  const bool ofAction = property_ && context.actionId != -1;
  (ofAction ? CBstr(context.actionId) : context.key).CopyToVariant(&owner);
  const HRESULT hr =
      CQvBaseFactory::InitializeFactory(ofAction ? kAuditRecordType : context.tableCode, owner, false, link);
  VariantClear(&owner);
  return hr;
}

// Gives a copy made under the factory's lock, so callers can go on using it after the lock is
// released.
AuditContext CAuditFactoryBase::Context() {
  const ScopedLock guard(this);
  return context_;
}

HRESULT CAuditFactoryBase::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                             const CRemApiLinkXPtr& link) {
  {
    const ScopedLock guard(this);
    // Only the owner's type and key are known on this road. The entity type stays empty and the
    // action stays -1, and AddOwnerContext leaves both out of its requests.
    if (!bound_) {
      context_ = AuditContext{};
      context_.tableCode = ownerTypeCode;
      context_.key = KeyTextOf(ownerKey);
    }
  }
  HRESULT hr = CQvBaseFactory::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
  if (FAILED(hr)) return hr;
  return FillQvFields();
}

HRESULT CAuditFactoryBase::FillQvFields() {
  HRESULT hr = CQvBaseFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  const ScopedLock guard(this);
  // The first column that fails ends the fill, and its error becomes the result of
  // InitializeFactory; columns before it keep the group already set.
  if (property_) {
    for (const char16_t* column : kPropertyColumns) {
      if (FAILED(hr = SetFieldGroupOfField(CBstr(column), 0))) return hr;
    }
  } else {
    for (const char16_t* column : kRecordColumns) {
      if (FAILED(hr = SetFieldGroupOfField(CBstr(column), 0))) return hr;
    }
  }
  return S_OK;
}

HRESULT CAuditFactoryBase::AddOwnerContext(CFrec& request, const CBstr&) {
  // A request that already names its IDS is left as it is, without the owner's limits.
  if (!request.Get(u"IDS").IsEmpty()) return S_OK;
  const AuditContext context = Context();
  if (!context.entityType.IsEmpty()) request.Add(u"ENTITY_TYPE", context.entityType);
  const LONG id = CExtensibleID::GetIdFromText(context.key);
  // With entity type "BUG", key "12" and action 57, a property factory adds ENTITY_TYPE BUG,
  // ENTITY_IDS 12 and AP_ACTION_ID 57. A key that yields the id -1 adds no ENTITY_IDS.
  if (id != -1) request.AddLong(u"ENTITY_IDS", id);
  if (property_ && context.actionId != -1) request.AddLong(u"AP_ACTION_ID", context.actionId);
  return S_OK;
}

HRESULT CAuditFactoryBase::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    std::shared_ptr<CAuditEntity> entity;
    if (property_) {
      entity = std::make_shared<CQvBaseAuditProperty>(binding, Link());
    } else {
      entity = std::make_shared<CQvBaseAuditRecord>(binding, Link());
    }
    // The context is set before the entity is handed out, so no holder of the item sees the
    // default one.
    entity->SetContext(Context());
    item = RefPtr<ICachedEntity>(new SharedEntityRef(entity));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CAuditFactoryBase::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  // The choice has to follow the same flag as CreateItemObject, since each wrapper class is
  // written for one entity class.
  if (property_) return WrapItemAs<CAuditProperty>(*this, entity, item);
  return WrapItemAs<CAuditRecord>(*this, entity, item);
}

CAuditRecordFactory::CAuditRecordFactory(const FactoryClass& row) : CAuditFactoryBase(row, false) {
  // Each interface has an IDispatchImpl base of its own, and the cast picks the one to register.
  RegisterDualFace(static_cast<IDispatchImpl<IAuditRecordAdder>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAuditRecordUpdater>*>(this));
}

// Answers the two interfaces this class adds and leaves the rest to the base. The casts go through
// a named interface because the class has more than one IUnknown base, and a plain conversion
// would be ambiguous.
IUnknown* CAuditRecordFactory::OwnFaceFor(REFIID iid) {
  if (iid == IAuditRecordAdder::kIid) return static_cast<IAuditRecordAdder*>(this);
  if (iid == IAuditRecordUpdater::kIid) return static_cast<IAuditRecordUpdater*>(this);
  return CAuditFactoryBase::OwnFaceFor(iid);
}

HRESULT CAuditRecordFactory::AddAuditRecord(IDispatch* Data) {
  const CLogRecord trace = WrapperTrace("AddAuditRecord", this);
  try {
    CComPtr<IAuditRecordData> data;
    if (!Data || FAILED(Data->QueryInterface(IAuditRecordData::kIid, reinterpret_cast<void**>(&data)))) {
      return E_INVALIDARG;
    }
    const CBstr action = ReadText(data.get(), &IAuditRecordData::get_Action);
    // Checked before anything is built, so a refused action costs no server call. A failing getter
    // throws out of ReadText instead and ends in FailCaught.
    if (!IsCustomAction(action)) return E_FAIL;
    CFrec values;
    values.Add(u"AU_ENTITY_ID", ReadText(data.get(), &IAuditRecordData::get_EntityID));
    values.Add(u"AU_ENTITY_TYPE", ReadText(data.get(), &IAuditRecordData::get_EntityType));
    values.Add(u"AU_ACTION", action);
    values.Add(u"AU_DESCRIPTION", ReadText(data.get(), &IAuditRecordData::get_Description));
    // Fixed at -1 for a reported event; the caller's data has no say in it.
    values.Add(u"AU_FATHER_ID", u"-1");
    CFrec request;
    // The values are written out as one text and nested in the request, so the server gets a
    // record inside a record.
    request.Add(u"NEW_VALUES", values.WriteText());
    NamedServerCall(Link(), u"AddAuditEvent", request.WriteText());
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CAuditRecordFactory::UpdateAuditRecord(IDispatch* Data, IDispatch* Record) {
  const CLogRecord trace = WrapperTrace("UpdateAuditRecord", this);
  try {
    const auto session = UserSessionOf(Link());
    // Tested before the arguments, so a user outside the first group gets 1300 even when both
    // objects are null. A link without a session is refused the same way.
    if (!session || PermissionMaskFirstBit(session->Group()) == 0) return Fail(kNoPermission, u"You do not have the required permissions to execute this action.");
    CComPtr<IAuditRecordData> data;
    CComPtr<IAuditRecord> record;
    if (!Data || FAILED(Data->QueryInterface(IAuditRecordData::kIid, reinterpret_cast<void**>(&data))) || !Record ||
        FAILED(Record->QueryInterface(IAuditRecord::kIid, reinterpret_cast<void**>(&record)))) {
      return E_INVALIDARG;
    }
    const CBstr newAction = ReadText(data.get(), &IAuditRecordData::get_Action);
    const CBstr oldAction = ReadText(record.get(), &IAuditRecord::get_Action);
    // An empty new action means that the old one stays, so only a non-empty one has to be custom.
    // An empty old action is refused.
    if (!IsCustomAction(oldAction) || (!newAction.IsEmpty() && !IsCustomAction(newAction))) {
      return Fail(static_cast<LONG>(E_FAIL), u"Update of not custom audit records is not allowed");
    }
    const CBstr newValues[] = {newAction, ReadText(data.get(), &IAuditRecordData::get_EntityID),
                               ReadText(data.get(), &IAuditRecordData::get_EntityType),
                               ReadText(data.get(), &IAuditRecordData::get_Description)};
    const CBstr oldValues[] = {oldAction, ReadText(record.get(), &IAuditRecord::get_EntityID),
                               ReadText(record.get(), &IAuditRecord::get_EntityType),
                               ReadText(record.get(), &IAuditRecord::get_Description)};
    const char16_t* const columns[] = {u"AU_ACTION", u"AU_ENTITY_ID", u"AU_ENTITY_TYPE", u"AU_DESCRIPTION"};
    CFrec changed;
    CFrec previous;
    // The three arrays share one index, so their order must stay the same. If the data holds only
    // the description "b" and the record has "a", NEW_VALUES gets AU_DESCRIPTION "b" and
    // OLD_VALUES "a", while the other columns are skipped. Empty text therefore means unchanged,
    // not cleared.
    for (int i = 0; i < 4; ++i) {
      if (newValues[i].IsEmpty()) continue;
      changed.Add(columns[i], newValues[i]);
      previous.Add(columns[i], oldValues[i]);
    }
    // The id comes from the record object, because the data names no event.
    LONG actionId = 0;
    qv::ThrowIfFailed(record->get_ActionID(&actionId));
    CFrec request;
    request.AddLong(u"ID", actionId);
    request.Add(u"NEW_VALUES", changed.WriteText());
    request.Add(u"OLD_VALUES", previous.WriteText());
    NamedServerCall(Link(), u"UpdateAuditEvent", request.WriteText());
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT MakeAuditFactory(bool property, const CRemApiLinkXPtr& link, const AuditContext& context,
                         IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(property ? u"CAuditPropertyFactory" : u"CAuditRecordFactory");
  if (!row) return REGDB_E_CLASSNOTREG;
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObjectOfClass(*row, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IFactoryTemplate> object;
  if (FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)))) return hr;
  // The cast gives null when the row's maker produced some other class, for instance before
  // RegisterAuditFactories has run; the class then counts as not registered.
  auto* audit = dynamic_cast<CAuditFactoryBase*>(&object->Core());
  if (!audit) return REGDB_E_CLASSNOTREG;
  if (FAILED(hr = audit->BindContext(link, context))) return hr;
  // This query adds the reference the caller owns, while made drops its own on return. On the
  // failing paths above, that drop frees the object.
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}

// The action keeps its default of -1, so BindContext takes the entity's own table code and key as
// the owner, for either kind of factory.
AuditContext EntityAuditContext(CQvBaseField& entity) {
  AuditContext context;
  context.tableCode = entity.TypeInfo().typeNumber;
  context.key = entity.GetKeyText();
  context.entityType = entity.TypeInfo().tableName;
  return context;
}

void RegisterAuditFactories() {
  // A missing row is passed over without an error here; it shows later, when MakeAuditFactory
  // returns REGDB_E_CLASSNOTREG.
  if (const FactoryClass* row = FindFactoryClass(u"CAuditRecordFactory")) {
    SetFactoryObjectMaker(*row, &MakeRecordFactoryObject);
  }
  if (const FactoryClass* row = FindFactoryClass(u"CAuditPropertyFactory")) {
    SetFactoryObjectMaker(*row, &MakePropertyFactoryObject);
  }
}

void UnregisterAuditFactories() {
  for (const char16_t* name : {u"CAuditRecordFactory", u"CAuditPropertyFactory"}) {
    if (const FactoryClass* row = FindFactoryClass(name)) SetFactoryObjectMaker(*row, nullptr);
  }
}

}  // namespace qv::audit
