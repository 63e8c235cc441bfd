/*
 * Finds the nested resource folders of the application areas, makes missing ones on request, and
 * turns a resource's place in the folder tree into a component name. The id getters go through
 * Kept, which answers from the id kept in the project and otherwise runs Resolve as a pure lookup;
 * EnsureAreaFolders runs the same Resolve with making allowed. Resolve works from the outer folder
 * inwards, because the id that Ensure writes for one folder is the parent used for the next.
 * CFolderPaths stands apart from this and remembers the paths it has built in its own map.
 */
#include "client/entities/business_components/application_areas/area_folders.h"

#include "client/core/link/named_call.h"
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
// String table ids that Ensure loads the descriptions from. The FLCEE folder has none: Resolve
// passes 0 for it and the description is set empty.
constexpr UINT kAreasDescription = 517;
constexpr UINT kSystemDescription = 518;

template <class I>
HRESULT FaceOf(IUnknown* object, CComPtr<I>& face) {
  // A call can succeed and still hand back no object. That becomes a failure here, so the callers
  // need to test only the result.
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
  // An id that cannot be read or turned into a number gives -1, which Ensure reports as E_FAIL.
  if (FAILED(folder->get_ID(&id))) return -1;
  VARIANT number;
  VariantInit(&number);
  const HRESULT hr = VariantChangeType(&number, &id, 0, VT_I4);
  VariantClear(&id);
  return SUCCEEDED(hr) ? number.lVal : -1;
}

// The folder records a filter of RESOURCE_FOLDERS (or the ids) selects.
CFrec AskFolders(const CRemApiLinkXPtr& link, const CBstr& ids) {
  CFrec request;
  request.Add(u"IDS", ids);
  request.Add(u"FIELDS", u"RFO_NAME,RFO_PARENT_ID");
  request.Add(u"TABLE_NAME", u"RESOURCE_FOLDERS");
  return CFrec(NamedServerCall(link, u"GetSimpleKeyEntity", request.WriteText()));
}

// The folder of the name below the parent, made when missing and asked to.
HRESULT Ensure(const CRemApiLinkXPtr& link, const char16_t* name, UINT description, LONG parent, bool make,
               ProjectValue kept) {
  LONG id = -1;
  HRESULT hr = FindResourceFolder(link, CBstr(u"RFO_NAME"), CBstr(name), parent, id);
  if (FAILED(hr)) return hr;
  // A missing folder arrives as S_FALSE with id -1, which passes the FAILED test above, so the id
  // alone tells found from missing.
  if (id < 1) {
    // In a lookup a missing folder is no error. Kept accepts only ids above 0, so the -1 written
    // here makes the next reader look again and find a folder made meanwhile.
    if (!make) return WriteProjectValue(link, kept, -1);
    CComPtr<INBResourceFolder> above;
    // The new folder is added through its parent's own child factory. No parent id is set on it
    // below, so this choice of factory is what places it.
    if (FAILED(hr = ResourceFolderOf(link, parent, above))) return hr;
    CComPtr<IDispatch> childrenObject;
    if (FAILED(hr = above->get_NBResourceFolderFactory(&childrenObject))) return hr;
    CComPtr<IBaseFactory> children;
    if (FAILED(hr = FaceOf(childrenObject.get(), children))) return hr;
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> added;
    if (FAILED(hr = children->AddItem(none, &added))) return hr;
    CComPtr<INBResourceFolder> folder;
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
    // The id is read only after the post has succeeded, and it reaches the project only when it is
    // above 0.
    id = IdOf(folder.get());
  }
  if (id < 1) return E_FAIL;
  return WriteProjectValue(link, kept, id);
}

// Where the application areas' folder lies: directly below the root, or
// below the root's "FLC Resources" folder once that exists.
HRESULT AreasParent(const CRemApiLinkXPtr& link, LONG& parent) {
  parent = kResourceRoot;
  LONG holder = -1;
  HRESULT hr = FindResourceFolder(link, CBstr(u"RFO_NAME"), CBstr(kHolderName), kResourceRoot, holder);
  // S_FALSE for a missing holder may go back as it is: Resolve tests only for failure, and the
  // parent is already the root.
  if (FAILED(hr) || holder < 1) return hr;
  LONG direct = -1;
  if (FAILED(hr = FindResourceFolder(link, CBstr(u"RFO_NAME"), CBstr(kAreasName), kResourceRoot, direct))) return hr;
  // A folder already lying directly below the root wins over the holder. With a holder of id 40
  // and no such folder the parent is 40; with one, the parent stays 1. Choosing the holder
  // regardless would make a second folder of the same name.
  if (direct < 1) parent = holder;
  return S_OK;
}

HRESULT Resolve(const CRemApiLinkXPtr& link, bool make, bool flcee) {
  LONG parent = kResourceRoot;
  HRESULT hr = AreasParent(link, parent);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = Ensure(link, kAreasName, kAreasDescription, parent, make, ProjectValue::kAreasFolder))) return hr;
  // Ensure returns only a result code, so the id comes back through the project value. Without it
  // the inner folders have no parent to be looked up under, and the pass ends with S_FALSE.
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
  // S_FALSE passes this test, and the value read next decides. The areas' folder is therefore
  // still answered when the folders inside it are missing.
  if (FAILED(Resolve(link, false, flcee))) return -1;
  id = ReadProjectValue(link, which);
  return id > 0 ? id : -1;
}

}  // namespace

HRESULT FindResourceFolder(const CRemApiLinkXPtr& link, const CBstr& column, const CBstr& value, LONG parent,
                           LONG& id) {
  id = -1;
  CFrec condition;
  condition.Add(u"TableName", u"RESOURCE_FOLDERS");
  condition.Add(u"ColumnName", column);
  condition.Add(u"LogicalFilter", QuoteFilterValue(value));
  condition.Add(u"NO_CASE", u"");
  CBstr filter = CBstr(u"[Filter]") + condition.WriteText();
  // A negative parent searches the whole tree. Otherwise a second condition follows the first
  // behind the same "[Filter]" mark.
  if (parent >= 0) {
    CFrec under;
    under.Add(u"TableName", u"RESOURCE_FOLDERS");
    under.Add(u"ColumnName", u"RFO_PARENT_ID");
    under.Add(u"LogicalFilter", CBstr(parent));
    filter += under.WriteText();
  }
  CFrec answer = AskFolders(link, filter);
  if (answer.ReadRecord() != 1 || !answer.Exists(u"ID")) return S_FALSE;
  id = LeadingNumber(answer.Get(u"ID").View());
  return id > 0 ? S_OK : S_FALSE;
}

HRESULT ResourceFolderOf(const CRemApiLinkXPtr& link, LONG id, CComPtr<INBResourceFolder>& folder) {
  CComPtr<IBaseFactory> factory;
  HRESULT hr = FolderFactory(link, factory);
  if (FAILED(hr)) return hr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  CComPtr<IDispatch> item;
  if (FAILED(hr = factory->get_Item(key, &item))) return hr;
  return FaceOf(item.get(), folder);
}

LONG AreasFolderId(const CRemApiLinkXPtr& link) { return Kept(link, ProjectValue::kAreasFolder, false); }
LONG SystemFolderId(const CRemApiLinkXPtr& link) { return Kept(link, ProjectValue::kSystemFolder, false); }
LONG FlceeFolderId(const CRemApiLinkXPtr& link) { return Kept(link, ProjectValue::kFlceeFolder, true); }

HRESULT EnsureAreaFolders(const CRemApiLinkXPtr& link, bool makeFlcee) {
  const HRESULT hr = Resolve(link, true, makeFlcee);
  // S_FALSE is a normal outcome of a lookup, but after a pass that was allowed to make folders it
  // means there is still no usable id.
  return hr == S_FALSE ? E_FAIL : hr;
}

HRESULT CFolderPaths::PathOf(LONG folderId, CBstr& path, int depth) {
  if (const auto kept = paths_.find(folderId); kept != paths_.end()) {
    path = kept->second;
    return S_OK;
  }
  // A folder tree deeper than this is a loop in the server's data.
  if (depth > 64) return E_FAIL;
  CFrec answer = AskFolders(link_, CBstr(folderId));
  if (answer.ReadRecord() != 1) return E_FAIL;
  CFrec fields(answer.Get(u"FIELDS"));
  fields.ReadRecord();
  const LONG parent = LeadingNumber(fields.Get(u"RFO_PARENT_ID").View());
  CBstr above;
  // A parent of 0 or less, or a folder named as its own parent, ends the path. For folder 5 "B"
  // below folder 1 "A", whose parent is 0, the call for 5 first keeps "A" for 1 and then "A\B" for
  // 5.
  if (parent > 0 && parent != folderId) {
    const HRESULT hr = PathOf(parent, above, depth + 1);
    if (FAILED(hr)) return hr;
    above += u"\\";
  }
  path = above + fields.Get(u"RFO_NAME");
  // Kept only once the whole path is known, so a folder whose read failed is asked for again next
  // time.
  paths_[folderId] = path;
  return S_OK;
}

HRESULT CFolderPaths::ComponentName(LONG folderId, const CBstr& resourceName, CBstr& name) {
  // The template's name is looked for anywhere in the resource name, and a match needs no folder
  // read.
  if (resourceName.Find(kTemplateName) >= 0) {
    name = resourceName;
    return S_OK;
  }
  CBstr path;
  const HRESULT hr = PathOf(folderId, path, 0);
  if (FAILED(hr)) return hr;
  std::u16string whole = path.Str() + u"\\";
  for (const char16_t c : resourceName.View()) {
    if (c != u'"') whole += c;
  }
  // This runs after the joining, so backslashes inside the resource name are turned too. Folder
  // path "A\B" and resource name Log"in" give "A:B:Login"; quotes in the folder names stay.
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
