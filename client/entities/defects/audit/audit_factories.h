#pragma once
// The factories of the audit trail: CAuditRecordFactory ("AUDIT_LOG", 32)
// and CAuditPropertyFactory ("AUDIT_PROPERTIES", 33). Each keeps the
// context of the trail it lists (an entity's, an action's, or none for the
// connection's global factories), narrows its lists to it, hands it to
// every object it makes and lists the trail's columns. The record factory
// also reports and changes custom audit events (IAuditRecordAdder,
// IAuditRecordUpdater).
//
// Locks: the factory's own (the context is written under it), then an
// entity's.
#include "client/entities/defects/audit/audit_entities.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/audit.h"

namespace qv::audit {

class CAuditFactoryBase : public CQvBaseFactory<IBaseFactory> {
 public:
  // Binds the factory to the context: an entity's factories list its
  // trail, a record's property factory its action's fields.
  HRESULT BindContext(const CRemApiLinkXPtr& link, const AuditContext& context);
  AuditContext Context();

  // ---- CBaseFactory -----------------------------------------------------
  // Any other binding road (the connection's global factories): the key
  // handed over, no entity type, no action.
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  using CQvBaseFactory<IBaseFactory>::InitializeFactory;
  // The project's fields of the table, then the trail's own columns.
  HRESULT FillQvFields() override;

 protected:
  CAuditFactoryBase(const FactoryClass& row, bool property) : CQvBaseFactory(row), property_(property) {}
  ~CAuditFactoryBase() = default;
  // A list that names no IDS is narrowed to the context: ENTITY_TYPE,
  // ENTITY_IDS and, for properties, AP_ACTION_ID, each when set.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  const bool property_;
  bool bound_ = false;
  // Under the factory's lock.
  AuditContext context_;
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CAuditRecordFactory : public CAuditFactoryBase,
                            public IDispatchImpl<IAuditRecordAdder>,
                            public IDispatchImpl<IAuditRecordUpdater> {
 public:
  IUnknown* OwnFaceFor(REFIID iid);

  // ---- IAuditRecordAdder / IAuditRecordUpdater ------------------------------
  // A custom action only (CA_ in any case): E_FAIL and nothing sent
  // otherwise; data that is no IAuditRecordData is E_INVALIDARG.
  HRESULT AddAuditRecord(IDispatch* Data) override;
  // Only by a member of the first group (1300/362); a non-custom action,
  // old or new, is refused (0x80044005). The record object is not changed.
  HRESULT UpdateAuditRecord(IDispatch* Data, IDispatch* Record) override;

 protected:
  explicit CAuditRecordFactory(const FactoryClass& row);
  ~CAuditRecordFactory() = default;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

class CAuditPropertyFactory : public CAuditFactoryBase {
 protected:
  explicit CAuditPropertyFactory(const FactoryClass& row) : CAuditFactoryBase(row, true) {}
  ~CAuditPropertyFactory() = default;
};

// A new factory of audit records (property: of their fields) bound to the
// context.
HRESULT MakeAuditFactory(bool property, const CRemApiLinkXPtr& link, const AuditContext& context,
                         IDispatch** factory);
// The context of an entity's own audit factories: its table code, key
// text and table, no action.
AuditContext EntityAuditContext(CQvBaseField& entity);

// Makes the classes' objects in place of the template's; Unregister gives
// the rows back to the template.
void RegisterAuditFactories();
void UnregisterAuditFactories();

}  // namespace qv::audit
