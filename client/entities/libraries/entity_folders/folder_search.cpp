// The server's search below a folder node ("SearchInSimpleKeyEntityTree"):
// the folders whose names match, as the tree's nodes, or the entities the
// tree's folders hold, as a list of the tree's entity factory.
#include <string>

#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/entity_folders/folder_entity.h"
#include "client/entities/libraries/entity_folders/folder_node_run.h"
#include "client/idl/factory_base.h"

namespace qv::entity_folders {
namespace {

constexpr LONG kUnexpected = 5000;
// The search from the root or "Unattached" covers the whole tree.
constexpr char16_t kWholeTree[] = u"A";

// The found ids go on as a list's filter text (the entities) or as ids
// (the folders): a text of anything but digits and commas would be read
// as a filter of its own.
bool IsIdList(std::u16string_view ids) { return ids.find_first_not_of(u"0123456789,") == std::u16string_view::npos; }

}  // namespace

CComPtr<IList> CEntityFolderNode::SearchTree(const CBstr& pattern, bool matchCase, const CBstr& filter,
                                             bool subEntities) {
  CBstr path(kWholeTree);
  if (!IsSpecialNode(id_)) ThrowIfFailed(Entity().GetFieldString(CBstr(tree_.kind->pathColumn), path));
  CFrec request;
  request.Add(u"PATH", path);
  request.Add(u"PATTERN", pattern);
  request.Add(u"MATCH_CASE", matchCase ? u"Y" : u"N");
  if (!filter.IsEmpty()) request.Add(u"FILTER", filter);
  if (subEntities) request.Add(u"IncludeSubEntity", u"Y");
  request.Add(u"TABLE_NAME", tree_.kind->table);
  const CRemApiLinkXPtr link = Link();
  CFrec answer(NamedServerCall(link, u"SearchInSimpleKeyEntityTree", request.WriteText()));
  answer.ReadRecord();
  const CBstr ids = answer.Get(u"IDS");
  if (!IsIdList(ids.View())) Raise(tree_, kUnexpected, u"The server's search answer names no list of ids.");
  CComPtr<IList> list;
  if (ids.IsEmpty()) {
    ThrowIfFailed(CVariantList::CreateList(&list));
    return list;
  }
  if (subEntities) {
    // Not bound to this folder: the ids name the entities, wherever they
    // are.
    const CComPtr<IDispatch> factory = MakeEntityFactory(-1, -1);
    CComPtr<IBaseFactory> entities;
    ThrowIfFailed(factory->QueryInterface(IID_IBaseFactory, reinterpret_cast<void**>(&entities)));
    BSTR text = ids.AllocSysString();
    const HRESULT listed = entities->NewList(text, &list);
    SysFreeString(text);
    ThrowIfFailed(listed);
    return list;
  }
  ThrowIfFailed(CVariantList::CreateList(&list));
  std::u16string piece;
  for (const char16_t c : ids.Str() + u",") {
    if (c != u',') {
      piece += c;
      continue;
    }
    if (piece.empty()) continue;
    const NodePtr node = NodeById(tree_, StrToLong(piece), link);
    piece.clear();
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = node->Self();
    ThrowIfFailed(list->Add(item));
  }
  return list;
}

HRESULT CEntityFolderNode::FindChildren(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) {
  QV_FOLDER_TRACE("FindChildren");
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return Run([&] { *pList = SearchTree(CBstr(Pattern), MatchCase != VARIANT_FALSE, CBstr(Filter), false).Detach(); });
}

HRESULT CEntityFolderNode::FindEntity(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) {
  QV_FOLDER_TRACE("FindEntity");
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return Run([&] { *pList = SearchTree(CBstr(Pattern), MatchCase != VARIANT_FALSE, CBstr(Filter), true).Detach(); });
}

}  // namespace qv::entity_folders
