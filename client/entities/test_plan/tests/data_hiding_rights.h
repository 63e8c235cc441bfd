#pragma once
// Who may ask the server to ignore the data hidden from user groups (a
// test's reads, the test factory's lists): a site administrator, a member
// of the project's administrators' group (the first bit of the user's
// group mask) or a user holding the session's administration right.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"

bool UserMayIgnoreDataHiding(const CRemApiLinkXPtr& link);
// The refusal: 1300 "You do not have the required permissions to execute
// this action." from the source's face.
HRESULT RefuseDataHiding(REFCLSID source, REFIID face);
