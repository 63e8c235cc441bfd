#include "client/framework/link_factories/added_items.h"

#include "client/core/text/cbstr.h"
#include "platform/com/com_ptr.h"

HRESULT HandOutAddedItem(CFactoryTemplateCore& factory, LONG id, IDispatch** item) {
  VARIANT key;
  VariantInit(&key);
  CBstr(id).CopyToVariant(&key);
  CComPtr<IDispatch> fetched;
  const HRESULT hr = factory.ItemBody(key, &fetched);
  VariantClear(&key);
  if (FAILED(hr)) return hr;
  VARIANT added;
  VariantInit(&added);
  added.vt = VT_DISPATCH;
  added.pdispVal = fetched.get();  // borrowed for the event
  factory.Link().NotifyAddItem(factory.TableName(), added);
  *item = fetched.Detach();
  return S_OK;
}
