#include "client/entities/libraries/library_parts/library_part_factory.h"

#include "client/core/records/frec.h"
#include "client/entities/libraries/library_folders/tree_factory_support.h"
#include "client/entities/libraries/library_folders/tree_root.h"

namespace {

constexpr LONG kEventRefused = 1800;
constexpr LONG kNotCreated = 1421;

const VARIANT& Given(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

}  // namespace

HRESULT CLibraryPartFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  AddOwnerFolder(*this, request);
  return S_OK;
}

HRESULT CLibraryPartFactory::NewList(BSTR Filter, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  try {
    return NewListBody(SortedByName(*this, CBstr(Filter), u"LIBPRT_NAME"), pList);
  } catch (...) {
    return Fail(5000, u"Unknown error");
  }
}

HRESULT CLibraryPartFactory::get_CanModifyParts(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_CanModifyParts", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return S_OK;
}

HRESULT CLibraryPartFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  try {
    HRESULT hr = CheckAddArgument(*this, ItemData);
    if (FAILED(hr)) return hr;
    const VARIANT& given = Given(ItemData);
    CComPtr<IDispatch> made;
    if (given.vt == VT_NULL) {
      if (FAILED(hr = AddItemBody(given, &made))) return hr;
    } else {
      // A library's id, converted as any VARIANT converts to a long; a text
      // that is no number names no library.
      VARIANT library;
      VariantInit(&library);
      if (FAILED(VariantChangeType(&library, &given, 0, VT_I4))) return E_INVALIDARG;
      if (FAILED(hr = AddInLibrary(given, library.lVal, made))) return hr;
    }
    if (FAILED(hr = ClearLibraryTreeRoot(Link()))) return hr;
    *pItem = made.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CLibraryPartFactory::AddInLibrary(const VARIANT& data, LONG libraryId, CComPtr<IDispatch>& item) {
  const CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Fail(kEventRefused, u"This method is disabled by event handler.");
  }
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  request.AddLong(u"LIBPRT_LIB_ID", libraryId);
  CBstr answerText;
  HRESULT hr = CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, answerText);
  if (FAILED(hr)) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  const LONG id = answer.GetLong(u"ID");
  if (id <= 0) return Fail(kNotCreated, u"Server failed to create requested object");
  return HandOutAdded(id, link, item);
}

HRESULT CLibraryPartFactory::RemoveItem(VARIANT ItemKey) {
  HRESULT hr = CKeyedFactory::RemoveItem(ItemKey);
  if (FAILED(hr)) return hr;
  return ClearLibraryTreeRoot(Link());
}

void RegisterLibraryPartFactory() { InstallKeyedFactory<CLibraryPartFactory>(u"CLibraryPartFactory"); }

void UnregisterLibraryPartFactory() { RemoveKeyedFactory(u"CLibraryPartFactory"); }
