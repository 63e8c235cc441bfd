#pragma once
// CComparisonNodeFactory: the factory of comparison nodes
// (COMPARISON_NODES, 63), the connection's; its items are CComparisonNode
// objects. It adds nothing to IBaseFactoryEx.
#include "client/entities/libraries/comparison_nodes/comparison_node.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"

class CComparisonNodeFactory : public CKeyedFactory<IComparisonNodeFactory, CQvBaseComparisonNode, CComparisonNode> {
 protected:
  using CKeyedFactory::CKeyedFactory;
};

// Makes the class's objects in place of the template's; Unregister gives
// the row back.
void RegisterComparisonNodeFactory();
void UnregisterComparisonNodeFactory();
