#pragma once
// The members of a factory's copy-and-paste faces (ISupportCopyPaste3 and
// ISupportCopyPaste4, and ISupportCopyPaste and ISupportCopyPaste2 with the
// same bodies), over the factory's clipboard. A factory class's members
// forward here with their own arguments (copy_paste::CopyToClipBoard
// beside a member of the same name). OrderID and Path are not used.
#include "client/framework/factory_mail/factory_clipboard.h"
#include "platform/automation/bstr.h"

namespace copy_paste {

HRESULT PasteFromClipBoard(CFactoryClipboard& clipboard, BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID);
HRESULT PasteFromClipBoardEx(CFactoryClipboard& clipboard, BSTR ClipboardData, BSTR TargetID, LONG mode,
                             LONG OrderID, BSTR* pVal);
HRESULT CopyToClipBoard(CFactoryClipboard& clipboard, BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal);
// False, and S_FALSE, without a clipboard text.
HRESULT get_PasteToCurrentProject(CFactoryClipboard& clipboard, BSTR ClipboardData, VARIANT_BOOL* pVal);

}  // namespace copy_paste
