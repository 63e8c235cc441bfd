#include "client/entities/libraries/libraries/library_factory.h"

#include "client/core/records/frec.h"
#include "client/entities/libraries/library_folders/tree_factory_support.h"
#include "client/entities/libraries/library_folders/tree_root.h"

namespace {

constexpr LONG kEventRefused = 1800;
constexpr LONG kNotCreated = 1421;

const VARIANT& Given(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

// A library the factory made is exportable.
HRESULT MakeExportable(IDispatch* item) {
  CComPtr<ILibTypeInternal> typed;
  if (!item || FAILED(item->QueryInterface(ILibTypeInternal::kIid, reinterpret_cast<void**>(&typed)))) return E_FAIL;
  return typed->SetLibType(LIBRARY_TYPE_EXPORTABLE);
}

}  // namespace

HRESULT CLibraryFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  AddOwnerFolder(*this, request);
  return S_OK;
}

HRESULT CLibraryFactory::NewList(BSTR Filter, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  try {
    return NewListBody(SortedByName(*this, CBstr(Filter), u"LIB_NAME"), pList);
  } catch (...) {
    return Fail(5000, u"Unknown error");
  }
}

HRESULT CLibraryFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  HRESULT hr = CheckAddArgument(*this, ItemData);
  if (FAILED(hr)) return hr;
  const VARIANT& given = Given(ItemData);
  CComPtr<IDispatch> made;
  if (given.vt == VT_NULL) {
    if (FAILED(hr = AddItemBody(given, &made))) return hr;
  } else {
    // A folder's id, converted as any VARIANT converts to a long; a text
    // that is no number names no folder.
    VARIANT folder;
    VariantInit(&folder);
    if (FAILED(VariantChangeType(&folder, &given, 0, VT_I4))) return E_INVALIDARG;
    if (FAILED(hr = AddInFolder(given, folder.lVal, made))) return hr;
  }
  if (FAILED(hr = MakeExportable(made.get()))) return hr;
  if (FAILED(hr = ClearLibraryTreeRoot(Link()))) return hr;
  *pItem = made.Detach();
  return S_OK;
}

HRESULT CLibraryFactory::AddInFolder(const VARIANT& data, LONG folderId, CComPtr<IDispatch>& item) {
  const CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Fail(kEventRefused, u"This method is disabled by event handler.");
  }
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  request.AddLong(u"LIB_PARENT_ID", folderId);
  CBstr answerText;
  HRESULT hr = CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, answerText);
  if (FAILED(hr)) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  const LONG id = answer.GetLong(u"ID");
  if (id <= 0) return Fail(kNotCreated, u"Server failed to create requested object");
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  if (FAILED(hr = ItemBody(key, &item))) return hr;
  VARIANT added;
  VariantInit(&added);
  added.vt = VT_DISPATCH;
  added.pdispVal = item.get();  // borrowed for the event
  link.NotifyAddItem(TableName(), added);
  return S_OK;
}

HRESULT CLibraryFactory::RemoveItem(VARIANT ItemKey) {
  HRESULT hr = CKeyedFactory::RemoveItem(ItemKey);
  if (FAILED(hr)) return hr;
  return ClearLibraryTreeRoot(Link());
}

void RegisterLibraryFactory() { InstallKeyedFactory<CLibraryFactory>(u"CLibraryFactory"); }

void UnregisterLibraryFactory() { RemoveKeyedFactory(u"CLibraryFactory"); }
