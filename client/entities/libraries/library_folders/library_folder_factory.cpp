#include "client/entities/libraries/library_folders/library_folder_factory.h"

#include "client/entities/libraries/library_folders/tree_root.h"

HRESULT LibraryFolderTree::ClearRoot(const CRemApiLinkXPtr& link) { return ClearLibraryTreeRoot(link); }

void RegisterLibraryFolderFactory() { InstallKeyedFactory<CLibraryFolderFactory>(u"CLibraryFolderFactory"); }

void UnregisterLibraryFolderFactory() { RemoveKeyedFactory(u"CLibraryFolderFactory"); }
