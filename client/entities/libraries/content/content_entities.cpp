/*
 * Gives content definitions, roots and parts their owner's table and creation columns, and decides
 * which changes they accept. Whether a row is posted steers most of it: a new row can fall back on
 * the factory's owner table and takes changes without the checks here, while a posted one relies
 * on its stored column and is checked first. A change that passes goes on to
 * CQvBaseDependentField::put_Field.
 */
#include "client/entities/libraries/content/content_entities.h"

#include "client/entities/libraries/content/content_rules.h"

namespace {

constexpr char16_t kDefinitionParentId[] = u"COD_PARENT_ID";
constexpr char16_t kDefinitionParentType[] = u"COD_PARENT_TYPE";
constexpr char16_t kPartHolderId[] = u"CP_HOLDER_ID";
constexpr char16_t kPartHolderType[] = u"CP_HOLDER_TYPE";

// isVirtual starts as VARIANT_FALSE, so an entity counts as posted, and the stricter rules apply,
// unless get_Virtual says otherwise.
bool IsPosted(CQvBaseField& entity) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  entity.get_Virtual(&isVirtual);
  return isVirtual == VARIANT_FALSE;
}

}  // namespace

bool CContentHeldField::GetOwnerTypeColumn(CBstr& column) {
  column = CBstr(ownerTypeColumn_);
  return true;
}

bool CContentHeldField::GetOwnerTable(CBstr& table) {
  // The answer rests on the name alone: HolderTable empties table before it looks, so a name left
  // there is one it found.
  HolderTable(table);
  return !table.IsEmpty();
}

HRESULT CContentHeldField::HolderTable(CBstr& table) {
  table = CBstr();
  if (!IsPosted(*this)) {
    // The factory's owner, until the owner-type column holds it.
    CBstr stored;
    // The row's own column wins over the factory's table. A failed read is treated like an empty
    // column, so a new row gets S_OK even when neither names a table.
    if (SUCCEEDED(GetFieldString(CBstr(ownerTypeColumn_), stored)) && !stored.IsEmpty()) {
      table = stored;
    } else {
      table = factoryOwnerTable_;
    }
    return S_OK;
  }
  // For a posted row the factory's table is not consulted, and a failed read is returned to the
  // caller.
  return GetFieldString(CBstr(ownerTypeColumn_), table);
}

HRESULT CQvBaseContentDefinition::GetCreationColumns(std::vector<CBstr>& columns) {
  columns.clear();
  return S_OK;
}

HRESULT CQvBaseContentDefinition::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                            PutOrigin origin) {
  if (IsPosted(*this)) {
    // The owner columns are tested before the right is asked for, so writing one gives the
    // read-only error whether or not the user may manage content.
    if (IsOneOf(name, {kDefinitionParentId, kDefinitionParentType})) {
      return Fail(kReadOnlyField, u"Cannot set value for Read Only field of not virtual Content definition. Field Name:%s",
                  name.View());
    }
    bool allowed = false;
    const HRESULT hr = MayManageContent(link_, allowed);
    // A question that could not be answered returns its own error, apart from the refusal below.
    if (FAILED(hr)) return hr;
    if (!allowed) return Fail(kCannotModify, kNoPermissionText);
  }
  return CQvBaseDependentField::put_Field(name, value, wrapper, origin);
}

// The table is fixed, so a root needs no owner-type column.
bool CQvBaseContentRoot::GetOwnerTypeValue(CBstr& table) {
  table = CBstr(kContentDefinitionsTable);
  return true;
}

HRESULT CQvBaseContentRoot::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"CRT_ROOT_ENTITY_ID"), CBstr(u"CRT_ROOT_ENTITY_TYPE")};
  return S_OK;
}

HRESULT CQvBaseContentPart::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"CP_NAME"), CBstr(u"CP_ENTITY_TYPE")};
  return S_OK;
}

HRESULT CQvBaseContentPart::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  if (IsPosted(*this)) {
    if (IsOneOf(name, {kPartHolderId, kPartHolderType})) {
      return Fail(kReadOnlyField, u"Cannot set value for Read Only field of not virtual Content part. Field Name:%s",
                  name.View());
    }
    // The holder decides whether its parts may change: a definition's or
    // a library's may, any other holder's not.
    CBstr holder;
    // The holder is taken from the stored row, not from the factory, and an unreadable one stops
    // the change.
    const HRESULT hr = HolderTable(holder);
    if (FAILED(hr)) return hr;
    if (!MayHoldContentParts(holder)) return Fail(kCannotModify, kNoPermissionText);
  }
  // origin is passed on untouched and does not relax the checks above.
  return CQvBaseDependentField::put_Field(name, value, wrapper, origin);
}
