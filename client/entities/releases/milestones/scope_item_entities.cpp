/*
 * Holds what scope items and milestone links add to the shared planning child: how a name is
 * stored, how a new item's record is opened, and which factories they can own. Writes to SCI_NAME
 * are trimmed and then take the base path like any other field. When a scope item is posted, its
 * record is prepared here first and the base class then builds the full record on top of it. Both
 * entities make owned factories through one helper and differ only in the type code they pass.
 */
#include "client/entities/releases/milestones/scope_item_entities.h"

#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/releases/release_folders/tree_rules.h"
#include "client/framework/factory_template/owned_child_factory.h"

namespace {

HRESULT OwnedFactoryOf(CPlanningChildField& owner, LONG ownerType, const CRemApiLinkXPtr& link,
                       const char16_t* factoryClass, IDispatch** factory) {
  return CreateOwnedChildFactory(factoryClass, ownerType, owner.GetKeyText(), !owner.IsPosted(), link, factory);
}

}  // namespace

HRESULT ScopeItemBase::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  if (!name.EqualsNoCase(CBstr(u"SCI_NAME"))) return CPlanningChildField::put_Field(name, value, wrapper, origin);
  // The trimmed copy belongs to this method, so it is cleared after the base call whether or not
  // that call succeeded.
  VARIANT trimmed;
  VariantInit(&trimmed);
  TrimmedText(value).CopyToVariant(&trimmed);
  const HRESULT hr = CPlanningChildField::put_Field(name, trimmed, wrapper, origin);
  VariantClear(&trimmed);
  return hr;
}

HRESULT ScopeItemBase::CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  return OwnedFactoryOf(*this, kScopeItemType, Link(), factoryClass, factory);
}

HRESULT ScopeItemBase::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  CFrec post;
  // The incoming record is loaded before TABLE_NAME is set, so this entity's table name wins over
  // one already in it.
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  post.Set(u"TABLE_NAME", TableName());
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_TRUE) {
    const CBstr ownerColumn = GetOwnerIdColumn();
    CBstr owner;
    int group = 0;
    // A result other than 1 counts as no value: the text is emptied before it is turned into a
    // number.
    if (GetValueAndGroup(ownerColumn, owner, group) != 1) owner = CBstr();
    post.AddLong(u"OWNER_ID", StrToLong(owner.View()));
    // The value now travels as OWNER_ID, so the column's modified mark is dropped before the base
    // class adds its part.
    ClearFieldModified(ownerColumn);
    const CBstr nameColumn(u"SCI_NAME");
    CBstr name;
    if (GetValueAndGroup(nameColumn, name, group) != 1) name = CBstr();
    // An empty name adds no SCI_NAME, and its modified mark is left as it was.
    if (!name.IsEmpty()) {
      post.Set(nameColumn, name);
      ClearFieldModified(nameColumn);
    }
  }
  // The simple-key record (TABLE_NAME and the owner pairs) is this one
  // already: the entity's own post record follows.
  return CQvBaseField::BuildPostRecordLocked(post.WriteText(), record);
}

HRESULT CQvMilestoneScopeItemBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"MSI_SCOPE_ITEM_ID"), CBstr(u"MSI_MILESTONE_ID")};
  return S_OK;
}

HRESULT CQvMilestoneScopeItemBase::CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  return OwnedFactoryOf(*this, kMilestoneScopeItemType, Link(), factoryClass, factory);
}
