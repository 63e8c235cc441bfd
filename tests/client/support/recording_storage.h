#pragma once
// An extended storage for tests that moves no file: it keeps the folders
// and the root it was given (IExtendedStorageRoot) and records every
// deletion asked of it. The
// fake service maker hands it out when a test sets makeStorage to
// RecordingStorage::Maker(...).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/core/project/extended_storage_root.h"
#include "client/core/project/project_services.h"
#include "client/idl/repository.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

namespace qv::testing {

class RecordingStorage : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IExtendedStorage> {
 public:
  QV_INTERFACE_MAP_BEGIN(RecordingStorage)
    QV_INTERFACE(IExtendedStorage)
    QV_INTERFACE_AS(IDispatch, IExtendedStorage)
  QV_INTERFACE_MAP_END()

  struct Deletion {
    std::u16string filter;
    LONG type = 0;
  };
  // What every storage of one maker saw, in the order they were made.
  struct Record {
    std::u16string root;
    std::u16string clientPath;
    std::u16string serverPath;
    std::vector<Deletion> deletions;
  };
  using Records = std::vector<std::shared_ptr<Record>>;

  // A maker for FakeServiceMaker::makeStorage; each storage it makes adds
  // its record to `records`.
  static auto Maker(std::shared_ptr<Records> records) {
    return [records]() -> std::shared_ptr<IExtendedStorageObject> {
      CComObject<RecordingStorage>* made = nullptr;
      if (FAILED(CComObject<RecordingStorage>::CreateInstance(&made))) return nullptr;
      CComPtr<IExtendedStorage> held(made);
      records->push_back(made->record_);
      return std::make_shared<Setup>(std::move(held), made->record_);
    };
  }

  HRESULT get_Root(IDispatch** pVal) override {
    if (pVal) *pVal = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Load(BSTR, VARIANT_BOOL, BSTR* RootPath) override {
    if (RootPath) *RootPath = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Save(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT Delete(BSTR Filter, LONG DeleteType) override {
    record_->deletions.push_back({std::u16string(qv::BstrView(Filter)), DeleteType});
    return S_OK;
  }
  HRESULT get_ServerPath(BSTR* pVal) override { return Copy(record_->serverPath, pVal); }
  HRESULT put_ServerPath(BSTR newVal) override {
    record_->serverPath = qv::BstrView(newVal);
    return S_OK;
  }
  HRESULT get_ClientPath(BSTR* pVal) override { return Copy(record_->clientPath, pVal); }
  HRESULT put_ClientPath(BSTR newVal) override {
    record_->clientPath = qv::BstrView(newVal);
    return S_OK;
  }
  HRESULT Cancel() override { return S_OK; }
  HRESULT get_ActionFinished(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = 1;
    return S_OK;
  }
  HRESULT Progress(LONG*, LONG*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetLastError() override { return S_OK; }
  HRESULT SaveEx(BSTR, VARIANT_BOOL, VARIANT*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT LoadEx(BSTR, VARIANT_BOOL, VARIANT*, VARIANT_BOOL*, BSTR* RootPath) override {
    if (RootPath) *RootPath = nullptr;
    return E_NOTIMPL;
  }

 private:
  // The face the client core sets a new storage up through.
  class Setup final : public IExtendedStorageObject, public IExtendedStorageRoot {
   public:
    Setup(CComPtr<IExtendedStorage> storage, std::shared_ptr<Record> record)
        : storage_(std::move(storage)), record_(std::move(record)) {}
    HRESULT SetRoot(const CBstr& root) override {
      record_->root = root.Str();
      return S_OK;
    }
    HRESULT SetClientPath(const CBstr& path) override {
      record_->clientPath = path.Str();
      return S_OK;
    }
    HRESULT SetServerPath(const CBstr& path) override {
      record_->serverPath = path.Str();
      return S_OK;
    }
    HRESULT QueryDispatch(IDispatch** storage) override {
      if (!storage) return E_POINTER;
      *storage = storage_.get();
      (*storage)->AddRef();
      return S_OK;
    }

   private:
    CComPtr<IExtendedStorage> storage_;
    std::shared_ptr<Record> record_;
  };

  static HRESULT Copy(const std::u16string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = qv::AllocBstr(text);
    return S_OK;
  }

  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

}  // namespace qv::testing
