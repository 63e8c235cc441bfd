#pragma once
// The nearest descendant of a folder with an exact name, through a folder
// factory's filter: the subject tree and the test-set folder tree search
// alike over their own columns.
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/com/com_ptr.h"

namespace qv::subject_nodes {

struct FolderColumns {
  const OLECHAR* name;
  const OLECHAR* father;
  const OLECHAR* path;
  const OLECHAR* id;
  const OLECHAR* crossFilter;  // the cross filter by the folders' items
};

// Sets the factory's filter to the folders of the name below the folder of
// ownPath and ownId (the name quoted, father >= 0, path below, not the
// folder itself; ordered by path; the cross filter when itemFilter is
// given) and takes the one with the shortest path, stopping at a direct
// child. S_FALSE and no folder when none has the name.
HRESULT NearestNamedDescendant(IDispatch* factory, const FolderColumns& columns, const CBstr& name,
                               const CBstr& ownPath, LONG ownId, const CBstr& itemFilter,
                               CComPtr<IDispatch>& folder);

}  // namespace qv::subject_nodes
