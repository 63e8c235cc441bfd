#pragma once
// The analysis segment a new item or folder is made in: the segment of the
// folder it is made under, which gives the new entity its segment id and
// its public flag. Looked up through the connection's folder and segment
// factories, which lock themselves.
#include "client/core/link/server_link.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

namespace analysis {

// What a new entity takes from the factory it is made by: the parent
// folder's id (-1: none), and, for a parent of id 1 or more, its segment's
// id and public flag.
struct NewEntityValues {
  LONG parentId = -1;
  bool hasSegment = false;
  LONG segmentId = 0;
  bool segmentPublic = false;
};

// The two folder trees of a segment: analysis item folders and dashboard
// folders.
enum class Tree { kAnalysis, kDashboard };

// A flag's value: a Boolean, or a text that begins with "Y" in any case.
bool IsYes(const VARIANT& value);

// The connection's folder factory of the tree.
HRESULT FolderFactoryOf(const CRemApiLinkXPtr& link, Tree tree, IDispatch** factory);
// The folder of the id through the connection's folder factory of the
// tree.
HRESULT FolderOfId(const CRemApiLinkXPtr& link, LONG folderId, IDispatch** folder, Tree tree = Tree::kAnalysis);
// The folder's public flag, read by its column.
HRESULT FolderIsPublic(const CRemApiLinkXPtr& link, LONG folderId, Tree tree, bool& isPublic);
// The segment of the folder of the id: the folder's segment id, then that
// segment through the connection's analysis segment factory.
HRESULT SegmentOfFolder(const CRemApiLinkXPtr& link, LONG folderId, IDispatch** segment, Tree tree = Tree::kAnalysis);
// A segment's id and public flag, as its fields hold them.
HRESULT ReadSegment(IDispatch* segment, LONG& id, bool& isPublic);
// The values above for a factory whose parent is the folder of the id.
HRESULT NewEntityValuesOf(const CRemApiLinkXPtr& link, LONG parentId, NewEntityValues& values,
                          Tree tree = Tree::kAnalysis);
// The root folder of the tree in the segment of the folder of the id, and
// that root's id.
HRESULT TreeRootOf(const CRemApiLinkXPtr& link, LONG folderId, Tree tree, IDispatch** root);
HRESULT IdOf(IDispatch* entity, LONG& id);

}  // namespace analysis
