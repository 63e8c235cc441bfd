#pragma once
// Gives every project store of the process its customization, leaving the
// store's other services to the maker installed before.
#include <memory>

#include "client/core/project/project_service_maker_over.h"

namespace qv::customization {

class CCustomizationServiceMaker final : public CProjectServiceMakerOver {
 public:
  using CProjectServiceMakerOver::CProjectServiceMakerOver;

  // Made, its sections made and its first load started; called by the
  // store under its lock.
  HRESULT CreateCustomization(const CRemApiLinkXPtr& link,
                              std::shared_ptr<ICustomizationService>& customization) override;
};

// Installs the maker over the one the process has now.
void InstallCustomization();

}  // namespace qv::customization
