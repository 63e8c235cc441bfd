#pragma once
// CQvBaseSimpleKeyField: an entity stored in a table of its own under one
// numeric key, which the server fetches and posts by name
// ("GetSimpleKeyEntity", "PostSimpleKeyEntity", each naming the table).
// The entities that belong to an owner or sit in a tree build on it: a new
// one sends its owner and name columns with its create, as plain entries
// beside NEW_VALUES.
//
// The factory of such entities binds them with SimpleKeyBinding, whose
// services send the two requests.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"
#include "client/framework/factory/factory_entity.h"
#include "platform/locks/ranked.h"

class CQvBaseSimpleKeyField : public CFactoryEntity {
 public:
  explicit CQvBaseSimpleKeyField(std::shared_ptr<CItemBinding> binding) : CFactoryEntity(std::move(binding)) {}

  // Columns a create sends under their own names; none here.
  virtual HRESULT GetCreationColumns(std::vector<CBstr>& columns);
  // Columns a create sends under a request name ({column, name}); none
  // here.
  virtual HRESULT GetOwnerColumnPairs(std::vector<std::pair<CBstr, CBstr>>& pairs);

  // TABLE_NAME, and for a new entity the creation and owner columns with
  // their current values (empty when not loaded), each then no longer
  // counted as changed so that NEW_VALUES does not repeat it; then the
  // post record of any entity. Every post takes it (Post and a list's),
  // under the entity's lock; the sinks are asked around it, not from it.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
};

// The binding of a simple-key table's items: the type and what every item
// shares of the base binding, with services that fetch and post through
// the simple-key requests. A factory keeps one per base binding, as it
// keeps the base binding (CSimpleKeyBindings).
std::shared_ptr<CItemBinding> SimpleKeyBinding(const CItemBinding& base, RefPtr<CProjectData> project,
                                               CRemApiLinkXPtr link);

class CSimpleKeyBindings {
 public:
  // The binding made for this base binding, made again when the base
  // changed (the factory was bound anew). Null for a null base.
  std::shared_ptr<CItemBinding> For(const std::shared_ptr<CItemBinding>& base, const RefPtr<CProjectData>& project,
                                    const CRemApiLinkXPtr& link);

 private:
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "simple key entity"};
  std::shared_ptr<CItemBinding> base_;
  std::shared_ptr<CItemBinding> made_;
};
