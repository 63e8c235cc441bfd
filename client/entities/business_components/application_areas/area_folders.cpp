#include "client/entities/business_components/application_areas/area_folders.h"

#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/entities/business_components/application_areas/area_state.h"
#include "client/idl/list.h"
#include "client/idl/tree_node.h"

namespace qv::areas {
namespace {

constexpr char16_t kAreasName[] = u"Application Areas";
constexpr char16_t kSystemName[] = u"System Application Areas";
constexpr char16_t kFlceeName[] = u"FLCEE Application Areas";
constexpr char16_t kHolderName[] = u"FLC Resources";
constexpr UINT kAreasDescription = 517;
constexpr UINT kSystemDescription = 518;

template <class I>
HRESULT FaceOf(IUnknown* object, CComPtr<I>& face) {
  if (!object) return E_UNEXPECTED;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
}

HRESULT FolderFactory(const CRemApiLinkXPtr& link, CComPtr<IBaseFactory>& factory) {
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> made;
  const HRESULT hr = asking.GetNBResourceFolderFactory(&made);
  if (FAILED(hr)) return hr;
  return FaceOf(made.get(), factory);
}

LONG IdOf(INBResourceFolder* folder) {
  VARIANT id;
  VariantInit(&id);
  if (FAILED(folder->get_ID(&id))) return -1;
  VARIANT number;
  VariantInit(&number);
  const HRESULT hr = VariantChangeType(&number, &id, 0, VT_I4);
  VariantClear(&id);
  return SUCCEEDED(hr) ? number.lVal : -1;
}

// The folder of the name below the parent, made when missing and asked to.
HRESULT Ensure(const CRemApiLinkXPtr& link, const char16_t* name, UINT description, LONG parent, bool make,
               ProjectValue kept) {
  CComPtr<INBResourceFolder> folder;
  HRESULT hr = FindResourceFolder(link, CBstr(u"RFO_NAME"), CBstr(name), parent, folder);
  if (FAILED(hr)) return hr;
  if (!folder) {
    if (!make) return WriteProjectValue(link, kept, -1);
    CComPtr<INBResourceFolder> above;
    if (FAILED(hr = FindResourceFolder(link, CBstr(u"RFO_ID"), CBstr(parent), -1, above))) return hr;
    if (!above) return E_FAIL;
    CComPtr<IDispatch> childrenObject;
    if (FAILED(hr = above->get_NBResourceFolderFactory(&childrenObject))) return hr;
    CComPtr<IBaseFactory> children;
    if (FAILED(hr = FaceOf(childrenObject.get(), children))) return hr;
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> added;
    if (FAILED(hr = children->AddItem(none, &added))) return hr;
    if (FAILED(hr = FaceOf(added.get(), folder))) return hr;
    const std::pair<const char16_t*, CBstr> values[] = {
        {u"RFO_NAME", CBstr(name)},
        {u"RFO_DESCRIPTION", description ? CBstr(qv::core::LoadStringResource(description)) : CBstr()}};
    for (const auto& [column, value] : values) {
      VARIANT text;
      VariantInit(&text);
      value.CopyToVariant(&text);
      hr = folder->put_Field(CBstr(column), text);
      VariantClear(&text);
      if (FAILED(hr)) return hr;
    }
    if (FAILED(hr = folder->Post())) return hr;
  }
  const LONG id = IdOf(folder.get());
  if (id < 1) return E_FAIL;
  return WriteProjectValue(link, kept, id);
}

// Where the application areas' folder lies: directly below the root, or
// below the root's "FLC Resources" folder once that exists.
HRESULT AreasParent(const CRemApiLinkXPtr& link, LONG& parent) {
  parent = kResourceRoot;
  CComPtr<INBResourceFolder> holder;
  const HRESULT hr = FindResourceFolder(link, CBstr(u"RFO_NAME"), CBstr(kHolderName), kResourceRoot, holder);
  if (FAILED(hr)) return hr;
  if (!holder) return S_OK;
  CComPtr<INBResourceFolder> areas;
  const HRESULT direct = FindResourceFolder(link, CBstr(u"RFO_NAME"), CBstr(kAreasName), kResourceRoot, areas);
  if (FAILED(direct)) return direct;
  if (!areas) parent = IdOf(holder.get());
  return S_OK;
}

HRESULT Resolve(const CRemApiLinkXPtr& link, bool make, bool flcee) {
  LONG parent = kResourceRoot;
  HRESULT hr = AreasParent(link, parent);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = Ensure(link, kAreasName, kAreasDescription, parent, make, ProjectValue::kAreasFolder))) return hr;
  const LONG areas = ReadProjectValue(link, ProjectValue::kAreasFolder);
  if (areas < 1) return S_FALSE;
  if (FAILED(hr = Ensure(link, kSystemName, kSystemDescription, areas, make, ProjectValue::kSystemFolder))) return hr;
  if (!flcee) return S_OK;
  const LONG system = ReadProjectValue(link, ProjectValue::kSystemFolder);
  if (system < 1) return S_FALSE;
  return Ensure(link, kFlceeName, 0, system, make, ProjectValue::kFlceeFolder);
}

LONG Kept(const CRemApiLinkXPtr& link, ProjectValue which, bool flcee) {
  LONG id = ReadProjectValue(link, which);
  if (id > 0) return id;
  if (FAILED(Resolve(link, false, flcee))) return -1;
  id = ReadProjectValue(link, which);
  return id > 0 ? id : -1;
}

}  // namespace

HRESULT FindResourceFolder(const CRemApiLinkXPtr& link, const CBstr& column, const CBstr& value, LONG parent,
                           CComPtr<INBResourceFolder>& folder) {
  folder = CComPtr<INBResourceFolder>();
  CComPtr<IBaseFactory> factory;
  HRESULT hr = FolderFactory(link, factory);
  if (FAILED(hr)) return hr;
  CFrec condition;
  condition.Add(u"TableName", u"RESOURCE_FOLDERS");
  condition.Add(u"ColumnName", column);
  condition.Add(u"LogicalFilter", QuoteFilterValue(value));
  condition.Add(u"NO_CASE", u"");
  CBstr filter = CBstr(u"[Filter]") + condition.WriteText();
  if (parent >= 0) {
    CFrec under;
    under.Add(u"TableName", u"RESOURCE_FOLDERS");
    under.Add(u"ColumnName", u"RFO_PARENT_ID");
    under.Add(u"LogicalFilter", CBstr(parent));
    filter += under.WriteText();
  }
  CComPtr<IList> list;
  if (FAILED(hr = factory->NewList(filter, &list))) return hr;
  if (!list) return E_UNEXPECTED;
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return hr;
  if (count < 1) return S_FALSE;
  VARIANT item;
  VariantInit(&item);
  if (FAILED(hr = list->get_Item(1, &item))) return hr;
  hr = item.vt == VT_DISPATCH ? FaceOf(item.pdispVal, folder) : E_NOINTERFACE;
  VariantClear(&item);
  return hr;
}

LONG AreasFolderId(const CRemApiLinkXPtr& link) { return Kept(link, ProjectValue::kAreasFolder, false); }
LONG SystemFolderId(const CRemApiLinkXPtr& link) { return Kept(link, ProjectValue::kSystemFolder, false); }
LONG FlceeFolderId(const CRemApiLinkXPtr& link) { return Kept(link, ProjectValue::kFlceeFolder, true); }

HRESULT EnsureAreaFolders(const CRemApiLinkXPtr& link, bool makeFlcee) {
  const HRESULT hr = Resolve(link, true, makeFlcee);
  return hr == S_FALSE ? E_FAIL : hr;
}

HRESULT CFolderPaths::PathOf(LONG folderId, CBstr& path) {
  if (const auto kept = paths_.find(folderId); kept != paths_.end()) {
    path = kept->second;
    return S_OK;
  }
  CComPtr<IBaseFactory> factory;
  HRESULT hr = FolderFactory(link_, factory);
  if (FAILED(hr)) return hr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = folderId;
  CComPtr<IDispatch> item;
  if (FAILED(hr = factory->get_Item(key, &item))) return hr;
  CComPtr<ISysTreeNode> node;
  if (FAILED(hr = FaceOf(item.get(), node))) return hr;
  BSTR text = nullptr;
  if (FAILED(hr = node->get_Path(&text))) return hr;
  path = CBstr(text, false);
  paths_[folderId] = path;
  return S_OK;
}

HRESULT CFolderPaths::ComponentName(LONG folderId, const CBstr& resourceName, CBstr& name) {
  if (resourceName.Find(kTemplateName) >= 0) {
    name = resourceName;
    return S_OK;
  }
  CBstr path;
  const HRESULT hr = PathOf(folderId, path);
  if (FAILED(hr)) return hr;
  std::u16string whole = path.Str() + u"\\";
  for (const char16_t c : resourceName.View()) {
    if (c != u'"') whole += c;
  }
  for (char16_t& c : whole) {
    if (c == u'\\') c = u':';
  }
  std::u16string_view view = whole;
  while (!view.empty() && view.front() == u' ') view.remove_prefix(1);
  while (!view.empty() && view.back() == u' ') view.remove_suffix(1);
  name = CBstr(view);
  return S_OK;
}

}  // namespace qv::areas
