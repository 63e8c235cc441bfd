/*
 * Gets from a list position to an entity and its id text in steps: the VARIANT's object, its
 * IBaseField, then its ID. EntityAt chains these steps for callers that must have an entity at the
 * position. CopyListItems builds on it and so stops at the first item that is none, whereas
 * JoinListItemIds takes the steps itself in order to pass over such items.
 */
#include "client/framework/children_lists/list_item_helpers.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "platform/errors/com_error.h"

// The pointer is borrowed from the item: no reference is added, so it must not be used once the
// VARIANT is cleared.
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

CComPtr<IBaseField> EntityOfItem(const VARIANT& item) {
  CComPtr<IBaseField> entity;
  IUnknown* object = ObjectOfItem(item);
  if (object && FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) entity.Release();
  return entity;
}

HRESULT IdTextOf(IBaseField* entity, std::u16string& idText) {
  HeldValue id;
  const HRESULT hr = entity->get_ID(&id.v);
  if (SUCCEEDED(hr)) idText = CBstr::FromVariant(id.v);
  return hr;
}

HRESULT EntityAt(IList* list, LONG position, CComPtr<IBaseField>& entity, std::u16string& idText) {
  // The item is cleared on return, but the entity stays valid because QueryInterface gave it a
  // reference of its own.
  HeldValue item;
  const HRESULT hr = list->get_Item(position, &item.v);
  if (FAILED(hr)) return hr;
  entity = EntityOfItem(item.v);
  if (!entity) return E_NOINTERFACE;
  return IdTextOf(entity.get(), idText);
}

HRESULT CopyListItems(IList* list, ItemsById& items) {
  if (!list) return E_POINTER;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 1; i <= count; ++i) {
    // Every parent must be found again by its id: an item that is no
    // entity cannot be, so the call fails rather than lose it.
    CComPtr<IBaseField> entity;
    std::u16string id;
    if (FAILED(hr = EntityAt(list, i, entity, id))) return hr;
    items[id] = entity;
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
      // The assignment inside the call keeps hr current, and a failure leaves through the ComError
      // handler below, which attaches the error information.
      qv::ThrowIfFailed(hr = list->get_Item(i, &item.v));
      const CComPtr<IBaseField> entity = EntityOfItem(item.v);
      if (!entity) continue;
      std::u16string one;
      if (FAILED(hr = IdTextOf(entity.get(), one))) {
        ids = CBstr(std::move(text));
        return hr;
      }
      if (!one.empty()) text += one + u",";
    }
  } catch (const qv::ComError& error) {
    ids = CBstr(std::move(text));
    return Global::MakeQvError(error, GUID{}, GUID{});
  } catch (...) {
    ids = CBstr(std::move(text));
    return Global::MakeQvError(5000, u"Unknown error", GUID{}, GUID{});
  }
  // Ids 7, an empty one and 12 have made "7,12,"; dropping the last comma gives "7,12".
  if (!text.empty()) text.pop_back();
  ids = CBstr(std::move(text));
  return hr;
}
