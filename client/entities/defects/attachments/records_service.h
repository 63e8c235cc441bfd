#pragma once
// The records subsystem's answers about an entity's attachments: a new
// attachment factory bound to the entity, and whether it has any. The
// history and audit members belong to the audit records and answer
// REGDB_E_CLASSNOTREG until they are built here.
#include "client/framework/automation_wrappers/entity_records_service.h"

class CAttachmentRecordsService : public IEntityRecordsService {
 public:
  HRESULT NewHistory(const CBstr& table, const CBstr& keyText, const CRemApiLinkXPtr& link,
                     IDispatch** history) override;
  // flags: the factory's fixed-folder flag; filter: the owner's check-out
  // folder (empty when the owner is not checked out).
  HRESULT AttachmentFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, LONG flags, const CBstr& filter,
                            IDispatch** factory) override;
  // The type's attachment column when it has one, else whether the
  // owner's factory lists any attachment.
  HRESULT HasAttachment(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                        VARIANT_BOOL* has) override;
  HRESULT AuditRecordFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, IDispatch** factory) override;
  HRESULT AuditPropertyFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, IDispatch** factory) override;
};

// Installs the attachment factory's maker and the records service.
void InstallAttachments();
void UninstallAttachments();
