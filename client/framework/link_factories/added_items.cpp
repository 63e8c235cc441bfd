/*
 * Fetches an item the server has just made by giving its numeric id, as text, to the factory's
 * ItemBody within the shared hand-out step.
 */
#include "client/framework/link_factories/added_items.h"

#include "client/core/text/cbstr.h"
#include "client/framework/factory_template/added_item.h"

HRESULT HandOutAddedByTextKey(CFactoryTemplateCore& factory, LONG id, IDispatch** item) {
  return HandOutAddedItem(factory.Link(), factory.TableName(), item, [&](IDispatch** made) {
    VARIANT key;
    VariantInit(&key);
    CBstr(id).CopyToVariant(&key);
    const HRESULT hr = factory.ItemBody(key, made);
    VariantClear(&key);
    return hr;
  });
}
