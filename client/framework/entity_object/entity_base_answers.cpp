// What the base entity answers where entity classes of some types answer
// otherwise: the attachment flag, the link factories, the reference fields,
// and whether an answer record is another table's.
#include "client/framework/entity_object/qv_base_field.h"

HRESULT CQvBaseField::get_HasAttachment(VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  const CBstr& column = typeInfo_.attachmentColumn;
  if (column.IsEmpty()) return S_OK;
  CBstr text;
  const HRESULT hr = GetFieldString(column, text);
  if (FAILED(hr)) return hr;
  *has = text == u"Y" ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvBaseField::get_BugLinkFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return Fail(5210, u"Current entity type does not have LinkFactory");
}

HRESULT CQvBaseField::get_LinkFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return S_OK;
}

void CQvBaseField::GetReferenceFields(std::vector<CBstr>& names) {
  std::vector<CBstr> listed;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    if (groups_[0].names) listed = *groups_[0].names;
  }
  // The metadata needs none of the entity's state: it is asked outside its lock.
  for (const CBstr& name : listed) {
    CBstr table;
    if (services_.FieldProperty(name, u"SF_REFERENCE_TABLE", table) == S_OK && !table.IsEmpty()) {
      names.push_back(name);
    }
  }
}

bool CQvBaseField::TableNameDiffers(const CFrec& record) const {
  return record.Exists(u"TABLE_NAME") && !record.Get(u"TABLE_NAME").EqualsNoCase(typeInfo_.tableName);
}
