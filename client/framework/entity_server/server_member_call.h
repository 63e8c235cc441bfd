// One call of a member of the server interface over a link, for entities
// whose requests go to members of their own rather than their table's.
#pragma once

#include "client/framework/entity_server/project_entity_server.h"

// Sends the request through the member and takes its answer; the server's
// failure is raised as its COM error, a link without a server E_UNEXPECTED.
void CallServerMember(const CRemApiLinkXPtr& link, CProjectEntityServer::FetchMember member, const CBstr& request,
                      CBstr& answer);
