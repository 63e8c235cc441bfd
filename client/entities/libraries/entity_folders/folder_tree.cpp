/*
 * Finds a tree's nodes by id or by path, making those the registry does not hold yet. NodeById is
 * the centre: it asks the registry, creates or loads the node on a miss, then asks the registry
 * again, so that callers share one node per folder. NodeByPath walks down from the root through
 * sub-folder lists, while NodePath climbs from a node through its fathers. Failures leave as
 * exceptions, so callers need something like the node's Run around them.
 */
#include "client/entities/libraries/entity_folders/folder_tree.h"

#include <set>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/entity_folders/folder_kind.h"
#include "client/entities/libraries/entity_folders/folder_node.h"
#include "client/entities/libraries/entity_folders/folder_records.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace qv::entity_folders {
namespace {

constexpr LONG kNodeError = 1023;
constexpr char16_t kNotFound[] = u"Node not found.";

// The special node of the id, made, initialized and registered; its son
// count of 0 gives it an empty list without a request.
void CreateSpecialNode(const FolderTree& tree, LONG id, const CRemApiLinkXPtr& link) {
  NodePtr node;
  ThrowIfFailed(CEntityFolderNode::Make(tree, node));
  node->InitNode(link, id, 0, 0, CBstr(id == kRootId ? u"Root" : u"Unattached"));
  // InitNode has registered the id, but the registry may hold another thread's node for it; the
  // list is built on the registered one.
  if (NodePtr kept = RegisteredNode(tree, id)) kept->SubNodes();
}

// Reads the folder's row and makes its node (nothing when the server
// returns no row), then its sub-folders when it has some.
void LoadNode(const FolderTree& tree, LONG id, const CRemApiLinkXPtr& link) {
  CFrec request;
  request.AddLong(u"IDS", id);
  request.Add(u"FIELDS", u"*");
  request.Add(u"TABLE_NAME", tree.kind->table);
  CFrec answer(NamedServerCall(link, u"GetSimpleKeyEntity", request.WriteText()));
  // With nothing registered, NodeById's second lookup fails and raises "Node not found."
  if (answer.ReadRecord() != 1) return;
  const FolderRecord record = ReadFolderRecord(*tree.kind, answer);
  NodePtr node;
  ThrowIfFailed(CEntityFolderNode::Make(tree, node));
  node->InitNode(link, id, record.sons, record.father, record.name);
  node->SetNodeData(record.fields);
  const NodePtr kept = RegisteredNode(tree, id);
  if (!kept) Raise(tree, kNodeError, u"Node does not exist.");
  kept->SubNodes();
}

// The pieces of a path split at "\": empty pieces count, but for a
// trailing one.
std::vector<std::u16string_view> PathPieces(std::u16string_view path) {
  // The pieces are views into the path, so its text must outlive them. "Root\A\" gives Root and A;
  // "\A" gives an empty piece and A.
  std::vector<std::u16string_view> pieces;
  if (path.empty()) return pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) {
      if (start < path.size()) pieces.push_back(path.substr(start));
      return pieces;
    }
    pieces.push_back(path.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

[[noreturn]] void Raise(const FolderTree& tree, LONG code, const char16_t* text) {
  ThrowIfFailed(Global::MakeQvError(code, text, *tree.kind->folderClsid, IID_IBaseEntityFolder));
  // Reached only if MakeQvError returned a success code; it keeps the promise of [[noreturn]].
  ThrowComError(E_FAIL);
}

NodePtr RegisteredNode(const FolderTree& tree, LONG id) {
  const CComPtr<IUnknown> held = tree.registry->Node(id);
  CEntityFolderNode* node = CEntityFolderNode::FromUnknown(held.get());
  // The returned pointer takes its own reference before held lets go. It is empty when there is no
  // object or it is not a CEntityFolderNode.
  return NodePtr(static_cast<CComObject<CEntityFolderNode>*>(node));
}

NodePtr NodeById(const FolderTree& tree, LONG id, const CRemApiLinkXPtr& link) {
  if (NodePtr node = RegisteredNode(tree, id)) return node;
  if (IsSpecialNode(id)) {
    CreateSpecialNode(tree, id, link);
  } else {
    LoadNode(tree, id, link);
  }
  if (NodePtr node = RegisteredNode(tree, id)) return node;
  Raise(tree, kNodeError, kNotFound);
}

NodePtr NodeByPath(const FolderTree& tree, const CBstr& path, const CRemApiLinkXPtr& link) {
  const std::vector<std::u16string_view> pieces = PathPieces(path.View());
  if (pieces.empty()) Raise(tree, kNodeError, u"Node not found. < [ERR_SEP] > Invalid node path has been specified.");
  NodePtr current;
  CComPtr<IList> list = NodeById(tree, kRootId, link)->SubNodes();
  // Starts at 1 because the first piece stands for the root and is not compared: "Root\A\B" looks
  // up A, then B below it. A path of one piece skips the loop and returns an empty pointer.
  for (std::size_t piece = 1; piece < pieces.size(); ++piece) {
    const LONG count = CountOf(list.get());
    NodePtr found;
    for (LONG index = 1; index <= count && !found; ++index) {
      const CComPtr<IBaseEntityFolder> folder = FolderAt(list.get(), index);
      CBstr name;
      ThrowIfFailed(folder->get_Name(name.BstrOut()));
      name.CommitBstrOut();
      // Case is ignored, and the first match in list order wins when sibling names are equal.
      if (text::CompareNoCase(name.View(), pieces[piece]) == 0) {
        found = NodePtr(static_cast<CComObject<CEntityFolderNode>*>(CEntityFolderNode::FromUnknown(folder.get())));
        if (!found) ThrowComError(E_NOINTERFACE);
      }
    }
    if (!found) Raise(tree, kNodeError, kNotFound);
    current = found;
    list = current->SubNodes();
  }
  return current;
}

CBstr NodePath(const FolderTree& tree, LONG id, const CRemApiLinkXPtr& link) {
  std::vector<CBstr> names;
  std::set<LONG> walked;
  for (LONG current = id; current != kRootId;) {
    // The fathers are server data, so a folder met twice means a cycle that would never reach the
    // root; it ends as not found, as does an id of -1.
    if (current == -1 || !walked.insert(current).second) Raise(tree, kNodeError, kNotFound);
    const NodePtr node = NodeById(tree, current, link);
    names.push_back(node->Name());
    LONG father = 0;
    ThrowIfFailed(node->get_FatherID(&father));
    current = father;
  }
  // Only the root's own id gets here without names; its path is empty, not "Root".
  if (names.empty()) return CBstr();
  std::u16string path = u"Root";
  // Names were gathered from the folder upwards, so they are joined in reverse: B, then its father
  // A, becomes "Root\A\B".
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    path += u'\\';
    path += name->View();
  }
  return CBstr(path);
}

}  // namespace qv::entity_folders
