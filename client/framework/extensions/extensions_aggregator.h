#pragma once
// The extension objects of one extensible owner (an entity object, an
// entity's automation wrapper or a factory): made aggregated into the owner
// from the classes the project's extensions offer for the owner's kind,
// held as long as the owner, and reachable through the owner's
// QueryInterface. Filled and used under the owner's own lock.
//
// Kinds: 7 requirements, 10 tests (and business-process tests), 11 test
// sets, 12 test instances, 67 test parameters (their wrappers); wrappers of
// extension entities use their type code.
#include <vector>

#include "client/core/factories/extension_registry.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

class CRemApiLinkXPtr;

class ExtensionsAggregator {
 public:
  virtual ~ExtensionsAggregator() = default;

  // The owner's controlling IUnknown: the outer object of its extensions.
  virtual IUnknown* GetControllingUnknown() = 0;
  // The classes the registry offers the owner's kind.
  virtual std::vector<GUID> GetExtensionClsids(const CExtensionRegistry& registry, LONG kind) = 0;
  // What the owner's kind does with a new extension object.
  virtual void AddExtension(IUnknown* object) = 0;

  // Makes every class the link's loaded registry offers for the kind, in
  // process and aggregated; without a loaded registry nothing. A class that
  // cannot be made is left out.
  void LoadExtensions(const CRemApiLinkXPtr& link, LONG kind);
  // Initialises every extension object that is an entity extension with
  // the connection's services (none when they cannot be had); their
  // answers are not looked at.
  HRESULT NotifyExtensions(CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool hasVirtualFather,
                           const VARIANT& id);
  // The first extension object that answers the interface; S_FALSE with
  // a null object when none does (E_POINTER without an out slot). An
  // owner's QueryInterface answers E_NOINTERFACE for that.
  HRESULT QueryInterfaceOnExtensions(REFIID riid, void** object);

  const std::vector<CComPtr<IUnknown>>& Extensions() const { return extensions_; }

 private:
  std::vector<CComPtr<IUnknown>> extensions_;
};

// The entity object's extensions.
class EntityBaseExtensionsAggregator : public ExtensionsAggregator {
 public:
  std::vector<GUID> GetExtensionClsids(const CExtensionRegistry& registry, LONG kind) override;
  void AddExtension(IUnknown*) override {}
};

// An extension-backed factory's extensions.
class FactoryExtensionsAggregator : public ExtensionsAggregator {
 public:
  std::vector<GUID> GetExtensionClsids(const CExtensionRegistry& registry, LONG kind) override;
  void AddExtension(IUnknown*) override {}
};

// An entity wrapper's extensions: each one's dispatch face joins the faces
// the wrapper looks names up in.
class EntityExtensionsAggregator : public ExtensionsAggregator {
 public:
  std::vector<GUID> GetExtensionClsids(const CExtensionRegistry& registry, LONG kind) override;
  // The query through the aggregated object counted a reference on the
  // owner; it is given back, so that the owner does not keep itself alive.
  void AddExtension(IUnknown* object) override;
  // Hands the inner entity to every wrapper extension with the
  // connection's services; E_FAIL (and nothing done) when the entity has
  // no field services.
  HRESULT NotifyWrapperExtensions(CRemApiLinkXPtr& link, IUnknown* entity);

  // Not counted: each lives inside the owner as long as the owner.
  const std::vector<IDispatch*>& ExtensionDispatches() const { return dispatches_; }

 private:
  std::vector<IDispatch*> dispatches_;
};
