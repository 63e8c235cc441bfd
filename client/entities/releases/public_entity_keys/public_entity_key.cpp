/*
 * Tells the base classes how a key names its owner and which column its creation needs; the
 * owner's table comes from the factory, not from the record.
 */
#include "client/entities/releases/public_entity_keys/public_entity_key.h"

bool CQvPublicEntityKeyBase::GetOwnerTypeColumn(CBstr& column) {
  column = CBstr(u"PEK_OWNER_TYPE");
  return true;
}

bool CQvPublicEntityKeyBase::GetOwnerTable(CBstr& table) {
  table = factoryOwnerTable_;
  // With no owner table the result is false, but the caller's text has already been overwritten
  // with the empty one.
  return !table.IsEmpty();
}

HRESULT CQvPublicEntityKeyBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"PEK_RESOURCE_TYPE")};
  return S_OK;
}

HRESULT CQvPublicEntityKeyBase::InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) {
  if (ownerId == -1) return CQvBaseField::InitDefaultSubtype();
  return CQvBaseDependentField::InitDefaultSubtype(ownerId, link);
}
