// The trace factory's own members: binding to the requirement and the
// direction, the requirement's list of traces, new traces and the removal
// of traces with the trace counts of requirements it changes.
#include "client/framework/link_factories/trace_factory.h"

#include <memory>
#include <string>
#include <utility>

#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/link_factories/added_items.h"
#include "client/framework/link_factories/bound_factory.h"
#include "client/framework/link_factories/item_classes.h"
#include "client/framework/link_factories/link_factory.h"
#include "client/framework/link_factories/link_targets.h"
#include "client/framework/link_factories/requirement_counters.h"
#include "client/idl/entity_base.h"

namespace {

// The object type code AddTraceTo demands of an object passed as the other end of a trace.
constexpr LONG kRequirementType = 7;
// What a requirement is told when its count of traces changed.
constexpr LONG kTraceCountChanged = 29;

}  // namespace

CReqTraceFactory::CReqTraceFactory(const FactoryClass& row) : CQvBaseFactory<IReqTraceFactory>(row) {}

HRESULT CReqTraceFactory::InitializeTraceFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                                 LONG direction, const CRemApiLinkXPtr& link) {
  // Held through the whole binding, so that code taking the lock sees the owner id and the
  // direction of the same binding.
  const ScopedLock guard(this);
  const VARIANT& key = Referred(ownerKey);
  ownerId_ = key.vt == VT_I4 ? key.lVal : CExtensibleID::GetIdFromText(CBstr(CBstr::FromVariant(key)));
  direction_ = direction;
  // The two directions of one requirement are two lists: the owner's key
  // names the direction, so that the list cache keeps them apart. A number
  // first becomes the key text the binding would make of it.
  CBstr text;
  if (key.vt == VT_I4) {
    const auto held = UserSessionOf(link);
    // Without a session there are no domain and project names to build the key text from, so the
    // number is bound as it is, without the direction mark.
    if (!held) return InitializeFactory(ownerTypeCode, key, ownerIsVirtual, link);
    const CQvUserSession& session = *held;
    text = CExtensibleID(session.DomainName(), session.ProjectName(), key.lVal, TableName()).ToString();
  } else {
    text = CBstr(CBstr::FromVariant(key));
  }
  // A key text K becomes K~~TRACED_TO for direction 1 and K~~TRACED_FROM for direction 0.
  // RequirementKeyText cuts at the same "~~", so the mark must stay the same in both places.
  text += u"~~";
  text += DirectionText();
  return BindToOwnerText(*this, ownerTypeCode, text, ownerIsVirtual, link);
}

// Gives both the owner key's ending and the request's TRACE_DIRECTION. It reads direction_ without
// locking; its callers hold the lock.
const char16_t* CReqTraceFactory::DirectionText() const { return direction_ != 0 ? u"TRACED_TO" : u"TRACED_FROM"; }

// Builds the request from the filter and fields, adds the requirement, direction and any baseline,
// and lets ReadListAnswer read what the server sends back. The lock is held only while the two
// members are copied into the request, not during the server call.
HRESULT CReqTraceFactory::FetchList(FetchListParams& params) {
  const EntityTypeInfo* type = FieldType();
  const IObjectTypeTable* types = ObjectTypeTable();
  if (!type && types) type = types->FindByTable(TableName());
  // The chunk size comes from the field type, else from the table's entry in the type table, else
  // from the default of EntityTypeInfo.
  const LONG limit = type ? type->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize;

  CFrec request;
  std::map<LONG, CBstr> levels;
  const bool grouped = BuildListRequest(params.filter, params.fields, limit, request, levels);
  CBstr owner;
  GetOwnerKeyText(owner);
  {
    const ScopedLock guard(this);
    request.AddLong(u"REQ_ID", ownerId_);
    request.Add(u"TRACE_DIRECTION", DirectionText());
  }
  // The traces of a requirement as a baseline holds it.
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(owner);
  // A null key makes the cast null as well, so an owner text that gives no key, or a key without a
  // baseline, sends no BASELINE_ID.
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  }
  CBstr answer;
  const HRESULT hr = CallGeneric(CBstr(u"GetTraceValue"), request, answer);
  if (FAILED(hr)) return hr;
  CFillFieldsParams fill(params, answer);
  fill.groupingRequested = grouped;
  fill.groupingFields = std::move(levels);
  return ReadListAnswer(fill);
}

// Finds the id of the other requirement, posts the trace and hands out its item. Errors found
// before PostTrace leave the server untouched.
HRESULT CReqTraceFactory::AddTraceTo(const VARIANT& data, IDispatch** item) {
  LONG traced = -1;
  HRESULT hr = S_OK;
  if (IUnknown* object = ObjectIn(data)) {
    if (!IsEntityOfType(object, kRequirementType)) return Fail(5100, u"Invalid object has been passed.");
    if (FAILED(hr = EntityIdOf(object, traced))) {
      return hr == E_NOINTERFACE ? Fail(5100, u"Invalid object has been passed.") : hr;
    }
  } else {
    VARIANT number;
    VariantInit(&number);
    // A number or numeric text is taken as the id, so "15" gives 15, while other text returns the
    // conversion's error. An empty VARIANT converts to 0 and is refused below as the root. A LONG
    // result leaves nothing to clear.
    if (FAILED(hr = VariantChangeType(&number, &data, 0, VT_I4))) return hr;
    traced = number.lVal;
  }

  CFrec request;
  {
    const ScopedLock guard(this);
    if (ownerId_ == 0 || traced == 0) {
      return Fail(1421, u"You cannot trace requirements from\\to the root requirement.");
    }
    CFrec values;
    // With owner 10 and the other requirement 25, direction 1 writes from 10 to 25 and direction 0
    // writes from 25 to 10.
    values.AddLong(u"RT_FROM_REQ_ID", direction_ != 0 ? ownerId_ : traced);
    values.AddLong(u"RT_TO_REQ_ID", direction_ != 0 ? traced : ownerId_);
    request.Add(u"NEW_VALUES", values.WriteText());
  }
  CBstr answer;
  if (FAILED(hr = CallGeneric(CBstr(u"PostTrace"), request, answer))) return hr;
  CFrec made(answer);
  made.ReadRecord();
  const LONG id = made.GetLong(u"ID");
  if (id == 0 || id == -1) return Fail(1421, u"Server failed to create requested object");
  // The new trace's fields came with the answer: the item takes them from
  // the data cache instead of asking again.
  const CBstr& fields = made.Get(u"FIELDS");
  if (!fields.IsEmpty()) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    CBstr itemKey;
    const RefPtr<CProjectData> project = Project();
    // The entry is stored under the text KeyToText makes of the new id, and before the item is
    // handed out below. Without a project or a key text this step is skipped and the item is still
    // handed out.
    if (project && SUCCEEDED(KeyToText(key, itemKey))) project->PutDataCacheEntry(TableName(), itemKey, fields);
  }
  return HandOutAddedByTextKey(*this, id, item);
}

HRESULT CReqTraceFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  // Referred unwraps a VARIANT that points at another one, a form ObjectIn does not look into.
  return AddOrPostItem(*this, ItemData, pItem,
                       [this](const VARIANT& data, IDispatch** item) { return AddTraceTo(Referred(data), item); });
}

// The server removes the traces in this step. Its answer replaces the text of request, so
// AfterRemoveItems must be given the same record to find the counts.
HRESULT CReqTraceFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  return SendCountedRemoval(*this, ids, request,
                            [this](const CFrec& sent, CBstr& answer) { return CallGeneric(CBstr(u"DeleteTrace"), sent, answer); });
}

HRESULT CReqTraceFactory::AfterRemoveItems(const CBstr&, const CBstr&, CFrec& request) {
  return TellRequirementCounters(*this, request, u"TRACES_COUNT", kTraceCountChanged);
}

CBstr CReqTraceFactory::RequirementKeyText() {
  CBstr owner;
  GetOwnerKeyText(owner);
  const int mark = owner.Find(u"~~");
  // A key bound without the direction mark is returned whole.
  return mark < 0 ? owner : owner.Left(mark);
}

// An installed trace class makes its entity from the factory's item binding; having no binding is
// error 1021. With no class installed, the template makes the item.
HRESULT CReqTraceFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const LinkItemClass* traces = TraceItems();
  if (!traces) return CQvBaseFactory<IReqTraceFactory>::CreateItemObject(item);
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  return traces->makeEntity(binding, Link(), item);
}

HRESULT CReqTraceFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  // Asks TraceItems just as CreateItemObject does, so that an entity of the installed class also
  // gets that class's wrapper.
  if (const LinkItemClass* traces = TraceItems()) return traces->wrap(*this, entity, item);
  return CQvBaseFactory<IReqTraceFactory>::CreateItemCOMWrapper(std::move(entity), item);
}

HRESULT CReqTraceFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = CQvBaseFactory<IReqTraceFactory>::InitItemSubtype(item, key, link);
  const LinkItemClass* traces = TraceItems();
  // The template's set-up has to succeed first. A trace class may leave attach null, and its items
  // then learn neither requirement nor direction here.
  if (FAILED(hr) || !traces || !traces->attach) return hr;
  VARIANT direction;
  VariantInit(&direction);
  direction.vt = VT_I4;
  {
    // The direction is copied under the lock, which is let go before attach runs.
    const ScopedLock guard(this);
    direction.lVal = direction_;
  }
  return traces->attach(item, RequirementKeyText(), direction);
}

HRESULT CReqTraceFactory::KeyToText(const VARIANT& keyIn, CBstr& text) {
  const VARIANT& key = Referred(keyIn);
  if (key.vt != VT_I4 || !TraceItems()) return CQvBaseFactory<IReqTraceFactory>::KeyToText(key, text);
  const CBstr owner = RequirementKeyText();
  const std::unique_ptr<CExtensibleID> trace = CExtensibleID::Parse(owner);
  // Before the factory is bound there is no requirement to name.
  if (!trace) return CQvBaseFactory<IReqTraceFactory>::KeyToText(key, text);
  // The parsed owner key is reused: only its id and type change, and its other parts stay as the
  // requirement had them. For trace 7 of requirement key R in direction 1, the text is the changed
  // key, then "|R|1".
  trace->SetId(key.lVal);
  trace->SetType(TableName());
  LONG direction = 0;
  {
    const ScopedLock guard(this);
    direction = direction_;
  }
  text = CBstr(std::u16string(trace->ToString().View()) + u'|' + std::u16string(owner.View()) + u'|' +
               std::u16string(CBstr(direction).View()));
  return S_OK;
}

HRESULT CreateReqTraceFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual, LONG direction,
                              const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(u"CReq2ReqTraceFactory");
  if (!row) return E_UNEXPECTED;
  // The lambda holds this call's arguments by reference, so it may run only while MakeBoundFactory
  // does.
  return MakeBoundFactory<IReqTraceFactory, CReqTraceFactory>(
      *row,
      [&](CReqTraceFactory& made) {
        return made.InitializeTraceFactory(ownerTypeCode, ownerKey, ownerIsVirtual, direction, link);
      },
      factory);
}

// Both link rows share one maker and the trace row has its own. A row that is not found is skipped
// without an error.
void InstallLinkFactoryClasses() {
  // The template's maker of an object class, over each class's own face.
  constexpr FactoryObjectMaker kLinks = &MakeFactoryObject<CFactoryObject<ILinkFactory, CLinkFactory>>;
  constexpr FactoryObjectMaker kTraces = &MakeFactoryObject<CFactoryObject<IReqTraceFactory, CReqTraceFactory>>;
  if (const FactoryClass* row = FindFactoryClass(u"CAll2BugLinkFactory")) SetFactoryObjectMaker(*row, kLinks);
  if (const FactoryClass* row = FindFactoryClass(u"CBug2OthersLinkFactory")) SetFactoryObjectMaker(*row, kLinks);
  if (const FactoryClass* row = FindFactoryClass(u"CReq2ReqTraceFactory")) SetFactoryObjectMaker(*row, kTraces);
}

void UninstallLinkFactoryClasses() {
  // These names must match the rows set in InstallLinkFactoryClasses; a row left out here would
  // keep its maker.
  for (const char16_t* name : {u"CAll2BugLinkFactory", u"CBug2OthersLinkFactory", u"CReq2ReqTraceFactory"}) {
    if (const FactoryClass* row = FindFactoryClass(name)) SetFactoryObjectMaker(*row, nullptr);
  }
}
