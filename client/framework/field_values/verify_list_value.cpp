// Whether a field's value belongs to its list or tree: the extensions'
// corresponding-node handlers, the subject tree and the customization
// lists.
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_record.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/framework/field_values/field_value_text.h"
#include "client/framework/field_values/reference_fields.h"
#include "client/framework/fields/handler_flow.h"
#include "client/framework/fields/late_bound.h"
#include "client/idl/subject_tree.h"
#include "client/idl/test_set_tree.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace {

// Serves both as the root id that selects the subject tree and as the node id by which its root is
// fetched.
constexpr LONG kSubjectTreeRoot = 2;
constexpr LONG kNoSuchNode = 1022;
constexpr LONG kNoNode = 1023;
constexpr UINT kNotInListMessage = 324;
constexpr UINT kNotInSubjectTreeMessage = 325;

// Only the low 16 bits count: 0x800403FF gives 0x3FF, which is 1023, and so is a not-found answer.
// S_FALSE is a success code and never passes.
bool IsNotFound(HRESULT hr) { return FAILED(hr) && ((hr & 0xFFFF) == kNoNode || (hr & 0xFFFF) == kNoSuchNode); }

// The extensions' handlers; S_FALSE when one broke the loop.
HRESULT CorrespondingNodeHandlers(const CRemApiLinkXPtr& connection, LONG& rootId, const VARIANT& value,
                                  CBstr& text, CBstr& column, CBstr& verifyText, bool& listCheck) {
  static constexpr char16_t kOperation[] = u"CSystemFields::CallHandlersForGetCorespondingNode";
  CRemApiLinkXPtr link = connection;
  const CExtensionRegistry* registry = link.GetActiveExtensions();
  const auto handlers = registry ? registry->AllSystemFieldsHandlers() : CExtensionRegistry::SystemFieldsHandlers();
  // Nobody to hand the provider to without handlers.
  if (handlers.empty()) return S_OK;
  CComPtr<IUnknown> provider;
  HRESULT hr = link.GetExtensionServiceProvider(&provider);
  if (FAILED(hr)) return hr;
  LONG flow = kFlowContinue;
  bool changed = false;
  // The handlers work on copies, each seeing what the previous one left. A failure therefore
  // returns with the caller's texts and list check unchanged.
  CBstr workingText = text, workingColumn = column, workingVerify = verifyText;
  VARIANT_BOOL workingCheck = listCheck ? VARIANT_TRUE : VARIANT_FALSE;
  hr = S_OK;
  for (const auto& handler : handlers) {
    BSTR t = workingText.AllocSysString();
    BSTR c = workingColumn.AllocSysString();
    BSTR v = workingVerify.AllocSysString();
    hr = handler->GetCorrespondingNode(&rootId, value, &t, &c, &v, &workingCheck, &flow, provider.get());
    workingText = CBstr(t, false);
    workingColumn = CBstr(c, false);
    workingVerify = CBstr(v, false);
    if (FAILED(hr)) return hr;
    if (flow == kFlowBreakAndReturn) break;
    // The flow is set back so that the next handler starts from "continue"; the change is
    // remembered in the flag instead.
    if (flow == kFlowChangedAndContinue) {
      qv::fields::LogHandlerFlow(handler.get(), flow, u"PRE", kOperation);
      flow = kFlowContinue;
      changed = true;
    }
  }
  // Copies go back only when some handler reported a change or ended the loop. Edits made under a
  // plain "continue" reach the later handlers but are otherwise dropped here.
  if (changed || flow == kFlowBreakAndReturn) {
    text = workingText;
    column = workingColumn;
    verifyText = workingVerify;
    listCheck = workingCheck != VARIANT_FALSE;
  }
  return flow == kFlowBreakAndReturn ? S_FALSE : S_OK;
}

// A property that can't be read gives an empty text, so callers can't tell it from an empty
// property.
CBstr TextProperty(IDispatch* object, std::u16string_view name) {
  VARIANT value;
  VariantInit(&value);
  CBstr text;
  if (SUCCEEDED(qv::com::GetProperty(object, name, &value))) text = CBstr(value);
  VariantClear(&value);
  return text;
}

bool Knows(IDispatch* object, std::u16string_view name) {
  DISPID id = 0;
  return SUCCEEDED(qv::com::GetDispId(object, name, &id));
}

// Calls a method that must answer with an object. A successful call without one becomes a kNoNode
// error, so callers meet a single form of "not found", the one that SearchSubjectTree retries on.
HRESULT ObjectCall(IDispatch* object, std::u16string_view name, std::span<const VARIANT> args,
                   CComPtr<IDispatch>& result) {
  VARIANT answer;
  VariantInit(&answer);
  const HRESULT hr = qv::com::CallMethod(object, name, args, &answer);
  if (FAILED(hr)) return hr;
  if (answer.vt != VT_DISPATCH || !answer.pdispVal) {
    VariantClear(&answer);
    return Global::MakeQvError(kNoNode, GUID_NULL, GUID_NULL);
  }
  // The result takes over the reference held by the answer, which is why the answer is not cleared
  // on this path.
  result.Attach(answer.pdispVal);
  return S_OK;
}

// The returned VARIANT owns its string; the caller must clear it after the call it was made for.
VARIANT TextArgument(const CBstr& text) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = text.AllocSysString();
  return argument;
}

HRESULT NodeById(IDispatch* manager, LONG id, CComPtr<IDispatch>& node) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_I4;
  argument.lVal = id;
  return ObjectCall(manager, u"NodeById", std::span<const VARIANT>(&argument, 1), node);
}

HRESULT ChildByName(IDispatch* root, const CBstr& name, CComPtr<IDispatch>& node) {
  VARIANT argument = TextArgument(name);
  const HRESULT hr = ObjectCall(root, u"FindChildNode", std::span<const VARIANT>(&argument, 1), node);
  VariantClear(&argument);
  return hr;
}

// Finds the node that a value names. It holds references and plain pointers to objects of
// SearchSubjectTree, so it must not outlive that call. The node stays empty after a successful
// multi-value search.
struct SubjectSearch {
  CSystemFields& fields;
  IDispatch* manager;
  IDispatch* root;
  LONG rootId;
  LONG subjectId;
  const CBstr& column;

  // The type of the value decides how to search: a number is a node id, an object is taken as the
  // node itself, and a string is searched by the separate text, which handlers may have changed,
  // not by the string in the value.
  HRESULT Run(const VARIANT& value, const CBstr& text, CComPtr<IDispatch>& node) const {
    switch (value.vt) {
      case VT_I4:
        return NodeById(manager, value.lVal, node);
      case VT_DISPATCH:
        if (!value.pdispVal) return E_INVALIDARG;
        node = value.pdispVal;
        return S_OK;
      case VT_BSTR:
        return ByText(text, node);
      default: {
        // Other types are tried as a number: a double 7.0 becomes 7 and is looked up as node id 7.
        // What can't be converted fails with the conversion's error, which is returned before any
        // lookup.
        VARIANT number;
        VariantInit(&number);
        const HRESULT hr = VariantChangeType(&number, &value, 0, VT_I4);
        if (FAILED(hr)) return hr;
        return NodeById(manager, number.lVal, node);
      }
    }
  }

  HRESULT ByText(const CBstr& text, CComPtr<IDispatch>& node) const {
    // A backslash makes the text a path. This is tested first, so such a text is never split at
    // semicolons, even for a multi-value column.
    if (text.Find(u'\\') >= 0) {
      VARIANT argument = TextArgument(text);
      const HRESULT hr = ObjectCall(manager, u"NodeByPath", std::span<const VARIANT>(&argument, 1), node);
      VariantClear(&argument);
      return hr;
    }
    const CBstr rootName = TextProperty(root, u"Name");
    if (IsMultiValueField(fields, column)) {
      std::vector<CBstr> pieces;
      text.SplitToList(u";", pieces);
      for (const CBstr& piece : pieces) {
        // The root's own name is accepted without a search, since the root is not among its
        // children. One unknown piece fails the whole text.
        if (piece.EqualsNoCase(rootName)) continue;
        CComPtr<IDispatch> child;
        const HRESULT hr = ChildByName(root, piece, child);
        if (FAILED(hr)) return hr;
      }
      return S_OK;
    }
    if (text.EqualsNoCase(rootName)) {
      node = root;
      return S_OK;
    }
    // The exact search below runs only when the column's root is the project's subject root; under
    // another root the name is looked up with FindChildNode.
    if (rootId != subjectId) return ChildByName(root, text, node);
    VARIANT args[3];
    args[0] = TextArgument(text);
    VariantInit(&args[1]);
    args[1].vt = VT_I4;
    args[1].lVal = 0;
    args[2] = TextArgument(CBstr());
    VARIANT answer;
    VariantInit(&answer);
    HRESULT hr = qv::com::CallMethod(root, u"FindChildrenExact", args, &answer);
    VariantClear(&args[0]);
    VariantClear(&args[2]);
    if (FAILED(hr)) return hr;
    CComPtr<IList> found;
    if (answer.vt == VT_DISPATCH && answer.pdispVal) {
      answer.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&found));
    }
    VariantClear(&answer);
    LONG count = 0;
    if (found) found->get_Count(&count);
    // List positions start at 1. A found item counts only if its name equals the text apart from
    // case, and the first such item wins. Without a list the count stays 0 and the search ends as
    // not found.
    for (LONG position = 1; position <= count; ++position) {
      VARIANT item;
      VariantInit(&item);
      if (SUCCEEDED(found->get_Item(position, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
          TextProperty(item.pdispVal, u"Name").EqualsNoCase(text)) {
        node = item.pdispVal;
        VariantClear(&item);
        return S_OK;
      }
      VariantClear(&item);
    }
    // This code is the one that lets SearchSubjectTree refresh the root and try again.
    return Global::MakeQvError(kNoNode, GUID_NULL, GUID_NULL);
  }
};

// The search of the subject tree, with the root's test filter set aside
// and one refresh of the root when the value was not found.
HRESULT SearchSubjectTree(CSystemFields& fields, const CRemApiLinkXPtr& connection, LONG rootId,
                          const CBstr& column, const VARIANT& value, const CBstr& text, CComPtr<IDispatch>& node) {
  CRemApiLinkXPtr link = connection;
  CComPtr<IDispatch> manager;
  HRESULT hr = link.GetTreeManager(&manager);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> root;
  hr = NodeById(manager.get(), kSubjectTreeRoot, root);
  if (FAILED(hr)) return hr;
  RefPtr<CProjectData> project;
  // Without project data the subject root is taken to be the tree root, node 2.
  const LONG subjectId = SUCCEEDED(FindProjectDataOfSession(link, project)) ? project->SubjectId : kSubjectTreeRoot;
  // Roots without a TestFilter property are searched once, with neither the filter handling nor
  // the refresh below.
  const bool filtered = Knows(root.get(), u"TestFilter");
  VARIANT savedFilter;
  VariantInit(&savedFilter);
  if (filtered) {
    qv::com::GetProperty(root.get(), u"TestFilter", &savedFilter);
    VARIANT empty = TextArgument(CBstr());
    qv::com::PutProperty(root.get(), u"TestFilter", empty);
    VariantClear(&empty);
  }
  const SubjectSearch search{fields, manager.get(), root.get(), rootId, subjectId, column};
  hr = search.Run(value, text, node);
  // Only the kNoNode code leads to a second search; other failures are kept as they are. The node
  // is emptied first so that nothing from the first search remains in it.
  if (FAILED(hr) && (hr & 0xFFFF) == kNoNode && filtered) {
    qv::com::CallMethod(root.get(), u"Refresh", {}, nullptr);
    node = CComPtr<IDispatch>();
    hr = search.Run(value, text, node);
  }
  // Runs after success and failure alike. A return added between the clearing of the filter and
  // this line would leave the root unfiltered for its other users.
  if (filtered) qv::com::PutProperty(root.get(), u"TestFilter", savedFilter);
  VariantClear(&savedFilter);
  return hr;
}

// The kind of tree node a folder column holds: a test-set folder, a
// subject node, or any node for the other columns. A node found or passed
// in (a script may pass any object) must be of that kind, or the id written
// would name a folder of the other tree.
bool NodeFitsColumn(const CBstr& column, IDispatch* node) {
  // Stays null for columns outside the two groups, and then any node is accepted, even a null one.
  // For the four named columns the node must answer to the wanted interface.
  const IID* face = nullptr;
  if (column.EqualsNoCase(CBstr(u"CY_FOLDER_ID")) || column.EqualsNoCase(CBstr(u"CF_FATHER_ID"))) {
    face = &ITestSetFolder::kIid;
  } else if (column.EqualsNoCase(CBstr(u"TS_SUBJECT")) || column.EqualsNoCase(CBstr(u"BG_SUBJECT"))) {
    face = &ISubjectNode::kIid;
  }
  if (!face) return true;
  CComPtr<IUnknown> kind;
  return node && SUCCEEDED(node->QueryInterface(*face, reinterpret_cast<void**>(&kind)));
}

// Turns the outcome of a search into the stored text and the final result. A column stored by code
// gets the node's id and fails on any failed search; other columns get the node's name, and a
// value not found is an error only if both verifyText is "Y" and listCheck is set.
HRESULT Finish(CSystemFields& fields, HRESULT searched, const CBstr& column, const CBstr& label,
               const CBstr& verifyText, IDispatch* node, CBstr& text, bool listCheck) {
  if (fields.GetFieldProperty(column, CBstr(u"SF_IS_BY_CODE")).EqualsNoCase(CBstr(u"Y"))) {
    if (FAILED(searched)) {
      return Global::MakeFormatQvError(searched & 0xFFFF, kNotInListMessage, label.c_str(), nullptr);
    }
    // A search that hands out no node (the pieces of a multi-value text)
    // has checked the names against the tree itself.
    if (node && !NodeFitsColumn(column, node)) {
      return Global::MakeFormatQvError(searched & 0xFFFF, kNotInSubjectTreeMessage, label.c_str(), nullptr);
    }
    // Without a node, as after a list check or a multi-value search, the text stays as it came in.
    if (node) text = TextProperty(node, u"NodeID");
  } else if (node) {
    text = TextProperty(node, u"Name");
  }
  // Reached with a failure only for columns not stored by code. When lists are not checked, a
  // missing value is accepted as free text.
  if (IsNotFound(searched)) {
    if (verifyText.EqualsNoCase(CBstr(u"Y")) && listCheck) {
      return Global::MakeFormatQvError(searched & 0xFFFF, kNotInListMessage, label.c_str(), nullptr);
    }
    return S_OK;
  }
  return searched;
}

}  // namespace

// Runs the handlers first, since they may change the root id, text, column and verify flag that
// everything after them uses. The root id then picks the check: 0 means none, 2 the subject tree,
// anything else a customization list.
HRESULT VerifyListValue(CSystemFields& fields, LONG& rootId, const VARIANT& value, CBstr& text, CBstr& column,
                        const CBstr& label, CBstr& verifyText, bool& listCheck, const CRemApiLinkXPtr& connection) {
  HRESULT hr = CorrespondingNodeHandlers(connection, rootId, value, text, column, verifyText, listCheck);
  // S_FALSE says that a handler ended the loop. Its answer is final, so the caller gets S_OK and
  // no tree or list is consulted.
  if (FAILED(hr) || hr == S_FALSE) return FAILED(hr) ? hr : S_OK;
  if (rootId == 0) return S_OK;
  if (rootId == kSubjectTreeRoot) {
    CComPtr<IDispatch> node;
    hr = SearchSubjectTree(fields, connection, rootId, column, value, text, node);
    // Only "no such node" goes on to Finish; a failure to reach the tree is returned as it is and
    // never reported as a bad value.
    if (FAILED(hr) && (hr & 0xFFFF) != kNoNode) return hr;
    return Finish(fields, hr, column, label, verifyText, node.get(), text, listCheck);
  }
  // A value not in the list is reported by the finish, which knows whether
  // the caller checks lists at all.
  hr = VerifyListFieldValue(fields, rootId, column, label, text, connection);
  // S_FALSE, a missing list on a field that isn't verified, also leaves here and reaches the
  // caller unchanged.
  if (hr != S_OK && !IsNotFound(hr)) return hr;
  return Finish(fields, hr, column, label, verifyText, nullptr, text, listCheck);
}
