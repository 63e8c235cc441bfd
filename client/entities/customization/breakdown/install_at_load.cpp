// Kept apart, so that only the module, which takes every object of the
// client's libraries, registers the section and the KPI types' maker when
// it is loaded; test programs register them themselves.
#include "client/entities/customization/breakdown/breakdown_types.h"
#include "client/entities/customization/breakdown/kpi_breakdown_maker.h"

namespace {

[[gnu::constructor]] void InstallBreakdownTypesAtLoad() {
  qv::customization::InstallBreakdownTypesSection();
  qv::customization::InstallKPITypeBreakdownMaker();
}

}  // namespace
