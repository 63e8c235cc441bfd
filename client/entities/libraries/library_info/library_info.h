#pragma once
// CLibraryInfo: one library as a project sees it (where it lives, which
// baseline it came from, when and by whom it was imported and last
// synchronised). Made only by the object model, filled once right after
// it is made and then only read, so its getters take no lock; its count
// is atomic like every other object's, since clients may hand it to other
// threads.
#include <string>

#include "client/core/text/cbstr.h"
#include "client/idl/libraries.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CLibraryInfo : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CLibraryInfo, &CLSID_LibraryInfo>,
                     public IDispatchImpl<ILibraryInfo> {
 public:
  QV_INTERFACE_MAP_BEGIN(CLibraryInfo)
    QV_INTERFACE(ILibraryInfo)
    QV_INTERFACE_AS(IDispatch, ILibraryInfo)
  QV_INTERFACE_MAP_END()

  struct Values {
    CBstr domain;
    CBstr project;
    CBstr libraryName;
    CBstr lastSyncDate;
    CBstr importDate;
    CBstr importingUser;
    LONG libraryId = 0;
    CBstr baselineName;
    LONG baselineId = 0;
  };

  // A new object filled with the values, its ILibraryInfo face into info.
  static HRESULT Create(const Values& values, ILibraryInfo** info);
  // The short form: no synchronisation, import date or importing user.
  static HRESULT Create(const CBstr& domain, const CBstr& project, const CBstr& libraryName, LONG libraryId,
                        const CBstr& baselineName, LONG baselineId, ILibraryInfo** info);
  // From a used-by record of a server answer: record holds VT_BYREF and
  // the address of the CFrec; anything else is E_INVALIDARG. Missing
  // entries give an empty text or 0.
  static HRESULT CreateFromUsedBy(const VARIANT& record, ILibraryInfo** info);

  HRESULT get_Domain(BSTR* pVal) override;
  HRESULT get_Project(BSTR* pVal) override;
  HRESULT get_LibraryID(LONG* pVal) override;
  HRESULT get_LibraryName(BSTR* pVal) override;
  HRESULT get_LastSyncDate(BSTR* pVal) override;
  HRESULT get_ImportDate(BSTR* pVal) override;
  HRESULT get_ImportingUser(BSTR* pVal) override;
  HRESULT get_BaselineId(LONG* pVal) override;
  HRESULT get_BaselineName(BSTR* pVal) override;

 private:
  Values values_;
};
