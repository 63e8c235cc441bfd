#pragma once
// The release tree as the connection keeps it: its three factories (one
// of each per session) and the root folder (1), which every addition,
// removal and move in the tree tells, so that its kept children are
// listed again.
#include "client/core/link/server_link.h"

// The connection's factories, as new references; E_POINTER when the
// connection gives none.
HRESULT ReleaseFolderFactoryOf(const CRemApiLinkXPtr& link, IDispatch** factory);
HRESULT ReleaseFactoryOf(const CRemApiLinkXPtr& link, IDispatch** factory);
HRESULT CycleFactoryOf(const CRemApiLinkXPtr& link, IDispatch** factory);
// The item of a numeric id of one of those factories.
HRESULT ItemOfId(IDispatch* factory, LONG id, IDispatch** item);

// The root folder drops its kept children. Takes no lock of its own: call
// it with no entity's lock held, since the factory locks itself.
HRESULT ClearReleaseTreeRoot(const CRemApiLinkXPtr& link);
