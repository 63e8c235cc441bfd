#include "client/framework/children_lists/list_item_helpers.h"

#include <exception>
#include <string>

#include "client/core/errors/global_errors.h"
#include "platform/errors/com_error.h"

IUnknown* ObjectOfItem(const VARIANT& item) {
  switch (item.vt) {
    case VT_DISPATCH:
      return item.pdispVal;
    case VT_UNKNOWN:
      return item.punkVal;
    case VT_DISPATCH | VT_BYREF:
      return item.ppdispVal ? *item.ppdispVal : nullptr;
    case VT_UNKNOWN | VT_BYREF:
      return item.ppunkVal ? *item.ppunkVal : nullptr;
    default:
      return nullptr;
  }
}

HRESULT CopyListItems(IList* list, ItemsById& items) {
  if (!list) return E_POINTER;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 1; i <= count; ++i) {
    HeldValue item;
    if (FAILED(hr = list->get_Item(i, &item.v))) return hr;
    IUnknown* object = ObjectOfItem(item.v);
    CComPtr<IBaseField> entity;
    // Every parent must be found again by its id: an item that is no
    // entity cannot be, so the call fails rather than lose it.
    if (!object || FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity))) || !entity) {
      return E_NOINTERFACE;
    }
    HeldValue id;
    if (FAILED(hr = entity->get_ID(&id.v))) return hr;
    items[CBstr::FromVariant(id.v)] = entity;
  }
  return hr;
}

HRESULT JoinListItemIds(IList* list, CBstr& ids) {
  if (!list) return E_POINTER;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  std::u16string text;
  try {
    for (LONG i = 1; i <= count; ++i) {
      HeldValue item;
      qv::ThrowIfFailed(hr = list->get_Item(i, &item.v));
      IUnknown* object = ObjectOfItem(item.v);
      CComPtr<IBaseField> entity;
      if (!object || FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity))) || !entity) {
        continue;
      }
      HeldValue id;
      if (FAILED(hr = entity->get_ID(&id.v))) {
        ids = CBstr(std::move(text));
        return hr;
      }
      const std::u16string one = CBstr::FromVariant(id.v);
      if (!one.empty()) text += one + u",";
    }
  } catch (const qv::ComError& error) {
    ids = CBstr(std::move(text));
    return Global::MakeQvError(error, GUID{}, GUID{});
  } catch (const std::exception&) {
    ids = CBstr(std::move(text));
    return Global::MakeQvError(5000, u"Unknown error", GUID{}, GUID{});
  }
  if (!text.empty()) text.pop_back();
  ids = CBstr(std::move(text));
  return hr;
}
