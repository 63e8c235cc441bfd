/*
 * Registers and removes the comparison-node factory class under one key, which both calls must
 * share.
 */
#include "client/entities/libraries/comparison_nodes/comparison_node_factory.h"

void RegisterComparisonNodeFactory() { InstallKeyedFactory<CComparisonNodeFactory>(u"CComparisonNodeFactory"); }

void UnregisterComparisonNodeFactory() { RemoveKeyedFactory(u"CComparisonNodeFactory"); }
