#pragma once
// CQvBaseBaselineRoot: one root of the content a baseline covers
// (BASELINE_ROOTS, 97): an entity type, the key of the root entity and a
// filter expression, in the baseline of BLR_BL_ID, named by BLR_NAME. The
// server marks it obsolete (BLR_IS_OBSOLETE "Y") once it no longer
// applies. Not a node of any tree.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/libraries/keyed_factory/owner_first_entity.h"

class CQvBaseBaselineRoot final : public CQvOwnerFirstChildField {
 public:
  CQvBaseBaselineRoot(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr, CBstr)
      : CQvOwnerFirstChildField(std::move(binding)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"BLR_BL_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"BLR_NAME"); }
  // The connection's baseline factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
};
