#pragma once
// A host that has no Qt application gets one from the first dialog call,
// made on that call's thread. Widgets live on that thread only, so a dialog
// call from any other thread is refused (the dialog functions answer -1).
namespace qv::dialogs {

// True when dialogs may be shown on the calling thread (making the
// application when there is none yet).
bool EnsureDialogApplication();

}  // namespace qv::dialogs
