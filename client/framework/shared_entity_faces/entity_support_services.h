#pragma once
// What the asset library answers of an entity for the faces entity classes
// share (its attachments and history are the records subsystem's,
// IEntityRecordsService). The library installs its service when it loads;
// until then the members that need it answer REGDB_E_CLASSNOTREG. The
// service is called without any lock of the entity or the automation
// object held.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/automation/dispatch.h"

class IEntityAssetService {
 public:
  virtual ~IEntityAssetService() = default;
  virtual HRESULT UserAssetFactory(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                                   IDispatch** factory) = 0;
  virtual HRESULT RepositoryItemFactory(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                                        IDispatch** factory) = 0;
  virtual HRESULT RelationFactory(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                                  IDispatch** factory) = 0;
  virtual HRESULT Download(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                           const CBstr& localPath) = 0;
  virtual HRESULT Using(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link, IList** list) = 0;
  virtual HRESULT UsedBy(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link, IList** list) = 0;
  virtual HRESULT ContainsBrokenRelation(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                                         VARIANT_BOOL* broken) = 0;
  // The entity's dependency indicator, as its has-dependencies column
  // holds it: 0 none, 1 it uses assets, 2 assets use it, 3 both; the
  // entity is read afresh from the server first when refresh is set.
  virtual HRESULT Dependencies(CQvBaseField&, bool /*refresh*/, LONG& value) {
    value = 0;
    return E_NOTIMPL;
  }
  // The entity's asset files that condition and filterMask select, with
  // the assets they use, loaded into the cache. xml: the server's
  // description of the download, set even when a load fails.
  virtual HRESULT DownloadFiles(CQvBaseField&, IDispatch* /*wrapper*/, const CRemApiLinkXPtr&,
                                const CBstr& /*condition*/, LONG /*filterMask*/, CBstr& xml) {
    xml = CBstr();
    return E_NOTIMPL;
  }
  // The total size of the files DownloadFiles would load.
  virtual HRESULT StorageSize(CQvBaseField&, IDispatch* /*wrapper*/, const CRemApiLinkXPtr&,
                              const CBstr& /*condition*/, LONG /*filterMask*/, LONG& total) {
    total = 0;
    return E_NOTIMPL;
  }
  // The local folders the cache keeps an asset's files in. cacheRoot: the
  // project's folder in the cache. A test's folder follows its key (a
  // stored version or a baseline has its own) and its server folder; a
  // run's lies below its test's id and the last part of its server path.
  // A server path that would lead the folder elsewhere is refused.
  virtual HRESULT TestStoragePath(const CBstr& keyText, const CBstr& cacheRoot, const CBstr& serverPath,
                                  const CBstr& testId, CBstr& path) = 0;
  virtual HRESULT RunStoragePath(const CBstr& cacheRoot, const CBstr& runServerPath, const CBstr& testId,
                                 const CBstr& runId, CBstr& path) = 0;
};

// Installing null takes the service away again.
void SetEntityAssetService(std::shared_ptr<IEntityAssetService> service);
std::shared_ptr<IEntityAssetService> EntityAssetService();
