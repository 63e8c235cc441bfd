#pragma once
// The records subsystem's answers about an entity: a new attachment
// factory bound to the entity and whether it has any, its history (a test
// instance's under its planning test too) and its audit factories, which
// the audit trail makes.
#include "client/framework/automation_wrappers/entity_records_service.h"
#include "client/entities/defects/audit/entity_audit_factories.h"
#include "client/framework/automation_wrappers/keyed_history_service.h"

class CAttachmentRecordsService : public IEntityRecordsService, public IKeyedHistoryService {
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
  HRESULT NewKeyedHistory(const CBstr& table, const CBstr& keyText, const CBstr& additionalKey,
                          const CRemApiLinkXPtr& link, IDispatch** history) override;
  HRESULT AuditRecordFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, IDispatch** factory) override;
  HRESULT AuditPropertyFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, IDispatch** factory) override;

 private:
  qv::audit::CEntityAuditFactories auditFactories_;
};

// Installs the attachment factory's maker and the records service.
void InstallAttachments();
void UninstallAttachments();
