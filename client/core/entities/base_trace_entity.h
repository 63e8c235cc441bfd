#pragma once
// CQvBaseTraceEntity: the requirement-trace entity, the object behind the
// Trace objects. A trace belongs to one requirement and points either away
// from it (the owner is the trace's RT_FROM_REQ_ID side, the requests say
// TRACED_TO) or towards it (RT_TO_REQ_ID, TRACED_FROM). Its subscription key
// carries both, so the two traces between one pair of requirements, seen
// from either end, never share a key.
//
// The entity base binds it to its project store later; until then it holds
// only its own two members.
#include "client/core/text/cbstr.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/project/subscription_registry.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

class CProjectData;

// What the trace needs of the entity base it is built on.
class ITraceEntityBase {
 public:
  virtual ~ITraceEntityBase() = default;
  // The base's key text of the entity.
  virtual CBstr BaseKeyText(const CBstr& suffix) const = 0;
  // A new trace not posted to the server yet.
  virtual bool IsVirtual() const = 0;
  // The store the base bound the entity to; null before that.
  virtual CProjectData* ProjectStore() const = 0;
  // The entity as its store's subscriptions know it.
  virtual ISubscriber* Subscriber() const = 0;
};

// The trace type's entry of the object-type table: made with the trace
// table when the module loads and kept for the life of the process.
const EntityTypeInfo& TraceTypeEntry();

class CQvBaseTraceEntity {
 public:
  // Owner -1, direction 0; not bound.
  CQvBaseTraceEntity();
  // Leaves the store's registry under the trace's own key unless virtual.
  virtual ~CQvBaseTraceEntity();
  CQvBaseTraceEntity(const CQvBaseTraceEntity&) = delete;
  CQvBaseTraceEntity& operator=(const CQvBaseTraceEntity&) = delete;

  // The base's binding; `base` must outlive the entity.
  void BindBase(const ITraceEntityBase* base) { base_ = base; }
  // Stores the owning requirement's id (a copy) and the direction flag.
  HRESULT Initialize(const VARIANT& ownerRequirementId, LONG direction);

  // The base's key text, "|", the owner's id, "|", the direction flag.
  CBstr KeyText(const CBstr& suffix) const;
  // The trace field that holds the owning requirement.
  const OLECHAR* OwnerField() const;
  // The TRACE_DIRECTION value of the trace's requests.
  const OLECHAR* DirectionText() const;

  const VARIANT& OwnerRequirementId() const { return ownerId_; }
  LONG Direction() const { return direction_; }
  const EntityTypeInfo& TypeEntry() const { return *type_; }

 private:
  const EntityTypeInfo* type_;
  const ITraceEntityBase* base_ = nullptr;
  VARIANT ownerId_;
  LONG direction_ = 0;
};
