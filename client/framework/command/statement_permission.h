#pragma once
// The client-side permission question asked before a statement runs. It
// reads the statement's first words only (see statement.h): it keeps
// honest scripts from changes their user may not make, and is advisory;
// the server authorises every statement itself.
#include "client/core/link/server_link.h"
#include "client/framework/command/recordset.h"

// S_OK (0) when allowed or not asked, S_FALSE (1) when refused by the
// grants or the table has no grant mask; a failure with the error
// information set (5010 without the project's permissions, 1002 for a
// change without its table word, or the grant check's own failure).
HRESULT CheckStatementPermission(const CRemApiLinkXPtr& link, const RecordsetGrants& grants, const CBstr& statement);
