#pragma once
// CQvBaseLibraryFolder: a folder of the library tree (LIBRARY_FOLDERS, 39),
// a tree-shape entity under its parent folder (LIBFOL_PARENT_ID), named by
// LIBFOL_NAME; the root is folder 1, "Libraries". Its children are its
// sub-folders, then its libraries, from factories owned by the folder; the
// list is kept until ClearChildNodes or Refresh, and building it drops the
// kept lists of the sub-folders.
//
// The root cannot be renamed (but for the case of "Libraries"), and moving
// a folder drops the root's kept children; both are checked before the
// entity's lock is taken.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/tree_entity.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kLibraryFolderType = 39;
inline constexpr LONG kLibraryRootFolderId = 1;

class CQvBaseLibraryFolder final : public CQvBaseTreeField {
 public:
  CQvBaseLibraryFolder(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseTreeField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"LIBFOL_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"LIBFOL_NAME"); }
  // The connection's library-folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // A new library-folder factory, then a new library factory, both owned
  // by this folder.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;
  // The kept child list, else the children listed anew (each told to drop
  // its own kept children; after a drop, the lists read again from the
  // server) and kept.
  HRESULT GetChildren(IList** children, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;
  // Drops the kept child list.
  void ClearChildNodes();
  // A new factory of the class owned by this folder.
  HRESULT CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory);

  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

 private:
  const CRemApiLinkXPtr link_;
  // Only around taking, keeping or dropping the list.
  qv::locks::Mutex childrenLock_{qv::locks::Rank::kLeaf, "library folder children"};
  CComPtr<IList> children_;
  bool listedBefore_ = false;
};
