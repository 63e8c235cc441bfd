/*
 * Adapts automation-style arguments to calls on a CFactoryClipboard, which does the work. The two
 * paste functions and the copy open a log record first, while the property getter does not. The
 * clipboard's own HRESULT comes back unchanged from those three.
 */
#include "client/framework/factory_mail/copy_paste_members.h"

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"

namespace copy_paste {

HRESULT PasteFromClipBoard(CFactoryClipboard& clipboard, BSTR ClipboardData, BSTR TargetID, LONG mode,
                           LONG /*OrderID*/) {
  const CLogRecord trace("PasteFromClipBoard", true, true, true, &clipboard, g_pLogMQ);
  CBstr answer;
  return clipboard.PasteFromClipBoard(CBstr(ClipboardData, true), CBstr(TargetID, true), mode, answer);
}

HRESULT PasteFromClipBoardEx(CFactoryClipboard& clipboard, BSTR ClipboardData, BSTR TargetID, LONG mode,
                             LONG /*OrderID*/, BSTR* pVal) {
  const CLogRecord trace("PasteFromClipBoardEx", true, true, true, &clipboard, g_pLogMQ);
  // Tested before the paste, so a caller with nowhere to receive the answer changes nothing on the
  // server.
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CBstr answer;
  const HRESULT hr = clipboard.PasteFromClipBoard(CBstr(ClipboardData, true), CBstr(TargetID, true), mode, answer);
  *pVal = answer.AllocSysString();
  // The answer has been handed out whatever the paste returned, so pVal is filled even beside a
  // failure.
  return hr;
}

HRESULT CopyToClipBoard(CFactoryClipboard& clipboard, BSTR IDSFilter, LONG mode, BSTR /*Path*/, BSTR* pVal) {
  const CLogRecord trace("CopyToClipBoard", true, true, true, &clipboard, g_pLogMQ);
  return clipboard.CopyToClipBoard(CBstr(IDSFilter, true), mode, pVal);
}

HRESULT get_PasteToCurrentProject(CFactoryClipboard& clipboard, BSTR ClipboardData, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  // The result is already VARIANT_FALSE here. A text from another project also gives false, but
  // with S_OK.
  if (!ClipboardData) return S_FALSE;
  if (clipboard.IsSameSource(ClipboardData)) *pVal = VARIANT_TRUE;
  return S_OK;
}

}  // namespace copy_paste
