#pragma once
// CReleaseFolderFactory: the factory of release folders (RELEASE_FOLDERS,
// 36) with its Root (folder 1), its lists sorted by name and naming the
// owner folder, the forms of AddItem (a null argument: a new unposted
// folder; an array [parent id, name]: a folder created, named and posted
// under the parent; anything else is refused with E_INVALIDARG) and the
// tree root told of every addition and removal.
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/release_folders/release_folder.h"

// NewList of the automation face (a BSTR) hides the factory base's own
// form of the name, as in the factory template; that is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CReleaseFolderFactory
    : public CKeyedFactory<IReleaseFolderFactory, CQvBaseReleaseFolder, CReleaseFolder> {
 public:
  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;
  HRESULT NewList(BSTR Filter, IList** pList) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  HRESULT AddFromArray(const VARIANT& data, IDispatch** item);
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void RegisterReleaseFolderFactory();
void UnregisterReleaseFolderFactory();
