#pragma once
// CResultBase: a result of a run, a row of "RESULTS" (type 76) owned by the
// run (RES_RUN_ID), whose files live in the project's result repository on
// the server ("ResultRepository\<test>\<run>\<result>") and in the local
// cache ("<cache>\<project>\results\<result>"). The files become reachable
// on the server through one user asset owned by the result ("Result
// contents") and one repository item owned by that asset.
//
// File operations need a posted result (6020). Each one makes its own
// storage object over the result's paths, so that two operations on one
// result (the caller's and the worker's) never share one object's paths.
//
// Locks: its transfers' lock (component object rank), held for a whole
// file operation, server calls and progress events included; the entity's
// lock is held only to read its fields.
#include <atomic>
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/key_entities/dependent_entity.h"
#include "client/idl/repository.h"
#include "platform/automation/dispatch.h"
#include "platform/locks/ranked.h"

class CResultBase final : public CQvBaseDependentField {
 public:
  static constexpr LONG kTypeCode = 76;

  // Deletion modes of the storage: the server's files; both sides.
  static constexpr LONG kDeleteServer = 2;
  static constexpr LONG kDeleteBoth = 3;

  explicit CResultBase(std::shared_ptr<CItemBinding> binding);

  // ---- the dependent entity ---------------------------------------------
  CBstr GetOwnerIdColumn() override { return CBstr(u"RES_RUN_ID"); }
  bool GetOwnerTypeValue(CBstr& table) override;
  // A new result is created with its name and type.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;

  // ---- compression -------------------------------------------------------
  VARIANT_BOOL Compression() const { return compression_.load(std::memory_order_acquire); }
  void SetCompression(VARIANT_BOOL value) { compression_.store(value, std::memory_order_release); }

  // ---- checks ----------------------------------------------------------------
  // 6020 (644) while the result exists only on the client.
  HRESULT CheckNotBlocked();
  // The path given (null: the result's local folder) must exist as a file
  // or folder: 1070 (645) otherwise.
  HRESULT CheckUploadSource(BSTR path, const CRemApiLinkXPtr& link);
  // An existing file is refused (1070, 648); nothing, a path that does not
  // exist and a folder are accepted.
  HRESULT CheckDownloadTarget(BSTR path);

  // ---- the synchronous operations -------------------------------------------
  // The user asset and its repository item, made when missing.
  HRESULT EnsureResultAsset(const CRemApiLinkXPtr& link);
  // The path's file, or the whole folder (compressed only), as the result's
  // files on the server. The previous server copy goes only once the new
  // one is stored: what the upload did not bring is then removed and the
  // version stamp renewed.
  HRESULT UploadResultFiles(BSTR path, const CRemApiLinkXPtr& link);
  // The result's files into the folder (the local folder for an empty
  // path); 5210 (647) without a user asset.
  HRESULT DownloadResultFiles(BSTR path, const CRemApiLinkXPtr& link);
  // Deletes the files in the given mode; with removeAssets first the
  // repository item and the user asset. Mode 2 renews the version stamp.
  HRESULT CleanResultStorage(const CRemApiLinkXPtr& link, LONG deletionMode, bool removeAssets);

  // ---- paths -------------------------------------------------------------------
  // ResultRepository, "\", test id, "\", run id, "\", result id; the first
  // read that fails is returned and no path is made.
  HRESULT ResultServerPath(const CRemApiLinkXPtr& link, CBstr& path);
  // The cache folder, "\", the project's folder, "\results\", result id.
  HRESULT ResultLocalFolder(const CRemApiLinkXPtr& link, CBstr& path);

  // The user asset of the result (none: S_FALSE and null), and the factory
  // it was found through.
  HRESULT FindResultAssets(const CRemApiLinkXPtr& link, IDispatch** asset, IBaseFactory** factory);

  // An error of the result's class with a text of the table.
  HRESULT FailWith(LONG code, UINT messageId) const;

  // Held for the whole of a file operation of the result: an upload
  // removes what the server holds beyond its own copy, so two operations
  // of one result at once would remove each other's files while both
  // answer success. The caller's operations only try it (busy: they
  // refuse at once); the queue's worker waits for it.
  qv::locks::RecursiveMutex& Transfers() { return transfers_; }

 private:
  // A new storage object over the result's server path and the client
  // folder given.
  HRESULT MakeStorage(const CRemApiLinkXPtr& link, const CBstr& clientFolder, CComPtr<IExtendedStorage>& storage);
  // The result's ID as a number; 1011 when it has none.
  HRESULT IdOf(LONG& id);
  HRESULT RemoveResultAsset(const CRemApiLinkXPtr& link);
  HRESULT UpdateVerStamp(const CRemApiLinkXPtr& link);

  std::atomic<VARIANT_BOOL> compression_{VARIANT_TRUE};
  qv::locks::RecursiveMutex transfers_{qv::locks::Rank::kComponentObject, "result transfers"};
};

// The result behind an entity of the object model; null for any other.
CResultBase* ResultOf(CQvBaseField* entity);

// How an upload path splits: a folder gives itself and no name; anything
// else its parent folder and its last part. E_INVALIDARG for an empty path.
HRESULT SplitUploadPath(const CBstr& path, bool isFolder, CBstr& folder, CBstr& name);
