#include "client/entities/releases/analysis_rules/parent_segment.h"

#include "client/idl/analysis.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"

namespace analysis {
namespace {

HRESULT ItemOf(IDispatch* factoryObject, LONG id, IDispatch** item) {
  *item = nullptr;
  if (!factoryObject) return E_POINTER;
  CComPtr<IBaseFactory> factory;
  HRESULT hr = factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  if (FAILED(hr = factory->get_Item(key, item))) return hr;
  return *item ? S_OK : E_POINTER;
}

HRESULT FieldOf(IDispatch* object, const char16_t* column, VARIANT* value) {
  CComPtr<IBaseField> entity;
  HRESULT hr = object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
  if (FAILED(hr)) return hr;
  BSTR name = SysAllocString(column);
  hr = entity->get_Field(name, value);
  SysFreeString(name);
  return hr;
}

}  // namespace

bool IsYes(const VARIANT& value) {
  if (value.vt == VT_BOOL) return value.boolVal != VARIANT_FALSE;
  const CBstr text(value);
  return !text.IsEmpty() && (text.View().front() == u'Y' || text.View().front() == u'y');
}

HRESULT FolderOfId(const CRemApiLinkXPtr& link, LONG folderId, IDispatch** folder) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> folders;
  const HRESULT hr = asking.GetAnalysisItemFolderFactory(&folders);
  if (FAILED(hr)) return hr;
  return ItemOf(folders.get(), folderId, folder);
}

HRESULT SegmentOfFolder(const CRemApiLinkXPtr& link, LONG folderId, IDispatch** segment) {
  if (!segment) return E_POINTER;
  *segment = nullptr;
  CComPtr<IDispatch> folder;
  HRESULT hr = FolderOfId(link, folderId, &folder);
  if (FAILED(hr)) return hr;
  CComPtr<IAnalysisItemFolder2> typed;
  if (FAILED(hr = folder->QueryInterface(IAnalysisItemFolder2::kIid, reinterpret_cast<void**>(&typed)))) return hr;
  LONG segmentId = 0;
  if (FAILED(hr = typed->get_SegmentId(&segmentId))) return hr;
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> segments;
  if (FAILED(hr = asking.GetAnalysisSegmentFactory(&segments))) return hr;
  return ItemOf(segments.get(), segmentId, segment);
}

HRESULT ReadSegment(IDispatch* segment, LONG& id, bool& isPublic) {
  id = 0;
  isPublic = false;
  if (!segment) return E_POINTER;
  CComPtr<IBaseField> entity;
  HRESULT hr = segment->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = entity->get_ID(&value))) return hr;
  VARIANT number;
  VariantInit(&number);
  hr = VariantChangeType(&number, &value, 0, VT_I4);
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  id = number.lVal;
  if (FAILED(hr = FieldOf(segment, u"AS_IS_PUBLIC", &value))) return hr;
  isPublic = IsYes(value);
  VariantClear(&value);
  return S_OK;
}

HRESULT NewEntityValuesOf(const CRemApiLinkXPtr& link, LONG parentId, NewEntityValues& values) {
  values = NewEntityValues{};
  values.parentId = parentId <= -1 ? -1 : parentId;
  if (parentId < 1) return S_OK;
  CComPtr<IDispatch> segment;
  HRESULT hr = SegmentOfFolder(link, parentId, &segment);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = ReadSegment(segment.get(), values.segmentId, values.segmentPublic))) return hr;
  values.hasSegment = true;
  return S_OK;
}

}  // namespace analysis
