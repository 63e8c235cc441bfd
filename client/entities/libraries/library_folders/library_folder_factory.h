#pragma once
// CLibraryFolderFactory: the factory of library folders (LIBRARY_FOLDERS,
// 39): the folder-tree factory over the library tree (Root: folder 1;
// lists sorted by LIBFOL_NAME; the array form of AddItem sets
// LIBFOL_PARENT_ID).
#include "client/entities/libraries/library_folders/folder_tree_factory.h"
#include "client/entities/libraries/library_folders/library_folder.h"

// What the library tree gives the folder-tree factory.
struct LibraryFolderTree {
  using Folder = ILibraryFolder;
  static constexpr LONG kRootFolderId = kLibraryRootFolderId;
  static constexpr const char16_t* kNameColumn = u"LIBFOL_NAME";
  static constexpr const char16_t* kParentColumn = u"LIBFOL_PARENT_ID";
  static HRESULT ClearRoot(const CRemApiLinkXPtr& link);
};

class CLibraryFolderFactory
    : public CFolderTreeFactory<ILibraryFolderFactory, CQvBaseLibraryFolder, CLibraryFolder, LibraryFolderTree> {
 protected:
  using CFolderTreeFactory::CFolderTreeFactory;
};

// Makes the class's objects in place of the template's; Unregister gives
// its row back.
void RegisterLibraryFolderFactory();
void UnregisterLibraryFolderFactory();
