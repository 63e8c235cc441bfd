/*
 * Readies the column maps through the application-area service, looked up afresh at each call, so
 * one installed later is still used; without one the call succeeds and does nothing.
 */
#include "client/entities/business_components/components/column_maps.h"

#include "client/entities/business_components/components/application_areas.h"

namespace {

class CComponentColumnMaps final : public IComponentColumnMaps {
 public:
  HRESULT UpdateComponentResourceColumnMaps(const CRemApiLinkXPtr& link) override {
    const std::shared_ptr<IApplicationAreaService> areas = ApplicationAreaService();
    return areas ? areas->InitializeMaps(link) : S_OK;
  }
};

}  // namespace

std::shared_ptr<IComponentColumnMaps> MakeComponentColumnMaps() { return std::make_shared<CComponentColumnMaps>(); }
