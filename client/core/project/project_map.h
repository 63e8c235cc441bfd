#pragma once
// The process-wide map of open projects: one store per project key and
// user, shared by the connections of that user to that project. Different
// users of one process never share a store, so one user's cached data is
// never served to another.
//
// Lock order: the map's lock is taken before any store's lock. Stores are
// shut down after the map's lock is left.
#include "client/core/text/cbstr.h"
#include "client/core/project/project_data.h"
#include "client/core/values/ref_ptr.h"
#include "platform/automation/hresult.h"

// The store of the key and user, counted once more (not on a reconnect of
// a connection already counted); made from the session record when there
// is none yet.
RefPtr<CProjectData> AttachProjectData(const CBstr& projectKey, const CBstr& userName, const CBstr& sessionRecord,
                                       bool reconnect = false);
// Counts one connection out; the last one shuts the store down and removes
// it. Otherwise only that link's cached lists go.
void DetachProjectData(const CBstr& projectKey, const CBstr& userName, ULONG linkId);
// 0x80041392 (invalid project data) when there is none.
HRESULT FindProjectData(const CBstr& projectKey, const CBstr& userName, RefPtr<CProjectData>& data);
