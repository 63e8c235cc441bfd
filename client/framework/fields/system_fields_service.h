#pragma once
// Gives every project store of the process its field metadata, made from
// the rows of the project's customization, leaving the store's other
// services to the maker installed before.
#include <memory>

#include "client/core/project/project_service_maker_over.h"

class CSystemFieldsServiceMaker final : public CProjectServiceMakerOver {
 public:
  using CProjectServiceMakerOver::CProjectServiceMakerOver;

  // CLASS_E_CLASSNOTAVAILABLE when the project's customization cannot give
  // its field rows; a failure to read them is raised.
  HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData& project,
                             std::shared_ptr<ISystemFields>& fields) override;
};

// Installs the maker over the one the process has now.
void InstallSystemFields();
