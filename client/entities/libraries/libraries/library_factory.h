#pragma once
// CLibraryFactory: the factory of libraries (LIBRARIES, 40) with its lists
// sorted by name and naming the owner folder, the forms of AddItem (a null
// argument: a new unposted library in the factory's folder; a folder's id:
// a library created on the server in that folder) that make exportable
// libraries, and the tree root told of every addition and removal;
// imported libraries, and the tables whose entities a library can hold.
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/libraries/libraries/library.h"

// NewList of the automation face (a BSTR) hides the factory base's own
// form of the name, as in the factory template; that is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CLibraryFactory : public CKeyedFactory<ILibraryFactory, CQvBaseLibrary, CLibrary> {
 public:
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;
  HRESULT NewList(BSTR Filter, IList** pList) override;
  // A library made as AddItem makes one, then marked imported with where it
  // came from; those values reach the server with its next post.
  HRESULT AddImportedItem(BSTR Domain, BSTR Project, BSTR LibraryName, LONG LibraryID, BSTR BaselineName,
                          LONG BaselineId, VARIANT ItemData, IDispatch** pItem) override;
  // The tables whose TB_SUPPORTS_LIBRARIES is "R", as the project's
  // customization lists them.
  HRESULT get_LibraryPartsEntitiesTables(IList** pVal) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void RegisterLibraryFactory();
void UnregisterLibraryFactory();
