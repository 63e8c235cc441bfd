#pragma once
// What other subsystems answer of an entity for the faces entity classes
// share: its attachments and history (the attachment and audit subsystem)
// and its assets (the asset library). Each subsystem installs its service
// when it loads; until then the members that need it answer
// REGDB_E_CLASSNOTREG. The services are called without any lock of the
// entity or the automation object held.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/automation/dispatch.h"

class IEntityAttachmentService {
 public:
  virtual ~IEntityAttachmentService() = default;
  virtual HRESULT HasAttachment(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                                VARIANT_BOOL* has) = 0;
  // The factory of the entity's attachments, narrowed by filter.
  virtual HRESULT Attachments(CQvBaseField& entity, const CRemApiLinkXPtr& link, const CBstr& filter,
                              IDispatch** factory) = 0;
  virtual HRESULT History(CQvBaseField& entity, const CRemApiLinkXPtr& link, IDispatch** history) = 0;
};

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
};

// Installing null takes the service away again.
void SetEntityAttachmentService(std::shared_ptr<IEntityAttachmentService> service);
std::shared_ptr<IEntityAttachmentService> EntityAttachmentService();
void SetEntityAssetService(std::shared_ptr<IEntityAssetService> service);
std::shared_ptr<IEntityAssetService> EntityAssetService();
