#pragma once
// CKeyedFactory<IFactory, Entity, Item>: a factory class of this subsystem
// whose items are an entity class of one of the key shapes (fetched and
// posted through the simple-key requests) wrapped in an automation class of
// their own, with IFactory as the class's face. Its lists, removals and
// owner's entries are the keyed template's (the class's override row).
//
// A new item of an owned class takes its owner's id (and a dependent one
// its owner's table) from the factory when it is made.
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

#include "client/core/entities/entity_key.h"
#include "client/framework/factory_overrides/setup_entity.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/simple_key_item.h"
#include "client/framework/key_entities/simple_key_entity.h"

template <class IFactory, class Entity, class Item>
class CKeyedFactory : public CQvBaseFactory<IFactory> {
 public:
  using Base = CQvBaseFactory<IFactory>;
  using OwnFace = IFactory;

  // The class's own face and IBaseFactoryEx it is built on, ahead of the
  // template's map.
  IUnknown* OwnFaceFor(REFIID iid) {
    if (iid == IFactory::kIid || iid == IBaseFactoryEx::kIid) {
      return static_cast<IFactory*>(static_cast<IDispatchImpl<IFactory>*>(this));
    }
    return nullptr;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IBaseFactoryEx::kIid ? S_OK : Base::InterfaceSupportsErrorInfo(riid);
  }

  // The factory's owner's table as its type registry knows it; empty for a
  // factory of no owner or an unknown type.
  CBstr OwnerTable() {
    const IObjectTypeTable* types = ObjectTypeTable();
    const EntityTypeInfo* owner = types ? types->FindByNumber(this->GetOwnerTypeCode()) : nullptr;
    return owner ? owner->tableName : CBstr();
  }

 protected:
  explicit CKeyedFactory(const FactoryClass& row) : Base(row) {}

  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override {
    return MakeSimpleKeyItemEntity(*this, this->ItemBinding(), bindings_, item,
                                   [&](const std::shared_ptr<CItemBinding>& binding) {
                                     // An entity class whose owner may be of several tables
                                     // learns the factory's owner's, and the link its factory
                                     // was bound with (its permission questions go through it).
                                     if constexpr (std::is_constructible_v<Entity, std::shared_ptr<CItemBinding>,
                                                                           CRemApiLinkXPtr, CBstr>) {
                                       return std::make_shared<Entity>(binding, this->Link(), OwnerTable());
                                     } else {
                                       return std::make_shared<Entity>(binding);
                                     }
                                   });
    return S_OK;
  }
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT&, const CRemApiLinkXPtr& link) override {
    return SetupEntity(*this, item, link);
  }
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override {
    return WrapItemAs<Item>(*this, entity, item);
  }

 private:
  CSimpleKeyBindings bindings_;
};

// Makes the class's objects in place of the template's for the row of its
// name (SetFactoryObjectMaker); RemoveKeyedFactory gives the row back.
template <class Factory>
void InstallKeyedFactory(std::u16string_view className) {
  if (const FactoryClass* row = FindFactoryClass(className)) {
    SetFactoryObjectMaker(*row, [](const FactoryClass& made, IUnknown** factory) {
      return MakeFactoryObject<CFactoryObject<typename Factory::OwnFace, Factory>>(made, factory);
    });
  }
}
void RemoveKeyedFactory(std::u16string_view className);
