#include "client/framework/stub_factories/stub_entities.h"

#include "client/core/records/frec.h"
#include "client/framework/entity_object/field_services_object.h"
#include "client/framework/stub_factories/stub_extension_contracts.h"

namespace {

// The contracts an entity of the kind needs beyond the entity contract.
std::vector<const IID*> FurtherContracts(StubKind kind) {
  switch (kind) {
    case StubKind::kGeneric:
      return {};
    case StubKind::kSimpleKey:
      return {&ISimpleKeyEntityStubExtension::kIid};
    case StubKind::kDependent:
      return {&ISimpleKeyEntityStubExtension::kIid, &IOwnedEntityStubExtension::kIid,
              &IDependentEntityStubExtension::kIid};
    case StubKind::kChild:
      return {&ISimpleKeyEntityStubExtension::kIid, &IOwnedEntityStubExtension::kIid,
              &IChildEntityStubExtension::kIid};
    case StubKind::kTree:
      return {&ISimpleKeyEntityStubExtension::kIid, &IOwnedEntityStubExtension::kIid,
              &IChildEntityStubExtension::kIid, &ITreeEntityStubExtension::kIid};
  }
  return {};
}

// The extensions' flow word that lets the entity go on.
constexpr LONG kContinue = 1000;

}  // namespace

HRESULT CEntityStubSupport::InitializeExtensions(LONG typeCode, const CRemApiLinkXPtr& link) {
  const std::lock_guard guard(lock_);
  if (initialized_) return initResult_;
  initialized_ = true;
  link_ = link;
  extensions_.LoadExtensions(link, typeCode);
  initResult_ = S_OK;
  std::vector<const IID*> contracts{&IEntityStubExtension::kIid};
  for (const IID* further : FurtherContracts(kind_)) contracts.push_back(further);
  for (const IID* contract : contracts) {
    CComPtr<IUnknown> found;
    if (FAILED(extensions_.QueryInterfaceOnExtensions(*contract, reinterpret_cast<void**>(&found))) || !found) {
      initResult_ = E_NOINTERFACE;
      break;
    }
  }
  return initResult_;
}

HRESULT CEntityStubSupport::GetExtensionHost(IUnknown** host) {
  const std::lock_guard guard(lock_);
  return CExtensibleEntityBase(extensions_).GetExtensionHost(host);
}

HRESULT CEntityStubSupport::GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) {
  const std::lock_guard guard(lock_);
  return CExtensibleEntityBase(extensions_).GetExtensions(extensions);
}

HRESULT CEntityStubSupport::QueryContract(REFIID iid, void** contract) {
  const std::lock_guard guard(lock_);
  const HRESULT hr = extensions_.QueryInterfaceOnExtensions(iid, contract);
  return hr == S_FALSE ? E_NOINTERFACE : hr;
}

CComPtr<IUnknown> CEntityStubSupport::Services() {
  CRemApiLinkXPtr link;
  {
    const std::lock_guard guard(lock_);
    link = link_;
  }
  CComPtr<IUnknown> services;
  link.GetExtensionServiceProvider(&services);
  return services;
}

HRESULT CEntityStubSupport::ExtensionGetField(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  if (!value) return E_POINTER;
  VariantInit(value);
  CComPtr<IEntityStubExtension> extension;
  if (FAILED(QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension)))) return E_UNEXPECTED;
  BSTR asked = name.AllocSysString();
  const HRESULT hr = extension->GetField(Services().get(), asked, value, wrapper, VARIANT_TRUE);
  SysFreeString(asked);
  return hr;
}

HRESULT CEntityStubSupport::ExtensionPutField(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                              PutOrigin origin) {
  CComPtr<IEntityStubExtension> extension;
  if (FAILED(QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension)))) return E_UNEXPECTED;
  BSTR asked = name.AllocSysString();
  // A client's check of a put is the extension's check too: it stores
  // nothing.
  const VARIANT_BOOL verifyOnly = origin == PutOrigin::kClientCheck ? VARIANT_TRUE : VARIANT_FALSE;
  const HRESULT hr = extension->SetFieldValue(Services().get(), asked, value, wrapper, verifyOnly,
                                              IsWorkflowAssignment(origin) ? VARIANT_TRUE : VARIANT_FALSE,
                                              static_cast<LONG>(verifyOnly ? PutOrigin::kClient : origin));
  SysFreeString(asked);
  return hr;
}

HRESULT CEntityStubSupport::ExtensionBeforePost(const CBstr& inRecord, CBstr& record, bool& handled) {
  handled = false;
  CComPtr<IEntityStubExtension> extension;
  if (FAILED(QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension)))) return S_OK;
  BSTR in = inRecord.AllocSysString();
  BSTR out = nullptr;
  LONG flow = kContinue;
  const HRESULT hr = extension->BeforePost(Services().get(), in, &out, &flow);
  SysFreeString(in);
  const CBstr made(out, false);
  if (hr == E_NOTIMPL || flow == kContinue) return S_OK;
  handled = true;
  if (SUCCEEDED(hr)) record = made;
  return hr;
}

HRESULT CEntityStubSupport::ExtensionDoPost(const std::shared_ptr<CQvBaseField>& self, const CBstr& record,
                                            CBstr& answer, bool& handled) {
  handled = false;
  CComPtr<IEntityStubExtension> extension;
  if (FAILED(QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension)))) return S_OK;
  CComPtr<IQvBaseFieldServices> entity;
  if (self) CreateFieldServices(self, &entity);
  BSTR sent = record.AllocSysString();
  BSTR out = nullptr;
  const HRESULT hr = extension->DoPost(Services().get(), entity.get(), sent, &out);
  SysFreeString(sent);
  const CBstr received(out, false);
  if (hr == E_NOTIMPL) return S_OK;
  handled = true;
  if (SUCCEEDED(hr)) answer = received;
  return hr;
}

HRESULT CEntityStubSupport::ExtensionNotify(LONG code, CBstr& text, bool& handled) {
  handled = false;
  CComPtr<IEntityStubExtension> extension;
  if (FAILED(QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension)))) return S_OK;
  BSTR told = text.AllocSysString();
  LONG flow = kContinue;
  const HRESULT hr = extension->OnNotify(Services().get(), code, told, &flow);
  SysFreeString(told);
  handled = flow != kContinue;
  return hr;
}

HRESULT CEntityStubSupport::ExtensionFetch(const CBstr& request, CBstr& answer, bool& handled) {
  handled = false;
  CComPtr<IEntityStubExtension> extension;
  if (FAILED(QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension)))) return S_OK;
  BSTR sent = request.AllocSysString();
  BSTR out = nullptr;
  const HRESULT hr = extension->Fetch(Services().get(), sent, &out);
  SysFreeString(sent);
  const CBstr received(out, false);
  if (hr == E_NOTIMPL) return S_OK;
  handled = true;
  if (SUCCEEDED(hr)) answer = received;
  return hr;
}

HRESULT CEntityStubSupport::ExtensionAfterPost(const CBstr& answer, IDispatch* wrapper, bool& handled) {
  handled = false;
  CComPtr<IEntityStubExtension> extension;
  if (FAILED(QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension)))) return S_OK;
  BSTR told = answer.AllocSysString();
  LONG flow = kContinue;
  const HRESULT hr = extension->AfterPost(Services().get(), told, wrapper, &flow);
  SysFreeString(told);
  if (hr == E_NOTIMPL || flow == kContinue) return S_OK;
  handled = true;
  return hr;
}

HRESULT CEntityStubSupport::ExtensionPostAnswer(const CBstr& answer) {
  CComPtr<IEntityStubExtension> extension;
  if (FAILED(QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension)))) return S_OK;
  BSTR told = answer.AllocSysString();
  const HRESULT hr = extension->OnPostAnswer(Services().get(), told);
  SysFreeString(told);
  return hr == E_NOTIMPL || hr == S_FALSE ? S_OK : hr;
}

HRESULT CEntityStubSupport::ApplyDefaultValues(CQvBaseField& entity) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  HRESULT hr = entity.get_Virtual(&isVirtual);
  if (FAILED(hr) || isVirtual == VARIANT_FALSE) return hr;
  CComPtr<IEntityStubExtension> extension;
  if (FAILED(QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension)))) return S_OK;
  BSTR answer = nullptr;
  hr = extension->GetDefaultValues(Services().get(), &answer);
  const CBstr text(answer, false);
  if (hr == E_NOTIMPL || hr == S_FALSE) return S_OK;
  if (FAILED(hr)) return hr;
  if (text.IsEmpty()) return S_OK;
  CFrec values(text);
  if (values.ReadRecord() != 1) return E_INVALIDARG;
  for (int i = 0; i < values.GetCount(); ++i) entity.SetFieldValueKeepOriginal(values.GetNameAt(i), values.GetValueAt(i));
  return S_OK;
}

void CEntityStubSupport::AppendCreationColumns(std::vector<CBstr>& names) {
  CComPtr<ISimpleKeyEntityStubExtension> contract;
  if (FAILED(QueryContract(ISimpleKeyEntityStubExtension::kIid, reinterpret_cast<void**>(&contract)))) return;
  BSTR answer = nullptr;
  const HRESULT hr = contract->GetCreationColumns(Services().get(), &answer);
  const CBstr text(answer, false);
  if (hr != S_OK) return;
  std::u16string_view rest = text.View();
  while (!rest.empty()) {
    const std::size_t end = rest.find(u';');
    const std::u16string_view name = rest.substr(0, end);
    if (!name.empty()) names.emplace_back(name);
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

HRESULT QvBaseSimpleKeyFieldStub::GetCreationColumns(std::vector<CBstr>& columns) {
  const HRESULT hr = CQvBaseSimpleKeyField::GetCreationColumns(columns);
  if (SUCCEEDED(hr)) AppendCreationColumns(columns);
  return hr;
}

HRESULT QvBaseDependentFieldStub::GetCreationColumns(std::vector<CBstr>& columns) {
  const HRESULT hr = CQvBaseDependentField::GetCreationColumns(columns);
  if (SUCCEEDED(hr)) AppendCreationColumns(columns);
  return hr;
}

HRESULT QvBaseChildFieldStub::GetCreationColumns(std::vector<CBstr>& columns) {
  const HRESULT hr = CQvBaseChildField::GetCreationColumns(columns);
  if (SUCCEEDED(hr)) AppendCreationColumns(columns);
  return hr;
}

HRESULT QvBaseTreeFieldStub::GetCreationColumns(std::vector<CBstr>& columns) {
  const HRESULT hr = CQvBaseTreeField::GetCreationColumns(columns);
  if (SUCCEEDED(hr)) AppendCreationColumns(columns);
  return hr;
}

CBstr QvBaseDependentFieldStub::GetOwnerIdColumn() {
  return AskedText(ownerIdColumn_, &IOwnedEntityStubExtension::GetOwnerIdFieldName);
}

bool QvBaseDependentFieldStub::GetOwnerTypeColumn(CBstr& column) {
  column = AskedText(ownerTypeColumn_, &IDependentEntityStubExtension::GetOwnerTypeFieldName);
  return !column.IsEmpty();
}

CBstr QvBaseChildFieldStub::GetOwnerIdColumn() {
  return AskedText(ownerIdColumn_, &IOwnedEntityStubExtension::GetOwnerIdFieldName);
}

CBstr QvBaseChildFieldStub::GetNameColumn() {
  return AskedText(nameColumn_, &IChildEntityStubExtension::GetNameFieldName);
}

HRESULT QvBaseChildFieldStub::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr&) {
  return AskedFactory(&IOwnedEntityStubExtension::GetOwnerFactory, factory);
}

CBstr QvBaseTreeFieldStub::GetOwnerIdColumn() {
  return AskedText(ownerIdColumn_, &IOwnedEntityStubExtension::GetOwnerIdFieldName);
}

CBstr QvBaseTreeFieldStub::GetNameColumn() {
  return AskedText(nameColumn_, &IChildEntityStubExtension::GetNameFieldName);
}

HRESULT QvBaseTreeFieldStub::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr&) {
  return AskedFactory(&IOwnedEntityStubExtension::GetOwnerFactory, factory);
}

HRESULT QvBaseTreeFieldStub::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                               const CRemApiLinkXPtr&) {
  factories.clear();
  CComPtr<IBaseFactory> factory;
  const HRESULT hr = AskedFactory(&ITreeEntityStubExtension::GetChildrenFactory, &factory);
  if (FAILED(hr)) return hr;
  factories.push_back(factory);
  return S_OK;
}

CEntityStubSupport* EntityStubOf(CQvBaseField& entity) { return dynamic_cast<CEntityStubSupport*>(&entity); }
