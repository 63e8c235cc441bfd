#pragma once
// What the component dialog asks the object model, by late binding on the
// connection: the component folders and their components, the filter of
// the component types, a new folder, the name rules and the right to add
// folders. Every call raises AutomationError when the object model fails.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "flatapi/late_binding/variant_value.h"

namespace qv::dialogs {

// One folder or component as the tree shows it.
struct ComponentEntry {
  int32_t id = 0;
  std::string name;
  bool has_script = false;  // components only
  std::string status;       // components only: CO_STATUS
};

// The top folder (the factory's root).
ComponentEntry RootComponentFolder(IDispatch* connection);
// The child folders of a folder, in the order the server gives them; false
// when the folder factory knows no folder of that id.
bool ChildComponentFolders(IDispatch* connection, int32_t folder_id, std::vector<ComponentEntry>& children);
// The components of a folder: with a filter text, that filter (ordered by
// name unless the text orders itself); without, all of them.
void FolderComponents(IDispatch* connection, int32_t folder_id, const std::string& filter_text,
                      std::vector<ComponentEntry>& components);
// A new folder of that name below the folder; false when the parent is not
// known.
bool AddComponentFolder(IDispatch* connection, int32_t parent_id, const std::string& name, ComponentEntry& added);

// Whether a host's filter text still needs the order by name: a text that
// carries an order of its own ("SortOrder", any case) keeps it.
bool NeedsOrderByName(std::string_view filter_text);

// The condition on the script type for a type key: its parts between ";"
// trimmed, each quoted as one value, joined by " OR "; empty parts are
// left out.
std::string ScriptTypeCondition(std::string_view types);
// The text of the component factory's filter with that condition on
// CO_SCRIPT_TYPE; empty when the connection offers no filter.
std::string ComponentTypeFilterText(IDispatch* connection, const std::string& condition);

// The object model's name rule: true, or false with its reason (possibly
// empty).
bool IsComponentNameValid(IDispatch* connection, const std::string& name, std::string& error);
// Whether a component of that name that is not obsolete lies in the
// folder. The name goes into the filter quoted as one value.
bool LiveComponentNamed(IDispatch* connection, int32_t folder_id, const std::string& name);
// Whether the connection's user may add component folders.
bool MayAddComponentFolders(IDispatch* connection);

}  // namespace qv::dialogs
