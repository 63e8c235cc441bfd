/*
 * Registers how a connection makes its command and database manager objects: both creators pass on
 * the connection's link, and the command is also told whether it is read-only.
 */
#include "client/framework/command/command_creators.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/framework/command/command.h"
#include "client/framework/command/db_manager.h"

void InstallCommandCreators() {
  RegisterConnectionObjectCreator(u"CCommand", [](const CConnectionObjectArgs& args, IDispatch** object) {
    return CCommand::Create(args.link, args.readOnly, object);
  });
  RegisterConnectionObjectCreator(u"CDBManager", [](const CConnectionObjectArgs& args, IDispatch** object) {
    return CDBManager::Create(args.link, object);
  });
}
