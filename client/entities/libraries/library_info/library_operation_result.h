#pragma once
// CLibraryOperationResult: the answer of a library operation's
// verification (may an import, a synchronisation or a baseline capture
// run), with its result text and files. Made only by the object model,
// filled once from the verification's answer record and then only read.
#include "client/core/text/cbstr.h"
#include "client/idl/libraries.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CLibraryOperationResult : public CComObjectRootEx<CComMultiThreadModel>,
                                public CComCoClass<CLibraryOperationResult, &CLSID_LibraryOperationResult>,
                                public IDispatchImpl<ILibraryOperationResult> {
 public:
  QV_INTERFACE_MAP_BEGIN(CLibraryOperationResult)
    QV_INTERFACE(ILibraryOperationResult)
    QV_INTERFACE_AS(IDispatch, ILibraryOperationResult)
  QV_INTERFACE_MAP_END()

  // A new object filled from the answer record (see Initialize), its
  // ILibraryOperationResult face into result; a failed fill hands out
  // nothing.
  static HRESULT Create(const VARIANT& record, ILibraryOperationResult** result);

  // record: VT_BYREF with the CFrec's address (else E_INVALIDARG). The
  // check passed when IS_VERIFICATION_PASSED is "true" or "Y" in any case;
  // the texts are VERIFICATION_RESULT and RESULT_FILES, empty when absent.
  virtual HRESULT Initialize(const VARIANT& record);

  HRESULT get_ResultString(BSTR* pVal) override;
  HRESULT get_FilesList(BSTR* pVal) override;
  HRESULT get_IsPassed(VARIANT_BOOL* pVal) override;

 private:
  VARIANT_BOOL isPassed_ = VARIANT_FALSE;
  CBstr resultString_;
  CBstr filesList_;
};
