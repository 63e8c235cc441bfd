// The stub factories' members, their objects and their registration.
#include "client/framework/stub_factories/stub_factory.h"

#include <map>
#include <new>
#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/framework/stub_factories/stub_entities.h"
#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/factory_overrides/fetch_request_keys.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/stub_factories/stub_extension_contracts.h"
#include "client/framework/stub_factories/stub_items.h"
#include "client/framework/factory_overrides/simple_key_delete.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"

namespace {

// Connects the factories and items of extension-backed types to the extension's objects.
// CStubFactoryExtensions finds the contract, passes the connection's services with the call and
// turns the answer into a result; the factory template's members ask it first and, for most
// operations, run the factory's own code when it answers E_NOTIMPL. An item passes through three
// members: CreateItemObject builds the entity, InitItemSubtype gives it its extensions and default
// values, and CreateItemCOMWrapper makes its automation object. RegisterStubFactoryClasses ties
// each class name to the maker of its kind's factory object.
constexpr LONG kDesignStepType = 4;
// How many further tables a factory extension is asked for.
constexpr LONG kExtraTables = 4;

// The call's result is not looked at, so an extension can be handed null services. Callers use
// .get() on the returned temporary inside the call itself: it lives until that full expression
// ends, which covers the extension's work.
CComPtr<IUnknown> ServicesOf(const CRemApiLinkXPtr& link) {
  CRemApiLinkXPtr copy = link;
  CComPtr<IUnknown> services;
  copy.GetExtensionServiceProvider(&services);
  return services;
}

// The inner entity class and the automation class of a kind's items.
template <class E, class W>
struct StubClasses {
  using Entity = E;
  using Item = W;
};

// With if constexpr the branches of other kinds are discarded, so the auto return type is deduced
// from one return. StubClassesFor reads just that type; the function is not run. A new StubKind
// without a branch here deduces void, and its use as an entity or item class does not compile.
template <StubKind kKind>
constexpr auto StubClassesOf() {
  if constexpr (kKind == StubKind::kGeneric) return StubClasses<QvBaseFieldStub, ExtensibleEntityStub>{};
  if constexpr (kKind == StubKind::kSimpleKey) return StubClasses<QvBaseSimpleKeyFieldStub, QvSimpleKeyFieldStub>{};
  if constexpr (kKind == StubKind::kDependent) return StubClasses<QvBaseDependentFieldStub, QvDependentFieldStub>{};
  if constexpr (kKind == StubKind::kChild) return StubClasses<QvBaseChildFieldStub, QvChildFieldStub>{};
  if constexpr (kKind == StubKind::kTree) return StubClasses<QvBaseTreeFieldStub, QvTreeFieldStub>{};
}

template <StubKind kKind>
using StubClassesFor = decltype(StubClassesOf<kKind>());

// The COM object of a stub factory class: the template's object over the
// stub's members.
template <StubKind kKind>
HRESULT MakeStubFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IBaseFactoryEx, QvBaseFactoryEXStubTemplate<kKind>>>(row, factory);
}

// A factory class name, as FindFactoryClass knows it, and the function that makes its objects.
struct StubClass {
  const char16_t* name;
  FactoryObjectMaker maker;
};
// Registering and unregistering both walk this table, so an entry added here is covered by both.
// Several names may share a maker: what sets such classes apart is the FactoryClass row the maker
// is handed.
constexpr StubClass kStubClasses[] = {
    {u"GenericQvBaseFactoryEXStub", &MakeStubFactory<StubKind::kGeneric>},
    // The built-in types whose entities are extension-backed share the
    // plain kind.
    {u"CBlueprintFactory", &MakeStubFactory<StubKind::kGeneric>},
    {u"CApplicationConfigurationFactory", &MakeStubFactory<StubKind::kGeneric>},
    {u"CChangeEntityFactory", &MakeStubFactory<StubKind::kGeneric>},
    {u"CApplicationEntityFactory", &MakeStubFactory<StubKind::kGeneric>},
    {u"CApplicationImpactFactory", &MakeStubFactory<StubKind::kGeneric>},
    {u"QvSimpleKeyFactoryStub", &MakeStubFactory<StubKind::kSimpleKey>},
    {u"QvBaseDependentFactoryStub", &MakeStubFactory<StubKind::kDependent>},
    {u"QvBaseChildFactoryStub", &MakeStubFactory<StubKind::kChild>},
    {u"QvBaseTreeFactoryStub", &MakeStubFactory<StubKind::kTree>},
};

}  // namespace

// The flag is set before the load, so there is one attempt per object, and later calls return
// whatever link or type code they bring. The lock stays held during the load, which makes a Query
// on another thread wait for the complete set.
void CStubFactoryExtensions::Load(const CRemApiLinkXPtr& link, LONG typeCode) {
  const std::lock_guard guard(lock_);
  if (loaded_) return;
  loaded_ = true;
  extensions_.LoadExtensions(link, typeCode);
}

// The lock covers the lookup alone. The contract is called after it is released, so an extension
// that calls back into the factory does not meet its own caller's lock.
HRESULT CStubFactoryExtensions::Query(REFIID iid, void** contract) {
  const std::lock_guard guard(lock_);
  return extensions_.QueryInterfaceOnExtensions(iid, contract);
}

// Offers the request to the extension and replaces it when a changed one comes back. Without a
// contract the request goes on as it is, with S_OK.
HRESULT CStubFactoryExtensions::HookListRequest(CBaseFactory& factory, const CRemApiLinkXPtr& link,
                                                const CBstr& filter, CFrec& request) {
  CComPtr<IFactoryStubExtension> extension;
  if (FAILED(Query(IFactoryStubExtension::kIid, reinterpret_cast<void**>(&extension))) || !extension) return S_OK;
  BSTR filterText = filter.AllocSysString();
  BSTR requestText = request.WriteText().AllocSysString();
  BSTR changed = nullptr;
  // Clears the thread's error object, so that what GetErrorInfo finds after a failure does not
  // stem from an earlier call.
  SetErrorInfo(0, nullptr);
  const HRESULT hr = extension->OnListRequest(ServicesOf(link).get(), filterText, requestText, &changed);
  SysFreeString(filterText);
  SysFreeString(requestText);
  const CBstr answer(changed, false);
  // Tested before FAILED, because E_NOTIMPL is itself a failure code and would otherwise fail the
  // list. S_FALSE counts as success, so without this test a text left in changed would be taken as
  // the new request.
  if (hr == E_NOTIMPL || hr == S_FALSE) return S_OK;
  if (FAILED(hr)) {
    // GetErrorInfo hands over a reference, which is given back once the error has been built from
    // it. info stays null when the extension set no error object.
    IErrorInfo* info = nullptr;
    GetErrorInfo(0, &info);
    const qv::ComError error(hr, info);
    if (info) info->Release();
    return factory.Fail(error);
  }
  if (answer.IsEmpty()) return S_OK;
  // Parsed into a record of its own, so an answer that does not read as a record leaves the
  // caller's request as it was.
  CFrec read(answer);
  if (read.ReadRecord() != 1) return factory.Fail(5000, u"The extension changed the list request into no record.");
  request = std::move(read);
  return S_OK;
}

// Answers the column kept from an earlier call or asks the extension. Only a text that is not
// empty ends the asking: an empty answer succeeds with an empty name, and the next call asks
// again. The lock is released while the extension is asked, so two threads may both ask, and the
// later answer is the one kept.
HRESULT CStubFactoryExtensions::OwnerIdFieldName(CBaseFactory& factory, const CRemApiLinkXPtr& link, CBstr& name) {
  {
    const std::lock_guard guard(lock_);
    if (!ownerIdColumn_.IsEmpty()) {
      name = ownerIdColumn_;
      return S_OK;
    }
  }
  CComPtr<IFactoryOwnerIdExtension> contract;
  if (FAILED(Query(IFactoryOwnerIdExtension::kIid, reinterpret_cast<void**>(&contract))) || !contract) {
    return factory.Fail(1002, u"Get owner id field name not supported in factory extension.");
  }
  BSTR answer = nullptr;
  const HRESULT hr = contract->GetOwnerIdFieldName(ServicesOf(link).get(), &answer);
  const CBstr text(answer, false);
  if (FAILED(hr)) return hr;
  const std::lock_guard guard(lock_);
  ownerIdColumn_ = text;
  name = text;
  return S_OK;
}

// Here the asking itself is remembered, not just a name: a missing contract, a failure or an empty
// answer is kept as "no name column" and not asked again.
CBstr CStubFactoryExtensions::NameFieldName(const CRemApiLinkXPtr& link) {
  {
    const std::lock_guard guard(lock_);
    if (nameAsked_) return nameColumn_;
  }
  CComPtr<IHierarchyFactoryStubExtension> contract;
  CBstr text;
  if (SUCCEEDED(Query(IHierarchyFactoryStubExtension::kIid, reinterpret_cast<void**>(&contract))) && contract) {
    BSTR answer = nullptr;
    const HRESULT hr = contract->GetNameFieldName(ServicesOf(link).get(), &answer);
    const CBstr given(answer, false);
    if (hr == S_OK) text = given;
  }
  const std::lock_guard guard(lock_);
  // Another thread may have stored its answer while this one was asking. The first one stored
  // stays, and both callers return it.
  if (!nameAsked_) {
    nameAsked_ = true;
    nameColumn_ = text;
  }
  return nameColumn_;
}

// answered separates two cases that share E_NOTIMPL: false when no extension object has the
// contract, true when the extension itself gave that code. The factory's AddItem falls back to its
// own body in the first case alone.
HRESULT CStubFactoryExtensions::AddItem(const CRemApiLinkXPtr& link, IDispatch* factory, const VARIANT& data,
                                        IDispatch** item, bool& answered) {
  answered = false;
  CComPtr<IFactoryStubExtension> extension;
  if (FAILED(Query(IFactoryStubExtension::kIid, reinterpret_cast<void**>(&extension))) || !extension) {
    return E_NOTIMPL;
  }
  answered = true;
  return extension->AddItem(ServicesOf(link).get(), factory, data, item);
}

// Unlike AddItem, a missing contract and an extension that declines both come back as E_NOTIMPL,
// and BeforeRemoveItems treats them alike.
HRESULT CStubFactoryExtensions::DeleteItems(const CRemApiLinkXPtr& link, const CBstr& ids, CBstr& answer) {
  answer = CBstr();
  CComPtr<IFactoryStubExtension> extension;
  if (FAILED(Query(IFactoryStubExtension::kIid, reinterpret_cast<void**>(&extension))) || !extension) {
    return E_NOTIMPL;
  }
  BSTR idsText = ids.AllocSysString();
  BSTR given = nullptr;
  const HRESULT hr = extension->DeleteItems(ServicesOf(link).get(), idsText, &given);
  SysFreeString(idsText);
  answer = CBstr(given, false);
  return hr;
}

// text is replaced on any success, S_FALSE included, and left alone on a failure, so the factory's
// own conversion can still fill it after E_NOTIMPL.
HRESULT CStubFactoryExtensions::KeyToText(const CRemApiLinkXPtr& link, const VARIANT& key, CBstr& text) {
  CComPtr<IFactoryStubExtension> extension;
  if (FAILED(Query(IFactoryStubExtension::kIid, reinterpret_cast<void**>(&extension))) || !extension) {
    return E_NOTIMPL;
  }
  BSTR given = nullptr;
  const HRESULT hr = extension->KeyToText(ServicesOf(link).get(), key, &given);
  const CBstr answer(given, false);
  if (SUCCEEDED(hr)) text = answer;
  return hr;
}

// Without an entity extension or a factory contract there is nothing to set up, which counts as
// success.
HRESULT CStubFactoryExtensions::SetupEntity(const CRemApiLinkXPtr& link, IUnknown* entity, const VARIANT& key) {
  CComPtr<IFactoryStubExtension> extension;
  if (!entity || FAILED(Query(IFactoryStubExtension::kIid, reinterpret_cast<void**>(&extension))) || !extension) {
    return S_OK;
  }
  const HRESULT hr = extension->SetupEntity(ServicesOf(link).get(), entity, key);
  return hr == E_NOTIMPL || hr == S_FALSE ? S_OK : hr;
}

// Asks every index, as a gap does not end the list: the answers "A", S_FALSE, an empty name and
// "B" for 0 to 3 give the tables A and B. A failure stops at once, with the names found so far
// still in tables.
HRESULT CStubFactoryExtensions::ExtraTableNames(const CRemApiLinkXPtr& link, std::vector<CBstr>& tables) {
  tables.clear();
  CComPtr<IFactoryStubExtension> extension;
  if (FAILED(Query(IFactoryStubExtension::kIid, reinterpret_cast<void**>(&extension))) || !extension) return S_OK;
  const CComPtr<IUnknown> services = ServicesOf(link);
  for (LONG index = 0; index < kExtraTables; ++index) {
    BSTR given = nullptr;
    const HRESULT hr = extension->GetExtraTableName(services.get(), index, &given);
    const CBstr table(given, false);
    if (hr == E_NOTIMPL || hr == S_FALSE) continue;
    if (FAILED(hr)) return hr;
    if (!table.IsEmpty()) tables.push_back(table);
  }
  return S_OK;
}

// An empty text answered with S_OK becomes S_FALSE, so that S_OK here means a usable text; the
// factory's GetIdentityText accepts no other result.
HRESULT CStubFactoryExtensions::IdentityText(const CRemApiLinkXPtr& link, CBstr& text) {
  CComPtr<IFactoryStubExtension> extension;
  if (FAILED(Query(IFactoryStubExtension::kIid, reinterpret_cast<void**>(&extension))) || !extension) {
    return E_NOTIMPL;
  }
  BSTR given = nullptr;
  const HRESULT hr = extension->GetIdentityText(ServicesOf(link).get(), &given);
  const CBstr answer(given, false);
  if (hr != S_OK) return hr;
  if (answer.IsEmpty()) return S_FALSE;
  text = answer;
  return S_OK;
}

template <StubKind kKind>
CBstr QvBaseFactoryEXStubTemplate<kKind>::GetIdentityText() {
  // A failing extension leaves the lists keyed as the factory keys them:
  // an empty or wrong key would hand out another owner's lists.
  CBstr text;
  if (extensions_.IdentityText(Link(), text) == S_OK) return text;
  return Base::GetIdentityText();
}

// The extra tables follow the base's fields in index order. The first failure ends the filling and
// is the result.
template <StubKind kKind>
HRESULT QvBaseFactoryEXStubTemplate<kKind>::FillQvFields() {
  HRESULT hr = Base::FillQvFields();
  if (FAILED(hr)) return hr;
  std::vector<CBstr> tables;
  if (FAILED(hr = extensions_.ExtraTableNames(Link(), tables))) return hr;
  for (const CBstr& table : tables) {
    if (FAILED(hr = FillQvFieldsOfTable(table))) return hr;
  }
  return S_OK;
}

template <StubKind kKind>
HRESULT QvBaseFactoryEXStubTemplate<kKind>::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  bool answered = false;
  const HRESULT hr = extensions_.AddItem(Link(), AutomationFace(), ItemData, pItem, answered);
  if (answered) {
    // An out slot left filled by a refusal is not handed on.
    if (FAILED(hr) && *pItem) {
      (*pItem)->Release();
      *pItem = nullptr;
    }
    return hr;
  }
  // Reached when no extension object has the contract; an extension's own E_NOTIMPL has already
  // been returned above.
  return AddItemBody(ItemData, pItem);
}

// request is also the way out: it leaves holding the record that tells which rows were removed. A
// failure other than E_NOTIMPL is returned before request is touched.
template <StubKind kKind>
HRESULT QvBaseFactoryEXStubTemplate<kKind>::BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) {
  CBstr answer;
  const HRESULT hr = extensions_.DeleteItems(Link(), ids, answer);
  if (hr == E_NOTIMPL) {
    if constexpr (kKind == StubKind::kGeneric) {
      (void)text;
      // The plain kind has no removal of its own, so request goes back unchanged.
      return S_OK;
    } else {
      CBstr removed;
      return DeleteSimpleKeyEntity(*this, ids, removed, request);
    }
  }
  if (FAILED(hr)) return hr;
  // Starts from an empty record, so that nothing request held before mixes with the extension's
  // answer.
  request = CFrec();
  request.SetText(answer);
  request.ReadRecord();
  return S_OK;
}

template <StubKind kKind>
HRESULT QvBaseFactoryEXStubTemplate<kKind>::KeyToText(const VARIANT& key, CBstr& text) {
  const HRESULT hr = extensions_.KeyToText(Link(), key, text);
  if (hr == E_NOTIMPL) return Base::KeyToText(key, text);
  return hr;
}

// The owner entries go in before the hook, so the extension sees them in the request text and a
// changed request replaces them too. The simple-key and plain kinds add none and go straight to
// the hook.
template <StubKind kKind>
HRESULT QvBaseFactoryEXStubTemplate<kKind>::AddOwnerContext(CFrec& request, const CBstr& filter) {
  // The owner entries are the keyed templates' own: a dependent type's
  // owner type goes first, and only with an owner.
  if constexpr (kKind == StubKind::kDependent || kKind == StubKind::kChild || kKind == StubKind::kTree) {
    CBstr owner;
    GetOwnerKeyText(owner);
    AddFetchRequestKeys(kKind == StubKind::kDependent ? KeyTemplate::kDependent : KeyTemplate::kOwned, owner,
                        GetOwnerTypeCode(), request);
  }
  return extensions_.HookListRequest(*this, Link(), filter, request);
}

// The keyed kinds use the core's fetch. The plain kind builds, hooks and sends its request here,
// then hands the answer to the shared reading code.
template <StubKind kKind>
HRESULT QvBaseFactoryEXStubTemplate<kKind>::FetchList(FetchListParams& params) {
  if constexpr (kKind != StubKind::kGeneric) {
    return CFactoryTemplateCore::FetchList(params);
  } else {
    // The design steps' chunk is the generic types' page.
    const IObjectTypeTable* types = ObjectTypeTable();
    const EntityTypeInfo* steps = types ? types->FindByNumber(kDesignStepType) : nullptr;
    // Without a type table or a record for the type, the limit is the one a default EntityTypeInfo
    // carries.
    const LONG limit = steps ? steps->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize;
    CFrec request;
    std::map<LONG, CBstr> levels;
    // grouped and levels describe the request as built here. They are used again to read the
    // answer, so an extension that changes the grouping in the hook does not change how the answer
    // is read.
    const bool grouped = BuildListRequest(params.filter, params.fields, limit, request, levels);
    // Added before the hook, so the extension sees the table name. A changed request replaces the
    // whole record and must carry its own TABLE_NAME, as nothing is added afterwards.
    request.Add(u"TABLE_NAME", TableName());
    HRESULT hr = extensions_.HookListRequest(*this, Link(), params.filter, request);
    if (FAILED(hr)) return hr;
    CBstr answer;
    if (FAILED(hr = CallGeneric(CBstr(u"GetSimpleKeyEntity"), request, answer))) return hr;
    CFillFieldsParams fill(params, answer);
    fill.groupingRequested = grouped;
    fill.groupingFields = std::move(levels);
    return ReadListAnswer(fill);
  }
}

// Builds the bare entity of the kind and gives it its type record; its extensions come later, in
// InitItemSubtype. item is assigned last, so running out of memory leaves it as it came.
template <StubKind kKind>
HRESULT QvBaseFactoryEXStubTemplate<kKind>::CreateItemObject(RefPtr<ICachedEntity>& item) {
  std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  // The keyed kinds fetch and post their entities by name.
  if constexpr (kKind != StubKind::kGeneric) binding = bindings_.For(binding, Project(), Link());
  // Checked a second time because the keyed kinds have just exchanged the binding for another,
  // which may be null.
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    std::shared_ptr<CFactoryEntity> entity = std::make_shared<typename StubClassesFor<kKind>::Entity>(std::move(binding));
    if (CEntityStubSupport* stub = EntityStubOf(*entity)) {
      // Without one of its own the entity keeps the one its class starts
      // with: a built-in type's record, none for the stub classes.
      const EntityTypeInfo* descriptor = FieldType();
      // The factory's own record comes first, then the one found by the row's type code. A type
      // code of 0 means there is nothing to look up, and the descriptor stays null.
      if (!descriptor && Row().typeCode != 0) {
        const IObjectTypeTable* types = ObjectTypeTable();
        descriptor = types ? types->FindByNumber(Row().typeCode) : nullptr;
      }
      stub->SetDescriptor(descriptor);
    }
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::move(entity)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

template <StubKind kKind>
HRESULT QvBaseFactoryEXStubTemplate<kKind>::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity,
                                                                IDispatch** item) {
  using W = typename StubClassesFor<kKind>::Item;
  try {
    // Made inside the try because the trace can itself run out of memory. It also comes before the
    // null check of item, which is why the handler tests item again.
    const CLogRecord trace = WrapperTrace("CreateItemCOMWrapper", this);
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!entity) return E_INVALIDARG;
    return MakeAttachedWrapper<W>(Link(), entity, item);
  } catch (const std::bad_alloc&) {
    // As the template's own wrapping: running out of memory in the trace
    // or while the wrapper extensions are made hands nothing out.
    if (item) *item = nullptr;
    return E_OUTOFMEMORY;
  }
}

// The order matters: the entity's extensions must exist before QueryContract can find one for
// SetupEntity, and the extension's defaults come last so that they win over the entity's own. Any
// failure on the way is the item's.
template <StubKind kKind>
HRESULT QvBaseFactoryEXStubTemplate<kKind>::InitItemSubtype(CQvBaseField& item, const VARIANT& key,
                                                           const CRemApiLinkXPtr& link) {
  CEntityStubSupport* stub = EntityStubOf(item);
  // The members used below belong to CEntityStubSupport, so an entity that is no stub cannot be
  // set up here.
  if (!stub) return E_UNEXPECTED;
  HRESULT hr = stub->InitializeExtensions(TypeCode(), link);
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> entityExtension;
  // A failed query skips SetupEntity and is not itself an error: hr then keeps the success of
  // InitializeExtensions.
  if (SUCCEEDED(stub->QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&entityExtension))) &&
      FAILED(hr = extensions_.SetupEntity(link, entityExtension.get(), key))) {
    return hr;
  }
  // The entity's own defaults first; the extension's go over them.
  if (FAILED(hr = CFactoryTemplateCore::InitItemSubtype(item, key, link))) return hr;
  const HRESULT defaults = stub->ApplyDefaultValues(item);
  // A success code of the core's step is passed on as it was: if that step gave S_FALSE and the
  // defaults S_OK, the result is S_FALSE.
  return FAILED(defaults) ? defaults : hr;
}

// The member bodies are in this source file, so other sources can link only to the kinds
// instantiated here. A new kind needs its line as well as its branch in StubClassesOf.
template class QvBaseFactoryEXStubTemplate<StubKind::kGeneric>;
template class QvBaseFactoryEXStubTemplate<StubKind::kSimpleKey>;
template class QvBaseFactoryEXStubTemplate<StubKind::kDependent>;
template class QvBaseFactoryEXStubTemplate<StubKind::kChild>;
template class QvBaseFactoryEXStubTemplate<StubKind::kTree>;

// A name without a row in the class table is passed over silently, so a misspelt entry in
// kStubClasses shows up as a class without a maker, not as an error here.
void RegisterStubFactoryClasses() {
  for (const StubClass& stub : kStubClasses) {
    if (const FactoryClass* row = FindFactoryClass(stub.name)) SetFactoryObjectMaker(*row, stub.maker);
  }
}

// Sets the maker of the same rows to null, whichever maker they hold at that time.
void UnregisterStubFactoryClasses() {
  for (const StubClass& stub : kStubClasses) {
    if (const FactoryClass* row = FindFactoryClass(stub.name)) SetFactoryObjectMaker(*row, nullptr);
  }
}
