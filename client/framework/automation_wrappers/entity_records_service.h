#pragma once
// What the records subsystem answers of an entity or a table: its history,
// its attachments and its audit records. The subsystem installs its service
// when it loads; until then the members that need it answer
// REGDB_E_CLASSNOTREG with nothing handed out. The service is called
// without any lock of the automation object or the entity held, but for a
// factory's history, which is bound under the factory's lock.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/automation/dispatch.h"

class IEntityRecordsService {
 public:
  virtual ~IEntityRecordsService() = default;
  // A new history object of the table's rows; keyText names one entity,
  // empty for the whole table (a factory's history).
  virtual HRESULT NewHistory(const CBstr& table, const CBstr& keyText, const CRemApiLinkXPtr& link,
                             IDispatch** history) = 0;
  // A new factory of the entity's attachments (its type code, key, table
  // and whether it is virtual), narrowed by flags and filter.
  virtual HRESULT AttachmentFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, LONG flags,
                                    const CBstr& filter, IDispatch** factory) = 0;
  // Whether the entity has attachments, for the entities whose type an
  // extension defines (their type may have no attachment column to read);
  // wrapper is the entity's automation object.
  virtual HRESULT HasAttachment(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                                VARIANT_BOOL* has) = 0;
  // The factories of the entity's audit records and their properties: made
  // on the first call for an entity and kept with it, so that every later
  // call answers the same factory with a new reference.
  virtual HRESULT AuditRecordFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, IDispatch** factory) = 0;
  virtual HRESULT AuditPropertyFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, IDispatch** factory) = 0;
};

// Installing null takes the service away again.
void SetEntityRecordsService(std::shared_ptr<IEntityRecordsService> service);
std::shared_ptr<IEntityRecordsService> EntityRecordsService();
