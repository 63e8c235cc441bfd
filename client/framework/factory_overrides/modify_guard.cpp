/*
 * Asks the project's customization permissions about the table of the owner's type, not the
 * factory's own table. Once the type record is known to demand the owner's permission, a missing
 * owner record, project or permissions object ends in a refusal.
 */
#include "client/framework/factory_overrides/modify_guard.h"

#include <memory>

#include "client/core/project/customization_service.h"
#include "client/core/text/string_table.h"

namespace {

constexpr UINT kNoPermissionMessage = 362;

}  // namespace

bool IsModifyGranted(CBaseFactory& factory) {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* record = factory.FieldType();
  if (!record && types) record = types->FindByNumber(factory.TypeCode());
  // A type with no record, neither the factory's own nor one found by type code, counts as
  // unguarded and is granted.
  if (!record || !record->checkOwnerPermission) return true;
  const EntityTypeInfo* owner = types ? types->FindByNumber(factory.GetOwnerTypeCode()) : nullptr;
  if (!owner) return false;
  const RefPtr<CProjectData> project = factory.Project();
  if (!project) return false;
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (FAILED(project->GetPermissions(factory.Link(), permissions)) || !permissions) return false;
  // S_FALSE (a table without a grant mask) is no grant either, as for the
  // factory's entities.
  return permissions->CheckCanModifyItem(owner->tableName) == S_OK;
}

HRESULT RefuseWithoutGrant(const CBaseFactory& factory, LONG code) {
  return factory.Fail(code, CBstr(qv::core::LoadStringResource(kNoPermissionMessage)));
}
