#pragma once
// What the connection's run purge tells of the test instances whose runs
// it deleted: each instance the project knows (by its test set, test and
// instance number, or by its ID) is read again when next asked for, and
// the instance object, when one is loaded, refreshes itself (event 13).
#include "client/core/project/project_data.h"
#include "client/core/text/cbstr.h"

namespace qv::test_lab {

// The project's key of an instance's ID, entered as instances learn their
// key texts, so that a purge naming only the ID finds the instance.
CBstr IdMapEntry(LONG id);

// The announcer: the instance named by up to three numbers (missing ones
// -1). Called with the store's lock let go.
void AnnounceTestInstanceChanged(CProjectData& data, LONG first, LONG second, LONG third);

// Installs it as the purge's announcer; Uninstall removes it.
void InstallTestInstanceAnnouncer();
void UninstallTestInstanceAnnouncer();

}  // namespace qv::test_lab
