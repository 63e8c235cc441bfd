#pragma once
// The factory classes of this folder, on their rows of the factory
// template: CResultFactory ("RESULTS", 76; a run's results, its list and
// removal guarded by the owner's modify grant as the row says), whose items
// are CResult over CResultBase, and CDeletedAssetInfoFactory
// ("DELETED_ASSETS_INFO", 75), whose items are read-only records
// (CDeletedAssetInfo) and which adds and removes none.
#include <memory>

#include "client/entities/test_lab/results/deleted_asset_info.h"
#include "client/entities/test_lab/results/result.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/framework/key_entities/simple_key_entity.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CResultFactory : public CQvBaseFactory<IBaseFactoryEx> {
 public:
  using OwnFace = IBaseFactoryEx;

 protected:
  explicit CResultFactory(const FactoryClass& row) : CQvBaseFactory<IBaseFactoryEx>(row) {}
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  CSimpleKeyBindings bindings_;
};

class CDeletedAssetInfoFactory : public CQvBaseFactory<IBaseFactoryEx> {
 public:
  using OwnFace = IBaseFactoryEx;

  // 1421 (628) and 1422 (627), naming "Deleted Assets Info"; no trace.
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;

 protected:
  explicit CDeletedAssetInfoFactory(const FactoryClass& row) : CQvBaseFactory<IBaseFactoryEx>(row) {}
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  CSimpleKeyBindings bindings_;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Makes the two classes' objects in place of the template's;
// Unregister gives their rows back to the template.
void RegisterResultFactories();
void UnregisterResultFactories();
