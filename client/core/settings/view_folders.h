#pragma once
// The version-control view folders a project keeps among its settings
// (category "ClearCase", value "View"): the user's own and the one common
// to all users. Read once when a project opens and kept in the user
// session.
#include "client/core/settings/settings_caches.h"

class CRemApiLinkXPtr;

// Reads the user's folder through the private cache, then the common one
// through the public cache, and stores both in the link's user session,
// each "" or ending in "\". A project opens without them: the first
// failure ends the reading and keeps what was read before it.
void ReadViewFolders(const CRemApiLinkXPtr& link, const CSettingsCaches& caches);
