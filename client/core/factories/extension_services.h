#pragma once
// How the server link makes the service provider it hands to extensions,
// and how the connect road loads the project's extensions: the entity
// framework installs both. The provider keeps a copy of the link it is
// given.
#include <functional>

#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"

class CRemApiLinkXPtr;
class CExtensionRegistry;

// Answers a new reference to the provider's extension-services face.
using ExtensionServiceProviderCreator = std::function<HRESULT(const CRemApiLinkXPtr& link, IUnknown** provider)>;

// Replaces the creator; an empty one removes it.
void SetExtensionServiceProviderCreator(ExtensionServiceProviderCreator creator);
// REGDB_E_CLASSNOTREG without a creator.
HRESULT CreateExtensionServiceProvider(const CRemApiLinkXPtr& link, IUnknown** provider);

// Fills the registry of the link's context from the project's enabled
// extensions; the registry records the outcome itself.
using ExtensionRegistryLoader = std::function<HRESULT(CRemApiLinkXPtr& link, CExtensionRegistry& registry)>;

// Replaces the loader; an empty one removes it.
void SetExtensionRegistryLoader(ExtensionRegistryLoader loader);
// The loader installed now; empty without one.
ExtensionRegistryLoader InstalledExtensionRegistryLoader();
