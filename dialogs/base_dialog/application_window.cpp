#include "dialogs/base_dialog/application_window.h"

#include <atomic>

namespace qv::dialogs {

namespace {

std::atomic<std::uintptr_t> application_window{0};

}  // namespace

void SetDialogApplicationWindow(std::uintptr_t window) { application_window.store(window); }

std::uintptr_t DialogApplicationWindow() { return application_window.load(); }

}  // namespace qv::dialogs
