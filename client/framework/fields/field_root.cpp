// The root node or folder a list or tree field takes its values from.
#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/framework/fields/handler_flow.h"
#include "client/framework/fields/late_bound.h"
#include "client/framework/fields/number_text.h"
#include "client/framework/fields/system_fields.h"

namespace {

constexpr LONG kInvalidRootCode = 1305;
constexpr UINT kInvalidRootMessage = 323;
constexpr LONG kNoSuchNode = 1022;
constexpr LONG kNoNode = 1023;

bool IsOneOf(const CBstr& text, std::initializer_list<std::u16string_view> words) {
  for (std::u16string_view word : words) {
    if (text.EqualsNoCase(CBstr(word))) return true;
  }
  return false;
}

// The root folder of a folder factory.
template <class Getter>
HRESULT FactoryRoot(Getter getter, IDispatch** root) {
  CComPtr<IDispatch> factory;
  HRESULT hr = getter(&factory);
  if (FAILED(hr)) return hr;
  return qv::fields::GetObjectProperty(factory.get(), u"Root", root);
}

// A tree manager's node of an id.
template <class Getter>
HRESULT TreeNode(Getter getter, LONG id, IDispatch** root) {
  CComPtr<IDispatch> manager;
  HRESULT hr = getter(&manager);
  if (FAILED(hr)) return hr;
  return qv::fields::GetObjectProperty(manager.get(), u"NodeById", root, &id);
}

// A node that is not there is no root rather than a failure.
HRESULT NoNodeIsNoRoot(HRESULT hr, IDispatch** root) {
  // The low 16 bits of the status are compared, so the codes count whatever facility carries them:
  // 0x800403FE ends in 0x03FE, which is 1022. Other failures pass through unchanged.
  if (FAILED(hr) && ((hr & 0xFFFF) == kNoSuchNode || (hr & 0xFFFF) == kNoNode)) {
    // Releasing here needs *root to be null or a live reference on entry; GetFieldRoot nulls it
    // before any lookup starts.
    if (*root) (*root)->Release();
    *root = nullptr;
    return S_FALSE;
  }
  return hr;
}

}  // namespace

// Passes the column name from handler to handler, each seeing what the previous one left. On
// return, broken tells a handler's final answer from a loop that ran through, since both can come
// back as S_OK.
HRESULT CSystemFields::HandlerRoot(const ExtensionHandlers& handlers, CBstr& column, IDispatch** root,
                                   bool& broken) {
  static constexpr char16_t kOperation[] = u"CSystemFields::GetFieldRoot";
  broken = false;
  LONG flow = kFlowContinue;
  bool changed = false;
  CBstr working = column;
  for (const auto& handler : handlers) {
    CComPtr<IUnknown> provider;
    HRESULT hr = ServiceProvider(&provider);
    if (FAILED(hr)) return hr;
    BSTR c = working.AllocSysString();
    IDispatch* answer = nullptr;
    hr = handler->GetFieldRoot(&c, provider.get(), &flow, &answer);
    working = CBstr(c, false);
    // Only a break may hand its object to the caller. An object answered along with a failure or
    // another flow word is released here, or its reference would leak.
    if (FAILED(hr) || flow != kFlowBreakAndReturn) {
      if (answer) answer->Release();
      if (FAILED(hr)) return hr;
    }
    if (flow == kFlowBreakAndReturn) {
      *root = answer;
      broken = true;
      return hr;
    }
    if (flow == kFlowChangedAndContinue) {
      qv::fields::LogHandlerFlow(handler.get(), flow, u"PRE", kOperation);
      changed = true;
    }
  }
  // The caller's column changes only if some handler reported a change; edits made without that
  // word reach later handlers but are otherwise dropped.
  if (changed) column = working;
  return S_OK;
}

HRESULT CSystemFields::RootByStyle(const CBstr& column, const CRemApiLinkXPtr& connection, IDispatch** root) {
  CRemApiLinkXPtr link = connection;
  // The release and baseline styles are settled before SF_ROOT_ID is read, so these fields get
  // their folder root even without a root id.
  const CBstr style = GetFieldProperty(column, CBstr(u"SF_EDIT_STYLE"));
  if (IsOneOf(style, {u"ReleaseSingleTreeCombo", u"ReleaseMultiTreeCombo", u"ReleaseCycleSingleTreeCombo",
                      u"ReleaseCycleMultiTreeCombo"})) {
    return FactoryRoot([&link](IDispatch** f) { return link.GetReleaseFolderFactory(f); }, root);
  }
  if (style.EqualsNoCase(CBstr(u"BaselineSingleTreeCombo"))) {
    return FactoryRoot([&link](IDispatch** f) { return link.GetLibraryFolderFactory(f); }, root);
  }
  const CBstr rootText = GetFieldProperty(column, CBstr(u"SF_ROOT_ID"));
  if (rootText.IsEmpty()) return S_FALSE;
  // An empty text means no root, but a text without a leading number, such as "abc", is an error;
  // "12x" reads as 12.
  const std::optional<LONG> parsed = qv::fields::LeadingDecimal(rootText);
  if (!parsed) return Global::MakeQvError(kInvalidRootCode, kInvalidRootMessage, GUID_NULL, GUID_NULL);
  const LONG id = *parsed;
  // This test precedes the one for zero, so for these two columns an id of 0 is still looked up in
  // the test set tree.
  if (IsOneOf(column, {u"CY_FOLDER_ID", u"CF_FATHER_ID"})) {
    return NoNodeIsNoRoot(TreeNode([&link](IDispatch** m) { return link.GetTestSetTreeManager(m); }, id, root),
                          root);
  }
  if (id == 0) return S_FALSE;
  // Ids -1000 to -1 and 2 are looked up in the tree manager; the rest, such as 57 or -1001, name a
  // customization list whose root node is taken.
  if ((id >= -1000 && id <= -1) || id == 2) {
    return NoNodeIsNoRoot(TreeNode([&link](IDispatch** m) { return link.GetTreeManager(m); }, id, root), root);
  }
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> list;
  hr = project->GetCustomizationList(link, id, &list);
  if (SUCCEEDED(hr)) hr = qv::fields::GetObjectProperty(list.get(), u"RootNode", root);
  return NoNodeIsNoRoot(hr, root);
}

HRESULT CSystemFields::GetFieldRoot(const CBstr& column, const CRemApiLinkXPtr& connection, IDispatch** root) {
  const CLogRecord trace("CSystemFields::GetFieldRoot", true, true, true, this, g_pLogMQ);
  if (!root) return E_POINTER;
  *root = nullptr;
  CBstr working = column;
  // The handlers are picked by the column as passed in. If one renames the column, the same set
  // finishes the loop and RootByStyle works with the new name.
  const ExtensionHandlers handlers = HandlersOf(column);
  if (!handlers.empty()) {
    bool broken = false;
    const HRESULT hr = HandlerRoot(handlers, working, root, broken);
    if (FAILED(hr) || broken) return hr;
  }
  return RootByStyle(working, connection, root);
}
