/*
 * Walks from a folder's id to the folder, then to its segment, and reads the values the analysis
 * area's checks and new entities need. FolderOfId and SegmentOfFolder do the walking;
 * NewEntityValuesOf and TreeRootOf build on them. The tree argument chooses the folder factory,
 * the column names and the root, while segments of both trees come from one factory. Objects are
 * reached through their COM interfaces, and results pass a reference to the caller.
 */
#include "client/entities/releases/analysis_rules/parent_segment.h"

#include "client/idl/analysis.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"

namespace analysis {
namespace {

// Writes to item without testing it, so callers must pass a valid pointer.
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
  // Success without an object becomes an error, which lets callers use the item after testing only
  // the HRESULT.
  return *item ? S_OK : E_POINTER;
}

// The object must not be null, and the value must be initialized by the caller, who also clears it
// after a successful read.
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
  // A boolean is read directly, since the rule below looks for a leading Y: "Y" and "yes" count as
  // yes, while "N", "1" and an empty text do not.
  if (value.vt == VT_BOOL) return value.boolVal != VARIANT_FALSE;
  const CBstr text(value);
  return !text.IsEmpty() && (text.View().front() == u'Y' || text.View().front() == u'y');
}

HRESULT FolderFactoryOf(const CRemApiLinkXPtr& link, Tree tree, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiLinkXPtr asking = link;
  // Whatever is not kAnalysis is taken as the dashboard tree, here and where columns are chosen,
  // so a third tree would need its own case in each of these places.
  return tree == Tree::kAnalysis ? asking.GetAnalysisItemFolderFactory(factory)
                                 : asking.GetDashboardFolderFactory(factory);
}

HRESULT FolderOfId(const CRemApiLinkXPtr& link, LONG folderId, IDispatch** folder, Tree tree) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  CComPtr<IDispatch> folders;
  const HRESULT hr = FolderFactoryOf(link, tree, &folders);
  if (FAILED(hr)) return hr;
  return ItemOf(folders.get(), folderId, folder);
}

HRESULT FolderIsPublic(const CRemApiLinkXPtr& link, LONG folderId, Tree tree, bool& isPublic) {
  // Stays false when the folder or its flag cannot be read, so the caller must test the HRESULT
  // before taking the folder as private.
  isPublic = false;
  CComPtr<IDispatch> folder;
  HRESULT hr = FolderOfId(link, folderId, &folder, tree);
  if (FAILED(hr)) return hr;
  VARIANT flag;
  VariantInit(&flag);
  if (FAILED(hr = FieldOf(folder.get(), tree == Tree::kAnalysis ? u"AIF_PUBLIC" : u"DF_PUBLIC", &flag))) return hr;
  isPublic = IsYes(flag);
  VariantClear(&flag);
  return S_OK;
}

HRESULT SegmentOfFolder(const CRemApiLinkXPtr& link, LONG folderId, IDispatch** segment, Tree tree) {
  if (!segment) return E_POINTER;
  *segment = nullptr;
  CComPtr<IDispatch> folder;
  HRESULT hr = FolderOfId(link, folderId, &folder, tree);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = FieldOf(folder.get(), tree == Tree::kAnalysis ? u"AIF_SEGMENT_ID" : u"DF_SEGMENT_ID", &value))) {
    return hr;
  }
  VARIANT number;
  VariantInit(&number);
  // The field may hold the id in another type, such as the text "42", which becomes 42. The
  // original is cleared before the result is tested, so a failed conversion leaks nothing.
  hr = VariantChangeType(&number, &value, 0, VT_I4);
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  const LONG segmentId = number.lVal;
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> segments;
  if (FAILED(hr = asking.GetAnalysisSegmentFactory(&segments))) return hr;
  return ItemOf(segments.get(), segmentId, segment);
}

HRESULT ReadSegment(IDispatch* segment, LONG& id, bool& isPublic) {
  id = 0;
  isPublic = false;
  if (!segment) return E_POINTER;
  // The id is filled before the flag is read: if the flag then fails, id is set but isPublic is
  // still false, so both count only on success.
  HRESULT hr = IdOf(segment, id);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = FieldOf(segment, u"AS_IS_PUBLIC", &value))) return hr;
  isPublic = IsYes(value);
  VariantClear(&value);
  return S_OK;
}

HRESULT NewEntityValuesOf(const CRemApiLinkXPtr& link, LONG parentId, NewEntityValues& values, Tree tree) {
  values = NewEntityValues{};
  // Negative ids all become -1, so -5 gives -1, while 0 and 7 stay as they are.
  values.parentId = parentId <= -1 ? -1 : parentId;
  // Without a parent folder hasSegment stays false, and TakeCreationValues then stores only the
  // parent column.
  if (parentId < 1) return S_OK;
  CComPtr<IDispatch> segment;
  HRESULT hr = SegmentOfFolder(link, parentId, &segment, tree);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = ReadSegment(segment.get(), values.segmentId, values.segmentPublic))) return hr;
  // Set only after both segment values were read, so a true flag means they can be used.
  values.hasSegment = true;
  return S_OK;
}

HRESULT TreeRootOf(const CRemApiLinkXPtr& link, LONG folderId, Tree tree, IDispatch** root) {
  if (!root) return E_POINTER;
  *root = nullptr;
  CComPtr<IDispatch> segment;
  HRESULT hr = SegmentOfFolder(link, folderId, &segment, tree);
  if (FAILED(hr)) return hr;
  CComPtr<IAnalysisSegment> typed;
  // The segment is not null here, because ItemOf turns a missing one into an error.
  if (FAILED(hr = segment->QueryInterface(IAnalysisSegment::kIid, reinterpret_cast<void**>(&typed)))) return hr;
  return tree == Tree::kAnalysis ? typed->get_AnalysisRootFolder(root) : typed->get_DashboardRootFolder(root);
}

HRESULT IdOf(IDispatch* object, LONG& id) {
  id = 0;
  if (!object) return E_POINTER;
  CComPtr<IBaseField> entity;
  HRESULT hr = object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = entity->get_ID(&value))) return hr;
  VARIANT number;
  VariantInit(&number);
  // Brings the ID to a 32-bit number whatever type the entity gave it in. If it does not convert,
  // id keeps the 0 set at the top and the error is returned.
  hr = VariantChangeType(&number, &value, 0, VT_I4);
  VariantClear(&value);
  if (SUCCEEDED(hr)) id = number.lVal;
  return hr;
}

}  // namespace analysis
