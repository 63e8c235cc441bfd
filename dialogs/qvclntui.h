/*
 * qvclntui: the selection dialogs of the Quorvane client for testing tools.
 *
 * Each dialog function builds its dialog, shows it modally on the calling
 * thread (the host's UI thread; the first call makes the Qt application
 * when the host has none, and a call from any other thread answers -1)
 * and copies the user's choice into the caller's variables and buffers
 * whatever button closed it. Results: 0 closed by OK, 1 closed by Cancel,
 * the close box or Escape, -1 any other close or a failure. Texts are
 * NUL-terminated UTF-8; a null text counts as empty and a null pointer
 * skips its input and its output. No C++ exception leaves this library.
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

/* The host window the dialogs are to belong to (0: none). It is only
 * kept: a foreign native window owns a dialog only where the Qt platform
 * can embed it (never on the offscreen platform), and each component
 * dialog sets it back to 0 when it is made, so the component dialogs
 * belong to no host window. */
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
