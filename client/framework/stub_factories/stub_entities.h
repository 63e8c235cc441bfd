#pragma once
// The entity objects of the types extensions define: one class per entity
// kind, built on the kind's base (plain, simple-key, dependent, child,
// tree), which asks the type's extension objects what the class would
// otherwise know itself. Each carries the type record its factory was given
// (none when its factory had none).
#include <memory>
#include <mutex>
#include <vector>

#include "client/core/factories/object_type_table.h"
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/extensions/extensions_aggregator.h"
#include "client/framework/key_entities/dependent_entity.h"
#include "client/framework/key_entities/tree_entity.h"
#include "client/framework/stub_factories/stub_extension_contracts.h"
#include "client/framework/stub_factories/stub_kind.h"
#include "client/framework/template_support/extensible_entity.h"
#include "platform/locks/ranked.h"

// What every entity stub shares: its descriptor, its extension objects and
// the texts it asked them once.
class CEntityStubSupport : public IExtensibleEntityBase {
 public:
  explicit CEntityStubSupport(StubKind kind) : kind_(kind) {}
  ~CEntityStubSupport() override = default;

  // The extension face: the objects InitializeExtensions made (none
  // before), and no host, as they are not aggregated into the entity.
  bool SupportsExtensions() const override { return true; }
  HRESULT GetExtensionHost(IUnknown** host) override;
  HRESULT GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) override;

  // The type record the factory handed over; null when it had none.
  const EntityTypeInfo* Descriptor() const { return descriptor_; }
  void SetDescriptor(const EntityTypeInfo* descriptor) { descriptor_ = descriptor; }
  StubKind Kind() const { return kind_; }

  // Makes the extension objects the link's extensions offer the entities
  // of the type code, then asks for the entity contract and, by kind, the
  // simple-key, owned, dependent or child, and tree contracts: a missing
  // one fails with E_NOINTERFACE. Once only; later calls answer the first
  // call's result.
  HRESULT InitializeExtensions(LONG typeCode, const CRemApiLinkXPtr& link);

  // The first extension object that answers the contract (E_NOINTERFACE
  // for none), and the services handed to every call.
  HRESULT QueryContract(REFIID iid, void** contract);
  CComPtr<IUnknown> Services();

  // The entity contract of the first extension object that answers it;
  // null for none.
  CComPtr<IEntityStubExtension> EntityContract();
  // The entity contract's members as the stubs call them. handled: the
  // extension did the work (or failed), so the entity's own operation is
  // not to run.
  HRESULT ExtensionGetField(const CBstr& name, VARIANT* value, IDispatch* wrapper);
  HRESULT ExtensionPutField(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin);
  HRESULT ExtensionBeforePost(const CBstr& inRecord, CBstr& record, bool& handled);
  HRESULT ExtensionDoPost(const std::shared_ptr<CQvBaseField>& self, const CBstr& record, CBstr& answer,
                          bool& handled);
  HRESULT ExtensionNotify(LONG code, CBstr& text, bool& handled);
  HRESULT ExtensionFetch(const CBstr& request, CBstr& answer, bool& handled);
  HRESULT ExtensionAfterPost(const CBstr& answer, IDispatch* wrapper, bool& handled);
  // The post answer told; E_NOTIMPL and S_FALSE: nothing to do.
  HRESULT ExtensionPostAnswer(const CBstr& answer);
  // For an entity not yet posted, the default values the extension
  // answers (a record text), each set as the subtype's are: kept over an
  // undo. The extension's failure is the result.
  HRESULT ApplyDefaultValues(CQvBaseField& entity);
  // The names the simple-key contract lists (";" between them) appended
  // to names; a failure or S_FALSE adds nothing.
  void AppendCreationColumns(std::vector<CBstr>& names);

  // A text a contract answers, kept once it is not empty: an empty or
  // S_FALSE answer is asked again next time.
  template <class Contract>
  CBstr AskedText(CBstr& kept, HRESULT (Contract::*member)(IUnknown*, BSTR*));
  // A factory a contract answers, as IBaseFactory.
  template <class Contract>
  HRESULT AskedFactory(HRESULT (Contract::*member)(IUnknown*, IUnknown**), IBaseFactory** factory);

 protected:
  CBstr ownerIdColumn_;
  CBstr nameColumn_;
  CBstr ownerTypeColumn_;

 private:
  class Extensions final : public EntityBaseExtensionsAggregator {
   public:
    // The entity is no component object: its extensions are made on their
    // own, not aggregated.
    IUnknown* GetControllingUnknown() override { return nullptr; }
  };

  const StubKind kind_;
  const EntityTypeInfo* descriptor_ = nullptr;
  // Held while the extensions load, which makes them: not a leaf.
  qv::locks::Mutex lock_{qv::locks::Rank::kStubExtensions, "stub entity"};
  bool initialized_ = false;
  HRESULT initResult_ = S_OK;
  Extensions extensions_;
  CRemApiLinkXPtr link_;
};

template <class Contract>
CBstr CEntityStubSupport::AskedText(CBstr& kept, HRESULT (Contract::*member)(IUnknown*, BSTR*)) {
  {
    const std::lock_guard guard(lock_);
    if (!kept.IsEmpty()) return kept;
  }
  CComPtr<Contract> contract;
  if (FAILED(QueryContract(Contract::kIid, reinterpret_cast<void**>(&contract))) || !contract) return CBstr();
  BSTR answer = nullptr;
  const HRESULT hr = (contract.get()->*member)(Services().get(), &answer);
  const CBstr text(answer, false);
  if (hr != S_OK || text.IsEmpty()) return CBstr();
  const std::lock_guard guard(lock_);
  kept = text;
  return kept;
}

template <class Contract>
HRESULT CEntityStubSupport::AskedFactory(HRESULT (Contract::*member)(IUnknown*, IUnknown**), IBaseFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<Contract> contract;
  HRESULT hr = QueryContract(Contract::kIid, reinterpret_cast<void**>(&contract));
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> answer;
  if (FAILED(hr = (contract.get()->*member)(Services().get(), &answer))) return hr;
  if (!answer) return E_NOINTERFACE;
  return answer->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

// The operations every entity stub offers its extension first (the entity
// contract's members); Base is the kind's entity base.
template <class Base>
class CEntityStub : public Base, public CEntityStubSupport {
 public:
  CEntityStub(std::shared_ptr<CItemBinding> binding, StubKind kind)
      : Base(std::move(binding)), CEntityStubSupport(kind) {}

  // Every read and every store is the extension's; the put's offers and
  // checks before the store (a dependent's owner grant among them) stay
  // the entity's.
  HRESULT get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) override {
    return ExtensionGetField(name, value, wrapper);
  }
  HRESULT SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                        PutOrigin origin = PutOrigin::kClient) override {
    return ExtensionPutField(name, value, wrapper, origin);
  }
  // The fetch request: the extension's answer, unless it leaves the send
  // to the entity (E_NOTIMPL).
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override {
    return ExtensionFetch(request, answer, handled);
  }
  // The extension first; the entity's own step when the extension leaves
  // it to the entity (E_NOTIMPL, or its handled value left at 1000).
  HRESULT _BeforePost_(const CBstr& inRecord, CBstr& record, IDispatch* wrapper, LONG flag) override {
    bool handled = false;
    const HRESULT hr = ExtensionBeforePost(inRecord, record, handled);
    return handled ? hr : Base::_BeforePost_(inRecord, record, wrapper, flag);
  }
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override {
    bool handled = false;
    const HRESULT hr = ExtensionDoPost(this->weak_from_this().lock(), record, answer, handled);
    return handled ? hr : Base::_DoPost_(record, answer, flag);
  }
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override {
    bool handled = false;
    const HRESULT hr = ExtensionNotify(eventValue, text, handled);
    return handled ? hr : Base::OnNotify(eventValue, text, argument);
  }

 protected:
  // The post's answer: the extension's after-post step first, the
  // entity's own where it leaves it (E_NOTIMPL, or its handled value left
  // at 1000); once applied, the extension is told the answer.
  HRESULT OfferPostAnswer(const CBstr& answer, IDispatch* wrapper, bool& handled) override {
    return ExtensionAfterPost(answer, wrapper, handled);
  }
  HRESULT OnPostAnswer(const CBstr& answer) override { return ExtensionPostAnswer(answer); }
};

// The plain kind.
class QvBaseFieldStub : public CEntityStub<CFactoryEntity> {
 public:
  explicit QvBaseFieldStub(std::shared_ptr<CItemBinding> binding)
      : CEntityStub(std::move(binding), StubKind::kGeneric) {}
};

// What the keyed kinds ask the contracts of their kind, each kind adding to
// the one before: every keyed kind the simple-key contract's creation
// columns (after the base's), the owned kinds the owner-id column, the
// node kinds (child and tree) the name column and the owner's factory.
template <class Base>
class CKeyedEntityStub : public CEntityStub<Base> {
 public:
  using CEntityStub<Base>::CEntityStub;
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override {
    const HRESULT hr = Base::GetCreationColumns(columns);
    if (SUCCEEDED(hr)) this->AppendCreationColumns(columns);
    return hr;
  }
};

template <class Base>
class COwnedEntityStub : public CKeyedEntityStub<Base> {
 public:
  using CKeyedEntityStub<Base>::CKeyedEntityStub;
  CBstr GetOwnerIdColumn() override {
    return this->AskedText(this->ownerIdColumn_, &IOwnedEntityStubExtension::GetOwnerIdFieldName);
  }
};

template <class Base>
class CNodeEntityStub : public COwnedEntityStub<Base> {
 public:
  using COwnedEntityStub<Base>::COwnedEntityStub;
  CBstr GetNameColumn() override {
    return this->AskedText(this->nameColumn_, &IChildEntityStubExtension::GetNameFieldName);
  }
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr&) override {
    return this->AskedFactory(&IOwnedEntityStubExtension::GetOwnerFactory, factory);
  }
};

class QvBaseSimpleKeyFieldStub : public CKeyedEntityStub<CQvBaseSimpleKeyField> {
 public:
  explicit QvBaseSimpleKeyFieldStub(std::shared_ptr<CItemBinding> binding)
      : CKeyedEntityStub(std::move(binding), StubKind::kSimpleKey) {}
};

class QvBaseDependentFieldStub : public COwnedEntityStub<CQvBaseDependentField> {
 public:
  explicit QvBaseDependentFieldStub(std::shared_ptr<CItemBinding> binding)
      : COwnedEntityStub(std::move(binding), StubKind::kDependent) {}
  bool GetOwnerTypeColumn(CBstr& column) override;
};

class QvBaseChildFieldStub : public CNodeEntityStub<CQvBaseChildField> {
 public:
  explicit QvBaseChildFieldStub(std::shared_ptr<CItemBinding> binding)
      : CNodeEntityStub(std::move(binding), StubKind::kChild) {}
};

class QvBaseTreeFieldStub : public CNodeEntityStub<CQvBaseTreeField> {
 public:
  explicit QvBaseTreeFieldStub(std::shared_ptr<CItemBinding> binding)
      : CNodeEntityStub(std::move(binding), StubKind::kTree) {}
  // The one factory the tree contract answers.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;
};

// The entity stub of a kind behind an entity object, or null.
CEntityStubSupport* EntityStubOf(CQvBaseField& entity);
