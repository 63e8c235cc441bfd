#pragma once
// How the server link makes the service provider it hands to extensions:
// the entity framework installs the creator of its provider class. The
// provider keeps a copy of the link it is given.
#include <functional>

#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"

class CRemApiLinkXPtr;

// Answers a new reference to the provider's extension-services face.
using ExtensionServiceProviderCreator = std::function<HRESULT(const CRemApiLinkXPtr& link, IUnknown** provider)>;

// Replaces the creator; an empty one removes it.
void SetExtensionServiceProviderCreator(ExtensionServiceProviderCreator creator);
// REGDB_E_CLASSNOTREG without a creator.
HRESULT CreateExtensionServiceProvider(const CRemApiLinkXPtr& link, IUnknown** provider);
