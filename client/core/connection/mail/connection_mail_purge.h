#pragma once
// The run purge: the permission checks, the request, and bringing the
// project's caches in line with what the server purged.
#include <functional>

#include "client/core/text/cbstr.h"
#include "client/core/connection/services/connection_services_purge_record.h"
#include "client/core/project/project_data.h"
#include "client/core/link/server_link.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

// What the purge needs of the project customization and its permissions.
class IPurgeServices {
 public:
  virtual ~IPurgeServices() = default;
  // S_OK when the user may delete items of the table.
  virtual HRESULT CanDeleteItems(const CRemApiLinkXPtr& link, const CBstr& table) = 0;
  // Whether one of the user's groups may change the field other than as
  // its owner only.
  virtual HRESULT CanModifyFieldNotOwnerOnly(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& field,
                                             bool* allowed) = 0;
  // Tells the objects subscribed in the project's store that the test
  // instance (up to three numbers, missing ones -1) changed. Called with
  // the store's lock let go, since the objects are told through it.
  virtual void AnnounceTestInstanceChanged(CProjectData& data, LONG first, LONG second, LONG third) = 0;
};

// The services the purge uses: the project customization's permissions,
// the field check of the action permissions, and the announcer the entity
// framework installs (without it no object subscribes to test instances,
// so there is no one to tell). Installed services replace them (tests);
// null puts the project's own back.
IPurgeServices& PurgeServices();
IPurgeServices* SetPurgeServices(IPurgeServices* services);

using TestInstanceAnnouncer = std::function<void(CProjectData& data, LONG first, LONG second, LONG third)>;
// Replaces the announcer; an empty one removes it.
void SetTestInstanceAnnouncer(TestInstanceAnnouncer announcer);

// Checks, sends the purge through the link's session guard and updates
// the store: the purged runs leave its data cache, the changed test
// instances are announced. Errors are raised for the connection's
// interface iid: 1422 when not permitted, 5100 for a bad date, 5010 when
// the project's store is gone, else the server's failure.
HRESULT PurgeRunsOnServer(const CRemApiLinkXPtr& link, IPurgeServices* services, const CPurgeRequest& request,
                          const VARIANT& dateUnit, REFIID iid);
