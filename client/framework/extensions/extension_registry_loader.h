#pragma once
// Filling a project's extension registry from its enabled extensions, the
// questions the registry answers about extension classes, and the file
// storage an extension gets in the project's repository.
//
// The registry is filled on the connecting thread and read afterwards
// without a lock.
#include <vector>

#include "client/core/factories/extension_registry.h"
#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/guid.h"

class CRemApiLinkXPtr;

namespace qv::extensions {

// Error 1002: an extension's field-metadata handler could not be made.
inline constexpr LONG kHandlerCreationFailed = 1002;

// Clears the registry and loads it from the list of extension objects:
// each extension with a provider class on the allow-list gets its provider
// (made in process), declares its entity types and its field-metadata
// handler. An extension without a provider class is left out; one whose
// provider class is unreadable, not allowed or cannot be made is left out
// and noted in the registry; a failing provider name or a handler that
// cannot be made stops the load. The registry is loaded when the list was
// gone through; the result and the notes stay in it and are logged.
HRESULT LoadExtensions(CRemApiLinkXPtr& link, CExtensionRegistry& registry, IList* enabled,
                       const std::vector<GUID>& allowedProviders);

// The installed loader: the connection's enabled extensions and the
// allow-list of the machine.
HRESULT LoadProjectExtensions(CRemApiLinkXPtr& link, CExtensionRegistry& registry);

// The classes the extensions add, in the order of their names, to the
// automation wrappers, entity objects or factories of a kind.
enum class ExtensionTarget { kEntityWrapper, kEntity, kFactory };
std::vector<GUID> GetExtensionClsids(const CExtensionRegistry& registry, ExtensionTarget target, LONG kind);

// The file storage of an extension: the project's repository folder, the
// extension's root and the relative path on the server side, the project's
// cache folder on the client side. E_FAIL for a relative path holding
// "..", a drive or a second root, before the name is looked up, for a name
// not registered and for a root of the server's that is not relative.
HRESULT GetExtendedStorage(const CRemApiLinkXPtr& link, const CExtensionRegistry& registry,
                           const CBstr& extensionName, const CBstr& serverRelativePath, IDispatch** storage);

// The server path GetExtendedStorage builds: the repository folder, "\",
// the root, and the relative path after one "\".
CBstr ExtensionServerPath(const CBstr& repositoryPath, const CBstr& root, const CBstr& relativePath);

}  // namespace qv::extensions
