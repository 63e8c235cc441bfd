/*
 * Installs the four KPI factory classes under their names and removes them by the same names.
 */
#include "client/entities/releases/kpis/kpi_factories.h"

namespace {

// RegisterKpiFactories picks the names by position, so the order here must match its calls.
constexpr const char16_t* kClasses[] = {u"CKPIFactory", u"CKPIDefinitionFactory", u"CKPIMilestoneScopeItemFactory",
                                        u"CThresholdValueFactory"};

}  // namespace

void RegisterKpiFactories() {
  InstallKeyedFactory<CKPIFactory>(kClasses[0]);
  InstallKeyedFactory<CKPIDefinitionFactory>(kClasses[1]);
  InstallKeyedFactory<CKPIMilestoneScopeItemFactory>(kClasses[2]);
  InstallKeyedFactory<CThresholdValueFactory>(kClasses[3]);
}

void UnregisterKpiFactories() {
  for (const char16_t* name : kClasses) RemoveKeyedFactory(name);
}
