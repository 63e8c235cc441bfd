#pragma once
// What the asset relations ask of the business-component subsystem, whose
// application areas are resources that clients name as components: the
// record of a relation about to be posted names the resources, a posted
// relation of a component to an application area is told to the
// component, and a removal of an asset's relations names the resource an
// application-area component id stands for. It installs its answerer when
// it loads; until then relations are posted and removed as given.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

class IApplicationAreaAssets {
 public:
  virtual ~IApplicationAreaAssets() = default;
  // Before a relation's post takes its lock: readies what converting its
  // record needs (which may ask the server).
  virtual HRESULT Prepare(const CRemApiLinkXPtr& link) = 0;
  // The create or post record of a relation (TABLE_NAME, OWNER_ID,
  // OWNER_TYPE, ASR_RELATED_ID, ASR_RELATED_TYPE), asked under the
  // relation's lock: no server call.
  virtual void ConvertRelationRecord(const CRemApiLinkXPtr& link, CFrec& record) = 0;
  // A relation has been posted; no lock of it is held.
  virtual HRESULT OnAssetRelationPosted(const CRemApiLinkXPtr& link, const CBstr& ownerId, const CBstr& ownerType,
                                        const CBstr& relatedId, const CBstr& relatedType) = 0;
  // The asset whose relations are about to be removed: id and type as
  // given, or the resource an application area's component id stands for.
  virtual HRESULT ResolveAssetId(const CRemApiLinkXPtr& link, LONG& id, CBstr& type) = 0;
};

// The installed answerer; null while none is.
std::shared_ptr<IApplicationAreaAssets> ApplicationAreaAssets();
// Installs one for the process; null takes it away again.
void InstallApplicationAreaAssets(std::shared_ptr<IApplicationAreaAssets> assets);
