#pragma once
// The field names the nodes of one tree read from the project's field
// metadata: kind 0 the system fields of the folder table (what a list of
// sub-folders asks for), kind 1 its user fields, kind 2 all fields. Read
// once per project and tree, kept in the tree's data beside its nodes
// (folder_tree_data.h; a project's customization decides them, so they
// are never shared between projects).
#include <array>
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/factory/field_group_list.h"
#include "platform/locks/ranked.h"

namespace qv::entity_folders {

struct FolderKind;

class CFolderFieldSets {
 public:
  static constexpr int kKinds = 3;
  using Sets = std::array<std::shared_ptr<FieldGroupList>, kKinds>;

  // The three sets, read from the field metadata of the link's project on
  // the first call. The metadata is asked with no lock held (making it may
  // load the customization); two threads that both miss both read, and
  // the first to finish is kept.
  HRESULT Load(const FolderKind& kind, const CRemApiLinkXPtr& link, Sets& sets);

 private:
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "folder field sets"};
  Sets sets_;
  bool loaded_ = false;
};

// The names of set 0 joined by ",".
CBstr SystemFieldNames(const CFolderFieldSets::Sets& sets);

}  // namespace qv::entity_folders
