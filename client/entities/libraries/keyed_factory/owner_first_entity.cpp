/*
 * Settles how a child entity takes up its owner when it is set up, asked for its path and posted.
 * Setup with a positive owner id goes to the child base, and with other ids to the plain field
 * base. For a virtual entity the post record gains OWNER_ID and any name before the base completes
 * it.
 */
#include "client/entities/libraries/keyed_factory/owner_first_entity.h"

#include "client/core/records/frec.h"

HRESULT CQvOwnerFirstChildField::InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) {
  if (ownerId > 0) return CQvBaseChildField::InitDefaultSubtype(ownerId, link);
  // Taken for the plain setup only; the owner branch has already returned without it.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return CQvBaseField::InitDefaultSubtype();
}

HRESULT CQvOwnerFirstChildField::PathUnderOwner(BSTR* path, IDispatch* wrapper, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  LONG owner = 0;
  const HRESULT hr = GetFieldLong(GetOwnerIdColumn(), &owner);
  if (FAILED(hr)) return hr;
  if (owner <= 0) return E_FAIL;
  return CQvBaseChildField::get_Path(path, wrapper, link);
}

HRESULT CQvOwnerFirstChildField::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  CFrec post;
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
    int read = GetValueAndGroup(ownerColumn, owner, group);
    if (read < 0) return Fail(1308, u"Invalid field name < %s >.", ownerColumn.View());
    // A read of 0 is no error: OWNER_ID is still posted, but empty. A negative read alone fails
    // the post.
    if (read == 0) owner = CBstr();
    post.Set(u"OWNER_ID", owner);
    // The mark goes before the base builds its part below, as the value already travels as
    // OWNER_ID.
    ClearFieldModified(ownerColumn);
    const CBstr nameColumn = GetNameColumn();
    CBstr name;
    read = GetValueAndGroup(nameColumn, name, group);
    if (read < 0) return Fail(1308, u"Invalid field name < %s >.", nameColumn.View());
    if (read == 0) name = CBstr();
    if (!name.IsEmpty()) {
      post.Set(nameColumn, name);
      ClearFieldModified(nameColumn);
    }
  }
  return CQvBaseField::BuildPostRecordLocked(post.WriteText(), record);
}
