#pragma once
// The component calls without their exports: the dialog made, set up from
// the host's arguments, shown modally on the calling thread, its answers
// copied back and its close mapped to the calls' result (OK 0, Cancel or
// Escape 1, anything else -1; -1 too when anything failed).
#include <cstdint>

#include "dialogs/binding/qv_api.h"

namespace qv::dialogs {

class TSelCompDlg;

// The longest name a call copies into a name buffer of unknown size,
// without its terminator; a character is never split.
inline constexpr int kComponentNameBytes = 255;

// The arguments both calls share; a null pointer skips its input and its
// output.
struct ComponentCallArgs {
  const char* caption = nullptr;
  // in: the folder to open, read up to its terminator or `path_size` bytes
  // (to its terminator when no size is given); out: the chosen folder
  char* folder_path = nullptr;
  int32_t path_size = 0;
  const char* type_keys = nullptr;
  const char* type_names = nullptr;
  int32_t* type_index = nullptr;
  // Open: out only. Save: in, the proposed name; out, the name in the box.
  char* component_name = nullptr;
  int32_t* component_id = nullptr;  // open only
  int32_t check_box_mode = 0;
  const char* check_box_caption = nullptr;
  int32_t* check_box_state = nullptr;
};

int OpenComponentModal(QvApi& api, const ComponentCallArgs& args);
int SaveComponentModal(QvApi& api, const ComponentCallArgs& args);

// The set-up each call does before showing the dialog (for tests that look
// at a prepared dialog).
void PrepareComponentDialog(TSelCompDlg& dialog, const ComponentCallArgs& args, int mode);

}  // namespace qv::dialogs
