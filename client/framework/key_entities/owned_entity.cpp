/*
 * Ties an entity to its owner through the id in its owner-id column. InitDefaultSubtype writes
 * that id into a new entity, GetOwnerColumnPairs names it for the create, and GetParentObject
 * turns it back into the owner object through the owner's factory. If the owner is posted in
 * between, OnNotify replaces the id. Both writers go through StoreOwnerColumn and act only on an
 * entity that is still virtual.
 */
#include "client/framework/key_entities/owned_entity.h"

#include "client/core/entities/created_owner_id.h"
#include "client/core/entities/entity_key.h"
#include "client/core/text/value_text.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace {

// The owner's first post, told to what was registered below it.
constexpr LONG kOwnerCreated = 9;

// Frees a VARIANT on every path.
struct Held {
  VARIANT value;
  Held() { VariantInit(&value); }
  ~Held() { VariantClear(&value); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// Reads the first of the factory's fields other than the owner-id column
// on the owner, which loads the owner from the server.
void TouchOwner(IBaseFactory& factory, IDispatch* owner, const CBstr& ownerIdColumn) {
  CComPtr<IBaseField> field;
  if (FAILED(owner->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return;
  CComPtr<IList> fields;
  if (FAILED(factory.get_Fields(&fields)) || !fields) return;
  LONG count = 0;
  if (FAILED(fields->get_Count(&count))) return;
  for (LONG i = 1; i <= count; ++i) {
    Held item;
    // An entry that cannot be read is passed over; the first usable one ends the search.
    if (FAILED(fields->get_Item(i, &item.value)) || item.value.vt != VT_DISPATCH || !item.value.pdispVal) continue;
    Held name;
    if (FAILED(qv::com::GetProperty(item.value.pdispVal, u"Name", &name.value))) continue;
    const CBstr text(CBstr::FromVariant(name.value));
    if (text.EqualsNoCase(ownerIdColumn)) continue;
    Held value;
    BSTR asked = text.AllocSysString();
    // The result is dropped: the read is made for its loading effect, and GetParentObject hands
    // out the owner whatever comes back.
    field->get_Field(asked, &value.value);
    SysFreeString(asked);
    return;
  }
}

}  // namespace

bool CQvBaseOwnedField::GetOwnerTable(CBstr& table) {
  table = CBstr();
  return false;
}

HRESULT CQvBaseOwnedField::GetOwnerColumnPairs(std::vector<std::pair<CBstr, CBstr>>& pairs) {
  pairs.clear();
  pairs.emplace_back(GetOwnerIdColumn(), CBstr(u"OWNER_ID"));
  return S_OK;
}

HRESULT CQvBaseOwnedField::InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr&) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  HRESULT hr = CQvBaseField::InitDefaultSubtype();
  if (FAILED(hr)) return hr;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual != VARIANT_TRUE) return hr;
  const HRESULT stored = StoreOwnerColumn(GetOwnerIdColumn(), CBstr(ownerId));
  return FAILED(stored) ? stored : hr;
}

HRESULT CQvBaseOwnedField::StoreOwnerColumn(const CBstr& column, const CBstr& value) {
  CBstr held;
  int group = 0;
  // The value read is not used; only a negative result matters, which means there is no such
  // field.
  if (GetValueAndGroup(column, held, group) < 0) return Fail(1308, u"Invalid field name < %s >.", column.View());
  SetFieldValueKeepOriginal(column, value);
  return S_OK;
}

HRESULT CQvBaseOwnedField::GetParentObject(IDispatch** parent, IDispatch*, const CRemApiLinkXPtr& link) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  const CBstr ownerIdColumn = GetOwnerIdColumn();
  LONG ownerId = 0;
  HRESULT hr = GetFieldLong(ownerIdColumn, &ownerId);
  if (FAILED(hr)) return hr;
  // With the default limit of 0, ids 0 and -1 mean no owner and 1 is looked up. S_FALSE passes a
  // FAILED test, so callers have to check for it or for the null parent.
  if (ownerId <= GetNoOwnerId()) return S_FALSE;
  CComPtr<IBaseFactory> factory;
  if (FAILED(hr = GetOwnerFactory(&factory, link))) return hr;
  if (!factory) return E_POINTER;

  Held key;
  CBstr ownerTable;
  if (!GetOwnerTable(ownerTable)) {
    key.value.vt = VT_I4;
    key.value.lVal = ownerId;
  } else {
    // The entity's own key is parsed into a separate object and only the id and type are replaced
    // there, so whatever else the key carries goes into the owner's key.
    std::unique_ptr<CExtensibleID> own = CExtensibleID::Parse(GetKeyText());
    if (!own) return E_FAIL;
    own->SetId(ownerId);
    own->SetType(ownerTable);
    own->ToString().CopyToVariant(&key.value);
  }
  CComPtr<IDispatch> owner;
  if (FAILED(hr = factory->get_Item(key.value, &owner))) return hr;
  if (!owner) return E_POINTER;
  TouchOwner(*factory, owner.get(), ownerIdColumn);
  *parent = owner.Detach();
  return S_OK;
}

LONG CQvBaseOwnedField::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kOwnerCreated) {
    const LONG ownerId = CreatedOwnerIdOfText(text);
    // Post records are built under this same lock, so a create carries either the old id or the
    // new one. The guard ends with this block, before the base handles the event.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    get_Virtual(&isVirtual);
    // A stored entity keeps the owner the server gave it.
    if (isVirtual == VARIANT_TRUE && ownerId > GetNoOwnerId()) {
      const HRESULT stored = StoreOwnerColumn(GetOwnerIdColumn(), CBstr(ownerId));
      // An entity without the column returns the error here, and the base is not told of the
      // event.
      if (FAILED(stored)) return stored;
    }
  }
  return CQvBaseSimpleKeyField::OnNotify(eventValue, text, argument);
}
