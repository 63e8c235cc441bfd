#include "client/entities/libraries/entity_folders/folder_entity.h"

#include "client/core/factories/object_type_table.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/errors/global_errors.h"
#include "client/core/project/project_data.h"
#include "client/entities/libraries/entity_folders/folder_kind.h"

namespace qv::entity_folders {
namespace {

constexpr LONG kInvalidProjectData = 5010;

}  // namespace

HRESULT CFolderEntity::Make(const FolderKind& kind, const CRemApiLinkXPtr& link, const CFolderFieldSets::Sets& sets,
                            std::shared_ptr<CFolderEntity>& entity) {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByNumber(kind.typeCode) : nullptr;
  RefPtr<CProjectData> project;
  if (!type || FAILED(FindProjectDataOfSession(link, project)) || !project) {
    return Global::MakeQvError(kInvalidProjectData, *kind.folderClsid, IID_NULL);
  }
  CItemBinding base;
  base.type = *type;
  entity = std::make_shared<CFolderEntity>(SimpleKeyBinding(base, std::move(project), link));
  for (int group = 0; group < CFolderFieldSets::kKinds; ++group) {
    if (sets[group]) entity->TakeFieldGroup(sets[group], group);
  }
  return S_OK;
}

}  // namespace qv::entity_folders
