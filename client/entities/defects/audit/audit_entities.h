#pragma once
// The entities of the audit trail: one audited action (CQvBaseAuditRecord,
// AUDIT_LOG) and one field it changed (CQvBaseAuditProperty,
// AUDIT_PROPERTIES). Each carries the owner context of the factory that
// made it. A new one is posted as a custom audit event; the server keeps
// no locks of them, so they never lock.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/factory/factory_entity.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::audit {

// Whose audit trail a factory lists, copied into every object it makes.
struct AuditContext {
  LONG tableCode = -1;
  CBstr key;         // the owner's key text; empty for the global factories
  CBstr entityType;  // the owner's table; empty: none
  LONG actionId = -1;  // the action whose changed fields are listed; -1: none
};

// The state both entities share over the entity base.
class CAuditEntity : public CFactoryEntity {
 public:
  CAuditEntity(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, bool property);

  void SetContext(const AuditContext& context);
  AuditContext Context();
  const CRemApiLinkXPtr& Link() const { return link_; }

  // Not changed, and nothing asked of the server.
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  // A new object is reported with AddAuditEvent (AddAuditEventProperty);
  // the answer is not used.
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;

 protected:
  HRESULT OfferPostAnswer(const CBstr&, IDispatch*, bool& handled) override {
    handled = true;
    return S_OK;
  }

 private:
  const CRemApiLinkXPtr link_;
  const bool property_;
  // The context alone, never held across a call.
  qv::locks::Mutex contextLock_{qv::locks::Rank::kLeaf, "audit context"};
  AuditContext context_;
};

class CQvBaseAuditRecord final : public CAuditEntity {
 public:
  CQvBaseAuditRecord(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CAuditEntity(std::move(binding), std::move(link), false) {}
  // The factory of the action's changed fields: the record's context with
  // its own id as the action; made on the first call (with no lock held)
  // and kept until the record goes.
  HRESULT GetPropertyFactory(IDispatch** factory);

 private:
  qv::locks::Mutex factoryLock_{qv::locks::Rank::kLeaf, "audit record's property factory"};
  CComPtr<IDispatch> propertyFactory_;
};

class CQvBaseAuditProperty final : public CAuditEntity {
 public:
  CQvBaseAuditProperty(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
      : CAuditEntity(std::move(binding), std::move(link), true) {}
  // The old (AP_OLD_...) or new (AP_NEW_...) value: the text column when
  // it holds a value, else the long column, else the date column.
  HRESULT ResolveValue(bool newValue, VARIANT* value);
};

}  // namespace qv::audit
