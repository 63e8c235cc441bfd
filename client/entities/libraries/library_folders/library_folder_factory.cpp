/*
 * Installs and removes the library-folder factory class; both calls must use the same name.
 */
#include "client/entities/libraries/library_folders/library_folder_factory.h"

void RegisterLibraryFolderFactory() { InstallKeyedFactory<CLibraryFolderFactory>(u"CLibraryFolderFactory"); }

void UnregisterLibraryFolderFactory() { RemoveKeyedFactory(u"CLibraryFolderFactory"); }
