#pragma once
// The factories of the types extensions define: the factory template of
// the type's kind (CQvBaseFactory bound to the stub class's row) with the
// type's factory extension objects (FactoryExtensionsAggregator), made
// from the classes the project's extensions offer the type code when the
// factory is bound. The extension is asked before the template's own
// behaviour: it sees (and may change) every list request, names the
// owner-id and name columns, and the entities are the kind's entity stubs
// (stub_entities.h), carrying the factory's type record when it has one.
//
// The extension objects are asked on every use rather than held as
// interface pointers: they are aggregated into the factory, and a held
// pointer would keep the factory alive for ever.
#include <memory>
#include <mutex>
#include <vector>

#include "client/framework/extensions/extensions_aggregator.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/framework/stub_factories/stub_kind.h"
#include "platform/locks/ranked.h"

// The parts of a stub factory that do not depend on its kind.
class CStubFactoryExtensions {
 public:
  explicit CStubFactoryExtensions(IUnknown* owner) : extensions_(owner) {}

  // Makes the factory's extension objects for the type code, once.
  void Load(const CRemApiLinkXPtr& link, LONG typeCode);
  HRESULT Query(REFIID iid, void** contract);
  // The list request's text and the filter handed to the factory
  // extension (none: nothing happens), whose answer, when it gives one,
  // replaces the request. E_NOTIMPL and S_FALSE leave it as it was; any
  // other failure is returned as the factory's error, the request
  // unchanged.
  HRESULT HookListRequest(CBaseFactory& factory, const CRemApiLinkXPtr& link, const CBstr& filter, CFrec& request);
  // The owner-id column, asked once of the extension's owner-id contract:
  // 1002 "Get owner id field name not supported in factory extension."
  // without one.
  HRESULT OwnerIdFieldName(CBaseFactory& factory, const CRemApiLinkXPtr& link, CBstr& name);
  // The name column, asked once of the hierarchy contract; an empty or
  // S_FALSE answer leaves it empty, and it is not asked again.
  CBstr NameFieldName(const CRemApiLinkXPtr& link);
  // The factory extension's AddItem, delete and key text. Without a
  // factory extension each answers E_NOTIMPL, as an extension that
  // leaves the step to the factory does; any other answer is the
  // extension's, its error information as it set it.
  HRESULT AddItem(const CRemApiLinkXPtr& link, IDispatch* factory, const VARIANT& data, IDispatch** item,
                  bool& answered);
  HRESULT DeleteItems(const CRemApiLinkXPtr& link, const CBstr& ids, CBstr& answer);
  HRESULT KeyToText(const CRemApiLinkXPtr& link, const VARIANT& key, CBstr& text);
  // Hands the item's entity extension and key to the factory extension;
  // S_OK where there is nothing to do.
  HRESULT SetupEntity(const CRemApiLinkXPtr& link, IUnknown* entity, const VARIANT& key);
  // The further tables the factory extension names (none without one).
  HRESULT ExtraTableNames(const CRemApiLinkXPtr& link, std::vector<CBstr>& tables);
  // The factory extension's identity text: S_OK with a text, else the
  // extension's answer (E_NOTIMPL without an extension).
  HRESULT IdentityText(const CRemApiLinkXPtr& link, CBstr& text);

 private:
  class Aggregator final : public FactoryExtensionsAggregator {
   public:
    explicit Aggregator(IUnknown* owner) : owner_(owner) {}
    IUnknown* GetControllingUnknown() override { return owner_; }

   private:
    IUnknown* const owner_;
  };

  // Held while the extensions load, which makes them: not a leaf.
  qv::locks::Mutex lock_{qv::locks::Rank::kStubExtensions, "stub factory"};
  bool loaded_ = false;
  Aggregator extensions_;
  CBstr ownerIdColumn_;
  bool nameAsked_ = false;
  CBstr nameColumn_;
};

template <StubKind kKind>
class QvBaseFactoryEXStubTemplate : public CQvBaseFactory<IBaseFactoryEx> {
  using Base = CQvBaseFactory<IBaseFactoryEx>;

 public:
  using Base::InitializeFactory;

  // The extensions first, then the factory base's binding.
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override {
    extensions_.Load(link, TypeCode());
    return CBaseFactory::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
  }
  // Keeps the creator's type record (when there is one), then binds.
  HRESULT InitializeForParent(const EntityTypeInfo* creator, LONG ownerTypeCode, VARIANT* ownerKey,
                              bool ownerIsVirtual, const CRemApiLinkXPtr& link) override {
    SetFieldType(creator);
    if (!ownerKey) return E_POINTER;
    return InitializeFactory(ownerTypeCode, *ownerKey, ownerIsVirtual, link);
  }

  using CFactoryTemplateCore::GetOwnerIdFieldName;
  HRESULT GetOwnerIdFieldName(CBstr& name) { return extensions_.OwnerIdFieldName(*this, Link(), name); }
  // Tree and child factories: the column that names their items.
  CBstr GetNameFieldName() { return extensions_.NameFieldName(Link()); }

  // The extension's add; without a factory extension the template's.
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  // The extension's removal; where it leaves it to the factory, the plain
  // kind removes nothing on the server and the keyed kinds send
  // "DeleteSimpleKeyEntity". request receives the removal's answer.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  HRESULT KeyToText(const VARIANT& key, CBstr& text) override;
  // The extension's identity text; where it gives none, the factory's.
  CBstr GetIdentityText() override;

  HRESULT FetchList(FetchListParams& params) override;
  // The factory's own table's fields, then those of each further table
  // the extension names.
  HRESULT FillQvFields() override;
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;

 protected:
  explicit QvBaseFactoryEXStubTemplate(const FactoryClass& row)
      : Base(row), extensions_(static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(this))) {}
  ~QvBaseFactoryEXStubTemplate() = default;

  // The kind's owner context (the owned form for trees and children,
  // OWNER_TYPE and then the owned form for dependents with an owner,
  // nothing for simple keys), then the extension's hook.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
  // A new automation object of the kind's item class (stub_items.h).
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  CStubFactoryExtensions extensions_;
  CSimpleKeyBindings bindings_;
};

using GenericQvBaseFactoryEXStub = QvBaseFactoryEXStubTemplate<StubKind::kGeneric>;
using QvSimpleKeyFactoryStub = QvBaseFactoryEXStubTemplate<StubKind::kSimpleKey>;
using QvBaseDependentFactoryStub = QvBaseFactoryEXStubTemplate<StubKind::kDependent>;
using QvBaseChildFactoryStub = QvBaseFactoryEXStubTemplate<StubKind::kChild>;
using QvBaseTreeFactoryStub = QvBaseFactoryEXStubTemplate<StubKind::kTree>;

// Has the stub factory classes' rows made as stub factories
// (SetFactoryObjectMaker); Unregister gives them back to the template.
void RegisterStubFactoryClasses();
void UnregisterStubFactoryClasses();
