// The coverage factories' shared members: their faces, items, lists,
// fields, new rows and removals, and how they are made and bound.
#include "client/entities/requirements/coverage/coverage_factories.h"

#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/requirements/coverage/coverage_columns.h"
#include "client/entities/requirements/coverage/coverage_counts.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/fields/field_query.h"
#include "client/framework/fields/system_fields.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/framework/link_factories/bound_factory.h"
#include "client/core/link/server_call_text.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

using namespace qv::coverage;

namespace {

constexpr LONG kInvalidObject = 1283;
constexpr UINT kInvalidObjectMessage = 235;

// The signature matches FactoryObjectMaker, so each instantiation can stand in kInstalled as a
// plain function pointer. The face comes from the class's own OwnFace alias, so table entries name
// just the factory.
template <class Factory>
HRESULT MakeCoverageFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<typename Factory::OwnFace, Factory>>(row, factory);
}

struct Installed {
  const char16_t* name;
  FactoryObjectMaker maker;
};

// Registration and unregistration both walk this table, so a class added here is put in and taken
// out together. CreateCoverageFactory doesn't read it and needs a branch of its own for a new
// class.
const Installed kInstalled[] = {
    {u"CCoverageFactory", &MakeCoverageFactory<CCoverageFactory>},
    {u"CReqCoverageFactory", &MakeCoverageFactory<CReqCoverageFactory>},
};

}  // namespace

template <class IFactory>
IUnknown* CBaseCoverageFactory<IFactory>::OwnFaceFor(REFIID iid) {
  // One pointer answers both ids, which holds as long as IFactory extends IBaseFactoryEx.
  if (iid == IFactory::kIid || iid == IBaseFactoryEx::kIid) {
    // The inner cast names which base the face comes from: a derived class may carry a second
    // IDispatchImpl, as CReqCoverageFactory does.
    return static_cast<IFactory*>(static_cast<IDispatchImpl<IFactory>*>(this));
  }
  return nullptr;
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IBaseFactoryEx::kIid ? S_OK : Base::InterfaceSupportsErrorInfo(riid);
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::Refuse(LONG code, UINT message) {
  // Without a field type the error still goes out, with an all-zero source GUID in place of the
  // type's.
  const GUID source = this->FieldType() ? this->FieldType()->typeGuid : GUID{};
  return Global::MakeQvError(code, message, source, IID_IBaseFactory);
}

template <class IFactory>
LONG CBaseCoverageFactory<IFactory>::FetchRange() {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByNumber(kCoverageType) : nullptr;
  // With no type table, or no row for the coverage type, the size is the one a default-constructed
  // EntityTypeInfo holds, so a list request always has a fetch size.
  return type ? type->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize;
}

template <class IFactory>
typename CBaseCoverageFactory<IFactory>::Owner CBaseCoverageFactory<IFactory>::ReadOwner() {
  // One hold of the lock covers all four values, so type, key, id and link belong to the same
  // owner. The caller gets copies and can go on to the server with the lock released.
  const typename Base::ScopedLock guard(this);
  Owner owner;
  owner.type = this->GetOwnerTypeCode();
  this->GetOwnerKeyText(owner.key);
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(owner.key);
  // Text that doesn't parse as a full key can still name an id, so it gets a second reading from
  // the bare text.
  owner.id = key ? key->GetId() : CExtensibleID::GetIdFromText(owner.key);
  owner.link = this->link_;
  return owner;
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  // Cleared before any check, so each refusal below leaves the caller a null item instead of an
  // old pointer.
  if (pItem) *pItem = nullptr;
  return this->FailOnThrow([&]() -> HRESULT {
    const HRESULT allowed = this->CheckCanAddItem();
    if (FAILED(allowed)) return allowed;
    if (!pItem) return E_POINTER;
    // Runs before the key is looked at, so an add refused below for its key has already
    // invalidated the cached lists.
    HRESULT hr = this->InvalidateListCache();
    if (FAILED(hr)) return hr;
    switch (ItemData.vt) {
      case VT_EMPTY:
        return E_INVALIDARG;
      case VT_BYREF | VT_VARIANT:
        // A reference is not followed to a new row: one to a null variant gets 1283 like one to a
        // number, and just a direct VT_NULL reaches AddItemBody. Empty input, direct or by
        // reference, is E_INVALIDARG, as is a reference that points nowhere.
        if (ItemData.pvarVal && ItemData.pvarVal->vt != VT_EMPTY) return Refuse(kInvalidObject, kInvalidObjectMessage);
        return E_INVALIDARG;
      case VT_NULL:
        // A new row the caller fills and posts; the template asks the
        // event handlers whether it may be added (1800 when one refuses).
        return this->AddItemBody(ItemData, pItem);
      default:
        // Coverage is made by the cover requests: nothing is sent here.
        return Refuse(kInvalidObject, kInvalidObjectMessage);
    }
  });
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::FetchList(FetchListParams& params) {
  CFrec request;
  std::map<LONG, CBstr> levels;
  // Fills the request and the grouping levels together. The result and the levels are kept until
  // the answer arrives, because ReadListAnswer needs both to read a grouped answer.
  const bool grouped = this->BuildListRequest(params.filter, params.fields, FetchRange(), request, levels);
  // The virtual step where each side names its owner in the request. It can fail, for the
  // requirement's side when the path can't be read, and then no server call is made.
  HRESULT hr = AddListEntries(request);
  if (FAILED(hr)) return hr;
  const Owner owner = ReadOwner();
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(owner.key);
  // An owner in a baseline lists the coverage that baseline holds; a
  // version of the owner has no coverage of its own.
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  }
  CBstr answer;
  if (FAILED(hr = this->CallServer(&IQvServerApi::GetCoverage, request, answer))) return hr;
  CFillFieldsParams fill(params, answer);
  fill.groupingRequested = grouped;
  fill.groupingFields = std::move(levels);
  return this->ReadListAnswer(fill);
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  return this->FailOnThrow([&]() -> HRESULT {
    request.Add(u"IDS", ids);
    CBstr answer;
    const HRESULT hr = this->CallServer(&IQvServerApi::RemoveReqCover, request, answer);
    if (FAILED(hr)) return hr;
    // The request carries the answer over to AfterRemoveItems, which gets the same object and
    // parses its text. The ids sent are gone from it from here on; after a failed call they are
    // still there.
    request.SetText(answer);
    return S_OK;
  });
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::AfterRemoveItems(const CBstr&, const CBstr&, CFrec& request) {
  // The answer's first record holds the owner's count, and each later one names a requirement or a
  // test with its new count. For example, records {count 3}, {REQID 7, count 2}, {TESTID 9, count
  // 1} tell requirement 7 and test 9 first, and pass the 3 on last. A later record with neither id
  // is skipped.
  const Owner owner = ReadOwner();
  CFrec answer(request.GetText());
  // No first record means there are no counts to tell; the removal itself is done, so this is a
  // success.
  if (answer.ReadRecord() != 1) return S_OK;
  // Taken before the loop, since the next ReadRecord moves the answer on to another record.
  const CBstr ownerCount = answer.Get(REQ_COVER_COUNT);
  const RefPtr<CProjectData> project = this->Project();
  while (answer.ReadRecord() == 1) {
    HRESULT hr = S_OK;
    if (answer.Exists(u"REQID")) {
      hr = TellCoverCount(project, owner.link, owner.key, kRequirementType, u"REQ", answer.GetLong(u"REQID"),
                          answer.Get(REQ_COVER_COUNT));
    } else if (answer.Exists(u"TESTID")) {
      hr = TellCoverCount(project, owner.link, owner.key, kTestType, u"TEST", answer.GetLong(u"TESTID"),
                          answer.Get(TEST_COVER_COUNT));
    }
    // The first failure ends the telling: later records and the owner's count are then not passed
    // on.
    if (FAILED(hr)) return hr;
  }
  return TellOwnerCoverCount(project, kRequirementType, owner.key, ownerCount);
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::FillQvFields() {
  const typename Base::ScopedLock guard(this);
  const HRESULT hr = Base::FillQvFields();
  // Compared with S_OK rather than tested with FAILED, so another success code from the base also
  // returns here, without the other side's columns being added.
  if (hr != S_OK) return hr;
  const HRESULT added = this->FillQvFieldsAt(0, OtherSideSelection());
  return FAILED(added) ? added : hr;
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::Fields(IList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  const typename Base::ScopedLock guard(this);
  // A factory not yet bound has no project to take the metadata from.
  if (!this->project_) return this->Fail(1021, u"Not connected to a project.");
  const auto metadata = std::dynamic_pointer_cast<CSystemFields>(this->project_->SystemFields(this->link_));
  if (!metadata) return this->Fail(5010, u"Invalid project data pointer.");
  return metadata->CreateFieldsList(CBstr(FieldsTable()), fields, this->link_);
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> base = this->ItemBinding();
  if (!base) return this->Fail(1021, u"Not connected to a project.");
  try {
    // The entity is made bare, without its owner; InitItemSubtype attaches the owner's key
    // afterwards. Until then the entity has no owner to answer for.
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::make_shared<CQvBaseCoverageEntity>(base, this->Link())));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::InitItemSubtype(CQvBaseField& item, const VARIANT& key,
                                                        const CRemApiLinkXPtr& link) {
  // The base's setup comes first, because AttachOwner fills the owner fields of a new row and so
  // needs an item that is already set up.
  const HRESULT hr = Base::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  auto* entity = dynamic_cast<CQvBaseCoverageEntity*>(&item);
  if (!entity) return S_OK;
  // The key is copied out in a scope of its own, so the factory's lock is released before
  // AttachOwner takes the entity's.
  CBstr owner;
  {
    const typename Base::ScopedLock guard(this);
    this->GetOwnerKeyText(owner);
  }
  return entity->AttachOwner(owner);
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CCoverageEntity>(*this, entity, item);
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::KeyToText(const VARIANT& keyIn, CBstr& text) {
  // One level of reference is unwrapped, so a number passed by variant reference gives the same
  // text as the number itself. Types other than VT_I4, a 16-bit integer among them, go to the
  // base.
  const VARIANT& key = keyIn.vt == (VT_BYREF | VT_VARIANT) && keyIn.pvarVal ? *keyIn.pvarVal : keyIn;
  if (key.vt != VT_I4) return Base::KeyToText(key, text);
  CBstr ownerText;
  this->GetOwnerKeyText(ownerText);
  const std::unique_ptr<CExtensibleID> owner = CExtensibleID::Parse(ownerText);
  // Before the factory is bound there is no owner to name.
  if (!owner) return Base::KeyToText(key, text);
  // The row takes its domain and project from the owner's key. The text must come out exactly like
  // the cache name the entity builds for itself, row key, "|" and owner key, or a lookup by number
  // would miss the object already made for that row.
  CExtensibleID row(owner->GetDomain(), owner->GetProject(), key.lVal, this->TableName());
  text = CBstr(std::u16string(row.ToString().View()) + u'|' + std::u16string(ownerText.View()));
  return S_OK;
}

template <class IFactory>
HRESULT CBaseCoverageFactory<IFactory>::SendCover(const CFrec& request, LONG* order, bool requirementSide,
                                                  const Owner& owner) {
  CBstr answer;
  // A failed HRESULT is thrown as ComError and turned back into this factory's error here. That
  // path returns before the cached list is dropped and before any count is told.
  try {
    CRemApiLinkXPtr link = owner.link;
    IQvServerApi4* server = link.operator->();
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    qv::ThrowIfFailed(server->CoverReq(sent, received.Out()));
    received.MoveTo(answer);
  } catch (const qv::ComError& error) {
    return this->Fail(error);
  }
  // The lists of the owner hold the coverage as it was.
  this->CBaseFactory::RemoveCachedList(CBstr(u"[empty]"));
  // Works from the owner copy the caller passed in, not a fresh read, so the counts are told for
  // the same owner the request was sent for.
  return ParseCoverAnswer(answer, order, requirementSide, owner.type, owner.key, this->Project(), owner.link);
}


// The template's members are defined in this source and the header declares both instantiations
// extern, so a further face type needs its own line here and in the header, or it won't link.
template class CBaseCoverageFactory<ICoverageFactory>;
template class CBaseCoverageFactory<IReqCoverageFactory>;

namespace {

// The other side's system columns (but its attachment, rich-content and
// version-stamp columns) and its active user columns.
CBstr Selection(const char16_t* table, std::vector<const char16_t*> excluded, bool onlyStoredUserFields) {
  qv::fields::FieldQueryRecord system{{CBstr(u"SF_TABLE_NAME"), CBstr(table)},
                                      {CBstr(u"SF_IS_SYSTEM"), CBstr(u"Y")},
                                      {CBstr(u"SF_IS_VIRTUAL"), CBstr(u"N")}};
  for (const char16_t* column : excluded) {
    // Each excluded column becomes one more SF_COLUMN_NAME entry with "!" before the name, such as
    // "!RQ_ATTACHMENT". The record must therefore keep repeated names, in contrast to a map.
    system.emplace_back(CBstr(u"SF_COLUMN_NAME"), CBstr(std::u16string(u"!") + column));
  }
  qv::fields::FieldQueryRecord user{{CBstr(u"SF_TABLE_NAME"), CBstr(table)},
                                    {CBstr(u"SF_IS_SYSTEM"), CBstr(u"N")},
                                    {CBstr(u"SF_IS_ACTIVE"), CBstr(u"Y")}};
  // System columns are limited to stored ones in every case; this flag decides it for user
  // columns. The requirement selection passes false and so keeps virtual user fields, while the
  // test selections pass true.
  if (onlyStoredUserFields) user.emplace_back(CBstr(u"SF_IS_VIRTUAL"), CBstr(u"N"));
  return qv::fields::MakeFieldQuery({system, user});
}

// True when the owner is the covering side, which makes the requirement the other side. An unbound
// factory, type -1, counts as not covering.
bool CoveredByOwner(LONG ownerType) { return ownerType == kTestType || ownerType == kTestInstanceType; }

}  // namespace

HRESULT CCoverageFactory::AddListEntries(CFrec& request) {
  const Owner owner = ReadOwner();
  // An unknown owner adds nothing and still succeeds, so the list request goes out without owner
  // entries.
  if (owner.type == -1) return S_OK;
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* ownerType = types ? types->FindByNumber(owner.type) : nullptr;
  // ID_FIELD names the column that holds the owner's id. For a test with id 42 the request says
  // ID_FIELD = RC_ENTITY_ID and RC_ENTITY_ID = 42, with the owner's table as the type.
  request.Add(u"ID_FIELD", RC_ENTITY_ID);
  request.AddLong(RC_ENTITY_ID, owner.id);
  request.Add(RC_ENTITY_TYPE, ownerType ? ownerType->tableName : CBstr());
  return S_OK;
}

CBstr CCoverageFactory::OtherSideSelection() {
  if (CoveredByOwner(GetOwnerTypeCode())) {
    return Selection(u"REQ", {u"RQ_ATTACHMENT", u"RQ_HAS_RICH_CONTENT", u"RQ_REQ_VER_STAMP"}, false);
  }
  return Selection(u"TEST", {u"TS_ATTACHMENT", u"TS_TEST_VER_STAMP"}, true);
}

const char16_t* CCoverageFactory::FieldsTable() {
  return CoveredByOwner(GetOwnerTypeCode()) ? u"REQ_COVERAGE_TYPE" : u"REQ_COVER";
}

CReqCoverageFactory::CReqCoverageFactory(const FactoryClass& row) : Base(row) {
  // The class has two IDispatchImpl bases, so the cast spells out which one is registered as the
  // additional dual face.
  RegisterDualFace(static_cast<IDispatchImpl<IReqCoverageInformation2>*>(this));
}

IUnknown* CReqCoverageFactory::OwnFaceFor(REFIID iid) {
  // The older interface is answered with the newer one's pointer, which relies on
  // IReqCoverageInformation2 extending it.
  if (iid == IReqCoverageInformation::kIid || iid == IReqCoverageInformation2::kIid) {
    return static_cast<IReqCoverageInformation2*>(this);
  }
  return Base::OwnFaceFor(iid);
}

HRESULT CReqCoverageFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IReqCoverageInformation::kIid || riid == IReqCoverageInformation2::kIid) return S_OK;
  return Base::InterfaceSupportsErrorInfo(riid);
}

HRESULT CReqCoverageFactory::get_FullCoverage(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_FullCoverage", this);
  if (!pVal) return E_POINTER;
  const ScopedLock guard(this);
  *pVal = fullCoverage_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CReqCoverageFactory::put_FullCoverage(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("put_FullCoverage", this);
  const ScopedLock guard(this);
  // VARIANT_TRUE is -1, so a caller that passes 1 turns the flag off.
  fullCoverage_ = newVal == VARIANT_TRUE;
  return S_OK;
}

HRESULT CReqCoverageFactory::SetCyclesContext(IDispatch* cycles) {
  const CLogRecord trace = WrapperTrace("SetCyclesContext", this);
  const ScopedLock guard(this);
  // Holds a reference to the caller's list until it is replaced or reset. The values are read when
  // a list request is built, so changes made to the list in between count. Passing null has the
  // same effect as ResetCyclesContext.
  cycles_ = CComPtr<IDispatch>(cycles);
  return S_OK;
}

HRESULT CReqCoverageFactory::ResetCyclesContext() {
  const CLogRecord trace = WrapperTrace("ResetCyclesContext", this);
  const ScopedLock guard(this);
  cycles_ = CComPtr<IDispatch>();
  return S_OK;
}

HRESULT CReqCoverageFactory::AddListEntries(CFrec& request) {
  const Owner owner = ReadOwner();
  CComPtr<IDispatch> cycles;
  bool full = false;
  {
    const ScopedLock guard(this);
    // The copied pointer holds its own reference, so a reset on another thread can't release the
    // list while its values are joined below, outside the lock.
    cycles = cycles_;
    full = fullCoverage_;
  }
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* ownerType = types ? types->FindByNumber(owner.type) : nullptr;
  request.Add(u"ID_FIELD", RC_REQ_ID);
  request.Add(RC_ENTITY_TYPE, ownerType ? ownerType->tableName : CBstr());
  request.AddLong(RC_REQ_ID, owner.id);
  if (cycles) request.Add(u"CYCLES_IDS", JoinListValues(cycles.get()));
  if (!full) return S_OK;
  // The full coverage is that of the requirement's whole subtree: the
  // server takes it by the requirement's path. Read with the factory's
  // lock let go: the requirement takes its own.
  CRemApiLinkXPtr link = owner.link;
  CComPtr<IDispatch> requirement;
  HRESULT hr = link.GetItemByTypeAndId(kRequirementType, owner.id, &requirement);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseField> fields;
  // A null requirement skips the QueryInterface and leaves hr at the success of the lookup, which
  // is why the next line picks E_POINTER in that case.
  if (!requirement || FAILED(hr = requirement->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)))) {
    return FAILED(hr) ? hr : E_POINTER;
  }
  VARIANT path;
  // Initialized up front because VariantClear below runs on the failure path too.
  VariantInit(&path);
  BSTR name = SysAllocString(u"RQ_REQ_PATH");
  hr = fields->get_Field(name, &path);
  SysFreeString(name);
  if (SUCCEEDED(hr)) request.Add(u"RECURSIVE", CBstr(CBstr::FromVariant(path)));
  VariantClear(&path);
  // A path that can't be read fails the whole list request; falling back to the requirement's own
  // coverage would pass for the full one.
  return FAILED(hr) ? hr : S_OK;
}

CBstr CReqCoverageFactory::OtherSideSelection() {
  return Selection(u"TEST", {u"TS_TEST_ID", u"TS_ATTACHMENT", u"TS_TEST_VER_STAMP"}, true);
}

const char16_t* CReqCoverageFactory::FieldsTable() { return u"TEST_COVERAGE_TYPE"; }

void RegisterCoverageFactories() {
  for (const Installed& installed : kInstalled) {
    // A class missing from the factory table is passed over without an error, and the other one is
    // still installed.
    if (const FactoryClass* row = FindFactoryClass(installed.name)) SetFactoryObjectMaker(*row, installed.maker);
  }
}

void UnregisterCoverageFactories() {
  for (const Installed& installed : kInstalled) {
    if (const FactoryClass* row = FindFactoryClass(installed.name)) SetFactoryObjectMaker(*row, nullptr);
  }
}

HRESULT CreateCoverageFactory(std::u16string_view className, LONG ownerType, const CBstr& ownerKey,
                              bool ownerIsVirtual, const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(className);
  if (!row) return E_INVALIDARG;
  VARIANT key;
  VariantInit(&key);
  ownerKey.CopyToVariant(&key);
  // Stays the result for a class that the factory table knows but that is neither of the two
  // below.
  HRESULT hr = E_INVALIDARG;
  if (className == u"CCoverageFactory") {
    // The lambda binds the new object to its owner and captures key by reference, so key is
    // cleared after both branches and not before.
    hr = MakeBoundFactory<ICoverageFactory, CCoverageFactory>(
        *row, [&](CCoverageFactory& made) { return made.InitializeFactory(ownerType, key, ownerIsVirtual, link); },
        factory);
  } else if (className == u"CReqCoverageFactory") {
    hr = MakeBoundFactory<IReqCoverageFactory, CReqCoverageFactory>(
        *row, [&](CReqCoverageFactory& made) { return made.InitializeFactory(ownerType, key, ownerIsVirtual, link); },
        factory);
  }
  VariantClear(&key);
  return hr;
}
