/*
 * Turns calls on a tree node into late-bound calls on the test folder behind it, and turns the
 * folders that come back into nodes again. Create looks up the folder's own dispatch and its
 * child-folder factory; Wrap then passes the link and the project factory on to the nodes made
 * from this one. Once Create is done, the test filter is the only state that changes. The property
 * setters put a field and leave the posting to the caller, while AddNode and Move post by
 * themselves. Pattern searches run on the server, whose ids become the filter of a factory list.
 */
#include "client/entities/test_plan/subject_nodes/subject_node.h"

#include <string>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_list.h"
#include "client/entities/test_plan/subject_nodes/folder_search.h"
#include "client/entities/test_plan/subject_nodes/late_calls.h"
#include "client/entities/test_plan/subject_nodes/sys_tree_node.h"
#include "client/entities/test_plan/subject_nodes/tree_search.h"

namespace qv::subject_nodes {
namespace {

constexpr LONG kSubjectRootId = 2;
constexpr LONG kTestType = 10;
// The tests of a folder, as a condition of the folders listed.
constexpr const OLECHAR* kTestsCrossFilter = u"ALL_LIST-TEST";
constexpr UINT kChildOutOfRangeMessage = 396;
constexpr UINT kMoveNotAllowedMessage = 398;
// The span points at the VARIANT inside the Value, so the Value has to live until the call that
// takes the span returns.
std::span<const VARIANT> One(const Value& value) { return {&value.get(), 1}; }

HRESULT NoNode() { return Global::MakeQvError(QvOLE_NONODE, GUID_NULL, IID_ISysTreeNode); }

HRESULT ChildOutOfRange() {
  return Global::MakeQvError(QvOLE_NONODE, kChildOutOfRangeMessage, GUID_NULL, IID_ISysTreeNode);
}

HRESULT MoveNotAllowed() {
  return Global::MakeFormatQvError(QvOLE_E_PERMISSION, kMoveNotAllowedMessage, u"<Main Root>", nullptr);
}

// Field takes the column name as its one argument, here for a read and in PutField for a write.
HRESULT FieldText(IDispatch* folder, const OLECHAR* column, CBstr& text) {
  const Value name{CBstr(column)};
  return GetText(folder, u"Field", One(name), text);
}

// Sets the field on the folder object and nothing more. A caller that wants it posted calls Post
// afterwards, as AddNode and Move do.
HRESULT PutField(IDispatch* folder, const OLECHAR* column, const VARIANT& value) {
  const Value name{CBstr(column)};
  return Put(folder, u"Field", One(name), value);
}

}  // namespace

// The node is filled in only after the lookups have succeeded. The other methods rely on this:
// they use folder_ and children_ without a null check.
HRESULT CSubjectNode::Create(IDispatch* folder, const CRemApiLinkXPtr& link, IDispatch* projectFolders,
                             IDispatch** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  // Serves as a test that the folder has a tree-node face; the pointer itself is not kept.
  CComPtr<ISysTreeNode> view;
  CComPtr<IDispatch> whole;
  CComPtr<IDispatch> children;
  // A folder handed over as its tree-node face (a child's Father is) names
  // only the node's members by late binding; the folder's own dispatch
  // names its factories too, and is what the node keeps.
  if (!folder || FAILED(folder->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&view))) ||
      FAILED(folder->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&whole))) ||
      FAILED(GetObject(whole.get(), u"TestFolderFactory", {}, children))) {
    (void)NoNode();
    // NoNode is called for the error information it leaves, so its return value is dropped.
    // Whichever lookup failed, the caller sees E_INVALIDARG.
    return E_INVALIDARG;
  }
  CComObject<CSubjectNode>* made = nullptr;
  const HRESULT hr = CComObject<CSubjectNode>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->folder_ = whole;
  made->children_ = children;
  made->projectFolders_ = projectFolders;
  made->link_ = link;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(node));
}

// The new node gets the link and the project factory but not the test filter, so a node reached
// through a filtered one starts unfiltered.
HRESULT CSubjectNode::Wrap(IDispatch* folder, IDispatch** node) {
  return Create(folder, link_, projectFolders_.get(), node);
}

// A folder that Wrap refuses is left out, so the node list can be shorter than the folder list it
// was made from.
HRESULT CSubjectNode::WrapList(IDispatch* folders, IList** nodes) {
  return WrapEachItem(folders, [this](IDispatch* folder, IDispatch** node) { return Wrap(folder, node); }, nodes);
}

// The link's factory is not stored in projectFolders_. A node created without a project factory
// asks the link each time, and the member stays as Create set it, which is why it needs no lock.
HRESULT CSubjectNode::ProjectFolders(CComPtr<IDispatch>& folders) {
  if (projectFolders_) {
    folders = projectFolders_;
    return S_OK;
  }
  return link_.GetTestFolderFactory(&folders);
}

HRESULT CSubjectNode::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CBstr name;
  const HRESULT hr = GetText(folder_.get(), u"Name", {}, name);
  return FAILED(hr) ? hr : TextOut(name, pVal);
}

// Written through the AL_DESCRIPTION column, although get_Name reads the folder's Name member.
HRESULT CSubjectNode::put_Name(BSTR newVal) {
  const Value name{CBstr(newVal)};
  return PutField(folder_.get(), u"AL_DESCRIPTION", name.get());
}

HRESULT CSubjectNode::get_NodeID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  return GetLong(folder_.get(), u"NodeID", {}, *pVal);
}

HRESULT CSubjectNode::get_Path(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CBstr path;
  const HRESULT hr = GetText(folder_.get(), u"Path", {}, path);
  return FAILED(hr) ? hr : TextOut(path, pVal);
}

HRESULT CSubjectNode::get_Father(IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  LONG id = 0;
  HRESULT hr = get_NodeID(&id);
  if (FAILED(hr)) return hr;
  // The id is tested before the folder's Father is asked. The system root receives this very node,
  // so going up and then down again with Child(1) returns to the same object, test filter
  // included.
  if (id == kSubjectRootId) return CSysTreeNode::Create(static_cast<ISysTreeNode*>(this), pNode);
  CComPtr<IDispatch> father;
  if (FAILED(hr = GetObject(folder_.get(), u"Father", {}, father))) return hr;
  return Wrap(father.get(), pNode);
}

HRESULT CSubjectNode::get_Child(LONG Index, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  if (Index < 1) return ChildOutOfRange();
  const Value index(Index);
  CComPtr<IDispatch> child;
  // Without a test filter the folder's own Child member answers, and it also decides about an
  // index that is too large.
  if (TestFilter().IsEmpty()) {
    const HRESULT hr = GetObject(folder_.get(), u"Child", One(index), child);
    if (FAILED(hr)) return hr;
    return Wrap(child.get(), pNode);
  }
  CComPtr<IDispatch> list;
  HRESULT hr = FilteredChildren(false, list);
  LONG count = 0;
  if (FAILED(hr) || FAILED(hr = GetLong(list.get(), u"Count", {}, count))) return hr;
  // The index counts within the filtered list, so the upper bound is checked here: with three
  // matching folders, 3 gives the last one and 4 gives message 396.
  if (Index > count) return ChildOutOfRange();
  if (FAILED(hr = GetObject(list.get(), u"Item", One(index), child))) return hr;
  return Wrap(child.get(), pNode);
}

// Returns a copy taken under the lock, so the lock is already free when the late-bound calls that
// use the text begin.
CBstr CSubjectNode::TestFilter() {
  const std::lock_guard guard(filterLock_);
  return testFilter_;
}

// Sets up the Filter object of the child-folder factory and then asks that object, not the
// factory, for the list. The conditions have to be in place before NewList is called.
HRESULT CSubjectNode::FilteredChildren(bool hierarchical, CComPtr<IDispatch>& list) {
  CComPtr<IDispatch> filter;
  HRESULT hr = GetObject(children_.get(), u"Filter", {}, filter);
  if (FAILED(hr)) return hr;
  if (hierarchical) {
    LONG id = 0;
    if (FAILED(hr = get_NodeID(&id))) return hr;
    Value keep;
    (&keep)->vt = VT_BOOL;
    (&keep)->boolVal = VARIANT_TRUE;
    const Value fatherColumn{CBstr(u"AL_FATHER_ID")};
    // The id goes in as text here, being a filter condition; Move writes the same column as a
    // number.
    const Value father{CBstr(id)};
    if (FAILED(hr = Put(filter.get(), u"KeepHierarchical", {}, keep.get())) ||
        FAILED(hr = Put(filter.get(), u"Filter", One(fatherColumn), father.get()))) {
      return hr;
    }
  }
  const Value cross{CBstr(kTestsCrossFilter)};
  const Value inclusive(static_cast<LONG>(-1));
  const Value text{TestFilter()};
  // These are shallow copies: cross, inclusive and text still own the contents. They must outlive
  // the call, and the array elements must not be cleared.
  const VARIANT crossArgs[] = {cross.get(), inclusive.get(), text.get()};
  if (FAILED(hr = Call(filter.get(), u"SetXFilter", crossArgs))) return hr;
  return GetObject(filter.get(), u"NewList", {}, list);
}

// The test filter plays no part here, unlike in NewList and get_Child. With a filter set, the
// count can be larger than the number of nodes those two give.
HRESULT CSubjectNode::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  const Value noFilter{CBstr()};
  CComPtr<IDispatch> list;
  const HRESULT hr = GetObject(children_.get(), u"NewList", One(noFilter), list);
  if (FAILED(hr)) return hr;
  return GetLong(list.get(), u"Count", {}, *pVal);
}

HRESULT CSubjectNode::NewList(IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  CComPtr<IDispatch> folders;
  const HRESULT hr =
      TestFilter().IsEmpty() ? GetObject(folder_.get(), u"NewList", {}, folders) : FilteredChildren(true, folders);
  if (FAILED(hr)) return hr;
  return WrapList(folders.get(), pList);
}

// AddItem is given a VT_NULL item, and the name follows as a field before the post. The node is
// made last, so a caller never receives one for a folder whose naming or posting failed.
HRESULT CSubjectNode::AddNode(BSTR NodeName, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  Value none;
  (&none)->vt = VT_NULL;
  CComPtr<IDispatch> folder;
  HRESULT hr = GetObject(children_.get(), u"AddItem", One(none), folder);
  if (FAILED(hr)) return hr;
  const Value name{CBstr(NodeName)};
  if (FAILED(hr = PutField(folder.get(), u"AL_DESCRIPTION", name.get()))) return hr;
  if (FAILED(hr = Call(folder.get(), u"Post"))) return hr;
  return Wrap(folder.get(), pNode);
}

// The type of the VARIANT decides how the child is found. A reference to another VARIANT is
// followed first, an object is taken as it is if it has a tree-node face, and a text is searched
// as a name. Only what remains is converted to an index, so the text "7" means a folder named 7,
// while the number 7 means the seventh child.
HRESULT CSubjectNode::ChildByValue(const VARIANT& node, CComPtr<IDispatch>& child) {
  child = nullptr;
  if (node.vt == (VT_BYREF | VT_VARIANT)) {
    if (!node.pvarVal) return E_INVALIDARG;
    return ChildByValue(*node.pvarVal, child);
  }
  if (node.vt == VT_DISPATCH) {
    CComPtr<ISysTreeNode> view;
    if (!node.pdispVal || FAILED(node.pdispVal->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&view)))) {
      return E_INVALIDARG;
    }
    child = node.pdispVal;
    return S_OK;
  }
  HRESULT hr = S_OK;
  if (node.vt == VT_BSTR) {
    if (FAILED(hr = FindChildNode(node.bstrVal, &child))) return hr;
    return S_OK;
  }
  Value index;
  // A short 3 or a double 3.0 becomes index 3. An empty VARIANT converts to 0, which get_Child
  // then refuses as out of range.
  if (FAILED(VariantChangeType(&index, &node, 0, VT_I4))) return E_INVALIDARG;
  return get_Child(index.get().lVal, &child);
}

HRESULT CSubjectNode::RemoveNode(VARIANT Node) { return RemoveChild(Node, false); }

HRESULT CSubjectNode::RemoveSubjectNode(VARIANT Node, VARIANT_BOOL DeleteTests) {
  // Only VARIANT_TRUE, which is -1, deletes the tests; a caller that passes 1 has them moved
  // instead.
  return RemoveChild(Node, DeleteTests == VARIANT_TRUE);
}

// Whatever form the child was given in, it is removed by its folder id. An index is resolved once
// and not used again, so a change in the order of the children before the removal cannot redirect
// it to another folder.
HRESULT CSubjectNode::RemoveChild(const VARIANT& Node, bool deleteTests) {
  CComPtr<IDispatch> child;
  HRESULT hr = ChildByValue(Node, child);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  if (FAILED(hr = GetLong(child.get(), u"NodeID", {}, id))) return hr;
  const Value key(id);
  return Call(children_.get(), deleteTests ? u"RemoveItem" : u"RemoveItemAndMoveTestsToUnattached", One(key));
}

// Two checks come before the write: the folder's present father, read as text, shows whether it
// may be moved at all, and then the target id is tested. Nothing is put on the folder until both
// have passed.
HRESULT CSubjectNode::Move(VARIANT Parent) {
  CBstr father;
  HRESULT hr = FieldText(folder_.get(), u"AL_FATHER_ID", father);
  if (FAILED(hr)) return hr;
  if (father.Str() == u"0" || father.Str() == u"-1") return MoveNotAllowed();
  LONG target = 0;
  if (Parent.vt == VT_DISPATCH) {
    // The target's NodeID is read late-bound, so no tree-node face is asked for. Any failure of
    // that read is reported as E_INVALIDARG.
    if (!Parent.pdispVal || FAILED(GetLong(Parent.pdispVal, u"NodeID", {}, target))) return E_INVALIDARG;
  } else {
    Value number;
    // A text is converted to a number here: "57" means folder id 57, whereas RemoveNode would take
    // it as a name.
    if (FAILED(VariantChangeType(&number, &Parent, 0, VT_I4))) return E_INVALIDARG;
    target = number.get().lVal;
  }
  if (target == -1 || target == -2) return MoveNotAllowed();
  const Value value(target);
  if (FAILED(hr = PutField(folder_.get(), u"AL_FATHER_ID", value.get()))) return hr;
  return Call(folder_.get(), u"Post");
}

// Searches the project's folder factory, narrowed to this node by its path and id, which are read
// anew on each call. The node's test filter goes along, so it limits this search as well.
HRESULT CSubjectNode::FindChildNode(BSTR ChildName, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  const CBstr name(ChildName);
  if (name.IsEmpty()) return E_INVALIDARG;
  CBstr ownPath;
  LONG id = 0;
  HRESULT hr = FieldText(folder_.get(), u"AL_ABSOLUTE_PATH", ownPath);
  if (FAILED(hr) || FAILED(hr = get_NodeID(&id))) return hr;
  CComPtr<IDispatch> folders;
  if (FAILED(hr = ProjectFolders(folders))) return hr;
  CComPtr<IDispatch> nearest;
  hr = NearestNamedDescendant(folders.get(),
                              {u"AL_DESCRIPTION", u"AL_FATHER_ID", u"AL_ABSOLUTE_PATH", u"AL_ITEM_ID", u"ALL_LIST-TEST"},
                              name, ownPath, id, TestFilter(), nearest);
  if (FAILED(hr)) return hr;
  // The search can succeed without finding a folder. That becomes an error here, so S_OK is not
  // returned with a null node.
  if (!nearest) return NoNode();
  return Wrap(nearest.get(), pNode);
}

HRESULT CSubjectNode::FindChildren(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) {
  return SearchFolders(Pattern, MatchCase, Filter, false, pList);
}

HRESULT CSubjectNode::FindChildrenExact(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) {
  return SearchFolders(Pattern, MatchCase, Filter, true, pList);
}

// Works in two steps: the server turns the pattern into ids such as "12,15", and that text then
// filters a list of the child-folder factory, whose folders are wrapped as nodes.
HRESULT CSubjectNode::SearchFolders(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, bool exact, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  LONG id = 0;
  HRESULT hr = get_NodeID(&id);
  if (FAILED(hr)) return hr;
  CBstr ids;
  // Any value other than VARIANT_FALSE asks for matching case, so 1 counts as much as -1.
  hr = TreeSearch(link_, TreeSearchRequest{id, CBstr(Pattern), MatchCase != VARIANT_FALSE, exact, CBstr(Filter),
                                           false},
                  ids);
  // Compared with S_OK and not tested with FAILED, because S_FALSE means that nothing was found.
  // The caller then gets S_FALSE and a null list.
  if (hr != S_OK) return hr;
  const Value filter{ids};
  CComPtr<IDispatch> folders;
  if (FAILED(hr = GetObject(children_.get(), u"NewList", One(filter), folders))) return hr;
  return WrapList(folders.get(), pList);
}

// Takes the same two steps as SearchFolders, but asks the server for tests and lists them with the
// link's factory for the test type.
HRESULT CSubjectNode::FindTests(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  LONG id = 0;
  HRESULT hr = get_NodeID(&id);
  if (FAILED(hr)) return hr;
  CBstr ids;
  hr = TreeSearch(link_, TreeSearchRequest{id, CBstr(Pattern), MatchCase != VARIANT_FALSE, false, CBstr(Filter),
                                           true},
                  ids);
  if (hr != S_OK) return hr;
  CComPtr<IDispatch> tests;
  if (FAILED(hr = link_.GetFactoryByType(kTestType, &tests))) return hr;
  const Value filter{ids};
  CComPtr<IDispatch> list;
  if (FAILED(hr = GetObject(tests.get(), u"NewList", One(filter), list))) return hr;
  // The tests are handed out in the factory's own list; they are not folders, so they are not
  // wrapped as nodes.
  return list->QueryInterface(IID_IList, reinterpret_cast<void**>(pList));
}

HRESULT CSubjectNode::get_Description(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CBstr text;
  const HRESULT hr = FieldText(folder_.get(), u"AL_MEMO", text);
  if (FAILED(hr)) return hr;
  if (FAILED(TextOut(text, pVal))) return E_OUTOFMEMORY;
  // S_FALSE is a success code, and the text has already been handed out by then.
  return text.IsEmpty() ? S_FALSE : S_OK;
}

HRESULT CSubjectNode::put_Description(BSTR newVal) {
  const Value text{CBstr(newVal)};
  return PutField(folder_.get(), u"AL_MEMO", text.get());
}

HRESULT CSubjectNode::get_ViewOrder(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  const Value name{CBstr(u"AL_VIEW_ORDER")};
  Value order;
  HRESULT hr = Get(folder_.get(), u"Field", One(name), &order);
  if (FAILED(hr)) return hr;
  // A field without a value is no error: the answer stays 0 with S_OK.
  if (order.get().vt == VT_EMPTY || order.get().vt == VT_NULL) return S_OK;
  // VariantChangeType may convert a VARIANT in place, so a text "3" becomes the number 3 in the
  // same Value.
  if (FAILED(hr = VariantChangeType(&order, &order, 0, VT_I4))) return hr;
  *pVal = order.get().lVal;
  return S_OK;
}

HRESULT CSubjectNode::put_ViewOrder(LONG newVal) {
  const Value order(newVal);
  return PutField(folder_.get(), u"AL_VIEW_ORDER", order.get());
}

HRESULT CSubjectNode::get_HasAttachment(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  Value has;
  HRESULT hr = Get(folder_.get(), u"HasAttachment", {}, &has);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = VariantChangeType(&has, &has, 0, VT_BOOL))) return hr;
  *pVal = has.get().boolVal;
  return S_OK;
}

// The folder's own object goes to the caller, and Detach passes the reference along with it.
// get_TestFactory does the same.
HRESULT CSubjectNode::get_Attachments(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> attachments;
  const HRESULT hr = GetObject(folder_.get(), u"Attachments", {}, attachments);
  if (FAILED(hr)) return hr;
  *pVal = attachments.Detach();
  return S_OK;
}

HRESULT CSubjectNode::get_TestFactory(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> tests;
  const HRESULT hr = GetObject(folder_.get(), u"TestFactory", {}, tests);
  if (FAILED(hr)) return hr;
  *pVal = tests.Detach();
  return S_OK;
}

HRESULT CSubjectNode::get_TestFilter(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return TextOut(TestFilter(), pVal);
}

// The text is stored without a check or a call. It first takes effect in the next NewList,
// get_Child or FindChildNode of this node.
HRESULT CSubjectNode::put_TestFilter(BSTR newVal) {
  const std::lock_guard guard(filterLock_);
  testFilter_ = CBstr(newVal);
  return S_OK;
}

HRESULT CSubjectNode::get_Attribute(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  CBstr system;
  const HRESULT hr = FieldText(folder_.get(), u"AL_SYSTEM", system);
  if (FAILED(hr)) return hr;
  constexpr std::u16string_view kAttributes = u"SRCA";
  // The letter's position in kAttributes is the answer, so R gives 1. The length is tested first
  // because front() needs a character, and because a longer text such as "SR" must not pass on its
  // first letter.
  const std::size_t at = system.GetLength() == 1 ? kAttributes.find(system.View().front()) : std::u16string_view::npos;
  // The value stays 0 here, which is also the answer for S, so only the return code tells the two
  // apart.
  if (at == std::u16string_view::npos) return S_FALSE;
  *pVal = static_cast<LONG>(at);
  return S_OK;
}

HRESULT CSubjectNode::Post() { return Call(folder_.get(), u"Post"); }

HRESULT CSubjectNode::Refresh() { return Call(folder_.get(), u"Refresh"); }

HRESULT CSubjectNode::get_DepthType(short* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 2;
  return S_OK;
}

}  // namespace qv::subject_nodes
