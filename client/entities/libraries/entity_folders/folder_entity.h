#pragma once
// The entity part of a folder node: a row of the folder table, fetched and
// posted through the simple-key requests that name the table.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/values/ref_ptr.h"
#include "client/entities/libraries/entity_folders/folder_field_sets.h"
#include "client/framework/key_entities/simple_key_entity.h"

namespace qv::entity_folders {

struct FolderKind;
class CRelinkableServices;

class CFolderEntity final : public CQvBaseSimpleKeyField {
 public:
  using CQvBaseSimpleKeyField::CQvBaseSimpleKeyField;

  // An entity of the kind's table bound to the link's project, with the
  // tree's field sets as its field groups 0 to 2. 5010 without the
  // project or the table's type.
  static HRESULT Make(const FolderKind& kind, const CRemApiLinkXPtr& link, const CFolderFieldSets::Sets& sets,
                      std::shared_ptr<CFolderEntity>& entity);

  // Its requests go through the link from now on (another connection to
  // the same project); its fields and changes stay.
  void Relink(const CRemApiLinkXPtr& link);

  // The folder's own lock request, sent through the link: TYPE and KEY,
  // "version" (the version stamp) and FIELD (the names the server is to
  // send back when the row changed). The lock state is the entity's as
  // for any lock (10720 when another user holds it); data receives the
  // records the server sent with the lock (each ID and FIELDS), which the
  // node applies itself. S_FALSE and nothing sent when the entity takes
  // no lock (virtual, no version stamp) or holds its lock still in time.
  // Throws qv::ComError when the call fails.
  HRESULT LockFolder(const CRemApiLinkXPtr& link, const CBstr& fieldNames, CBstr& data);

 private:
  CItemBinding base_;
  RefPtr<CProjectData> project_;
  std::shared_ptr<CRelinkableServices> services_;
};

}  // namespace qv::entity_folders
