#pragma once
// CLibraryPartFactory: the factory of library parts (LIBRARY_PARTS_DEFS,
// 41), made by a library for its own parts: lists sorted by name naming
// the library by OWNER_ID; AddItem of null (a new unposted part of the
// factory's library) or of a library's id (a part created on the server at
// once); the library tree's root told of every addition and removal.
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/libraries/library_parts/library_part.h"

// NewList of the automation face (a BSTR) hides the factory base's own
// form of the name, as in the factory template; that is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CLibraryPartFactory : public CKeyedFactory<ILibraryPartFactory, CQvBaseLibraryPart, CLibraryPart> {
 public:
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;
  HRESULT NewList(BSTR Filter, IList** pList) override;
  // No client may change parts through this factory: VARIANT_FALSE.
  HRESULT get_CanModifyParts(VARIANT_BOOL* pVal) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void RegisterLibraryPartFactory();
void UnregisterLibraryPartFactory();
