#pragma once
// CExtendedStorageProxy: the extended storage that entities and the
// connection hand out. It forwards to one CProjectRepository, turns saves
// away when its owner may not save, and after a save marks the owning
// test as changed on the server (the version stamp).
#include <string>

#include "client/core/link/server_link.h"
#include "client/entities/defects/repository/project_repository.h"

class CExtendedStorageProxy : public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CExtendedStorageProxy, &CLSID_ExtendedStorage>,
                              public IDispatchImpl<IExtendedStorage>,
                              public IExtendedStorageInternal2,
                              public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CExtendedStorageProxy)
    QV_INTERFACE(IExtendedStorage)
    QV_INTERFACE_AS(IDispatch, IExtendedStorage)
    QV_INTERFACE(IExtendedStorageInternal)
    QV_INTERFACE(IExtendedStorageInternal2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new proxy over a new repository bound to a copy of the link.
  static CComPtr<CComObject<CExtendedStorageProxy>> Create(const CRemApiLinkXPtr& link, bool saveAllowed,
                                               std::u16string fallbackServerPath);

  CProjectRepository& Inner() { return *inner_; }

  // The test whose files lie below the path: the component after the
  // project's test repository, else the text after "Test_"; empty when
  // neither names one.
  static std::u16string TestIdOfPath(std::u16string_view path, std::u16string_view testRepository);
  // Sends the version stamp of the test the server path belongs to;
  // nothing without one.
  HRESULT UpdateTestVerStamp();
  HRESULT UpdateVerStampForPath(const std::u16string& serverPath);

  // The inner storage's SaveFrom, its result and stamp as Save gives them.
  // It is not turned away when the owner may not save: the caller asks
  // the owner itself right before, and an upload that silently did
  // nothing would be taken for done.
  HRESULT SaveFrom(const std::u16string& clientPath, const std::u16string& serverPath, BSTR filter, bool synchronize,
                   CProjectRepository::ActionDone done = {});

  HRESULT get_Root(IDispatch** pVal) override { return inner_->get_Root(pVal); }
  HRESULT Load(BSTR Filter, VARIANT_BOOL Synchronize, BSTR* RootPath) override {
    return inner_->Load(Filter, Synchronize, RootPath);
  }
  HRESULT Save(BSTR Filter, VARIANT_BOOL Synchronize) override;
  HRESULT Delete(BSTR Filter, LONG DeleteType) override { return inner_->Delete(Filter, DeleteType); }
  HRESULT get_ServerPath(BSTR* pVal) override { return inner_->get_ServerPath(pVal); }
  HRESULT put_ServerPath(BSTR newVal) override { return inner_->put_ServerPath(newVal); }
  HRESULT get_ClientPath(BSTR* pVal) override { return inner_->get_ClientPath(pVal); }
  HRESULT put_ClientPath(BSTR newVal) override { return inner_->put_ClientPath(newVal); }
  HRESULT Cancel() override { return inner_->Cancel(); }
  HRESULT get_ActionFinished(LONG* pVal) override { return inner_->get_ActionFinished(pVal); }
  HRESULT Progress(LONG* Total, LONG* Current, VARIANT* FileList) override {
    return inner_->Progress(Total, Current, FileList);
  }
  HRESULT GetLastError() override { return inner_->GetLastError(); }
  HRESULT SaveEx(BSTR Filter, VARIANT_BOOL Synchronize, VARIANT* FileList, VARIANT_BOOL* NonFatal) override;
  HRESULT LoadEx(BSTR Filter, VARIANT_BOOL Synchronize, VARIANT* FileList, VARIANT_BOOL* NonFatal,
                 BSTR* RootPath) override {
    return inner_->LoadEx(Filter, Synchronize, FileList, NonFatal, RootPath);
  }
  // Forwarded as they are: no save guard, no version stamp.
  HRESULT SaveSync(BSTR Filter, VARIANT_BOOL Zip) override { return inner_->SaveSync(Filter, Zip); }
  HRESULT LoadSync(BSTR Filter, VARIANT_BOOL Zip) override { return inner_->LoadSync(Filter, Zip); }
  HRESULT GetEntityDownloadSize(BSTR Filter, VARIANT_BOOL Zip, LONG* Size) override {
    return inner_->GetEntityDownloadSize(Filter, Zip, Size);
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  CRemApiLinkXPtr link_;
  bool saveAllowed_ = true;
  CComPtr<IExtendedStorage> innerRef_;  // keeps inner_ alive
  CProjectRepository* inner_ = nullptr;

  // Save's answer to a failure of the inner storage.
  static HRESULT SaveFailure(HRESULT hr);
};
