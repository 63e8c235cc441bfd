#pragma once
// CFileData: one file or folder of a server repository folder, as the
// repository's Root hands it to automation clients. Read-only for them;
// the repository fills it once (Init) and adds a folder's children in the
// order of the server's listing. Built on one thread and only read after,
// so it has no lock.
#include <cstdint>
#include <string>

#include "client/idl/repository.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"

class CFileData : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CFileData, &CLSID_FileData>,
                  public IDispatchImpl<IFileData>,
                  public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CFileData)
    QV_INTERFACE(IFileData)
    QV_INTERFACE_AS(IDispatch, IFileData)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new object, initialised: a folder gets an empty child list. The
  // seconds since 1970 become a local date; a time the calendar cannot
  // show raises its CServerException.
  static CComPtr<CComObject<CFileData>> Create(std::u16string_view name, std::int64_t size, std::int64_t seconds, bool folder);

  // Adds a child (it must answer IFileData) at the end of the folder's
  // list; E_UNEXPECTED on a file.
  HRESULT AddChild(IUnknown* child);

  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Type(SHORT* pVal) override;
  HRESULT get_Size(LONG* pVal) override;
  HRESULT get_ModifyDate(DATE* pVal) override;
  // A folder's own list (counted); a file fails with E_FAIL and the
  // thread's error information naming it.
  HRESULT get_Items(IList** pVal) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  std::u16string name_;
  std::int64_t size_ = 0;
  DATE modified_ = 0;
  SHORT type_ = 0;
  CComPtr<IList> children_;
};
