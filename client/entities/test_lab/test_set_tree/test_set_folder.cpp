/*
 * Presents one test-lab folder, or the virtual "Unattached" folder, as a tree node by passing each
 * call to late-bound objects: the folder itself, the factory of its sub-folders and the project's
 * folder factory. Folders coming back from those objects are wrapped again as nodes, so a caller
 * walks from node to node. Text searches go to the server instead, and the ids it answers are
 * checked as numbers before they are used to fetch objects. "Unattached" holds the root folder
 * underneath, so methods whose root answer would mislead test for it before they touch that
 * folder. Changes that affect the tree's shape also drop cached sub-folder lists.
 */
#include "client/entities/test_lab/test_set_tree/test_set_folder.h"

#include <limits>
#include <string_view>
#include <vector>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/test_lab/test_set_tree/tree_manager.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/entities/test_plan/subject_nodes/folder_search.h"
#include "client/entities/test_plan/subject_nodes/late_calls.h"
#include "client/entities/test_plan/subject_nodes/tree_search.h"

namespace qv::test_set_tree {
namespace {

using qv::subject_nodes::Call;
using qv::subject_nodes::Get;
using qv::subject_nodes::GetLong;
using qv::subject_nodes::GetObject;
using qv::subject_nodes::GetText;
using qv::subject_nodes::Put;
using qv::subject_nodes::Value;
using qv::subject_nodes::WrapEachItem;

constexpr LONG kUnattachedId = -2;
constexpr LONG kTestLabFolderType = 18;
constexpr UINT kFieldReadOnly = 361;
constexpr UINT kNodeNotFound = 393;
constexpr UINT kChildOutOfRange = 396;
constexpr UINT kMoveNotAllowed = 398;
constexpr UINT kNoChildren = 404;
constexpr UINT kNoTestSetsAtRoot = 442;
constexpr UINT kNoSuchItem = 642;
constexpr short kTestSetFolderType = 12;
constexpr const OLECHAR* kCrossFilter = u"TESTSET_FOLD-TESTSET";

// The span points into the given Value and copies nothing, so the Value must outlive the call that
// receives the span. That is why callers keep their arguments in named locals.
std::span<const VARIANT> One(const Value& value) { return {&value.get(), 1}; }

// A record's id as the server writes it: decimal digits that fit a LONG.
bool IdOf(std::u16string_view text, LONG& id) {
  // Ten digits are enough for the largest LONG and keep the sum far inside a long long, so the
  // range test below can come after the loop: 2147483647 passes and 2147483648 is refused. Signs
  // and blanks are refused too, so -2 can never come out of here.
  if (text.empty() || text.size() > 10) return false;
  long long value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  if (value > std::numeric_limits<LONG>::max()) return false;
  id = static_cast<LONG>(value);
  return true;
}

// The ids of a comma-separated list; false when one is not an id.
bool IdsOf(std::u16string_view text, std::vector<LONG>& ids) {
  // Each round takes the text before the next comma. "12,7" gives 12 and then 7; "12,,7" fails on
  // its empty middle piece, while "12," passes, since nothing is left to read after the comma. On
  // failure the vector may already hold the ids before the bad one, so callers must not use it
  // then.
  ids.clear();
  while (!text.empty()) {
    const std::size_t comma = text.find(u',');
    LONG id = 0;
    if (!IdOf(text.substr(0, comma), id)) return false;
    ids.push_back(id);
    if (comma == std::u16string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return !ids.empty();
}

// A member of the folder that is an object, handed to the caller.
HRESULT ObjectOut(IDispatch* object, const OLECHAR* member, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The smart pointer owns the object until the lookup has succeeded; Detach then passes that one
  // reference to the caller, who must release it.
  CComPtr<IDispatch> found;
  const HRESULT hr = GetObject(object, member, {}, found);
  if (FAILED(hr)) return hr;
  *out = found.Detach();
  return S_OK;
}

// Errors made here carry the class and interface of the test-set folder, also when the refusal
// concerns the "Unattached" folder.
HRESULT Error(LONG code, UINT message) {
  return Global::MakeQvError(code, message, CLSID_TestSetFolder, IID_ITestSetFolder);
}
HRESULT ReadOnly() { return Error(QvOLE_VIRTUAL_FIELD, kFieldReadOnly); }
HRESULT MoveNotAllowed() {
  return Global::MakeFormatQvError(QvOLE_E_PERMISSION, kMoveNotAllowed, u"<Main Root>", nullptr);
}

HRESULT FieldValue(IDispatch* folder, const OLECHAR* column, VARIANT* value) {
  const Value name{CBstr(column)};
  return Get(folder, u"Field", One(name), value);
}

HRESULT PutField(IDispatch* folder, const OLECHAR* column, const VARIANT& value) {
  const Value name{CBstr(column)};
  return Put(folder, u"Field", One(name), value);
}

// A folder's sub-folders come from the project's list cache, where they
// stay for the cache's whole rate; a walk through a folder whose list is
// dropped asks the server again.
void DropCachedSubFolders(IDispatch* subFolders) {
  CComPtr<IFactoryTemplate> factory;
  if (subFolders &&
      SUCCEEDED(subFolders->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&factory)))) {
    factory->Core().RemoveCachedList(CBstr(u"[empty]"));
  }
}

// Works as far as it can and reports nothing: its caller has already posted the move, and a folder
// that cannot be reached must not turn that success into a failure.
void DropCachedSubFoldersOf(IDispatch* projectFolders, LONG id) {
  const Value key(id);
  CComPtr<IDispatch> folder;
  CComPtr<IDispatch> subFolders;
  if (SUCCEEDED(GetObject(projectFolders, u"Item", One(key), folder)) &&
      SUCCEEDED(GetObject(folder.get(), u"TestLabFolderFactory", {}, subFolders))) {
    DropCachedSubFolders(subFolders.get());
  }
}

}  // namespace

HRESULT CTestSetFolder::Make(IDispatch* folder, IDispatch* projectFolders, const CRemApiLinkXPtr& link,
                             bool unattached, IDispatch** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  // The node face is only probed: view is never called and is released on return. The probe makes
  // a folder without that face fail here, at wrapping, and not at a later call.
  CComPtr<ISysTreeNode> view;
  CComPtr<IDispatch> subFolders;
  if (!folder || FAILED(GetObject(folder, u"TestLabFolderFactory", {}, subFolders)) ||
      FAILED(folder->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&view)))) {
    return E_NOINTERFACE;
  }
  // "Unattached" keeps -2 and skips the reading of the ID, because the folder under it is the root
  // and would answer with the root's own id.
  LONG id = kUnattachedId;
  HRESULT hr = S_OK;
  if (!unattached && FAILED(hr = GetLong(folder, u"ID", {}, id))) return hr;
  CComObject<CTestSetFolder>* made = nullptr;
  if (FAILED(hr = CComObject<CTestSetFolder>::CreateInstance(&made))) return hr;
  made->folder_ = folder;
  made->subFolders_ = subFolders;
  made->projectFolders_ = projectFolders;
  made->link_ = link;
  made->id_ = id;
  made->unattached_ = unattached;
  // The caller's reference comes from this call, so the members are filled in before it and no one
  // can see a half-made node.
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(node));
}

HRESULT CTestSetFolder::Create(IDispatch* folder, IDispatch* projectFolders, const CRemApiLinkXPtr& link,
                               IDispatch** node) {
  return Make(folder, projectFolders, link, false, node);
}

HRESULT CTestSetFolder::CreateUnattached(IDispatch* root, IDispatch* projectFolders, const CRemApiLinkXPtr& link,
                                         IDispatch** node) {
  return Make(root, projectFolders, link, true, node);
}

// The new node shares this one's project factory and link but not its test-set filter. A child got
// from a filtered folder therefore starts unfiltered, and the caller must set the filter again at
// each level.
HRESULT CTestSetFolder::Wrap(IDispatch* folder, IDispatch** node) {
  return Create(folder, projectFolders_.get(), link_, node);
}

HRESULT CTestSetFolder::WrapList(IDispatch* folders, IList** nodes) {
  return WrapEachItem(folders, [this](IDispatch* folder, IDispatch** node) { return Wrap(folder, node); }, nodes);
}

// Narrows the sub-folder factory's own filter in two ways: by father, so that only folders
// directly under this id are asked for, and by the cross filter, which carries the test-set
// filter's text. For folder 5 the father condition is the text "5".
HRESULT CTestSetFolder::FilteredSubFolders(CComPtr<IDispatch>& list) {
  CComPtr<IDispatch> filter;
  HRESULT hr = GetObject(subFolders_.get(), u"Filter", {}, filter);
  if (FAILED(hr)) return hr;
  Value keep;
  (&keep)->vt = VT_BOOL;
  (&keep)->boolVal = VARIANT_TRUE;
  const Value fatherColumn{CBstr(u"CF_FATHER_ID")};
  const Value father{CBstr(id_)};
  const Value cross{CBstr(kCrossFilter)};
  const Value inclusive(static_cast<LONG>(-1));
  const Value text{testSetFilter_};
  const VARIANT crossArgs[] = {cross.get(), inclusive.get(), text.get()};
  // The three settings must all succeed before the list is asked for; after a failed one the list
  // would be wider than the caller's filter allows.
  if (FAILED(hr = Put(filter.get(), u"KeepHierarchical", {}, keep.get())) ||
      FAILED(hr = Put(filter.get(), u"Filter", One(fatherColumn), father.get())) ||
      FAILED(hr = Call(filter.get(), u"SetXFilter", crossArgs))) {
    return hr;
  }
  return GetObject(filter.get(), u"NewList", {}, list);
}

HRESULT CTestSetFolder::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Answered without the folder, which here is the root and would give the root's name.
  if (unattached_) return TextOut(CBstr(u"Unattached"), pVal);
  CBstr name;
  const HRESULT hr = GetText(folder_.get(), u"Name", {}, name);
  return FAILED(hr) ? hr : TextOut(name, pVal);
}

HRESULT CTestSetFolder::put_Name(BSTR newVal) {
  if (unattached_) return ReadOnly();
  const Value name{CBstr(newVal)};
  return Put(folder_.get(), u"Name", {}, name.get());
}

// Reads the folder's present id and not the one kept at wrapping; only "Unattached" answers from
// the kept id, since its underlying folder has another.
HRESULT CTestSetFolder::get_NodeID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = id_;
  if (unattached_) return S_OK;
  return GetLong(folder_.get(), u"NodeID", {}, *pVal);
}

HRESULT CTestSetFolder::get_Path(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (unattached_) return TextOut(CBstr(u"Unattached"), pVal);
  CBstr path;
  const HRESULT hr = GetText(folder_.get(), u"Path", {}, path);
  return FAILED(hr) ? hr : TextOut(path, pVal);
}

HRESULT CTestSetFolder::get_FatherID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  // The root and "Unattached" have no father, which is told as 0 with success and not as an error.
  // A caller climbing the tree must stop at the node's own id, because 0 is also the father of
  // each folder directly under the root.
  if (IsRootOrUnattached()) return S_OK;
  Value father;
  HRESULT hr = FieldValue(folder_.get(), u"CF_FATHER_ID", &father);
  // Converts in place, so a father held as the text "12" comes out as 12. A null field cannot be
  // converted, and that error goes back to the caller with 0 in the output.
  if (FAILED(hr) || FAILED(hr = VariantChangeType(&father, &father, 0, VT_I4))) return hr;
  *pVal = father.get().lVal;
  return S_OK;
}

// Goes by id through a tree manager made for this one call, so the father is looked up anew each
// time and no node keeps a pointer to another. For the root and "Unattached" the id is 0, and node
// 0 is what the manager is asked for.
HRESULT CTestSetFolder::get_Father(IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  LONG father = 0;
  HRESULT hr = get_FatherID(&father);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> manager;
  if (FAILED(hr = CTestSetTreeManager::Create(projectFolders_.get(), link_, &manager))) return hr;
  CComPtr<ITestSetTreeManager> tree;
  if (FAILED(hr = manager->QueryInterface(IID_ITestSetTreeManager, reinterpret_cast<void**>(&tree)))) return hr;
  return tree->get_NodeById(father, pNode);
}

HRESULT CTestSetFolder::get_Child(LONG Index, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  if (unattached_) return Error(QvOLE_NONODE, kNoChildren);
  CComPtr<IDispatch> child;
  HRESULT hr = S_OK;
  const Value index(Index);
  // Without a test-set filter the folder picks the child itself, and its own errors for a bad
  // index are passed on.
  if (testSetFilter_.IsEmpty()) {
    if (FAILED(hr = GetObject(folder_.get(), u"Child", One(index), child))) return hr;
    return Wrap(child.get(), pNode);
  }
  CComPtr<IDispatch> list;
  if (FAILED(hr = FilteredSubFolders(list))) return hr;
  LONG count = 0;
  if (FAILED(hr = GetLong(list.get(), u"Count", {}, count))) return hr;
  // The index counts from 1: in a filtered list of three folders 1 to 3 are valid, and 0 and 4 are
  // refused. The list is built again on every call, so going through many filtered children is
  // cheaper with NewList.
  if (Index < 1 || Index > count) return Error(QvOLE_NONODE, kChildOutOfRange);
  if (FAILED(hr = GetObject(list.get(), u"Item", One(index), child))) return hr;
  return Wrap(child.get(), pNode);
}

HRESULT CTestSetFolder::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  // Uses an argument of its own and never the stored test-set filter, so the number does not
  // shrink when that filter is set.
  const Value noFilter{CBstr()};
  CComPtr<IDispatch> list;
  const HRESULT hr = GetObject(subFolders_.get(), u"NewList", One(noFilter), list);
  if (FAILED(hr)) return hr;
  return GetLong(list.get(), u"Count", {}, *pVal);
}

HRESULT CTestSetFolder::NewList(IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  // "Unattached" has no sub-folders, and a caller who loops over the list gets one without entries
  // and needs no special case; get_Child, which must name one folder, fails instead.
  if (unattached_) return CVariantList::CreateList(pList);
  CComPtr<IDispatch> folders;
  const HRESULT hr =
      testSetFilter_.IsEmpty() ? GetObject(folder_.get(), u"NewList", {}, folders) : FilteredSubFolders(folders);
  if (FAILED(hr)) return hr;
  return WrapList(folders.get(), pList);
}

// Lists by father id alone and leaves the test-set filter out, unlike NewList.
HRESULT CTestSetFolder::get_SubNodes(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> filter;
  HRESULT hr = GetObject(subFolders_.get(), u"Filter", {}, filter);
  if (FAILED(hr)) return hr;
  const Value fatherColumn{CBstr(u"CF_FATHER_ID")};
  const Value father{CBstr(id_)};
  if (FAILED(hr = Put(filter.get(), u"Filter", One(fatherColumn), father.get()))) return hr;
  CComPtr<IDispatch> folders;
  if (FAILED(hr = GetObject(filter.get(), u"NewList", {}, folders))) return hr;
  return WrapList(folders.get(), pVal);
}

HRESULT CTestSetFolder::AddNode(BSTR NodeName, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  // Refused before the sub-folder factory is touched, because that factory is the root's and the
  // new folder would appear under the root.
  if (unattached_) return ReadOnly();
  Value none;
  (&none)->vt = VT_NULL;
  CComPtr<IDispatch> folder;
  HRESULT hr = GetObject(subFolders_.get(), u"AddItem", One(none), folder);
  if (FAILED(hr)) return hr;
  const Value name{CBstr(NodeName)};
  if (FAILED(hr = PutField(folder.get(), u"CF_ITEM_NAME", name.get()))) return hr;
  // The post comes before the wrapping because Make reads the folder's ID once and keeps it;
  // wrapped earlier, the node could keep an id from before the folder was stored. If the post
  // fails, the caller gets no node.
  if (FAILED(hr = Call(folder.get(), u"Post"))) return hr;
  return Wrap(folder.get(), pNode);
}

// Accepts a node object, a name or an index, tried in that order. Text is taken as a name even
// when it consists of digits: "3" looks for a folder called 3, while the number 3 means the third
// child.
HRESULT CTestSetFolder::NodeOfValue(const VARIANT& node, CComPtr<IDispatch>& found) {
  found = nullptr;
  if (node.vt == VT_DISPATCH) {
    CComPtr<ISysTreeNode> view;
    // An object must show the node face, because RemoveNodeEx goes on to ask it for its NodeID.
    if (!node.pdispVal || FAILED(node.pdispVal->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&view)))) {
      return E_INVALIDARG;
    }
    found = node.pdispVal;
    return S_OK;
  }
  if (node.vt == VT_BSTR) return FindChildNode(node.bstrVal, &found);
  // Any other type must convert to a whole number and is then an index under the rules of
  // get_Child, the test-set filter included.
  Value index;
  const HRESULT hr = VariantChangeType(&index, &node, 0, VT_I4);
  if (FAILED(hr)) return hr;
  return get_Child(index.get().lVal, &found);
}

// The plain removal keeps the test sets; deleting them has to be asked for through RemoveNodeEx.
HRESULT CTestSetFolder::RemoveNode(VARIANT Node) { return RemoveNodeEx(Node, VARIANT_FALSE); }

HRESULT CTestSetFolder::RemoveNodeEx(VARIANT Node, VARIANT_BOOL DeleteTestSets) {
  if (unattached_) return ReadOnly();
  CComPtr<IDispatch> child;
  HRESULT hr = NodeOfValue(Node, child);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  // Whichever way the node was named, it is reduced to its id here, so the factory's removals get
  // the same kind of key.
  if (FAILED(hr = GetLong(child.get(), u"NodeID", {}, id))) return hr;
  const Value key(id);
  // Only the exact VARIANT_TRUE, which is -1, deletes the test sets. A caller passing 1 gets the
  // removal that keeps them, so an unusual value falls on the side that loses less.
  return Call(subFolders_.get(),
              DeleteTestSets == VARIANT_TRUE ? u"RemoveItem" : u"RemoveItemAndMoveTestSetsToUnattached", One(key));
}

HRESULT CTestSetFolder::FindChildNode(BSTR ChildName, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  if (unattached_) return Error(QvOLE_NONODE, kNodeNotFound);
  const CBstr name(ChildName);
  if (name.IsEmpty()) return E_NOTIMPL;
  Value pathValue;
  HRESULT hr = FieldValue(folder_.get(), u"CF_ITEM_PATH", &pathValue);
  if (FAILED(hr)) return hr;
  // A null path is read as empty text, so a folder without a stored path can still be searched
  // from.
  const CBstr ownPath = pathValue.get().vt == VT_NULL ? CBstr() : CBstr(pathValue.get());
  CComPtr<IDispatch> nearest;
  hr = qv::subject_nodes::NearestNamedDescendant(
      projectFolders_.get(), {u"CF_ITEM_NAME", u"CF_FATHER_ID", u"CF_ITEM_PATH", u"CF_ITEM_ID", kCrossFilter}, name,
      ownPath, id_, testSetFilter_, nearest);
  if (FAILED(hr)) return hr;
  // The search can succeed and yet find nothing. That is an error here, so a caller who sees
  // success always has a node.
  if (!nearest) return Global::MakeQvError(QvOLE_NONODE, CLSID_TestSetFolder, IID_ITestSetFolder);
  return Wrap(nearest.get(), pNode);
}

HRESULT CTestSetFolder::SearchAnswer(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, const OLECHAR* kind,
                                     CBstr& found) {
  found = CBstr();
  // This path is sent for the root and for "Unattached"; any other folder replaces it with its own
  // path, which confines the search to what lies below it.
  CBstr path(u"AAA");
  HRESULT hr = S_OK;
  if (!IsRootOrUnattached()) {
    Value value;
    if (FAILED(hr = FieldValue(folder_.get(), u"CF_ITEM_PATH", &value))) return hr;
    path = CBstr(value.get());
  }
  CFrec record;
  record.AddString(u"PATH", path);
  record.AddString(u"PATTERN", CBstr(Pattern));
  // Anything but VARIANT_FALSE asks for matching case, so 1 counts as yes here, unlike the strict
  // test in RemoveNodeEx.
  record.AddString(u"MATCH_CASE", MatchCase != VARIANT_FALSE ? u"Y" : u"N");
  // FILTER and the kind are left out when not given. A search for test sets with no filter thus
  // sends PATH, PATTERN, MATCH_CASE and TESTSETS.
  if (!CBstr(Filter).IsEmpty()) record.AddString(u"FILTER", CBstr(Filter));
  if (kind) record.AddString(kind, u"Y");
  IQvServerApi4* server = link_.operator->();
  // Without a server connection the search ends here, before anything is sent.
  if (!server) return E_UNEXPECTED;
  const qv::core::InText sent(record.WriteText());
  qv::core::OutText received;
  if (FAILED(hr = server->TestSetFolderTreeSearch(sent, received.Out()))) return hr;
  CBstr answerText;
  received.MoveTo(answerText);
  CFrec answer(answerText);
  answer.ReadRecord();
  found = answer.Get(u"IDS");
  // An empty answer becomes S_FALSE, which FAILED does not catch. Callers therefore compare with
  // S_OK, and so must any new one, or it would go on with no ids.
  return found.IsEmpty() ? S_FALSE : S_OK;
}

HRESULT CTestSetFolder::Search(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, const OLECHAR* kind, CBstr& ids) {
  ids = CBstr();
  CBstr found;
  const HRESULT hr = SearchAnswer(Pattern, MatchCase, Filter, kind, found);
  if (hr != S_OK) return hr;
  // The ids go to a list filter unread: anything but numbers would be more
  // of the filter than a list of ids.
  if (!qv::subject_nodes::IsIdList(found)) return E_UNEXPECTED;
  ids = found;
  return S_OK;
}

HRESULT CTestSetFolder::FindChildren(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  CBstr ids;
  HRESULT hr = Search(Pattern, MatchCase, Filter, nullptr, ids);
  // Also returns on S_FALSE, when nothing matched. The list pointer is then null although the call
  // did not fail, so callers must check it before use.
  if (hr != S_OK) return hr;
  const Value filter{ids};
  CComPtr<IDispatch> folders;
  if (FAILED(hr = GetObject(subFolders_.get(), u"NewList", One(filter), folders))) return hr;
  return WrapList(folders.get(), pList);
}

HRESULT CTestSetFolder::FindTestSets(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  CBstr ids;
  HRESULT hr = Search(Pattern, MatchCase, Filter, u"TESTSETS", ids);
  if (hr != S_OK) return hr;
  CComPtr<IDispatch> testSets;
  if (FAILED(hr = link_.GetFactoryByType(11, &testSets))) return hr;
  const Value filter{ids};
  CComPtr<IDispatch> list;
  // The ids found by the server serve as the filter of the test-set factory, whose list is
  // returned as it is: its items are test sets, not folders, and need no wrapping.
  if (FAILED(hr = GetObject(testSets.get(), u"NewList", One(filter), list))) return hr;
  return list->QueryInterface(IID_IList, reinterpret_cast<void**>(pList));
}

HRESULT CTestSetFolder::get_Attribute(LONG* pVal) {
  if (!pVal) return E_POINTER;
  return GetLong(folder_.get(), u"Attribute", {}, *pVal);
}

// Changes to the name, description, view order and target cycle are only handed to the folder by
// their setters, which do not post; this call does. Move and AddNode post by themselves.
HRESULT CTestSetFolder::Post() { return Call(folder_.get(), u"Post"); }

HRESULT CTestSetFolder::Refresh() {
  const HRESULT hr = Call(folder_.get(), u"Refresh");
  if (FAILED(hr)) return hr;
  // A folder made meanwhile (by another client) would otherwise stay off
  // the tree, and off every path through it, after the refresh that callers
  // make to find it.
  DropCachedSubFolders(subFolders_.get());
  // The cached list is dropped only after the refresh succeeded; a failed one leaves it in place.
  return hr;
}

HRESULT CTestSetFolder::get_DepthType(short* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kTestSetFolderType;
  return S_OK;
}

HRESULT CTestSetFolder::get_Description(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (unattached_) return TextOut(CBstr(), pVal);
  Value value;
  const HRESULT hr = FieldValue(folder_.get(), u"CF_DESCR", &value);
  if (FAILED(hr)) return hr;
  // A description never filled in reads as empty text, so the caller does not have to tell a null
  // field from an empty one.
  const bool none = value.get().vt == VT_NULL || value.get().vt == VT_EMPTY;
  return TextOut(none ? CBstr() : CBstr(value.get()), pVal);
}

HRESULT CTestSetFolder::put_Description(BSTR newVal) {
  // The root is refused along with "Unattached", though put_Name lets the root's name through to
  // the folder.
  if (IsRootOrUnattached()) return ReadOnly();
  const Value text{CBstr(newVal)};
  return PutField(folder_.get(), u"CF_DESCR", text.get());
}

HRESULT CTestSetFolder::get_ViewOrder(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (IsRootOrUnattached()) return S_OK;
  Value order;
  HRESULT hr = FieldValue(folder_.get(), u"CF_VIEW_ORDER", &order);
  // Converted in place like the father's id; a view order that is no number is an error, with 0
  // left in the output.
  if (FAILED(hr) || FAILED(hr = VariantChangeType(&order, &order, 0, VT_I4))) return hr;
  *pVal = order.get().lVal;
  return S_OK;
}

HRESULT CTestSetFolder::get_TestSetFactory(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Only the real root is refused. "Unattached" sits over the root too, but its id is -2, so it
  // passes this test and gets its own factory below.
  if (id_ == 0) return Error(QvOLE_NONODE, kNoTestSetsAtRoot);
  // The test sets of no folder: a factory of folder -2, bound as a
  // test-lab folder's. -2 is never posted, so no post of it is awaited.
  if (unattached_) {
    return CreateOwnedChildFactory(u"CTestSetFactory", kTestLabFolderType, CBstr(kUnattachedId), false, link_, pVal);
  }
  return ObjectOut(folder_.get(), u"TestSetFactory", pVal);
}

HRESULT CTestSetFolder::get_TestSetFilter(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return TextOut(testSetFilter_, pVal);
}

HRESULT CTestSetFolder::put_TestSetFilter(BSTR newVal) {
  // Kept as given, without asking the server; a faulty filter shows only when a later call uses
  // it. It takes effect in get_Child, NewList and FindChildNode, and empty text switches it off.
  testSetFilter_ = CBstr(newVal);
  return S_OK;
}

HRESULT CTestSetFolder::get_TargetCycle(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  // The output is taken as uninitialised memory, so a value it held before is overwritten and not
  // freed; the caller must clear it first.
  VariantInit(pVal);
  if (unattached_) {
    return Global::MakeFormatQvError(QvAPI_OBJECT_NOT_EXISTS, kNoSuchItem, u"CYCL_FOLD", u"-2");
  }
  return FieldValue(folder_.get(), u"CF_ASSIGN_RCYC", pVal);
}

HRESULT CTestSetFolder::Move(VARIANT Father) {
  if (IsRootOrUnattached()) return MoveNotAllowed();
  LONG target = 0;
  if (Father.vt == VT_DISPATCH || Father.vt == VT_UNKNOWN) {
    CComPtr<ITestSetFolder> folder;
    IUnknown* object = Father.vt == VT_DISPATCH ? Father.pdispVal : Father.punkVal;
    // An object must be a test-set folder and give its id; a plain number, or text such as "12",
    // is taken as the id itself.
    if (!object || FAILED(object->QueryInterface(IID_ITestSetFolder, reinterpret_cast<void**>(&folder))) ||
        FAILED(folder->get_NodeID(&target))) {
      return E_INVALIDARG;
    }
  } else {
    Value number;
    if (FAILED(VariantChangeType(&number, &Father, 0, VT_I4))) return E_INVALIDARG;
    target = number.get().lVal;
  }
  // "Unattached" given as an object reports -2 and is refused here just like the number. Target 0
  // passes, which is how a folder is moved to directly under the root.
  if (target == -1 || target == kUnattachedId) return MoveNotAllowed();
  // The former father must be read before the field is written; afterwards the field names the new
  // one, and the old father's cached list could no longer be found to drop it.
  LONG former = 0;
  HRESULT hr = get_FatherID(&former);
  if (FAILED(hr)) return hr;
  const Value value(target);
  if (FAILED(hr = PutField(folder_.get(), u"CF_FATHER_ID", value.get()))) return hr;
  if (FAILED(hr = Call(folder_.get(), u"Post"))) return hr;
  // The tree would still find the folder at its old path, and not at its
  // new one, until the cached lists of both fathers expired.
  DropCachedSubFoldersOf(projectFolders_.get(), former);
  // Only reached once the post succeeded, so a refused move leaves both cached lists as they were.
  DropCachedSubFoldersOf(projectFolders_.get(), target);
  return hr;
}

HRESULT CTestSetFolder::get_FatherDisp(IDispatch** pVal) { return get_Father(pVal); }

HRESULT CTestSetFolder::AddNodeDisp(BSTR NodeName, IDispatch** pNode) { return AddNode(NodeName, pNode); }

HRESULT CTestSetFolder::get_HasAttachment(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (IsRootOrUnattached()) return S_OK;
  Value has;
  HRESULT hr = Get(folder_.get(), u"HasAttachment", {}, &has);
  // The folder's answer is converted to a boolean first, so the caller gets VARIANT_TRUE or
  // VARIANT_FALSE whatever numeric type came back.
  if (FAILED(hr) || FAILED(hr = VariantChangeType(&has, &has, 0, VT_BOOL))) return hr;
  *pVal = has.get().boolVal;
  return S_OK;
}

HRESULT CTestSetFolder::get_Attachments(IDispatch** pVal) { return ObjectOut(folder_.get(), u"Attachments", pVal); }

HRESULT CTestSetFolder::FindTestInstances(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  CBstr found;
  // Calls SearchAnswer and not Search, because the answer is a series of records here and would
  // fail Search's test for a plain list of ids.
  HRESULT hr = SearchAnswer(Pattern, MatchCase, Filter, u"TESTINSTANCE", found);
  if (hr != S_OK) return hr;
  CComPtr<IDispatch> testSets;
  if (FAILED(hr = link_.GetFactoryByType(11, &testSets))) return hr;
  CComPtr<IList> made;
  if (FAILED(hr = CVariantList::CreateList(&made))) return hr;
  // One record per test set: its ID and the ids of its matching instances.
  // An answer whose ids are not numbers is no answer to this search.
  CFrec records(found);
  // A record with ID 7 and IDS "3,4" fetches test set 7 and adds its instances 3 and 4, in that
  // order. The loop ends at the first read that does not return 1.
  while (records.ReadRecord() == 1) {
    LONG testSetId = 0;
    std::vector<LONG> instanceIds;
    // One bad id gives up the whole search: the list built so far is released and the caller's
    // pointer stays null, so a partial result is never returned.
    if (!IdOf(records.Get(u"ID").Str(), testSetId) || !IdsOf(records.Get(u"IDS").Str(), instanceIds)) {
      return E_UNEXPECTED;
    }
    const Value testSetKey(testSetId);
    CComPtr<IDispatch> testSet;
    CComPtr<IDispatch> instances;
    // Instances are taken from the factory of their own test set, so it has to be fetched again
    // for each record.
    if (FAILED(hr = GetObject(testSets.get(), u"Item", One(testSetKey), testSet)) ||
        FAILED(hr = GetObject(testSet.get(), u"TSTestFactory", {}, instances))) {
      return hr;
    }
    for (const LONG instanceId : instanceIds) {
      const Value key(instanceId);
      Value instance;
      if (FAILED(hr = Get(instances.get(), u"Item", One(key), &instance)) || FAILED(hr = made->Add(instance.get()))) {
        return hr;
      }
    }
  }
  *pList = made.Detach();
  return S_OK;
}

HRESULT CTestSetFolder::get_FolderFields(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> fields;
  // Asks the sub-folder factory and not the folder, so the list describes the fields of folders
  // and holds no values of this one.
  const HRESULT hr = GetObject(subFolders_.get(), u"Fields", {}, fields);
  if (FAILED(hr)) return hr;
  return fields->QueryInterface(IID_IList, reinterpret_cast<void**>(pVal));
}

HRESULT CTestSetFolder::put_ViewOrder(LONG newVal) {
  if (IsRootOrUnattached()) return ReadOnly();
  const Value order(newVal);
  return PutField(folder_.get(), u"CF_VIEW_ORDER", order.get());
}

HRESULT CTestSetFolder::put_TargetCycle(VARIANT newVal) {
  // "Unattached" has no record to hold a cycle, so the error names item -2 of CYCL_FOLD as
  // missing, the same answer get_TargetCycle gives. The root is not stopped here; its folder
  // decides.
  if (unattached_) {
    return Global::MakeFormatQvError(QvAPI_OBJECT_NOT_EXISTS, kNoSuchItem, u"CYCL_FOLD", u"-2");
  }
  return Put(folder_.get(), u"TargetCycle", {}, newVal);
}

}  // namespace qv::test_set_tree
