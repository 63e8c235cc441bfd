#pragma once
// CBaselineRootFactory: the factory of baseline roots (BASELINE_ROOTS,
// 97), the one a baseline makes for its own roots: lists sorted by
// BLR_NAME unless the filter sorts, naming the baseline by OWNER_ID when
// the factory has one; a new root belongs to the factory's baseline; a
// removal lets the library tree's root list again.
#include "client/entities/libraries/baseline_roots/baseline_root.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"

// NewList of the automation face (a BSTR) hides the factory base's own
// form of the name, as in the factory template; that is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CBaselineRootFactory : public CKeyedFactory<IBaselineRootFactory, CQvBaseBaselineRoot, CBaselineRoot> {
 public:
  HRESULT NewList(BSTR Filter, IList** pList) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void RegisterBaselineRootFactory();
void UnregisterBaselineRootFactory();
