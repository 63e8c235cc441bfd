/*
 * Turns a text of ids into the entities it names with one list request instead of one request per
 * id. The ids are parsed to numbers, joined into a filter condition on the key column, and the
 * filter's text is handed to the factory's list. The answer is indexed by id and then walked in
 * the order of the text, which gives either the first entity found or a list of them.
 */
#include "client/entities/releases/releases/id_list_items.h"

#include <map>
#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/idl/entity_base.h"
#include "client/idl/filter.h"
#include "platform/com/com_ptr.h"

namespace {

// The numeric ids of the text; pieces that are no number name nothing.
std::vector<LONG> IdsOf(const CBstr& ids) {
  std::vector<CBstr> pieces;
  ids.SplitToList(u";", pieces);
  std::vector<LONG> numbers;
  for (const CBstr& piece : pieces) {
    VARIANT text;
    VariantInit(&text);
    piece.CopyToVariant(&text);
    VARIANT number;
    VariantInit(&number);
    // Zero and negative numbers are dropped like text that does not convert: "12;x;0;7" gives 12
    // and 7.
    if (SUCCEEDED(VariantChangeType(&number, &text, 0, VT_I4)) && number.lVal > 0) numbers.push_back(number.lVal);
    VariantClear(&text);
    VariantClear(&number);
  }
  return numbers;
}

}  // namespace

HRESULT ItemsOfIdText(CFactoryTemplateCore& factory, const CBstr& keyColumn, const CBstr& ids, bool single,
                      VARIANT* value) {
  if (!value) return E_POINTER;
  // The old content is released here, so the caller must pass an initialized variant.
  VariantClear(value);
  const std::vector<LONG> numbers = IdsOf(ids);
  if (numbers.empty()) return S_OK;
  std::u16string condition;
  // Ids 12 and 7 become the condition "12 Or 7".
  for (const LONG id : numbers) {
    if (!condition.empty()) condition += u" Or ";
    condition += CBstr(id).View();
  }
  CComPtr<IDispatch> made;
  HRESULT hr = factory.NewFilter(&made);
  if (FAILED(hr)) return hr;
  CComPtr<IQvFilter> filter;
  // When made is null, hr still holds the success of NewFilter, so the failure code has to be
  // chosen separately.
  if (!made || FAILED(hr = made->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) {
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  BSTR column = keyColumn.AllocSysString();
  BSTR selected = CBstr(std::move(condition)).AllocSysString();
  hr = filter->put_Filter(column, selected);
  SysFreeString(column);
  SysFreeString(selected);
  if (FAILED(hr)) return hr;
  BSTR text = nullptr;
  if (FAILED(hr = filter->get_Text(&text))) return hr;
  const CBstr filterText(text, false);
  CComPtr<IList> listed;
  if (FAILED(hr = factory.NewListBody(filterText, &listed))) return hr;
  if (!listed) return E_POINTER;
  // The answer comes in the list's order; the caller's order is the text's.
  std::map<LONG, CComPtr<IDispatch>> byId;
  LONG count = 0;
  if (FAILED(hr = listed->get_Count(&count))) return hr;
  // List positions start at 1, so the last one is count itself.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = listed->get_Item(i, &item))) return hr;
    CComPtr<IBaseField> entity;
    if (item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) {
      VARIANT id;
      VariantInit(&id);
      VARIANT number;
      VariantInit(&number);
      if (SUCCEEDED(entity->get_ID(&id)) && SUCCEEDED(VariantChangeType(&number, &id, 0, VT_I4))) {
        // The map holds its own reference, which keeps the entity alive once the item is cleared
        // below.
        byId[number.lVal] = CComPtr<IDispatch>(item.pdispVal);
      }
      VariantClear(&id);
      VariantClear(&number);
    }
    VariantClear(&item);
  }
  CComPtr<IList> items;
  if (FAILED(hr = CVariantList::CreateList(&items))) return hr;
  CComPtr<IDispatch> first;
  for (const LONG id : numbers) {
    const auto found = byId.find(id);
    // Entries stay in the map after use, so an id named twice appears twice: "7;12;7" gives three
    // entries.
    if (found == byId.end()) continue;
    if (!first) first = found->second;
    VARIANT entry;
    VariantInit(&entry);
    entry.vt = VT_DISPATCH;
    entry.pdispVal = found->second.get();  // borrowed for the add
    if (FAILED(hr = items->Add(entry))) return hr;
  }
  if (!first) return S_OK;
  value->vt = VT_DISPATCH;
  // Detach hands the reference over to value, and the caller releases it with VariantClear. For a
  // single item the list built above is simply dropped.
  value->pdispVal = single ? first.Detach() : static_cast<IDispatch*>(items.Detach());
  return S_OK;
}
