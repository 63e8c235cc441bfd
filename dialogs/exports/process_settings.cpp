/*
 * Keeps one process-wide flag, false at start, that holds its last stored value until the next
 * store.
 */
#include "dialogs/exports/process_settings.h"

#include <atomic>

namespace qv::dialogs {

namespace {

std::atomic<bool> create_new_attachment{false};

}  // namespace

void SetCreateNewAttachmentSwitch(bool on) { create_new_attachment.store(on); }
bool CreateNewAttachmentSwitch() { return create_new_attachment.load(); }

}  // namespace qv::dialogs
