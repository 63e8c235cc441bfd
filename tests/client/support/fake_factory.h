#pragma once
// A factory for the tests of the factory cache and the connection's
// getters: it remembers its class, its entity-type record and the link it
// was bound with, binds with a result the test chooses, and answers an
// item per id, the same object for the same id.
#include <atomic>
#include <map>
#include <string>

#include "client/core/factories/object_type_table.h"
#include "client/core/link/server_link.h"
#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"

namespace qv::testing {

class FakeFactory final : public IBaseFactory3 {
 public:
  FakeFactory(std::u16string cls, const EntityTypeInfo* record, HRESULT bindResult)
      : cls_(std::move(cls)), record_(record), bindResult_(bindResult) {}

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

  HRESULT get_Item(VARIANT key, IDispatch** item) override {
    if (key.vt != VT_I4) return E_INVALIDARG;
    CComPtr<IDispatch>& made = items_[key.lVal];
    if (!made) made = new FakeFactory(u"item", nullptr, S_OK);
    return made.CopyTo(item);
  }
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
  HRESULT InitializeFactoryEx(VARIANT link) override {
    // The link travels by address in an empty VARIANT; the factory keeps
    // its own copy, sharing the session.
    if (link.vt != VT_EMPTY || !link.byref) return E_INVALIDARG;
    boundTo = *static_cast<const CRemApiLinkXPtr*>(link.byref);
    return bindResult_;
  }

  const std::u16string& Class() const { return cls_; }
  const EntityTypeInfo* Record() const { return record_; }
  CRemApiLinkXPtr boundTo;

 private:
  std::u16string cls_;
  const EntityTypeInfo* record_;
  HRESULT bindResult_;
  std::atomic<ULONG> count_{0};
  std::map<LONG, CComPtr<IDispatch>> items_;
};

inline FakeFactory* AsFake(IDispatch* factory) { return static_cast<FakeFactory*>(static_cast<IBaseFactory3*>(factory)); }

}  // namespace qv::testing
