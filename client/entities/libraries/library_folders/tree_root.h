#pragma once
// The root of the library tree (folder 1): what every change of the tree
// tells it, so that its cached children are listed again.
#include "client/core/link/server_link.h"

// The connection's library-folder factory (the session keeps one), as a new
// reference.
HRESULT LibraryFolderFactoryOf(const CRemApiLinkXPtr& link, IDispatch** factory);

// The connection's library-folder factory's Root drops its cached
// children (ISysTreeNodeInternal::ClearChildNodes); a failure on the way
// is returned. Takes no lock of its own: call it with no entity's lock
// held, since the factory locks itself.
HRESULT ClearLibraryTreeRoot(const CRemApiLinkXPtr& link);
