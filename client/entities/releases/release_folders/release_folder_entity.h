#pragma once
// CQvBaseReleaseFolder: a folder of the release tree (RELEASE_FOLDERS, 36)
// under its parent folder (RF_PARENT_ID), named by RF_NAME; the root is
// folder 1, "Releases", and cannot be renamed (but for the case of its
// name, 1304). Its children are its sub-folders, then its releases, from
// the two factories the folder keeps (made on first request); the list is
// kept until ClearChildNodes or Refresh, and building it drops the kept
// lists of the children. A move to another folder needs
// "ac_move_release_folder" and drops the root's kept children.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/libraries/keyed_factory/owner_first_entity.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kReleaseFolderType = 36;
inline constexpr LONG kReleaseRootFolderId = 1;

class CQvBaseReleaseFolder final : public CQvOwnerFirstChildField {
 public:
  CQvBaseReleaseFolder(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvOwnerFirstChildField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"RF_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"RF_NAME"); }
  // The connection's release-folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // The kept child list, else the sub-folders then the releases listed
  // anew (each told to drop its own kept children; after a drop, read
  // again from the server) and kept.
  HRESULT GetChildren(IList** children, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;
  void ClearChildNodes();
  // The factories of the folder's releases and sub-folders, owned by the
  // folder: each made on its first call and kept with the folder.
  HRESULT GetReleaseFactory(IDispatch** factory);
  HRESULT GetReleaseFolderFactory(IDispatch** factory);

  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

 private:
  HRESULT KeptFactory(const char16_t* factoryClass, CComPtr<IDispatch>& kept, IDispatch** factory);

  const CRemApiLinkXPtr link_;
  // Only around taking, keeping or dropping the list and the factories.
  qv::locks::Mutex keptLock_{qv::locks::Rank::kLeaf, "release folder children"};
  CComPtr<IList> children_;
  bool listedBefore_ = false;
  CComPtr<IDispatch> releaseFactory_;
  CComPtr<IDispatch> folderFactory_;
};
