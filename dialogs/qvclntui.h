/*
 * qvclntui: the test-tool dialogs of the Quorvane client.
 *
 * Modal dialogs through which a host testing tool picks or names a test,
 * picks a run, picks or uploads an attachment, picks a test-plan folder and
 * picks or names a business component, over the session that qvclient
 * holds. Each dialog function builds its
 * dialog, shows it modally on the calling thread (which must be the thread
 * that shows every dialog of the process) and answers how it was closed:
 *    0  OK
 *    1  Close or Cancel, the window's close box or Escape
 *    2  the "File System..." button
 *   -1  anything else, a failure, or a call from another thread
 *   -3  the attachment functions only: the server is older than version
 *       750; no dialog is shown and no argument is touched
 * SaveTest and SaveTestEx answer a failure of the flat API with its code.
 * Out values are written after the dialog closed, whichever button closed
 * it, each only when its pointer is not null. No C++ exception leaves this
 * library.
 *
 * Texts are NUL-terminated UTF-8. A text with a size argument receives the
 * answer cut to size - 1 bytes and a NUL, never splitting a character; a
 * size passed by pointer receives the answer's full length + 1 afterwards.
 * An out text WITHOUT a size argument (category field, test name, run
 * name) receives at most 255 bytes and a NUL (never a split character):
 * pass a buffer of at least 256 bytes.
 * An in/out text is read up to its NUL but never past its size (256
 * bytes for one without a size argument), so a buffer filled to its last
 * byte needs no NUL.
 *
 * This header compiles as C and as C++.
 */
#ifndef QVCLNTUI_H
#define QVCLNTUI_H

#include <stdint.h>

#if defined(__GNUC__)
#define QVCLNTUI_API __attribute__((visibility("default")))
#else
#define QVCLNTUI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host's window the dialogs belong to; 0 detaches them. A foreign
 * native window is used only where the Qt platform in use can embed one;
 * on the offscreen platform (and any other that cannot) the handle is only
 * stored. The library sets 0 when it is loaded and unloaded. */
QVCLNTUI_API void SetParentWindow(uintptr_t window);

/* The test dialog in open mode. category_field, test_name: out without a
 * size (see above). folder_path: in, the folder to open ("\" between
 * names, first the root's); out, the selected folder. extra_text (may be
 * null): when given, the extra panel shows it; out, its box's text.
 * type_index: in, selects that entry when below the number of entries
 * (compared unsigned, so -1 selects nothing); out, the selected entry or
 * -1. test_id: the selected list entry's id, written only when one is
 * selected. */
QVCLNTUI_API int32_t OpenTest(const char* caption, int32_t file_system, char* category_field, char* folder_path,
                              int32_t folder_path_size, const char* type_keys, const char* type_names,
                              char* extra_text, int32_t extra_text_size, const char* extra_label, char* test_name,
                              int32_t* type_index, int32_t* test_id);
/* OpenTest with a check box: shown with its caption when check_mode is 1
 * and both check_caption and check_state are given, checked when
 * *check_state is 1; *check_state then receives 1 or 0. */
QVCLNTUI_API int32_t OpenTestEx(const char* caption, int32_t file_system, char* category_field, char* folder_path,
                                int32_t folder_path_size, const char* type_keys, const char* type_names,
                                char* extra_text, int32_t extra_text_size, const char* extra_label, char* test_name,
                                int32_t* type_index, int32_t* test_id, int32_t check_mode, const char* check_caption,
                                int32_t* check_state);
/* The test dialog in save mode; test_name is in (the proposed name) and
 * out (at most 255 bytes and a NUL). */
QVCLNTUI_API int32_t SaveTest(const char* caption, int32_t file_system, char* category_field, char* folder_path,
                              int32_t folder_path_size, const char* type_keys, const char* type_names,
                              int32_t* type_index, char* test_name);
QVCLNTUI_API int32_t SaveTestEx(const char* caption, int32_t file_system, char* category_field, char* folder_path,
                                int32_t folder_path_size, const char* type_keys, const char* type_names,
                                int32_t* type_index, char* test_name, int32_t check_mode, const char* check_caption,
                                int32_t* check_state);

/* The run dialog. run_id: in, the run to select; out, the selected run or
 * -1. test_id: in, the test to select in the opened folder; out, the
 * selected test or -1. */
QVCLNTUI_API int32_t OpenRun(const char* caption, int32_t file_system, char* category_field, char* folder_path,
                             int32_t folder_path_size, const char* type_keys, const char* type_names,
                             char* test_name, char* run_name, int32_t* type_index, int32_t* run_id,
                             int32_t* test_id);

/* The attachment dialog in open mode: the chosen attachment of a folder or
 * test is downloaded before the dialog closes with 0. entity_path (read
 * when it and entity_kind are given, written when entity_path,
 * entity_path_size and entity_kind are): a folder (kind 0) or a folder and
 * a test name after the last "\" (kind 1); out: the selection, with kind 0
 * folder, 1 test, 2 the project's GUI files, -1 nothing (path empty). A
 * filter "|*.gui" shows the project's GUI files; otherwise
 * "description|patterns|...". attachment_name receives the name box's
 * text; *attachment_name_size its length + 1 (0 when the name is empty or
 * the buffer null). */
QVCLNTUI_API int32_t OpenAttachmentEX(const char* caption, int32_t file_system, char* entity_path,
                                      int32_t* entity_path_size, int32_t* entity_kind, const char* type_keys,
                                      const char* type_names, const char* file_filter, int32_t* type_index,
                                      char* attachment_name, int32_t* attachment_name_size, int32_t check_mode,
                                      const char* check_caption, int32_t* check_state);
QVCLNTUI_API int32_t OpenAttachment(const char* caption, int32_t file_system, char* entity_path,
                                    int32_t* entity_path_size, int32_t* entity_kind, const char* type_keys,
                                    const char* type_names, const char* file_filter, int32_t* type_index,
                                    char* attachment_name, int32_t* attachment_name_size);
/* The attachment dialog in save mode: local_file (may be empty) is
 * uploaded as a new attachment of the selected folder or test under the
 * name in the box; attachment_name is in (the proposed name) and out (the
 * stored name). With no local file, the dialog hands back the name alone,
 * or, after SetCreateNewAttachment(1), uploads a new empty file of that
 * name. entity_kind in: 0 a folder path, any other value a path ending in
 * a test name. */
QVCLNTUI_API int32_t SaveAttachment(const char* caption, int32_t file_system, const char* local_file,
                                    char* entity_path, int32_t* entity_path_size, int32_t* entity_kind,
                                    const char* type_keys, const char* type_names, const char* file_filter,
                                    int32_t* type_index, char* attachment_name, int32_t* attachment_name_size);
/* Non-zero: SaveAttachment without a local file uploads a new empty file.
 * Kept for the process until changed. */
QVCLNTUI_API void SetCreateNewAttachment(int32_t create);

/* The folder dialog: folder_path in and out, cut to folder_path_size. */
QVCLNTUI_API int32_t SelectSubject(const char* caption, int32_t file_system, char* folder_path,
                                   int32_t folder_path_size);

/* ---- Business components ---------------------------------------------
 *
 * The component dialogs read the project's component folders and
 * components through the object model's connection that qvclient holds.
 * Type keys and names are comma lists in the same order; a key may hold
 * several script types separated by ";", and "?QV_NO_TYPE_COMPONENT?"
 * stands for "MANUAL". A folder path names folders separated by "\", the
 * first the top folder's; "^d^" stands for the top folder's "Obsolete".
 *
 * The component name buffer has no size argument: at most 255 bytes and a
 * NUL are written (256 bytes in all), cut without splitting a UTF-8
 * character. The caller's buffer must hold 256 bytes.
 */

/* The same window as SetParentWindow's: either function sets it for
 * every dialog of the library. Each component dialog sets it back to 0
 * when it is made, so the component dialogs belong to no host window, nor
 * do the dialogs shown after one until the window is set again. */
QVCLNTUI_API void SetCompParentWindow(uintptr_t window);

/* Picks a component.
 * caption: the dialog's caption.
 * folder_path, path_size: in, the folder to open, read up to its NUL but
 *   never past path_size bytes (a size of 0 or less: up to its NUL); out,
 *   the selected folder (for a selected component, its folder), cut to
 *   path_size - 1 bytes.
 * type_keys, type_names: the component types offered.
 * component_name: out, the selected node's text (see above).
 * type_index: in, the entry to select when below the number of entries
 *   (compared unsigned, so -1 selects nothing); out, the selected entry,
 *   -1 when none.
 * component_id: out, the selected node's id, -1 when nothing is selected.
 * check_box_mode, check_box_caption, check_box_state: with mode 1 and both
 *   pointers given, a check box with that caption is shown, checked when
 *   *check_box_state is 1; afterwards *check_box_state is 1 or 0. */
QVCLNTUI_API int32_t OpenComponent(const char* caption, char* folder_path, int32_t path_size, const char* type_keys,
                                   const char* type_names, char* component_name, int32_t* type_index,
                                   int32_t* component_id, int32_t check_box_mode, const char* check_box_caption,
                                   int32_t* check_box_state);

/* Names a component in a folder: as OpenComponent, but component_name is
 * in, the proposed name, and out, the name in the box; the type box offers
 * no "All Components"; a "New Folder" button appears when the user may add
 * component folders. OK refuses an empty or invalid name and a name that a
 * component of the folder that is not obsolete already has. */
QVCLNTUI_API int32_t SaveComponent(const char* caption, char* folder_path, int32_t path_size, const char* type_keys,
                                   const char* type_names, int32_t* type_index, char* component_name,
                                   int32_t check_box_mode, const char* check_box_caption, int32_t* check_box_state);

/* ---- end of business components ---- */

#ifdef __cplusplus
}
#endif

#endif /* QVCLNTUI_H */
