#include "client/framework/factory_template/factory_item.h"

#include <new>

#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"

namespace {

template <class W, class... Args>
HRESULT MakeItem(const CRemApiLinkXPtr& link, const std::shared_ptr<CQvBaseField>& entity, IDispatch** item,
                 Args&&... args) {
  CComObject<W>* made = nullptr;
  HRESULT hr = E_OUTOFMEMORY;
  try {
    hr = CComObject<W>::CreateInstance(&made, std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  if (!made) return E_OUTOFMEMORY;
  CComPtr<IUnknown> held(static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(made)));
  if (FAILED(hr = AttachEntityToWrapper(held.get(), link, entity))) return hr;
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(item));
}

}  // namespace

HRESULT CreateFactoryItem(const FactoryClass& row, const CRemApiLinkXPtr& link,
                          const std::shared_ptr<CQvBaseField>& entity, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!entity) return E_INVALIDARG;
  if (const LONG kind = WrapperExtensionKindOf(row); kind >= 0) {
    if (row.Has(kBatchLock)) return MakeItem<CExtensibleFactoryItem<CLockingFactoryItem>>(link, entity, item, kind);
    return MakeItem<CExtensibleFactoryItem<CFactoryItem>>(link, entity, item, kind);
  }
  // No class both locks its lists in one request and names its items.
  if (row.Has(kBatchLock)) return MakeItem<CLockingFactoryItem>(link, entity, item);
  if (row.nameColumn.empty()) return MakeItem<CFactoryItem>(link, entity, item);
  return MakeItem<CNamedFactoryItem>(link, entity, item, row.nameColumn);
}
