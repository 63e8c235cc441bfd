#pragma once
// What the entities of release planning share: the product errors of their
// refusals, the user actions that guard them, and the text of the
// notifications by which a parent keeps count of its children (the
// child's table followed by how many came or went).
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"

inline constexpr LONG kChildAdded = 1;
inline constexpr LONG kChildrenRemoved = 2;

inline constexpr LONG kFieldNoPermission = 1300;
inline constexpr LONG kItemNoAdd = 1421;
inline constexpr LONG kItemNoRemove = 1422;
inline constexpr LONG kInvalidParam = 5100;
inline constexpr LONG kVirtualEntity = 6020;
inline constexpr LONG kIllegalDate = 8507;
inline constexpr char16_t kNoPermissionText[] = u"You do not have the required permissions to execute this action.";

inline constexpr char16_t kManageScopeItemsAction[] = u"ac_manage_release_si";
inline constexpr char16_t kManageMilestoneScopeItemsAction[] = u"ac_manage_milestone_si";

inline constexpr LONG kMilestoneType = 77;
inline constexpr LONG kScopeItemType = 78;
inline constexpr LONG kMilestoneScopeItemType = 83;

// The table and the count run together ("KDW_MILESTONES2").
CBstr ChildCountText(const CBstr& table, LONG count);
// The number of ids of a comma-separated list; empty parts do not count.
LONG CountIds(const CBstr& ids);

// A step that follows a change the server already made (the owner told
// of a new child, the cache given values the server sent) failed: it is
// written to the log as an error, and the change stays reported as done,
// so that a caller does not make it a second time.
void LogFailedFollowUp(const char* step, HRESULT failure, const CBstr& what);

// The fields of an entity kept in the project's data cache under its key
// text, where reads take them first. S_FALSE when the link has no open
// project.
HRESULT StoreInDataCache(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& keyText, const CBstr& fields);
