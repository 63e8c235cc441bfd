#pragma once
// CBaselineFactory: the factory of baselines (BASELINES, 51), the
// connection's and each library's own (a library's lists name it by
// OWNER_ID), and the question which baselines hold an entity.
#include "client/entities/libraries/baselines/baseline.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"

class CBaselineFactory : public CKeyedFactory<IBaselineFactory, CQvBaseBaseline, CBaseline> {
 public:
  // "GetBaselineIds" of the entity's table and id (and of the version it
  // shows, when that is not the current one): one baseline item per id
  // answered, in answer order; none for an empty answer.
  HRESULT BaselineItems(IBaseField* pEntity, IList** pList) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
};

void RegisterBaselineFactory();
void UnregisterBaselineFactory();
