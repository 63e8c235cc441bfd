/*
 * Registers folder nodes by id under a lock of its own and holds one reference to each. Nodes that
 * leave the map are moved to a local first and released once the lock is let go. Closing is final:
 * after RemoveAllNodes, AddNode and TreeData answer with error 5010, while lookups find nothing.
 */
#include "client/core/project/hierarchy_tree_manager.h"

#include <string_view>
#include <vector>

#include "client/core/errors/global_errors.h"

namespace {

constexpr LONG kUnexpected = 5000;
constexpr LONG kInvalidProjectData = 5010;

HRESULT Closed() { return Global::MakeQvError(kInvalidProjectData, u"Invalid project data pointer.", IID_NULL, IID_NULL); }

// The leading decimal number of a piece; 0 for an empty piece or one
// without digits.
LONG FolderId(std::u16string_view piece) {
  std::size_t i = 0;
  const bool negative = !piece.empty() && piece[0] == u'-';
  if (negative) ++i;
  long long value = 0;
  for (; i < piece.size() && piece[i] >= u'0' && piece[i] <= u'9'; ++i) {
    value = value * 10 + (piece[i] - u'0');
    // Tested after each digit, so value cannot overflow. "12abc" gives 12, "-7" gives -7 and
    // "2147483648" gives 0.
    if (value > 0x7FFFFFFF) return 0;  // no such folder id
  }
  return static_cast<LONG>(negative ? -value : value);
}

}  // namespace

HRESULT CBaseHierarchyTreeManager::AddNode(LONG folderId, IUnknown* node) {
  {
    const std::lock_guard lock(lock_);
    if (!closed_) {
      // A second node for the same id is not kept, yet the caller still gets S_OK.
      nodes_.try_emplace(folderId, CComPtr<IUnknown>(node));
      return S_OK;
    }
  }
  return Closed();
}

HRESULT CBaseHierarchyTreeManager::RemoveNodes(const CBstr& folderIds) {
  try {
    std::vector<CBstr> pieces;
    folderIds.SplitByChar(u',', pieces);
    // Released after the lock is left: a node's last release may call back.
    std::vector<CComPtr<IUnknown>> released;
    {
      const std::lock_guard lock(lock_);
      for (const CBstr& piece : pieces) {
        const auto found = nodes_.find(FolderId(piece.View()));
        // An unknown id, or one named twice in the list, is passed over.
        if (found == nodes_.end()) continue;
        released.push_back(std::move(found->second));
        nodes_.erase(found);
      }
    }
  } catch (...) {
    return Global::MakeQvError(kUnexpected, IID_NULL, IID_NULL);
  }
  return S_OK;
}

void CBaseHierarchyTreeManager::RemoveAllNodes() {
  std::map<LONG, CComPtr<IUnknown>> released;
  std::shared_ptr<CHierarchyTreeData> data;
  {
    const std::lock_guard lock(lock_);
    // Set under the same hold as the swaps, so no node can slip in between emptying and closing.
    closed_ = true;
    released.swap(nodes_);
    data.swap(data_);
  }
}

std::shared_ptr<CHierarchyTreeData> CBaseHierarchyTreeManager::TreeData(
    const std::function<std::shared_ptr<CHierarchyTreeData>()>& make) {
  {
    const std::lock_guard lock(lock_);
    if (!closed_) {
      if (!data_) data_ = make();
      return data_;
    }
  }
  // Called for the error it records; the caller sees null.
  Closed();
  return nullptr;
}

bool CBaseHierarchyTreeManager::Contains(LONG folderId) const {
  const std::lock_guard lock(lock_);
  return nodes_.count(folderId) != 0;
}

CComPtr<IUnknown> CBaseHierarchyTreeManager::Node(LONG folderId) const {
  const std::lock_guard lock(lock_);
  const auto found = nodes_.find(folderId);
  // The copy takes its reference under the lock, so a removal right after cannot free the node.
  return found == nodes_.end() ? CComPtr<IUnknown>() : found->second;
}
