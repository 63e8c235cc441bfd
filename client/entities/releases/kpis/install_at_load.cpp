// Only the module, which takes every object of the client's libraries,
// installs the factory classes of KPIs and threshold values when it is
// loaded; test programs register them themselves.
#include "client/entities/releases/kpis/kpi_factories.h"

namespace {

[[gnu::constructor]] void InstallKpiFactoriesAtLoad() { RegisterKpiFactories(); }

}  // namespace
