#pragma once
// The extension objects an entity's automation object carries: made, when
// the factory attaches the entity, from the classes the project's
// extensions offer the wrappers of a kind, and told the entity (its field
// services) through IEntityWrapperExtension. A class that cannot be made is
// left out; what the objects answer does not change the attach. W is the
// automation class (built on CQvSimpleKeyField).
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/framework/entity_object/field_services_object.h"
#include "client/framework/extensions/extensions_aggregator.h"
#include "platform/com/com_ptr.h"

// Answers for the item's QueryInterface what its extension objects
// answer, once the item's own interfaces are through. It lives inside the
// item, which counts for it.
class CWrapperExtensionQuery final : public IUnknown {
 public:
  explicit CWrapperExtensionQuery(ExtensionsAggregator& extensions) : extensions_(extensions) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    const HRESULT hr = extensions_.QueryInterfaceOnExtensions(iid, object);
    return hr == S_FALSE ? E_NOINTERFACE : hr;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

 private:
  ExtensionsAggregator& extensions_;
};

// Everything the item's class does not have itself is its extensions':
// an interface it lacks is asked of them (extensionQuery_, the last entry
// of the class's interface map), and a name its faces do not know is
// looked up in their dispatch faces (the class's LateFaces answers
// ExtensionDispatches()).
template <class W>
class CWrapperExtensions {
 public:
  ExtensionsAggregator& WrapperExtensions() { return extensions_; }
  const std::vector<IDispatch*>& ExtensionDispatches() { return extensions_.ExtensionDispatches(); }

 protected:
  explicit CWrapperExtensions(W& owner) : extensionQuery_(&query_), extensions_(owner), query_(extensions_) {}
  ~CWrapperExtensions() = default;

  IUnknown* const extensionQuery_;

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
  CWrapperExtensionQuery query_;
};
