#pragma once
// A stand-in for an item of a list that takes part in the list's post the
// way an entity does: it gives a fixed POST record (running a hook first,
// when a test sets one) and leaves sending and answering to each test.
#include <functional>
#include <string>
#include <utility>

#include "client/idl/entity_base.h"
#include "platform/automation/bstr.h"

namespace qv::testing {

class PostItem : public IDispatch, public _IBaseFieldPost {
 public:
  explicit PostItem(std::u16string record) : record_(std::move(record)) {}
  virtual ~PostItem() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
    } else if (riid == _IBaseFieldPost::kIid) {
      *ppv = static_cast<_IBaseFieldPost*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT _BeforePost_(BSTR, BSTR* record, IDispatch*, LONG) override {
    if (beforePost) std::exchange(beforePost, nullptr)();
    *record = SysAllocString(u"{METHOD:POST}");
    return S_OK;
  }
  HRESULT BuildPostRecord(BSTR records, BSTR* appended) override {
    *appended = SysAllocString((std::u16string(qv::BstrView(records)) + record_).c_str());
    return S_OK;
  }

  // Runs once, the next time the list asks the item for its record.
  std::function<void()> beforePost;

 private:
  std::u16string record_;
  ULONG references_ = 0;
};

}  // namespace qv::testing
