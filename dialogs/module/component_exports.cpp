// The component dialogs' functions of qvclntui.h.
#include "dialogs/base_dialog/application_window.h"
#include "dialogs/component_dialog/bp_res.h"
#include "dialogs/component_dialog/component_call.h"
#include "dialogs/qvclntui.h"

namespace {

using qv::dialogs::ComponentCallArgs;

// The images live as long as the library.
__attribute__((destructor)) void ComponentImagesFreed() { qv::dialogs::FreeBpRes(); }

}  // namespace

extern "C" {

void SetCompParentWindow(uintptr_t window) { qv::dialogs::SetDialogApplicationWindow(window); }

int32_t OpenComponent(const char* caption, char* folder_path, int32_t path_size, const char* type_keys,
                      const char* type_names, char* component_name, int32_t* type_index, int32_t* component_id,
                      int32_t check_box_mode, const char* check_box_caption, int32_t* check_box_state) {
  try {
    ComponentCallArgs args;
    args.caption = caption;
    args.folder_path = folder_path;
    args.path_size = path_size;
    args.type_keys = type_keys;
    args.type_names = type_names;
    args.component_name = component_name;
    args.type_index = type_index;
    args.component_id = component_id;
    args.check_box_mode = check_box_mode;
    args.check_box_caption = check_box_caption;
    args.check_box_state = check_box_state;
    return qv::dialogs::OpenComponentModal(qv::dialogs::ProcessQvApi(), args);
  } catch (...) {
    return -1;
  }
}

int32_t SaveComponent(const char* caption, char* folder_path, int32_t path_size, const char* type_keys,
                      const char* type_names, int32_t* type_index, char* component_name, int32_t check_box_mode,
                      const char* check_box_caption, int32_t* check_box_state) {
  try {
    ComponentCallArgs args;
    args.caption = caption;
    args.folder_path = folder_path;
    args.path_size = path_size;
    args.type_keys = type_keys;
    args.type_names = type_names;
    args.type_index = type_index;
    args.component_name = component_name;
    args.check_box_mode = check_box_mode;
    args.check_box_caption = check_box_caption;
    args.check_box_state = check_box_state;
    return qv::dialogs::SaveComponentModal(qv::dialogs::ProcessQvApi(), args);
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
