// The dialog functions a host testing tool calls. Each one runs inside one
// frame that catches everything: the host sees only result codes.
#include <QCheckBox>
#include <QLineEdit>
#include <exception>

#include "dialogs/attachment_dialog/attach_filter.h"
#include "dialogs/attachment_dialog/sel_attach_dialog.h"
#include "dialogs/base_dialog/application_window.h"
#include "dialogs/base_dialog/dialog_application.h"
#include "dialogs/binding/qv_api_error.h"
#include "dialogs/exports/out_values.h"
#include "dialogs/exports/process_settings.h"
#include "dialogs/qvclntui.h"
#include "dialogs/run_dialog/sel_run_dialog.h"
#include "dialogs/subject_dialog/sel_subj_dialog.h"
#include "dialogs/test_dialog/sel_test_dialog.h"

namespace qv::dialogs {
namespace {

// Attachments exist from this server version on.
constexpr int32_t kAttachmentVersion = 750;
// Given by the attachment calls alone, so a host can tell an old server from the general failure
// code -1.
constexpr int32_t kServerTooOld = -3;

// Runs one dialog call: -1 for a thread that may not show dialogs and for
// any failure; a flat-API failure gives its code where the call answers
// with it.
template <typename Body>
int32_t DialogCall(bool api_code_on_error, Body&& body) noexcept {
  // The exported functions have C linkage and this frame is noexcept, so an exception that got
  // past the handlers would end the host process. The flat-API handler must stay ahead of the
  // catch-all, or its code would be lost.
  try {
    // This comes before the body because Qt needs an application object before a widget can be
    // made.
    if (!EnsureDialogApplication()) return -1;
    return body();
  } catch (const EQvAPIError& error) {
    // Only SaveTestEx, and SaveTest through it, passes true here; the other calls turn a flat-API
    // failure into -1.
    return api_code_on_error ? error.Code() : -1;
  } catch (...) {
    return -1;
  }
}

// The check box of the extended calls: shown only in mode 1 with both its
// caption and its state given.
struct CheckBoxArgs {
  bool shown = false;
  std::string caption;
  bool checked = false;
};

CheckBoxArgs ReadCheckBox(int32_t mode, const char* caption, const int32_t* state) {
  CheckBoxArgs box;
  // Mode 1 with a caption but no state pointer still hides the box, and then neither pointer is
  // read.
  box.shown = mode == 1 && caption != nullptr && state != nullptr;
  if (box.shown) {
    box.caption = caption;
    // Only 1 counts as checked: a host that passes 2 or -1 gets a cleared box.
    box.checked = *state == 1;
  }
  return box;
}

// The arguments the test and run calls share (test_name: the test dialog's
// name box, the run dialog's chosen test).
struct FolderCallArgs {
  const char* caption;
  int32_t file_system;
  char* category_field;
  char* folder_path;
  int32_t folder_path_size;
  const char* type_keys;
  const char* type_names;
  int32_t* type_index;
  char* test_name;
};

// Those arguments as the test and run dialogs take them.
void ReadFolderSetup(TDlgSetup& setup, const FolderCallArgs& args) {
  setup.Caption = InText(args.caption);
  setup.ShowFileSystem = args.file_system != 0;
  setup.TypeKeys = InText(args.type_keys);
  setup.TypeNames = InText(args.type_names);
  // -1 stands for "no index given", so a missing pointer and a host's own -1 look the same to the
  // dialog.
  setup.TypeIndex = args.type_index ? *args.type_index : -1;
  // An empty or missing category field leaves the setup's own CategoryField in place instead of
  // blanking it.
  const std::string category = InUnsizedText(args.category_field);
  if (!category.empty()) setup.CategoryField = category;
  setup.Path = InSizedText(args.folder_path, args.folder_path_size);
}

// Holds what opening and saving a test have in common. OpenTestCall then adds the extra
// information and SaveTestCall the proposed name.
TTestDlgSetup TestSetup(const FolderCallArgs& args, const CheckBoxArgs& box) {
  TTestDlgSetup setup;
  ReadFolderSetup(setup, args);
  setup.ShowCustom = box.shown;
  setup.CustomCaption = box.caption;
  setup.CustomChecked = box.checked;
  return setup;
}

// Copies the dialog's state back into the host's in/out buffers. The category field and the test
// name come without a size, so the host must provide buffers large enough for them; the folder
// path is written within its given size.
void WriteTestAnswers(const TSelTestDlg& dialog, const FolderCallArgs& args, const CheckBoxArgs& box,
                      int32_t* check_state) {
  CopyUnsizedText(dialog.GetCategoryField(), args.category_field);
  CopySizedText(dialog.GetSelectedPath(), args.folder_path, args.folder_path_size);
  CopyUnsizedText(dialog.NameText(), args.test_name);
  SetInt(args.type_index, dialog.SelectedTypeIndex());
  // With the box hidden the host's state is left untouched, even when a pointer was given.
  if (box.shown) SetInt(check_state, dialog.cb_custom->isChecked() ? 1 : 0);
}

// The test, run and attachment calls follow one order: set the parent window, run FormCreate, hand
// over the setup, run the dialog, then copy the answers. The dialog is a local object, so its
// answers must be read before the function returns.
int32_t OpenTestCall(const FolderCallArgs& args, char* extra_text, int32_t extra_text_size, const char* extra_label,
                     int32_t* test_id, const CheckBoxArgs& box, int32_t* check_state) {
  TSelTestDlg dialog;
  ApplyParentWindow(dialog);
  dialog.FormCreate();
  TTestDlgSetup setup = TestSetup(args, box);
  setup.ExtraInfoCaption = InText(extra_label);
  setup.ExtraInfoText = InSizedText(extra_text, extra_text_size);
  dialog.PrepareOpen(setup);
  // A given extra text shows its panel even when it is empty.
  dialog.ExtraInfoPanel->setVisible(extra_text != nullptr);
  // exec blocks until the user closes the dialog. The result is kept and not tested, so the
  // answers below are written whatever it is, including after a cancel.
  const int32_t result = DialogCallResult(dialog.exec());
  WriteTestAnswers(dialog, args, box, check_state);
  if (extra_text) CopySizedText(dialog.ExtraInfoEdit->text().toStdString(), extra_text, extra_text_size);
  int32_t id = 0;
  // The host's id changes only when the dialog reports a selected list entry; otherwise it keeps
  // the value it came in with.
  if (dialog.SelectedListId(id)) SetInt(test_id, id);
  return result;
}

int32_t SaveTestCall(const FolderCallArgs& args, const CheckBoxArgs& box, int32_t* check_state) {
  TSelTestDlg dialog;
  ApplyParentWindow(dialog);
  dialog.FormCreate();
  TTestDlgSetup setup = TestSetup(args, box);
  // The name buffer is in/out: it proposes a name here, and WriteTestAnswers overwrites it with
  // the name box's text afterwards.
  setup.ProposedName = InUnsizedText(args.test_name);
  dialog.PrepareSave(setup);
  const int32_t result = DialogCallResult(dialog.exec());
  WriteTestAnswers(dialog, args, box, check_state);
  return result;
}

// An attachment call's in/out text, within its size when one is given.
std::string InTextOfSize(const char* text, const int32_t* size) {
  // The size pointer is optional: with it the text is read within that many bytes, without it up
  // to its terminator.
  return size ? InSizedText(text, *size) : InText(text);
}

// The entity path and kind as the attachment calls read them: only when
// both are given.
void ReadEntity(TAttachDlgSetup& setup, const char* path, const int32_t* path_size, const int32_t* kind) {
  // A path without a kind, or a kind without a path, preselects nothing, and Path and Kind keep
  // the setup's defaults.
  setup.Preselect = path != nullptr && kind != nullptr;
  if (setup.Preselect) {
    setup.Path = InTextOfSize(path, path_size);
    setup.Kind = *kind;
  }
}

// Gives the chosen entity, type and attachment name back to the host. The sizes are in/out: they
// carry the buffer's room on the way in and a length on the way out.
void WriteAttachAnswers(const TSelAttachDlg& dialog, char* entity_path, int32_t* entity_path_size,
                        int32_t* entity_kind, int32_t* type_index, char* attachment_name,
                        int32_t* attachment_name_size) {
  std::string path;
  // -1 means that no entity is chosen, and it stays so unless the dialog sets a kind.
  int32_t kind = -1;
  dialog.GetSelectionPathAndKind(path, kind);
  // Path, size and kind are written together or not at all. With kind -1 the host gets an empty
  // path and -1, so a leftover path can't be taken for a choice.
  if (entity_path && entity_path_size && entity_kind) {
    CopySizedTextAndLength(kind == -1 ? std::string() : path, entity_path, entity_path_size);
    *entity_kind = kind;
  }
  SetInt(type_index, dialog.ChosenTypeIndex());
  // Without a size pointer the name is not written, since the room in the buffer is unknown.
  if (attachment_name_size) {
    const std::string name = dialog.ChosenAttachmentName();
    if (attachment_name == nullptr || name.empty()) {
      // An empty name still ends the buffer, provided it has room for the terminator, so the host
      // doesn't read its old text again.
      if (attachment_name && *attachment_name_size > 0) attachment_name[0] = '\0';
      *attachment_name_size = 0;
    } else {
      CopySizedTextAndLength(name, attachment_name, attachment_name_size);
    }
  }
}

}  // namespace
}  // namespace qv::dialogs

using namespace qv::dialogs;

extern "C" {

// Both functions name the one window the library's dialogs belong to.
QVCLNTUI_API void SetParentWindow(uintptr_t window) { SetDialogApplicationWindow(window); }
QVCLNTUI_API void SetCompParentWindow(uintptr_t window) { SetDialogApplicationWindow(window); }

// SaveAttachment reads this switch on each call, so a host sets it beforehand.
QVCLNTUI_API void SetCreateNewAttachment(int32_t create) { SetCreateNewAttachmentSwitch(create != 0); }

QVCLNTUI_API int32_t OpenTest(const char* caption, int32_t file_system, char* category_field, char* folder_path,
                              int32_t folder_path_size, const char* type_keys, const char* type_names,
                              char* extra_text, int32_t extra_text_size, const char* extra_label, char* test_name,
                              int32_t* type_index, int32_t* test_id) {
  // Check mode 0 hides the box, and the null state pointer leaves nothing to write back.
  return OpenTestEx(caption, file_system, category_field, folder_path, folder_path_size, type_keys, type_names,
                    extra_text, extra_text_size, extra_label, test_name, type_index, test_id, 0, nullptr, nullptr);
}

QVCLNTUI_API int32_t OpenTestEx(const char* caption, int32_t file_system, char* category_field, char* folder_path,
                                int32_t folder_path_size, const char* type_keys, const char* type_names,
                                char* extra_text, int32_t extra_text_size, const char* extra_label, char* test_name,
                                int32_t* type_index, int32_t* test_id, int32_t check_mode, const char* check_caption,
                                int32_t* check_state) {
  return DialogCall(false, [&] {
    // The values fill the struct by position. Several neighbours have the same type, such as
    // category_field and folder_path, so a swapped pair would still compile.
    const FolderCallArgs args{caption,   file_system, category_field, folder_path, folder_path_size,
                              type_keys, type_names,  type_index,     test_name};
    return OpenTestCall(args, extra_text, extra_text_size, extra_label, test_id,
                        ReadCheckBox(check_mode, check_caption, check_state), check_state);
  });
}

QVCLNTUI_API int32_t SaveTest(const char* caption, int32_t file_system, char* category_field, char* folder_path,
                              int32_t folder_path_size, const char* type_keys, const char* type_names,
                              int32_t* type_index, char* test_name) {
  return SaveTestEx(caption, file_system, category_field, folder_path, folder_path_size, type_keys, type_names,
                    type_index, test_name, 0, nullptr, nullptr);
}

QVCLNTUI_API int32_t SaveTestEx(const char* caption, int32_t file_system, char* category_field, char* folder_path,
                                int32_t folder_path_size, const char* type_keys, const char* type_names,
                                int32_t* type_index, char* test_name, int32_t check_mode, const char* check_caption,
                                int32_t* check_state) {
  // True lets a flat-API failure reach the host as its own code, where OpenTestEx answers -1 for
  // the same failure.
  return DialogCall(true, [&] {
    const FolderCallArgs args{caption,   file_system, category_field, folder_path, folder_path_size,
                              type_keys, type_names,  type_index,     test_name};
    return SaveTestCall(args, ReadCheckBox(check_mode, check_caption, check_state), check_state);
  });
}

QVCLNTUI_API int32_t OpenRun(const char* caption, int32_t file_system, char* category_field, char* folder_path,
                             int32_t folder_path_size, const char* type_keys, const char* type_names,
                             char* test_name, char* run_name, int32_t* type_index, int32_t* run_id,
                             int32_t* test_id) {
  return DialogCall(false, [&] {
    TSelRunDlg dialog;
    ApplyParentWindow(dialog);
    dialog.FormCreate();
    TRunDlgSetup setup;
    // The run dialog takes only the shared fields. ReadFolderSetup does not read test_name, which
    // serves here purely as an output buffer for the chosen test's name.
    ReadFolderSetup(setup, {caption, file_system, category_field, folder_path, folder_path_size, type_keys,
                            type_names, type_index, test_name});
    // A missing id becomes -1, for the test here and for the run below.
    setup.TestId = test_id ? *test_id : -1;
    setup.RunId = run_id ? *run_id : -1;
    dialog.PrepareOpen(setup);
    const int32_t result = DialogCallResult(dialog.exec());
    CopyUnsizedText(dialog.GetCategoryField(), category_field);
    CopySizedText(dialog.GetSelectedPath(), folder_path, folder_path_size);
    CopyUnsizedText(dialog.ChosenTestName(), test_name);
    CopyUnsizedText(dialog.ChosenRunName(), run_name);
    SetInt(type_index, dialog.SelectedTypeIndex());
    // Run and test ids are passed on without a check for a selection, unlike the test id in
    // OpenTestCall.
    SetInt(run_id, dialog.ChosenRunId());
    SetInt(test_id, dialog.ChosenTestId());
    return result;
  });
}

QVCLNTUI_API int32_t OpenAttachmentEX(const char* caption, int32_t file_system, char* entity_path,
                                      int32_t* entity_path_size, int32_t* entity_kind, const char* type_keys,
                                      const char* type_names, const char* file_filter, int32_t* type_index,
                                      char* attachment_name, int32_t* attachment_name_size, int32_t check_mode,
                                      const char* check_caption, int32_t* check_state) {
  return DialogCall(false, [&] {
    // The version is asked before a dialog is built, so version 749 gives -3 with nothing shown,
    // and 750 goes on.
    if (ProcessQvApi().GetQvVersion() < kAttachmentVersion) return kServerTooOld;
    const CheckBoxArgs box = ReadCheckBox(check_mode, check_caption, check_state);
    TAttachDlgSetup setup;
    setup.Caption = InText(caption);
    setup.ShowFileSystem = file_system != 0;
    setup.TypeKeys = InText(type_keys);
    setup.TypeNames = InText(type_names);
    // A host's -1 turns into UINT32_MAX in the cast, the same value a missing pointer gets.
    setup.TypeIndex = type_index ? static_cast<uint32_t>(*type_index) : UINT32_MAX;
    setup.Filter = InText(file_filter);
    ReadEntity(setup, entity_path, entity_path_size, entity_kind);
    setup.ShowCustom = box.shown;
    setup.CustomCaption = box.caption;
    setup.CustomChecked = box.checked;
    // The mode is fixed at construction and has to match the Prepare call below.
    TSelAttachDlg dialog(TSelAttachDlg::kOpenMode);
    ApplyParentWindow(dialog);
    dialog.FormCreate();
    dialog.PrepareOpen(setup, IsGuiFilesFilter(setup.Filter));
    const int32_t result = DialogCallResult(dialog.exec());
    WriteAttachAnswers(dialog, entity_path, entity_path_size, entity_kind, type_index, attachment_name,
                       attachment_name_size);
    // Unlike in the test calls, the state is written whenever its pointer is given, and a hidden
    // box gives 0.
    if (check_state) *check_state = box.shown && dialog.CustomChecked() ? 1 : 0;
    return result;
  });
}

QVCLNTUI_API int32_t OpenAttachment(const char* caption, int32_t file_system, char* entity_path,
                                    int32_t* entity_path_size, int32_t* entity_kind, const char* type_keys,
                                    const char* type_names, const char* file_filter, int32_t* type_index,
                                    char* attachment_name, int32_t* attachment_name_size) {
  // Only a place for the extended call to write its 0; mode 0 hides the box and the value is
  // dropped.
  int32_t state = 0;
  return OpenAttachmentEX(caption, file_system, entity_path, entity_path_size, entity_kind, type_keys, type_names,
                          file_filter, type_index, attachment_name, attachment_name_size, 0, "", &state);
}

QVCLNTUI_API int32_t SaveAttachment(const char* caption, int32_t file_system, const char* local_file,
                                    char* entity_path, int32_t* entity_path_size, int32_t* entity_kind,
                                    const char* type_keys, const char* type_names, const char* file_filter,
                                    int32_t* type_index, char* attachment_name, int32_t* attachment_name_size) {
  return DialogCall(false, [&] {
    if (ProcessQvApi().GetQvVersion() < kAttachmentVersion) return kServerTooOld;
    TAttachDlgSetup setup;
    setup.Caption = InText(caption);
    setup.ShowFileSystem = file_system != 0;
    setup.LocalFile = InText(local_file);
    setup.TypeKeys = InText(type_keys);
    setup.TypeNames = InText(type_names);
    setup.TypeIndex = type_index ? static_cast<uint32_t>(*type_index) : UINT32_MAX;
    setup.Filter = InText(file_filter);
    ReadEntity(setup, entity_path, entity_path_size, entity_kind);
    // The name buffer and its size are read here as the proposal and written again by
    // WriteAttachAnswers, so both must stay valid while the dialog is open.
    setup.ProposedName = InTextOfSize(attachment_name, attachment_name_size);
    TSelAttachDlg dialog(TSelAttachDlg::kSaveMode);
    ApplyParentWindow(dialog);
    dialog.FormCreate();
    // The switch is read at this point, so a later SetCreateNewAttachment affects the next save
    // and not this one.
    dialog.PrepareSave(setup, CreateNewAttachmentSwitch());
    const int32_t result = DialogCallResult(dialog.exec());
    WriteAttachAnswers(dialog, entity_path, entity_path_size, entity_kind, type_index, attachment_name,
                       attachment_name_size);
    return result;
  });
}

QVCLNTUI_API int32_t SelectSubject(const char* caption, int32_t file_system, char* folder_path,
                                   int32_t folder_path_size) {
  return DialogCall(false, [&] {
    // folder_path goes in twice: its present text as the starting path, and the buffer itself with
    // its size for the answer.
    return SelectSubjectModal(ProcessQvApi(), InText(caption), file_system != 0,
                              InSizedText(folder_path, folder_path_size), folder_path, folder_path_size);
  });
}

}  // extern "C"
