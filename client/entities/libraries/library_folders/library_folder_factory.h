#pragma once
// CLibraryFolderFactory: the factory of library folders (LIBRARY_FOLDERS,
// 39) with its Root (folder 1), its lists sorted by name and naming the
// owner folder, the forms of AddItem (a null argument: a new unposted
// folder; an array [parent id, name]: a folder created, named and posted
// under the parent; anything else is refused) and the tree root told of
// every addition and removal.
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/libraries/library_folders/library_folder.h"

// NewList of the automation face (a BSTR) hides the factory base's own
// form of the name, as in the factory template; that is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CLibraryFolderFactory
    : public CKeyedFactory<ILibraryFolderFactory, CQvBaseLibraryFolder, CLibraryFolder> {
 public:
  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;
  HRESULT NewList(BSTR Filter, IList** pList) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  // The array form: [parent id, name].
  HRESULT AddFromArray(const VARIANT& data, IDispatch** item);
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Makes the class's objects in place of the template's; Unregister gives
// its row back.
void RegisterLibraryFolderFactory();
void UnregisterLibraryFolderFactory();
