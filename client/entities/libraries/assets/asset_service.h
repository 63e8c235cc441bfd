#pragma once
// The asset services of every asset-supporting entity, installed into the
// framework's seams when the module loads (InstallAssetServices):
//  - the factories of the entity's relations, user assets and repository
//    items, each bound to the entity (its table and id);
//  - the relations it uses and those that use it ("GetAssetRelations"),
//    read page by page, each relation's values kept in the project's data
//    cache from the same answer so that its item needs no request of its
//    own; the entity's has-dependencies column spares the request when it
//    says there are none in the direction asked (not under version control
//    and not for an entity inside a baseline);
//  - whether one of the relations it uses is broken;
//  - the download of its asset files into the local cache
//    ("GetDownloadAssetInfo", then the repository), every server text that
//    names a local place checked to stay below the cache root, and the
//    total size of those files, asked of the same storages;
//  - whether one of a folder tree's contained items is used
//    ("GetContainsAssetRelations", CContainsSupportAssetRelations).
// No lock of its own: the factories and entities lock themselves.
#include "client/framework/entity_object/qv_base_field.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"
#include "client/idl/test_plan.h"

// The has-dependencies column of an asset table; empty for a table that
// has none.
CBstr HasDependenciesColumn(const CBstr& table);

// Where a result's files go: the folder (the cache's results folder of the
// owner when empty) and whether the download synchronises it.
struct ResultFolderOption {
  CBstr path;
  bool synchronize = true;
};

class CEntityAssetService final : public IEntityAssetService {
 public:
  HRESULT UserAssetFactory(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                           IDispatch** factory) override;
  HRESULT RepositoryItemFactory(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                                IDispatch** factory) override;
  HRESULT RelationFactory(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                          IDispatch** factory) override;
  // The entity's asset files, a result's into localPath when given.
  HRESULT Download(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                   const CBstr& localPath) override;
  HRESULT Using(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link, IList** list) override;
  HRESULT UsedBy(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link, IList** list) override;
  HRESULT ContainsBrokenRelation(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                                 VARIANT_BOOL* broken) override;
  HRESULT Dependencies(CQvBaseField& entity, bool refresh, LONG& value) override {
    return HasDependencies(entity, refresh, value);
  }
  HRESULT DownloadFiles(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link, const CBstr& condition,
                        LONG filterMask, CBstr& xml) override {
    return DownloadAssets(entity, wrapper, link, condition, filterMask, nullptr, xml);
  }
  HRESULT StorageSize(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link, const CBstr& condition,
                      LONG filterMask, LONG& total) override;
  HRESULT TestStoragePath(const CBstr& keyText, const CBstr& cacheRoot, const CBstr& serverPath, const CBstr& testId,
                          CBstr& path) override;
  HRESULT RunStoragePath(const CBstr& cacheRoot, const CBstr& runServerPath, const CBstr& testId, const CBstr& runId,
                         CBstr& path) override;

  // The entity's dependency indicator (DEPENDENCIES_TYPE_*), read afresh
  // from the server when refresh is set.
  static HRESULT HasDependencies(CQvBaseField& entity, bool refresh, LONG& value);
  // "GetDownloadAssetInfo" of the condition and filter mask, then the
  // files of each asset it lists, through an extended storage of owner
  // (checked as any). xml: the answer's XML, set even when the request or
  // a load failed; the first failure is the result. A result's files need
  // results.
  static HRESULT DownloadAssets(CQvBaseField& entity, IUnknown* owner, const CRemApiLinkXPtr& link,
                                const CBstr& condition, LONG filterMask, const ResultFolderOption* results,
                                CBstr& xml);
};

// The installed answer of CContainsSupportAssetRelations.
HRESULT ContainsUsedBy(const CRemApiLinkXPtr& link, const CBstr& containerTable, const CBstr& containedTable,
                       const VARIANT& itemKey, IDispatch* owner, VARIANT_BOOL* used);

// The service, the answer and the factory classes in place; Remove takes
// them away again.
void InstallAssetServices();
void RemoveAssetServices();
