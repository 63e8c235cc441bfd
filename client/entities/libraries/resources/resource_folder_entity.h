#pragma once
// CNBResourceFolderBase: a folder of the resource tree (RESOURCE_FOLDERS,
// 52) under its parent folder (RFO_PARENT_ID), named by RFO_NAME; the root
// is folder 1, "Resources", whose name stays (but for its case). A new
// folder sends RFO_NAME and RFO_PATH with its create. Its children are its
// sub-folders, then its resources, from factories owned by the folder.
// A folder named "FLC Resources" (in any case) that its first post made
// directly below the root is handed to the application areas' set-up once
// the post has let go of the folder (resource_folder_setup.h).
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/tree_entity.h"

inline constexpr LONG kResourceFolderType = 52;
inline constexpr LONG kResourceRootFolderId = 1;

class CNBResourceFolderBase final : public CQvBaseTreeField {
 public:
  CNBResourceFolderBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseTreeField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"RFO_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"RFO_NAME"); }
  bool GetOwnerTable(CBstr& table) override {
    table = CBstr(u"RESOURCE_FOLDERS");
    return true;
  }
  // The connection's resource-folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  // RFO_NAME, then RFO_PATH.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  // A new resource-folder factory, then a new resource factory, both owned
  // by this folder.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;
  // A new factory of the class owned by this folder.
  HRESULT CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory);
  // The root keeps its name (1304); a name is trimmed.
  HRESULT SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                        PutOrigin origin = PutOrigin::kClient) override;

 protected:
  // A create notes itself (under the folder's lock); the set-up runs after
  // the post, with no lock of the folder held (resource_folder_setup.cpp).
  HRESULT OnAfterCreate(const CFrec& answer) override;
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  const CRemApiLinkXPtr link_;
  // Set by a create until its post has finished; under the entity's lock.
  bool created_ = false;
};
