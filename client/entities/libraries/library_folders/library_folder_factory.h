#pragma once
// CLibraryFolderFactory: the factory of library folders (LIBRARY_FOLDERS,
// 39): the folder-tree factory over the library tree (Root: folder 1;
// lists sorted by LIBFOL_NAME; the array form of AddItem sets
// LIBFOL_PARENT_ID).
#include "client/entities/libraries/library_folders/folder_tree_factory.h"
#include "client/entities/libraries/library_folders/library_folder.h"
#include "client/entities/libraries/library_folders/tree_root.h"

inline constexpr FolderTree kLibraryFolderTree{kLibraryRootFolderId, u"LIBFOL_NAME", u"LIBFOL_PARENT_ID",
                                               &ClearLibraryTreeRoot};
using CLibraryFolderFactory =
    CFolderTreeFactory<ILibraryFolderFactory, CQvBaseLibraryFolder, CLibraryFolder, ILibraryFolder, kLibraryFolderTree>;

// Makes the class's objects in place of the template's; Unregister gives
// its row back.
void RegisterLibraryFolderFactory();
void UnregisterLibraryFolderFactory();
