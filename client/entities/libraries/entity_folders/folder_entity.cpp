#include "client/entities/libraries/entity_folders/folder_entity.h"

#include "client/core/factories/object_type_table.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/errors/global_errors.h"
#include "client/entities/libraries/entity_folders/folder_kind.h"
#include "client/entities/libraries/entity_folders/relinkable_services.h"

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
  auto services = std::make_shared<CRelinkableServices>(SimpleKeyBinding(base, project, link)->services);
  auto binding = std::make_shared<CItemBinding>();
  binding->type = base.type;
  binding->services = services;
  entity = std::make_shared<CFolderEntity>(std::move(binding));
  entity->base_ = std::move(base);
  entity->project_ = std::move(project);
  entity->services_ = std::move(services);
  for (int group = 0; group < CFolderFieldSets::kKinds; ++group) {
    if (sets[group]) entity->TakeFieldGroup(sets[group], group);
  }
  return S_OK;
}

void CFolderEntity::Relink(const CRemApiLinkXPtr& link) {
  services_->Replace(SimpleKeyBinding(base_, project_, link)->services);
}

}  // namespace qv::entity_folders
