/*
 * Serves the test sets of one folder: lists, creates and deletes them and builds their graphs.
 * Initialization turns the owner's key into a folder id, which list requests and new test sets
 * then use, and which is replaced when the owner folder gets its real id. That id is shared state
 * and is read and written under the factory's lock. Adding by name posts to the server at once and
 * hands out an item for the id that comes back. The single-project summary, progress and trend
 * graphs go through their multi-project forms, which all end in one common request.
 */
#include "client/entities/test_lab/test_sets/test_set_factory.h"

#include <new>
#include <string>

#include "client/core/entities/created_owner_id.h"
#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/entities/test_lab/test_sets/server_call.h"
#include "client/entities/test_lab/test_sets/test_set.h"
#include "client/entities/test_lab/test_sets/test_set_columns.h"
#include "client/entities/test_lab/test_sets/test_set_entity.h"
#include "client/entities/test_lab/test_sets/test_set_graphs.h"
#include "client/entities/test_lab/test_sets/test_set_names.h"
#include "client/framework/factory_template/added_item.h"
#include "client/framework/factory_template/extensible_entity.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"
#include "platform/automation/safearray.h"

namespace {

// Both registration functions at the end look up their row by this name; if no row carries it,
// they do nothing and report nothing.
constexpr char16_t kClass[] = u"CTestSetFactory";
constexpr LONG kFolderType = 18;
// The owner folder's first post (its new key text).
constexpr LONG kFolderCreated = 9;
// The LONG values are error codes and the UINT values message ids, used in pairs: 1281 with 228
// for a wrong element count, 1382 with 438 for deleting the default test set.
constexpr LONG kDisabledByEvent = 1800;
constexpr LONG kCreateFailed = 1281;
constexpr LONG kInvalidParam = 5100;
constexpr LONG kUnexpected = 5000;
constexpr LONG kDeleteFailed = 1382;
constexpr UINT kWrongElementCount = 228;
constexpr UINT kForbiddenCharacters = 237;
constexpr UINT kDisabledMessage = 429;
constexpr UINT kRemoveDefault = 438;
constexpr UINT kNameIsDefault = 440;

HRESULT MakeTestSetFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<ITestSetFactory2, CTestSetFactory>>(row, factory);
}

// Looks through one level of by-reference VARIANT. The result refers to the caller's data, so it
// must not be kept beyond the call.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// The folder id a key names: a number as it is, anything else by its text
// (a key text's id, or the number the text holds).
LONG FolderIdOfKey(const VARIANT& given) {
  // A VT_I4 key of 12 gives 12, and so does the text "12" when it is no key text but converts to a
  // number. Text that does neither gives -1, which AddOwnerContext treats as no folder and
  // AddNamedItem replaces by the unattached one.
  const VARIANT& key = Referred(given);
  if (key.vt == VT_I4) return key.lVal;
  const CBstr text(CBstr::FromVariant(key));
  if (CExtensibleID::Parse(text)) return CExtensibleID::GetIdFromText(text);
  VARIANT number;
  VariantInit(&number);
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = text.AllocSysString();
  const HRESULT hr = VariantChangeType(&number, &source, 0, VT_I4);
  VariantClear(&source);
  return SUCCEEDED(hr) ? number.lVal : -1;
}

// The ids of a comma-separated list, each trimmed; false when one is no
// number.
bool ListHoldsDefault(const CBstr& ids) {
  // Answers whether any id in the list is 0, the default test set. Each part is trimmed and
  // compared as a whole, so "7, 0 ,9" is caught while "10,20" is not.
  std::vector<CBstr> parts;
  ids.SplitByChar(u',', parts);
  for (const CBstr& part : parts) {
    const CBstr trimmed = TrimmedTestSetName(part.View());
    if (trimmed == u"0") return true;
  }
  return false;
}

}  // namespace

// Both interface ids get the same pointer, so the method table of ITestSetFactory2 has to begin
// with that of ITestSetFactory. No reference is added here, and null means the id is none of this
// class's own.
IUnknown* CTestSetFactory::OwnFaceFor(REFIID iid) {
  if (iid == ITestSetFactory2::kIid || iid == ITestSetFactory::kIid) {
    return static_cast<ITestSetFactory2*>(static_cast<IDispatchImpl<ITestSetFactory2>*>(this));
  }
  return nullptr;
}

// S_OK tells an Automation client that the error object left by a failed call belongs to the
// interface it asked about.
HRESULT CTestSetFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == ITestSetFactory::kIid || riid == ISupportEntitySubtypes::kIid || riid == _ISupportGetChildrenLists::kIid) {
    return S_OK;
  }
  return CQvBaseFactory::InterfaceSupportsErrorInfo(riid);
}

LONG CTestSetFactory::FolderId() {
  const ScopedLock guard(this);
  return folderId_;
}

// The folder id and the base's owner data change under one lock, so a thread that takes the lock
// never sees the new folder with the old owner.
HRESULT CTestSetFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                           const CRemApiLinkXPtr& link) {
  const ScopedLock guard(this);
  folderId_ = FolderIdOfKey(ownerKey);
  return CQvBaseFactory::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
}

// Once the owner folder is created, its real id replaces the one taken from the provisional key.
// An id of 0 or less is ignored and the old one kept. The lock ends with the if block, so it is
// not held by this method when the base gets the event, which is passed on in every case.
LONG CTestSetFactory::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kFolderCreated) {
    const LONG folderId = CreatedOwnerIdOfText(text);
    const ScopedLock guard(this);
    if (folderId > 0) folderId_ = folderId;
  }
  return CQvBaseFactory::OnNotify(eventValue, text, argument);
}

// Passes false for a virtual owner, so the folder key must be that of a folder that already
// exists.
HRESULT CTestSetFactory::InitializeForFolder(const VARIANT& folderKey, const CRemApiLinkXPtr& link) {
  return InitializeFactory(kFolderType, folderKey, false, link);
}

// Every entity shares the factory's binding, so without a connected project none can be made.
// Running out of memory is turned into an HRESULT, because callers check only that.
HRESULT CTestSetFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(
        new SharedEntityRef(std::make_shared<CTestSetEntity>(binding, EntityExtensionKindOf(Row()))));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The base sets up the item first; a failure there leaves the test set without link and folder. An
// item of another class passes through untouched. AttachToOwner takes the entity's lock while the
// factory's is held, so code that holds an entity's lock must not wait for the factory's: two
// threads doing each could block one another for good.
HRESULT CTestSetFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = CQvBaseFactory::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  auto* testSet = dynamic_cast<CTestSetEntity*>(&item);
  if (!testSet) return S_OK;
  const ScopedLock guard(this);
  testSet->AttachToOwner(folderId_, link);
  return S_OK;
}

HRESULT CTestSetFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CTestSet>(*this, entity, item, WrapperExtensionKindOf(Row()));
}

HRESULT CTestSetFactory::AddOwnerContext(CFrec& request, const CBstr& filter) {
  HRESULT hr = CQvBaseFactory::AddOwnerContext(request, filter);
  if (FAILED(hr)) return hr;
  // Only -1 leaves FOLDER out of the request. The id of unattached test sets, -2, is sent like any
  // other folder.
  const LONG folder = FolderId();
  if (folder != -1) request.AddLong(u"FOLDER", folder);
  request.Add(u"HAS_LINKAGE", u"");
  request.Add(u"INCLUDE_RELATED_DATA", u"");
  return S_OK;
}

// The check comes before the server call and refuses the whole list, so for "7,0,9" neither 7 nor
// 9 is deleted. The list itself is sent on as the caller wrote it, blanks included.
HRESULT CTestSetFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  return FailOnThrow([&]() -> HRESULT {
    // Every id of the list is looked at, blanks or not: the default test
    // set stays whatever the list's spelling.
    if (ListHoldsDefault(ids)) {
      // The field type can be missing, in which case the error carries an empty GUID.
      return Global::MakeQvError(kDeleteFailed, kRemoveDefault, FieldType() ? FieldType()->typeGuid : GUID{},
                                 ITestSetFactory::kIid);
    }
    request.Add(u"IDS", ids);
    CBstr answer;
    HRESULT hr = CallServer(&IQvServerApi::DeleteTestSet, request, answer);
    if (FAILED(hr)) return hr;
    return S_OK;
  });
}

HRESULT CTestSetFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  const VARIANT& data = Referred(ItemData);
  // Null carries no name, so it bypasses AddNamedItem and with it the name checks and the
  // immediate post.
  if (data.vt == VT_NULL) return AddItemBody(data, pItem);
  return FailOnThrow([&] { return AddNamedItem(data, pItem); });
}

// Takes either a name or an array of name and folder id, checks the name, posts the test set and
// hands out the item made from the server's id. The cached list is dropped first, so it is gone
// even when a later step refuses the add.
HRESULT CTestSetFactory::AddNamedItem(const VARIANT& data, IDispatch** item) {
  HRESULT hr = InvalidateListCache();
  if (FAILED(hr)) return hr;
  const CRemApiLinkXPtr link = Link();
  // Listeners can veto the add here, before the data is parsed, so a vetoed call answers 1800 even
  // for malformed data.
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Global::MakeQvError(kDisabledByEvent, kDisabledMessage, GUID{}, ITestSetFactory::kIid);
  }
  CBstr name;
  // The factory's own folder is the default; a second array element replaces it.
  LONG folder = FolderId();
  const VARTYPE arrayOfVariants = VT_ARRAY | VT_VARIANT;
  if (data.vt == arrayOfVariants || data.vt == (arrayOfVariants | VT_BYREF)) {
    // By reference the VARIANT holds a pointer to the array pointer, and either of the two may be
    // null.
    SAFEARRAY* array = data.vt & VT_BYREF ? (data.pparray ? *data.pparray : nullptr) : data.parray;
    if (!array) return E_INVALIDARG;
    LONG low = 0, high = -1;
    if (FAILED(hr = SafeArrayGetLBound(array, 1, &low)) || FAILED(hr = SafeArrayGetUBound(array, 1, &high))) return hr;
    // Counts from the actual bounds, since arrays may start at 0 or 1: bounds 1 and 2 give 2
    // elements, read at low and low + 1. An empty array, with bounds 0 and -1, gives 0 and is
    // refused.
    const LONG count = high - low + 1;
    if (count < 1 || count > 2) {
      return Global::MakeQvError(kCreateFailed, kWrongElementCount, GUID{}, ITestSetFactory::kIid);
    }
    VARIANT element;
    VariantInit(&element);
    // SafeArrayGetElement copies the element, so each copy must be cleared; the same VARIANT is
    // then used again for the second one.
    if (FAILED(hr = SafeArrayGetElement(array, &low, &element))) return hr;
    name = CBstr(CBstr::FromVariant(element));
    VariantClear(&element);
    if (count == 2) {
      LONG second = low + 1;
      if (FAILED(hr = SafeArrayGetElement(array, &second, &element))) return hr;
      VARIANT number;
      VariantInit(&number);
      // Converts whatever the element holds, so the text "12" works as well as the number.
      // Something that does not convert fails the add and does not fall back to the factory's
      // folder.
      hr = VariantChangeType(&number, &element, 0, VT_I4);
      VariantClear(&element);
      if (FAILED(hr)) return Fail(qv::ComError(hr));
      folder = number.lVal;
    }
  } else if (data.vt == VT_BSTR) {
    name = CBstr(data.bstrVal ? data.bstrVal : u"");
  } else {
    return E_INVALIDARG;
  }
  if (name.IsEmpty()) return E_INVALIDARG;
  // The root (0), an unknown folder (-1) and any other negative id all become -2, so the test set
  // is created unattached.
  if (folder <= 0) folder = kUnattachedFolder;
  if (HasForbiddenTestSetNameCharacter(name.View())) {
    return Global::MakeFormatQvError(kInvalidParam, kForbiddenCharacters, kForbiddenTestSetNameCharacters, nullptr);
  }
  // The trimmed name is both tested and sent, so blanks around the reserved name do not get it
  // past the check.
  const CBstr trimmed = TrimmedTestSetName(name.View());
  if (IsDefaultTestSetName(trimmed.View())) {
    return Global::MakeQvError(kInvalidParam, kNameIsDefault, GUID{}, ITestSetFactory::kIid);
  }
  CFrec request;
  request.AddLong(u"FOLDER", folder);
  // In the request ID carries the new test set's name; in the answer the same field carries its
  // number.
  request.Add(u"ID", trimmed);
  CBstr answerText;
  if (FAILED(hr = CallServer(&IQvServerApi::PostTestSet, request, answerText))) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  // A missing ID is read as -1. An ID of 0 is refused as well, since it belongs to the default
  // test set and can never be a new one.
  const LONG id = answer.Exists(u"ID") ? answer.GetLong(u"ID") : -1;
  if (id == 0 || id == -1) return Fail(kUnexpected, u"The server gave the new test set no id.");
  return HandOutAddedItem(link, TableName(), item, [&](IDispatch** made) { return ItemBody(IdKey(id), made); });
}

// The common end of the graph builders: fills one request and passes it on with the factory's
// link. The request only points to filter, start date and projects, so these must stay alive until
// BuildTestSetGraph returns. A null startDate means the kind of graph takes none.
HRESULT CTestSetFactory::Graph(const char* member, LONG testSetId, int kind, BSTR xAxis, BSTR groupBy, BSTR sumOf,
                               const VARIANT& filter, const VARIANT* startDate, VARIANT_BOOL showFullPath,
                               const VARIANT* projects, IDispatch** graph) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!graph) return E_POINTER;
  *graph = nullptr;
  return FailOnThrow([&] {
    TestSetGraphRequest request;
    request.kind = static_cast<TestSetGraphKind>(kind);
    request.xAxis = CBstr(xAxis);
    request.groupBy = CBstr(groupBy);
    request.sumOf = CBstr(sumOf);
    request.testSetId.vt = VT_I4;
    request.testSetId.lVal = testSetId;
    request.filter = &filter;
    request.startDate = startDate;
    request.showFullPath = showFullPath == VARIANT_TRUE;
    request.projects = projects;
    return BuildTestSetGraph(Link(), request, graph);
  });
}

// Only the named arguments reach the request; changing one of the unnamed ones has no effect on
// the graph. A summary has an x-axis field but no start date.
HRESULT CTestSetFactory::BuildMultiProjectSummaryGraph(LONG TestSetID, BSTR XAxisField, BSTR GroupByField,
                                                       BSTR SumOfField, LONG, VARIANT Filter, VARIANT_BOOL,
                                                       VARIANT_BOOL ShowFullPath, VARIANT SelectedProjects,
                                                       IDispatch** pGraph) {
  return Graph("BuildMultiProjectSummaryGraph", TestSetID, static_cast<int>(TestSetGraphKind::kSummary), XAxisField,
               GroupByField, SumOfField, Filter, nullptr, ShowFullPath, &SelectedProjects, pGraph);
}

// The reverse of the summary: a start date is passed, and the x-axis field is null. The four
// unnamed numbers and the unnamed flag do not reach the request.
HRESULT CTestSetFactory::BuildMultiProjectProgressGraph(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG,
                                                        LONG, LONG, LONG, VARIANT Filter, VARIANT FRDate,
                                                        VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                        VARIANT SelectedProjects, IDispatch** pGraph) {
  return Graph("BuildMultiProjectProgressGraph", TestSetID, static_cast<int>(TestSetGraphKind::kProgress), nullptr,
               GroupByField, SumOfField, Filter, &FRDate, ShowFullPath, &SelectedProjects, pGraph);
}

// Differs from the progress graph only in the kind requested and in taking fewer numbers; it too
// has a start date and no x-axis field.
HRESULT CTestSetFactory::BuildMultiProjectTrendGraph(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG,
                                                     VARIANT Filter, VARIANT FRDate, VARIANT_BOOL,
                                                     VARIANT_BOOL ShowFullPath, VARIANT SelectedProjects,
                                                     IDispatch** pGraph) {
  return Graph("BuildMultiProjectTrendGraph", TestSetID, static_cast<int>(TestSetGraphKind::kTrend), nullptr,
               GroupByField, SumOfField, Filter, &FRDate, ShowFullPath, &SelectedProjects, pGraph);
}

namespace {

// The projects of a graph of the connected project alone.
VARIANT NoProjects() {
  // The VARIANT returned owns its string, so each caller has to clear it once the graph is built.
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_BSTR;
  none.bstrVal = CBstr().AllocSysString();
  return none;
}

}  // namespace

// The result is kept in hr so that the projects value is cleared whether or not the graph could be
// built.
HRESULT CTestSetFactory::BuildSummaryGraph(LONG TestSetID, BSTR XAxisField, BSTR GroupByField, BSTR SumOfField,
                                           LONG MaxCols, VARIANT Filter, VARIANT_BOOL ForceRefresh,
                                           VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  VARIANT none = NoProjects();
  const HRESULT hr = BuildMultiProjectSummaryGraph(TestSetID, XAxisField, GroupByField, SumOfField, MaxCols, Filter,
                                                   ForceRefresh, ShowFullPath, none, pGraph);
  VariantClear(&none);
  return hr;
}

// Fixes ByHistory at 1 and leaves the rest to BuildProgressGraphEx, so changes to the
// single-project progress graph belong there.
HRESULT CTestSetFactory::BuildProgressGraph(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG MajorSkip,
                                            LONG MinorSkip, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                                            VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                            IDispatch** pGraph) {
  return BuildProgressGraphEx(TestSetID, GroupByField, SumOfField, 1, MajorSkip, MinorSkip, MaxCols, Filter, FRDate,
                              ForceRefresh, ShowFullPath, pGraph);
}

// All arguments are handed over in the order of the multi-project form, where the four numbers are
// ByHistory, MajorSkip, MinorSkip and MaxCols. As neighbours of the same type, they could be
// swapped without the compiler noticing.
HRESULT CTestSetFactory::BuildProgressGraphEx(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG ByHistory,
                                              LONG MajorSkip, LONG MinorSkip, LONG MaxCols, VARIANT Filter,
                                              VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                              IDispatch** pGraph) {
  VARIANT none = NoProjects();
  const HRESULT hr = BuildMultiProjectProgressGraph(TestSetID, GroupByField, SumOfField, ByHistory, MajorSkip,
                                                    MinorSkip, MaxCols, Filter, FRDate, ForceRefresh, ShowFullPath,
                                                    none, pGraph);
  VariantClear(&none);
  return hr;
}

HRESULT CTestSetFactory::BuildTrendGraph(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                         VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                         VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  VARIANT none = NoProjects();
  const HRESULT hr = BuildMultiProjectTrendGraph(TestSetID, GroupByField, SumOfField, MaxCols, Filter, FRDate,
                                                 ForceRefresh, ShowFullPath, none, pGraph);
  VariantClear(&none);
  return hr;
}

// Succeeds with a null graph, so callers must test the pointer and not just the HRESULT. A null
// pGraph is accepted too, where the other builders answer E_POINTER.
HRESULT CTestSetFactory::BuildPerfGraph(LONG, BSTR, BSTR, LONG, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL,
                                        IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildPerfGraph", this);
  // No graph of this kind exists any more: the slot says so rather than
  // keeping what it held.
  if (pGraph) *pGraph = nullptr;
  return S_OK;
}

// Looks the test set up through the link's test set factory, so it comes from the same get_Item as
// any other item. The result is null until that call fills it.
HRESULT GetTestSetById(const VARIANT& id, const CRemApiLinkXPtr& link, IDispatch** testSet) {
  if (!testSet) return E_POINTER;
  *testSet = nullptr;
  CRemApiLinkXPtr through = link;
  CComPtr<IDispatch> factory;
  HRESULT hr = through.GetTestSetFactory(&factory);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> items;
  // A missing factory skips the query and leaves hr at success, which is why the next line turns
  // that case into E_UNEXPECTED and passes on a failed query's own code.
  if (!factory || FAILED(hr = factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&items)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  return items->get_Item(id, testSet);
}

// Installs the function that makes this class for its row; until then the row has no maker from
// here.
void RegisterTestSetFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, &MakeTestSetFactory);
}

// Takes the maker out of the row again, so that the row no longer points to a function of this
// module.
void UnregisterTestSetFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, nullptr);
}
