#include "client/entities/customization/breakdown/kpi_breakdown_maker.h"

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/breakdown/breakdown_types.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/named_collections/kpi_types.h"

namespace qv::customization {
namespace {

constexpr LONG kNotInitialized = 5200;
constexpr UINT kNotInitializedFormat = 266;

// The KPI type's customization, not the one the link's project holds now:
// a KPI type lists the breakdown types loaded beside it.
HRESULT MakeKPITypeBreakdownTypes(IDispatch* kpiType, const std::shared_ptr<CCustomization>& owner,
                                  IDispatch** types) {
  if (!types) return E_POINTER;
  *types = nullptr;
  const auto section =
      owner ? std::dynamic_pointer_cast<CCustomizationBreakdownTypes>(owner->SectionObject(u"BreakdownTypes")) : nullptr;
  if (!section) return Global::MakeFormatQvError(kNotInitialized, kNotInitializedFormat, u"Breakdown Types", nullptr);
  return section->KPITypeCollection(kpiType, types);
}

}  // namespace

void InstallKPITypeBreakdownMaker() { SetBreakdownTypesMaker(MakeKPITypeBreakdownTypes); }

}  // namespace qv::customization
