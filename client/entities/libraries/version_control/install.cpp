/*
 * Registers the version-control service and the creators of version-data and test version-control
 * objects with the framework, and withdraws them again.
 */
#include "client/entities/libraries/version_control/install.h"

#include <memory>

#include "client/entities/libraries/version_control/vcs.h"
#include "client/entities/libraries/version_control/version_control_service.h"
#include "client/entities/libraries/version_control/version_data.h"
#include "client/framework/version_control/test_vcs_maker.h"
#include "client/framework/version_control/version_data_maker.h"

void InstallVersionControl() {
  SetVersionControlService(std::make_shared<CVersionControlService>());
  SetVersionDataCreator(&CVersionData::Create);
  SetTestVcsCreator(&CVCS::Create);
}

// Empties the three seams in the reverse order of the installation, the service last.
void RemoveVersionControl() {
  SetTestVcsCreator({});
  SetVersionDataCreator({});
  SetVersionControlService(nullptr);
}
