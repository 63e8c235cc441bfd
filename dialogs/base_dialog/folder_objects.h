#pragma once
// What the dialogs ask the object model of the test-plan folder tree, by
// late binding on the connection: a folder's child folders, a folder's
// tests, a new folder, and an item's version-control state.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/binding/qv_api.h"
#include "flatapi/late_binding/variant_value.h"
#include "platform/automation/dispatch.h"

namespace qv::dialogs {

// The object-model connection the flat API holds; an empty value when it
// holds none.
qv::flatapi::Variant HeldConnection(QvApi& api);

struct FolderEntry {
  int32_t id = 0;
  std::string name;
};

// The folder's child folders (the folder refreshed first), sorted by name
// without regard to case. Raises on a failed call.
std::vector<FolderEntry> FolderChildren(IDispatch* connection, int32_t folder_id);

// The folder's tests ordered by name; `type_keys` (when not empty) are the
// types allowed, each quoted as one value of the filter. Calls `add` with
// each test.
void ForEachFolderTest(IDispatch* connection, int32_t folder_id, const std::vector<std::string>& type_keys,
                       const std::function<void(IDispatch* test)>& add);

// A new child folder of that name.
FolderEntry AddChildFolder(IDispatch* connection, int32_t parent_id, const std::string& name);

// Whether the connection's user may take that action (ActionPermission's
// answer for the user's name).
bool UserMayDo(IDispatch* connection, const std::string& action);

// The version-control state picture of an item: 3 locked and checked out
// by the connection's user, 2 checked out by another (or checked out and
// not locked), 1 locked and not checked out, 4 none or unknown.
int ItemLockState(IDispatch* item, IDispatch* connection);

}  // namespace qv::dialogs
