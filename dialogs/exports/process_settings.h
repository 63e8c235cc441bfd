#pragma once
// The switch that makes an upload of a new empty attachment, kept for the
// process between dialog calls. Set from the host's dialog thread; an
// atomic keeps a read from any other thread whole.

namespace qv::dialogs {

void SetCreateNewAttachmentSwitch(bool on);
bool CreateNewAttachmentSwitch();

}  // namespace qv::dialogs
