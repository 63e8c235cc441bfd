#include "client/framework/stub_factories/stub_entities.h"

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

HRESULT ExtensionField(CEntityStubSupport& stub, const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  if (!value) return E_POINTER;
  VariantInit(value);
  CComPtr<IEntityStubExtension> extension;
  const HRESULT hr = stub.QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&extension));
  if (FAILED(hr)) return E_UNEXPECTED;
  BSTR asked = name.AllocSysString();
  const HRESULT answered = extension->GetField(stub.Services().get(), asked, value, wrapper, VARIANT_TRUE);
  SysFreeString(asked);
  return answered;
}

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

HRESULT CEntityStubSupport::QueryContract(REFIID iid, void** contract) {
  const std::lock_guard guard(lock_);
  return extensions_.QueryInterfaceOnExtensions(iid, contract);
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

HRESULT QvBaseFieldStub::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  return ExtensionField(*this, name, value, wrapper);
}

HRESULT QvBaseSimpleKeyFieldStub::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  return ExtensionField(*this, name, value, wrapper);
}

HRESULT QvBaseDependentFieldStub::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  return ExtensionField(*this, name, value, wrapper);
}

CBstr QvBaseDependentFieldStub::GetOwnerIdColumn() {
  return AskedText(ownerIdColumn_, &IOwnedEntityStubExtension::GetOwnerIdFieldName);
}

bool QvBaseDependentFieldStub::GetOwnerTypeColumn(CBstr& column) {
  column = AskedText(ownerTypeColumn_, &IDependentEntityStubExtension::GetOwnerTypeFieldName);
  return !column.IsEmpty();
}

HRESULT QvBaseChildFieldStub::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  return ExtensionField(*this, name, value, wrapper);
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

HRESULT QvBaseTreeFieldStub::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  return ExtensionField(*this, name, value, wrapper);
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
