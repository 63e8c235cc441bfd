#pragma once
// The extension objects an entity's automation object carries: made, when
// the factory attaches the entity, from the classes the project's
// extensions offer the wrappers of a kind, and told the entity (its field
// services) through IEntityWrapperExtension. A class that cannot be made is
// left out; what the objects answer does not change the attach. W is the
// automation class (built on CQvSimpleKeyField).
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/framework/entity_object/field_services_object.h"
#include "client/framework/extensions/extensions_aggregator.h"
#include "platform/com/com_ptr.h"

template <class W>
class CWrapperExtensions {
 public:
  ExtensionsAggregator& WrapperExtensions() { return extensions_; }

 protected:
  explicit CWrapperExtensions(W& owner) : extensions_(owner) {}
  ~CWrapperExtensions() = default;

  void BindWrapperExtensions(const CRemApiLinkXPtr& link, LONG kind, const std::shared_ptr<CQvBaseField>& entity) {
    if (!entity) return;
    extensions_.LoadExtensions(link, kind);
    CComPtr<IQvBaseFieldServices> services;
    if (FAILED(CreateFieldServices(entity, &services)) || !services) return;
    CRemApiLinkXPtr bound = link;
    extensions_.NotifyWrapperExtensions(bound, services.get());
  }

 private:
  class Aggregator final : public EntityExtensionsAggregator {
   public:
    explicit Aggregator(W& owner) : owner_(owner) {}
    IUnknown* GetControllingUnknown() override {
      return static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(&owner_));
    }

   private:
    W& owner_;
  };
  Aggregator extensions_;
};
