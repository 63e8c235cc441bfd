#pragma once
// CQvTraceEntity: the entity object of one trace between two requirements,
// a row of REQ_TRACE (type 35), as the trace factory of one requirement in
// one direction hands it out. The owner and the direction are the core's
// trace part (CQvBaseTraceEntity); the key text carries both, so the two
// ends of one trace are two objects.
//
// A new trace starts with its owner on the owner's side of the direction
// and takes the traced requirement through TracedReq; a stored trace keeps
// the requirements it joins. The joined requirement columns (RQ_...) are
// read-only. Its fetch, post and lock name the owner and the direction,
// and a post's answer tells each requirement it names its trace count
// (event 29), once the trace's lock is let go.
//
// Locks: the entity's own (the base's), taken for the owner and direction
// and for the post's kept answer.
#include <memory>

#include "client/core/entities/base_trace_entity.h"
#include "client/core/link/server_link.h"
#include "client/framework/factory/factory_entity.h"

class CQvTraceEntity final : public CFactoryEntity, public CQvBaseTraceEntity, private ITraceEntityBase {
 public:
  CQvTraceEntity(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link);
  ~CQvTraceEntity() override;

  // Set up by the factory: the owner requirement's key text and the
  // direction (1 traced to, 0 traced from). A new trace stores the owner's
  // id in its owner column as the column's loaded value.
  HRESULT Attach(const CBstr& ownerKey, LONG direction);
  // The owner requirement's id (-1 when the key names none).
  LONG OwnerId();

  // The requirement of RT_FROM_REQ_ID or RT_TO_REQ_ID.
  HRESULT GetRequirement(const CBstr& column, IDispatch** requirement);
  // The traced side of a new trace: 5210 (string 456) for a stored trace,
  // 5100 (string 235) for an object that is no requirement.
  HRESULT PutTracedRequirement(IDispatch* requirement, IDispatch* wrapper);

  // ---- entity base ------------------------------------------------------
  CBstr GetKeyText() override;
  // Columns beginning "RQ_" (any case) are the joined requirement's: 1304.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  using CQvBaseField::put_Field;
  // A new trace is not on the server: S_FALSE, never locked.
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  // REQ_ID and TRACE_DIRECTION.
  HRESULT AddLockRequestEntries(CFrec& request) override;
  // REQ_ID and TRACE_DIRECTION, sent as "GetTraceValue".
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;
  // Sent as "PostTrace".
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;

 protected:
  HRESULT OnPostAnswer(const CBstr& answer) override;
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  // ---- ITraceEntityBase -------------------------------------------------
  CBstr BaseKeyText(const CBstr& suffix) const override;
  bool IsVirtual() const override;
  // The trace leaves its project's registry as every entity does (the
  // base's); the core part has none to leave.
  CProjectData* ProjectStore() const override { return nullptr; }
  ISubscriber* Subscriber() const override;

  bool Virtual();

  const CRemApiLinkXPtr link_;
  // The answer of the last post, kept until its counters are told.
  CBstr postAnswer_;
};

// The trace entity behind an entity of the object model; null for any other.
CQvTraceEntity* TraceOf(CQvBaseField* entity);
