#pragma once
// Small stand-ins around a factory list made without a factory: an owner
// that records what the list asks of it, an object that counts who holds
// it, and the values the tests put in.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/factories/factory_list_items.h"
#include "client/core/text/cbstr.h"
#include "client/idl/list.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/com/com_ptr.h"
#include "tests/client/framework/lists/post_item.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {

// A VARIANT that lends an object the caller holds: passed by value, never
// cleared.
inline VARIANT ObjectValue(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  return v;
}

// An object that stands for an entity in a list; nothing is posted here.
class ListedItem final : public PostItem {
 public:
  ListedItem() : PostItem(u"") {}
  HRESULT _DoPost_(BSTR, BSTR*, LONG) override { return E_NOTIMPL; }
  HRESULT _AfterPost_(BSTR, IDispatch*, LONG) override { return S_OK; }
};

// The owner of a list: the object of a key is a new item; Refresh's keys
// are the ones a test sets; the texts the list asked with are kept.
class RecordingItemSource final : public IFactoryListItemSource {
 public:
  HRESULT FetchIds(const CBstr& text, VARIANT* ids) override {
    askedTexts.push_back(std::u16string(text.View()));
    if (failRefresh) failRefresh();
    VariantInit(ids);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(refreshKeys.size()));
    for (LONG i = 0; i < static_cast<LONG>(refreshKeys.size()); ++i) {
      VARIANT key = NumberArg(refreshKeys[static_cast<std::size_t>(i)]);
      SafeArrayPutElement(array, &i, &key);
    }
    ids->vt = VT_ARRAY | VT_VARIANT;
    ids->parray = array;
    return S_OK;
  }
  HRESULT FetchItem(const VARIANT&, IDispatch** item) override {
    auto* made = new ListedItem();
    made->AddRef();
    *item = made;
    return S_OK;
  }
  void PlaceItem(IDispatch*, IListKeys&, std::size_t) override {}
  HRESULT Post(const CBstr&) override { return S_OK; }
  HRESULT GetFields(IList**) override { return E_NOTIMPL; }

  std::vector<LONG> refreshKeys;
  // Run as the keys are asked for; may throw.
  std::function<void()> failRefresh;
  std::vector<std::u16string> askedTexts;
};

// An object whose holders can be counted.
class HolderCount final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }

  ULONG references = 0;
};

inline LONG CountOf(IList* list) {
  LONG count = -1;
  list->get_Count(&count);
  return count;
}

inline LONG TotalOf(IUnknown* list) {
  CComPtr<ISupportTotalCount> total;
  if (FAILED(list->QueryInterface(ISupportTotalCount::kIid, reinterpret_cast<void**>(&total)))) return -2;
  LONG count = -2;
  total->get_TotalCount(&count);
  return count;
}

}  // namespace qv::testing
