/*
 * Installs and removes CComparisonFactory under one name, which both calls must share.
 */
#include "client/entities/libraries/comparisons/comparison_factory.h"

void RegisterComparisonFactory() { InstallKeyedFactory<CComparisonFactory>(u"CComparisonFactory"); }

void UnregisterComparisonFactory() { RemoveKeyedFactory(u"CComparisonFactory"); }
