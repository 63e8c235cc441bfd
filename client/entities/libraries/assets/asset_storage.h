#pragma once
// CAssetStorageManager: the local folders the cache keeps asset files in,
// below the project's cache root. A key inside a baseline has a folder of
// its baseline, a key of a stored version one of its version; any other
// key the entity kind's own folder. The server's texts that name a part
// of the folder (the last part of a server path, ids, a key's type) are
// refused (E_INVALIDARG, no path) when they could lead out of it.
//
// It is also the storage part of a user asset (user_asset_storage.cpp):
// the asset's content, one file or folder in its owner's repository
// folder named by the asset's one repository item, stored, loaded and
// deleted through an extended storage aimed at the owner's folders. The
// hooks below are the user asset's. Each operation makes its own storage
// object with the folders it needs, so that nothing of one operation is
// left for the next, and the operations of one asset run one at a time.
#include "client/core/entities/entity_key.h"
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/locks/ranked.h"

class CAssetStorageManager {
 public:
  CAssetStorageManager() = default;
  virtual ~CAssetStorageManager() = default;
  CAssetStorageManager(const CAssetStorageManager&) = delete;
  CAssetStorageManager& operator=(const CAssetStorageManager&) = delete;

  // baseline: root\baseline\<baseline folder>\tests\Test\<id>\<id>\<name>;
  // version: root\hist\<version folder>; else root\Test\<id>\<id>\<name>,
  // name being the last part of the server path.
  static HRESULT GetTestStoragePath(const CExtensibleID* key, const CBstr& root, const CBstr& serverPath,
                                    const CBstr& testId, CBstr& path);
  // root\Run\<first>\<first>\<last part of the run's server path>\Run_<second>.
  static HRESULT GetRunStoragePath(const CBstr& root, const CBstr& runServerPath, const CBstr& firstId,
                                   const CBstr& secondId, CBstr& path);
  // root\baseline\<baseline folder>\resources\, root\hist\<version
  // folder>\ or root\resources\.
  static HRESULT GetResourceStoragePath(const CExtensibleID* key, const CBstr& root, CBstr& path);
  // The same with components.
  static HRESULT GetComponentStoragePath(const CExtensibleID* key, const CBstr& root, CBstr& path);

  // Stores the local file or folder as the content. The content and the
  // repository item the asset had stay until the new content is stored:
  // a failed save (1991) leaves them as they were.
  HRESULT UploadUserAsset(const CBstr& localPath);
  // Loads the content into the local folder (the owner's local repository
  // folder when empty); an asset without content loads nothing.
  HRESULT DownloadUserAsset(const CBstr& localPath);
  // Deletes the content, local and on the server, and the repository item.
  HRESULT CleanUserAsset();

 protected:
  // ---- the user asset's hooks ------------------------------------------------
  // 1070 (666) for an empty path, 1070 (664) for one that does not exist.
  virtual HRESULT CheckUploadPath(const CBstr& localPath) = 0;
  // A new repository item of the name, posted.
  virtual HRESULT CreateRepositoryItem(const CBstr& name) = 0;
  // Not yet posted.
  virtual bool IsNewAsset() = 0;
  // Removes every repository item, stopping at the first failure.
  virtual HRESULT RemoveRepositoryItems() = 0;
  virtual HRESULT GetEntityId(LONG& id) = 0;
  // 1300 (362) unless the user may modify items of the owner's table.
  virtual HRESULT CheckOwnerModifyGranted() = 0;
  // The owner's repository folders; 0x4003 (665, 671) for an owner that
  // keeps none.
  virtual HRESULT GetServerPath(CBstr& path) = 0;
  virtual HRESULT GetClientPath(CBstr& path) = 0;
  // The ARI_PATH of the only repository item (a single name); empty for
  // none, 5210 (670) for more than one.
  virtual HRESULT GetItemPath(CBstr& name) = 0;
  virtual const CRemApiLinkXPtr& StorageLink() const = 0;
  // The table the version stamp is renewed in.
  virtual CBstr StorageTable() const = 0;

 private:
  // Deletes the content of the name (none when empty) of the side the
  // delete type says (2 the server's, 3 both), after the repository
  // items; the server's side renews the version stamp.
  HRESULT CleanAs(LONG deleteType, const CBstr& name);
  // A new storage over the owner's server folder and the local folder
  // (the owner's local folder when empty).
  HRESULT PrepareStorage(const CBstr& localFolder, IDispatch** storage);
  HRESULT PostedCheck();

  qv::locks::Mutex operationLock_{qv::locks::Rank::kComponentObject, "user asset storage"};
};

// The part of a server path after its last "\" (all of it without one).
CBstr ServerPathNamePart(const CBstr& serverPath);
