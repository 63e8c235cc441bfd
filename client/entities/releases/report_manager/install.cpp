/*
 * Registers a creator under the name CReportManager that passes the link and connection on to
 * Create; removal registers an empty creator under that name.
 */
#include "client/entities/releases/report_manager/install.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/entities/releases/report_manager/report_manager.h"

void InstallReportManager() {
  RegisterConnectionObjectCreator(u"CReportManager", [](const CConnectionObjectArgs& args, IDispatch** object) {
    return CReportManager::Create(args.link, args.connection, object);
  });
}

void RemoveReportManager() { RegisterConnectionObjectCreator(u"CReportManager", {}); }
