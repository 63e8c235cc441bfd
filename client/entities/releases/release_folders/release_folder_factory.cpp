#include "client/entities/releases/release_folders/release_folder_factory.h"

#include "client/entities/releases/release_folders/tree_root.h"

HRESULT ReleaseFolderTree::ClearRoot(const CRemApiLinkXPtr& link) { return ClearReleaseTreeRoot(link); }

void RegisterReleaseFolderFactory() { InstallKeyedFactory<CReleaseFolderFactory>(u"CReleaseFolderFactory"); }

void UnregisterReleaseFolderFactory() { RemoveKeyedFactory(u"CReleaseFolderFactory"); }
