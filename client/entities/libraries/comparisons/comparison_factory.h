#pragma once
// CComparisonFactory: the factory of comparisons (COMPARISONS, 62), the
// connection's; its items are CComparison objects. It adds nothing to
// IBaseFactoryEx.
#include "client/entities/libraries/comparisons/comparison.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"

class CComparisonFactory : public CKeyedFactory<IComparisonFactory, CQvBaseComparison, CComparison> {
 protected:
  using CKeyedFactory::CKeyedFactory;
};

// Makes the class's objects in place of the template's; Unregister gives
// the row back.
void RegisterComparisonFactory();
void UnregisterComparisonFactory();
