/*
 * Connects the customization service to the project service maker that the process uses.
 */
#include "client/entities/customization/customization_maker.h"

#include "client/entities/customization/customization_service.h"

namespace qv::customization {

HRESULT CCustomizationServiceMaker::CreateCustomization(const CRemApiLinkXPtr& link,
                                                        std::shared_ptr<ICustomizationService>& customization) {
  return CCustomizationService::Create(link, customization);
}

void InstallCustomization() {
  // The current maker is read first and handed to the new one, so a second call stacks another
  // layer.
  InstallProjectServiceMaker(std::make_shared<CCustomizationServiceMaker>(ProjectServiceMaker()));
}

}  // namespace qv::customization
