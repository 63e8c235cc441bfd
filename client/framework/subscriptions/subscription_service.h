#pragma once
// Gives every project store of the process a subscription registry,
// leaving the store's other services to the maker installed before.
#include <memory>

#include "client/core/project/project_service_maker_over.h"

class CSubscriptionServiceMaker final : public CProjectServiceMakerOver {
 public:
  using CProjectServiceMakerOver::CProjectServiceMakerOver;

  HRESULT CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) override;
};

// Installs the maker over the one the process has now.
void InstallSubscriptionRegistry();
