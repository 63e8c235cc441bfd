#pragma once
// What the link and trace factories do alike when a caller adds to them:
// a null key is the template's new item, anything else is posted at once,
// and an item the server made is fetched and announced to the connection.
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/link_factories/link_targets.h"

// AddItem's body: a null key (given directly or by reference) makes the
// template's new item, with its adding event; otherwise the cached lists
// go first, an empty key is E_INVALIDARG and post gets the key as the
// caller passed it. An exception on the way is the factory's error.
template <class Post>
HRESULT AddOrPostItem(CFactoryTemplateCore& factory, const VARIANT& given, IDispatch** item, Post post) {
  return factory.FailOnThrow([&]() -> HRESULT {
    const VARIANT& data = Referred(given);
    if (data.vt == VT_NULL) return factory.AddItemBody(data, item);
    const HRESULT hr = factory.InvalidateListCache();
    if (FAILED(hr)) return hr;
    if (data.vt == VT_EMPTY) return E_INVALIDARG;
    return post(given, item);
  });
}

// The item the server made with the id, as get_Item finds it by the id's
// text, handed out after the connection's item-added event.
HRESULT HandOutAddedByTextKey(CFactoryTemplateCore& factory, LONG id, IDispatch** item);
