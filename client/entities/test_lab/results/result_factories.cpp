/*
 * Ties two factory classes to their rows of the factory template and supplies the items they hand
 * out. Registration finds each row by class name and sets a maker on it; unregistration sets that
 * maker back to null. A factory builds its entity over its own item binding and key bindings, then
 * wraps the entity in the COM object that callers see.
 */
#include "client/entities/test_lab/results/result_factories.h"

#include <new>

#include "client/core/errors/global_errors.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/simple_key_item.h"

namespace {

constexpr LONG kCannotAdd = 1421;
constexpr UINT kCannotAddMessage = 628;
constexpr LONG kCannotRemove = 1422;
constexpr UINT kCannotRemoveMessage = 627;

// A new entity of the class over the factory's binding (null: not bound
// to a project).
template <class Entity>
HRESULT MakeEntity(const std::shared_ptr<CItemBinding>& base, CFactoryTemplateCore& factory,
                   CSimpleKeyBindings& bindings, RefPtr<ICachedEntity>& item) {
  return MakeSimpleKeyItemEntity(factory, base, bindings, item, [](const std::shared_ptr<CItemBinding>& binding) {
    return std::make_shared<Entity>(binding);
  });
}

template <class Factory>
void Install(std::u16string_view className) {
  // A name without a row installs nothing and reports nothing, so the text must match the row's
  // class name exactly.
  if (const FactoryClass* row = FindFactoryClass(className)) {
    SetFactoryObjectMaker(*row, [](const FactoryClass& made, IUnknown** factory) {
      return MakeFactoryObject<CFactoryObject<IBaseFactoryEx, Factory>>(made, factory);
    });
  }
}

}  // namespace

HRESULT CResultFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeEntity<CResultBase>(ItemBinding(), *this, bindings_, item);
}

HRESULT CResultFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CResult>(*this, entity, item);
}

HRESULT CDeletedAssetInfoFactory::AddItem(VARIANT, IDispatch** pItem) {
  // Cleared before the refusal, so the caller is not left with a stale pointer beside the error.
  if (pItem) *pItem = nullptr;
  return Global::MakeFormatQvError(kCannotAdd, kCannotAddMessage, kDeletedAssetsInfoName, nullptr);
}

HRESULT CDeletedAssetInfoFactory::RemoveItem(VARIANT) {
  return Global::MakeFormatQvError(kCannotRemove, kCannotRemoveMessage, kDeletedAssetsInfoName, nullptr);
}

// These records use the general simple-key entity; only their wrapper is a class of their own.
HRESULT CDeletedAssetInfoFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeEntity<CQvBaseSimpleKeyField>(ItemBinding(), *this, bindings_, item);
}

HRESULT CDeletedAssetInfoFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CDeletedAssetInfo>(*this, entity, item);
}

void RegisterResultFactories() {
  Install<CResultFactory>(u"CResultFactory");
  Install<CDeletedAssetInfoFactory>(u"CDeletedAssetInfoFactory");
}

void UnregisterResultFactories() {
  // Keep these names in step with RegisterResultFactories: a class added only there would keep its
  // maker after unregistration.
  for (const char16_t* name : {u"CResultFactory", u"CDeletedAssetInfoFactory"}) {
    if (const FactoryClass* row = FindFactoryClass(name)) SetFactoryObjectMaker(*row, nullptr);
  }
}
