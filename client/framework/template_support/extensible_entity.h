#pragma once
// The extension face of an entity object: whether it carries extensions,
// the extension host its extensions reach each other and the entity
// through, and the extension objects themselves.
//
// The host is an interface no type library of the system declares:
// extensions that live outside the system implement it, aggregated into
// the entity, and the entity's controlling object answers it through them.
#include <vector>

#include "client/framework/extensions/extensions_aggregator.h"
#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"
#include "platform/com/com_ptr.h"

class CQvBaseField;

inline constexpr IID kExtensionHostIid = qv::GuidFrom("70DF4E33-4A17-46C9-82E5-8AC54B057D5B");

class IExtensibleEntityBase {
 public:
  virtual ~IExtensibleEntityBase() = default;

  virtual bool SupportsExtensions() const = 0;
  // The extension host (owned by the caller), or null with the query's
  // failure; E_POINTER without an out slot.
  virtual HRESULT GetExtensionHost(IUnknown** host) = 0;
  // Replaces the caller's list by the entity's extension objects, in the
  // order they were added, each entry its own reference; the entries the
  // list held before are released. S_OK.
  virtual HRESULT GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) = 0;
};

// The host the controlling object answers: the query's own result, the
// interface or null in host. E_NOINTERFACE without a controlling object
// (an entity whose extensions are not aggregated into it).
HRESULT QueryExtensionHost(IUnknown* controlling, IUnknown** host);

// An entity without extensions: none, no host (E_NOINTERFACE), an empty
// list.
class CEmptyExtensibleEntityBase final : public IExtensibleEntityBase {
 public:
  bool SupportsExtensions() const override { return false; }
  HRESULT GetExtensionHost(IUnknown** host) override { return QueryExtensionHost(nullptr, host); }
  HRESULT GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) override;
};

// An entity's face over its extension aggregator, which it owns and which
// outlives the face. Used under the entity's own lock, as the aggregator
// is.
class CExtensibleEntityBase final : public IExtensibleEntityBase {
 public:
  explicit CExtensibleEntityBase(ExtensionsAggregator& extensions) : extensions_(extensions) {}

  bool SupportsExtensions() const override { return true; }
  HRESULT GetExtensionHost(IUnknown** host) override {
    return QueryExtensionHost(extensions_.GetControllingUnknown(), host);
  }
  HRESULT GetExtensions(std::vector<CComPtr<IUnknown>>& extensions) override;

 private:
  ExtensionsAggregator& extensions_;
};

// The extension face an entity object answers: its own when its class
// carries extensions, else one without any (shared, it keeps no state).
IExtensibleEntityBase& ExtensibleEntityOf(CQvBaseField& entity);
