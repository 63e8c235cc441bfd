#pragma once
// Feature gates decided by project properties holding permission masks and
// by the user's groups.
#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"

class CRemApiLinkXPtr;
class CProjectData;

// The store of the project the link's session has open.
HRESULT FindProjectDataOfSession(const CRemApiLinkXPtr& link, RefPtr<CProjectData>& data);

// Whether the user's groups (or the elevation or privileged flag) allow
// extended storage through the project property ALLOW_EXTENDED_STORAGE.
bool IsExtendedStorageAllowedByGroups(const CRemApiLinkXPtr& link);
// The groups allow it, or the site parameter DISABLE_EXTENDED_STORAGE is
// "N".
bool IsExtendedStorageAllowed(const CRemApiLinkXPtr& link);
// A property naming the groups a feature is closed to: false when empty;
// true when the user is in none of them; else true only with the elevation
// or privileged flag.
bool IsAllowedByGroupProperty(const CBstr& propertyName, const CRemApiLinkXPtr& link);

// Error 1300 (message 289): extended storage is not allowed to the user.
HRESULT RefuseExtendedStorage();

// A new extended-storage object bound to the owner and the link, with its
// client path (cleaned of characters file names cannot hold) and server
// path set when given. Unless skipCheck is set, error 1300 (message 289)
// without a user session or when extended storage is not allowed.
HRESULT CreateExtendedStorage(const CBstr& serverPath, const CBstr& clientPath, const CRemApiLinkXPtr& link,
                              IDispatch** storage, bool skipCheck, IUnknown* owner);
