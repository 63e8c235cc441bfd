#pragma once
// The legacy calls of the subject tree and field properties, and the
// registration of add-ins as a category tree. Each takes its export's
// arguments in their order and answers the export's result.
#include <cstdint>

namespace qv::flatapi::legacy_calls {

int32_t TreeCreateRoot(int32_t start_from, int32_t* root_id);
int32_t TreeGetRoot(int32_t* root_id);
int32_t TreeGetNumberOfChildren(int32_t node_id, int32_t* number_of_children);
int32_t TreeGetChild(int32_t node_id, int32_t child_count, int32_t* child_id);
// value: 254 characters.
int32_t TreeGetNodeAttribute(int32_t node_id, int32_t attribute, char* value);
int32_t TreeAddNode(int32_t father_id, const char* name, const char* description, int32_t* id);
int32_t TreeGetSubjectIdFromPath(const char* subject_path, int32_t* subject_id);
// 0 when the tree changed, -1 when not.
int32_t TreeChanged();
int32_t GetFieldProperty(const char* field_name, const char* property_name, char* property_value);
int32_t GetCategoryTreeRoot(const char* field_name, int32_t* root_id);
int32_t SetTreeRoot(int32_t root_id);
// Only a node of kind "A"; with `only_when_empty`, only one without
// children or tests (2 otherwise).
int32_t TreeDeleteNode(int32_t node_id, int32_t only_when_empty);
// Attribute 0 the name (of a node of kind "A" or "C"), 2 the description.
int32_t TreeSetNodeAttribute(int32_t node_id, int32_t attribute, const char* value);

// The comma-separated add-ins as children of a new "CS Addons" node, which
// becomes the list of a free text field of tests and test instances.
int32_t RegisterCaspellAddons(const char* addons);

}  // namespace qv::flatapi::legacy_calls
