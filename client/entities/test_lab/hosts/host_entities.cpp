/*
 * Supplies what the host and host group entities add to the simple-key entity: the columns a
 * creation sends, a check of the name ahead of the post record, and the filing of the new key
 * under its name. The name table comes from the factory that makes the entity, so a key filed here
 * is found by later lookups there.
 */
#include "client/entities/test_lab/hosts/host_entities.h"

#include <utility>

#include "client/core/factories/table_names.h"

CQvBaseHostEntity::CQvBaseHostEntity(std::shared_ptr<CItemBinding> binding, std::shared_ptr<CHostNames> names,
                                     const OLECHAR* nameColumn, const OLECHAR* descriptionColumn)
    : CQvBaseSimpleKeyField(std::move(binding)),
      names_(std::move(names)),
      nameColumn_(nameColumn),
      descriptionColumn_(descriptionColumn) {}

HRESULT CQvBaseHostEntity::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {descriptionColumn_, nameColumn_};
  return S_OK;
}

HRESULT CQvBaseHostEntity::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_TRUE) {
    CBstr name;
    int group = 0;
    // A count of 1 means the name column has a value; without one there is nothing to check and
    // the base builds the record.
    if (GetValueAndGroup(nameColumn_, name, group) == 1 && HasForbiddenHostNameCharacter(name.View())) {
      return Fail(5100, u"The characters %s are not allowed.", kForbiddenHostNameCharacters);
    }
  }
  return CQvBaseSimpleKeyField::BuildPostRecordLocked(inRecord, record);
}

HRESULT CQvBaseHostEntity::OnAfterCreate(const CFrec&) {
  if (!names_) return S_OK;
  CBstr name;
  int group = 0;
  // Replace overwrites a placeholder such as -1000000 that the name may hold already.
  if (GetValueAndGroup(nameColumn_, name, group) == 1 && !name.IsEmpty()) names_->Replace(name.View(), GetKeyText());
  return S_OK;
}

CQvBaseHost::CQvBaseHost(std::shared_ptr<CItemBinding> binding, std::shared_ptr<CHostNames> names)
    : CQvBaseHostEntity(std::move(binding), std::move(names), HOST_NAME, HOST_DESCRIPTION) {}

CQvBaseHostGroup::CQvBaseHostGroup(std::shared_ptr<CItemBinding> binding, std::shared_ptr<CHostNames> names)
    : CQvBaseHostEntity(std::move(binding), std::move(names), HOSTGROUP_NAME, HOSTGROUP_DESCRIPTION) {}
