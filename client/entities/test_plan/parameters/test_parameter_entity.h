#pragma once
// The entity of a test parameter: an object of the component runtime of
// its own (its controlling IUnknown), so that the extension objects of the
// automation object can hold the entity as they hold any object, and
// extensible (IExtensibleEntityBase: it says so; the extension host is
// what its identity answers for it; it makes no extension objects of its
// own). Its references and the factory's shared owners count together:
// the object goes with the last of either (MakeComEntityRef).
#include <atomic>
#include <memory>
#include <vector>

#include "client/framework/factory/factory_entity.h"
#include "client/framework/template_support/extensible_entity.h"
#include "platform/com/object.h"

class [[gnu::visibility("hidden")]] CTestParameterEntity final : private qv::com::ModuleLockHolder,
                                   public CFactoryEntity,
                                   public IUnknown,
                                   public IExtensibleEntityBase {
 public:
  explicit CTestParameterEntity(std::shared_ptr<CItemBinding> binding) : CFactoryEntity(std::move(binding)) {}

  // A new entity held by one shared owner, which holds one reference.
  static std::shared_ptr<CFactoryEntity> Make(std::shared_ptr<CItemBinding> binding);

  // ---- IUnknown: its identity and nothing else.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override;

  // ---- IExtensibleEntityBase
  bool SupportsExtensions() const override { return true; }
  HRESULT GetExtensionHost(IUnknown** host) override { return QueryExtensionHost(this, host); }
  HRESULT GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) override;

 private:
  ~CTestParameterEntity() override = default;

  std::atomic<ULONG> count_{0};
};
