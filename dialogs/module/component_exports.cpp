// The component dialogs' functions of qvclntui.h.
#include "dialogs/component_dialog/bp_res.h"
#include "dialogs/component_dialog/component_call.h"
#include "dialogs/qvclntui.h"

namespace {

using qv::dialogs::ComponentCallArgs;

// The images live as long as the library.
__attribute__((destructor)) void ComponentImagesFreed() { qv::dialogs::FreeBpRes(); }

// The arguments as both calls take them; `component_id` only opening.
ComponentCallArgs Args(const char* caption, char* folder_path, int32_t path_size, const char* type_keys,
                       const char* type_names, char* component_name, int32_t* type_index, int32_t* component_id,
                       int32_t check_box_mode, const char* check_box_caption, int32_t* check_box_state) {
  // The values fill ComponentCallArgs by position, and its order differs from this parameter list:
  // type_index comes before component_name. Reordering either side means checking the other.
  return {caption,        folder_path,  path_size,      type_keys,         type_names,     type_index,
          component_name, component_id, check_box_mode, check_box_caption, check_box_state};
}

}  // namespace

extern "C" {

// Packs the host's pointers unchanged and leaves reading and writing them to OpenComponentModal,
// whose result is the answer.
int32_t OpenComponent(const char* caption, char* folder_path, int32_t path_size, const char* type_keys,
                      const char* type_names, char* component_name, int32_t* type_index, int32_t* component_id,
                      int32_t check_box_mode, const char* check_box_caption, int32_t* check_box_state) {
  try {
    return qv::dialogs::OpenComponentModal(
        qv::dialogs::ProcessQvApi(), Args(caption, folder_path, path_size, type_keys, type_names, component_name,
                                          type_index, component_id, check_box_mode, check_box_caption, check_box_state));
  } catch (...) {
    // Callers may be C code, so an exception must not cross this boundary; it becomes -1, the
    // header's code for a failure.
    return -1;
  }
}

// Here type_index precedes component_name, the reverse of OpenComponent, so the call to Args names
// them in its own order.
int32_t SaveComponent(const char* caption, char* folder_path, int32_t path_size, const char* type_keys,
                      const char* type_names, int32_t* type_index, char* component_name, int32_t check_box_mode,
                      const char* check_box_caption, int32_t* check_box_state) {
  try {
    // Saving has no id to hand back, so component_id goes in as null.
    return qv::dialogs::SaveComponentModal(
        qv::dialogs::ProcessQvApi(), Args(caption, folder_path, path_size, type_keys, type_names, component_name,
                                          type_index, nullptr, check_box_mode, check_box_caption, check_box_state));
  } catch (...) {
    // As in OpenComponent, whatever was thrown ends here as -1.
    return -1;
  }
}

}  // extern "C"
