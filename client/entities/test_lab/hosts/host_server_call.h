#pragma once
// One call of a server member over a link with a request record: the
// answer text, or the server's failure raised as a COM error (with the
// error information it came with) for the caller's own error reporting.
#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/framework/entity_server/project_entity_server.h"
#include "client/framework/factory/base_factory.h"

void CallHostServerMember(const CRemApiLinkXPtr& link, CProjectEntityServer::FetchMember member,
                          const CFrec& request, CBstr& answer);

// A generic call by name (GenericFRecCall) with a request of several
// records as one text, over the factory's link; a failure is the
// factory's error.
HRESULT CallGenericRecords(CBaseFactory& factory, const CBstr& function, const CBstr& records, CBstr& answer);
