/*
 * Holds the steps the tree factories have in common around listing and adding. For a list, the
 * filter is sorted by name and the owner's key goes into the request. For an addition,
 * CheckAddArgument screens the argument first; the item is then made either unposted or under a
 * parent id. Whether a null argument is allowed depends on the factory's owner, read from its key
 * text.
 */
#include "client/entities/libraries/library_folders/tree_factory_support.h"

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/framework/factory_overrides/fetch_request_keys.h"
#include "client/framework/factory_overrides/name_order.h"

namespace {

constexpr UINT kEmptyParameterMessage = 236;

}  // namespace

bool HasOwnerFolder(CFactoryTemplateCore& factory) {
  CBstr owner;
  factory.GetOwnerKeyText(owner);
  // An owner id of 0 or less counts as no owner.
  return CExtensibleID::GetIdFromText(owner) > 0;
}

void AddOwnerFolder(CFactoryTemplateCore& factory, CFrec& request) {
  CBstr owner;
  factory.GetOwnerKeyText(owner);
  AddFetchRequestKeys(KeyTemplate::kOwned, owner, factory.GetOwnerTypeCode(), request);
}

CBstr SortedByName(CFactoryTemplateCore& factory, const CBstr& filter, const char16_t* nameColumn) {
  CBstr text = filter;
  // A filter that cannot be sorted is used as the caller gave it.
  OrderByNameColumn(factory, nameColumn, text);
  return text;
}

HRESULT NewListByName(CFactoryTemplateCore& factory, BSTR filter, const char16_t* nameColumn, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  // The try also covers building the CBstr and sorting the filter, not just the listing.
  try {
    return factory.NewListBody(SortedByName(factory, CBstr(filter), nameColumn), list);
  } catch (...) {
    return factory.Fail(5000, u"Unknown error");
  }
}

HRESULT CheckAddArgument(CFactoryTemplateCore& factory, const VARIANT& data) {
  const VARIANT& given = (data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal) ? *data.pvarVal : data;
  if (given.vt == VT_EMPTY) return E_INVALIDARG;
  if (given.vt == VT_NULL && !HasOwnerFolder(factory)) {
    const GUID source = factory.FieldType() ? factory.FieldType()->typeGuid : GUID{};
    return Global::MakeQvError(E_INVALIDARG, kEmptyParameterMessage, source, IID_IBaseFactory);
  }
  return S_OK;
}

HRESULT AddOfArgument(CFactoryTemplateCore& factory, const VARIANT& data, const char16_t* parentColumn,
                      CComPtr<IDispatch>& item) {
  const VARIANT& given = (data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal) ? *data.pvarVal : data;
  if (given.vt == VT_NULL) return factory.AddItemBody(given, &item);
  VARIANT parent;
  VariantInit(&parent);
  // A text "12" gives parent 12, while "abc" does not convert. A long holds no memory, so parent
  // needs no VariantClear.
  if (FAILED(VariantChangeType(&parent, &given, 0, VT_I4))) return E_INVALIDARG;
  return factory.AddUnderParent(given, parentColumn, parent.lVal, item);
}

HRESULT NewUnpostedItem(CFactoryTemplateCore& factory, IDispatch** item) {
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  // The factory marks the items it makes as new only for this one, under
  // its lock, as AddItem does.
  const CBaseFactory::ScopedLock guard(&factory);
  factory.SetItemNew(true);
  // Declared after guard and so destroyed before it: the mark is taken back while the lock is
  // still held, also when ItemBody fails or throws.
  struct ClearNew {
    CFactoryTemplateCore& factory;
    ~ClearNew() { factory.SetItemNew(false); }
  } clearNew{factory};
  return factory.ItemBody(none, item);
}
