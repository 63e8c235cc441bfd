#include "client/entities/releases/release_folders/release_folder_factory.h"

#include "client/entities/libraries/library_folders/tree_factory_support.h"
#include "client/entities/releases/release_folders/tree_root.h"
#include "platform/automation/safearray.h"

namespace {

constexpr LONG kEventRefused = 1800;
constexpr LONG kWrongElementCount = 5103;

// Frees a VARIANT on every path.
struct HeldVariant {
  VARIANT value;
  HeldVariant() { VariantInit(&value); }
  ~HeldVariant() { VariantClear(&value); }
  HeldVariant(const HeldVariant&) = delete;
  HeldVariant& operator=(const HeldVariant&) = delete;
};

const VARIANT& Given(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

// The array of VARIANTs the argument holds, directly or by reference.
SAFEARRAY* VariantArrayOf(const VARIANT& data) {
  if (data.vt == (VT_ARRAY | VT_VARIANT)) return data.parray;
  if (data.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && data.pparray) return *data.pparray;
  return nullptr;
}

}  // namespace

HRESULT CReleaseFolderFactory::get_Root(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  VARIANT root;
  VariantInit(&root);
  root.vt = VT_I4;
  root.lVal = kReleaseRootFolderId;
  return ItemBody(root, pVal);
}

HRESULT CReleaseFolderFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  AddOwnerFolder(*this, request);
  return S_OK;
}

HRESULT CReleaseFolderFactory::NewList(BSTR Filter, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  try {
    return NewListBody(SortedByName(*this, CBstr(Filter), u"RF_NAME"), pList);
  } catch (...) {
    return Fail(5000, u"Unknown error");
  }
}

HRESULT CReleaseFolderFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  HRESULT hr = CheckAddArgument(*this, ItemData);
  if (FAILED(hr)) return hr;
  const VARIANT& given = Given(ItemData);
  CComPtr<IDispatch> made;
  if (given.vt == VT_NULL) {
    hr = AddItemBody(given, &made);
  } else if (VariantArrayOf(given)) {
    hr = AddFromArray(given, &made);
  } else {
    // Nothing else names a folder to make: refused rather than answered
    // with success and no item.
    return E_INVALIDARG;
  }
  if (FAILED(hr)) return hr;
  if (FAILED(hr = ClearReleaseTreeRoot(Link()))) return hr;
  *pItem = made.Detach();
  return S_OK;
}

HRESULT CReleaseFolderFactory::AddFromArray(const VARIANT& data, IDispatch** item) {
  const CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Fail(kEventRefused, u"This method is disabled by event handler.");
  }
  SAFEARRAY* array = VariantArrayOf(data);
  LONG lower = 0;
  LONG upper = 0;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = SafeArrayGetUBound(array, 1, &upper))) return hr;
  if (upper != lower + 1) return Fail(kWrongElementCount, u"Wrong number of array elements.");
  HeldVariant parentElement;
  HeldVariant nameElement;
  LONG index = lower;
  if (FAILED(hr = SafeArrayGetElement(array, &index, &parentElement.value))) return hr;
  index = lower + 1;
  if (FAILED(hr = SafeArrayGetElement(array, &index, &nameElement.value))) return hr;
  HeldVariant parent;
  if (FAILED(hr = VariantChangeType(&parent.value, &parentElement.value, 0, VT_I4))) return hr;
  HeldVariant name;
  if (FAILED(hr = VariantChangeType(&name.value, &nameElement.value, 0, VT_BSTR))) return hr;

  CComPtr<IDispatch> made;
  if (FAILED(hr = NewUnpostedItem(*this, &made))) return hr;
  CComPtr<IReleaseFolder> folder;
  if (FAILED(hr = made->QueryInterface(IReleaseFolder::kIid, reinterpret_cast<void**>(&folder)))) return hr;
  if (FAILED(hr = folder->put_Name(name.value.bstrVal))) return hr;
  BSTR column = SysAllocString(u"RF_PARENT_ID");
  hr = folder->put_Field(column, parent.value);
  SysFreeString(column);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = folder->Post())) return hr;
  VARIANT added;
  VariantInit(&added);
  added.vt = VT_DISPATCH;
  added.pdispVal = made.get();  // borrowed for the event
  link.NotifyAddItem(TableName(), added);
  *item = made.Detach();
  return S_OK;
}

HRESULT CReleaseFolderFactory::RemoveItem(VARIANT ItemKey) {
  HRESULT hr = CKeyedFactory::RemoveItem(ItemKey);
  if (FAILED(hr)) return hr;
  return ClearReleaseTreeRoot(Link());
}

void RegisterReleaseFolderFactory() { InstallKeyedFactory<CReleaseFolderFactory>(u"CReleaseFolderFactory"); }

void UnregisterReleaseFolderFactory() { RemoveKeyedFactory(u"CReleaseFolderFactory"); }
