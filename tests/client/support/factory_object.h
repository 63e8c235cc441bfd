#pragma once
// The COM frame of a test's factory: the factory faces, a thread-safe
// count, and E_NOTIMPL for every member the test does not give. A test's
// factory derives from it and overrides only what its test asks of it.
#include <atomic>

#include "client/idl/factory_base.h"

namespace qv::testing {

class FactoryObject : public IBaseFactory3 {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IBaseFactory::kIid || riid == IBaseFactory2::kIid ||
        riid == IBaseFactory3::kIid) {
      *ppv = static_cast<IBaseFactory3*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  HRESULT get_Item(VARIANT, IDispatch**) override { return E_NOTIMPL; }
  HRESULT NewList(BSTR, IList**) override { return E_NOTIMPL; }
  HRESULT get_Fields(IList**) override { return E_NOTIMPL; }
  HRESULT AddItem(VARIANT, IDispatch**) override { return E_NOTIMPL; }
  HRESULT RemoveItem(VARIANT) override { return E_NOTIMPL; }
  HRESULT get_Filter(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_History(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_FetchLevel(BSTR, SHORT*) override { return E_NOTIMPL; }
  HRESULT put_FetchLevel(BSTR, SHORT) override { return E_NOTIMPL; }
  HRESULT get_GroupingManager(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_GroupingSupported(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT InitializeFactoryEx(VARIANT) override { return E_NOTIMPL; }

 protected:
  FactoryObject() = default;
  // Release deletes through this class.
  virtual ~FactoryObject() = default;

 private:
  std::atomic<ULONG> count_{0};
};

}  // namespace qv::testing
