/*
 * Resolves which table owns the entity and uses that to gate changes. InitDefaultSubtype fills the
 * owner's table, its type code and the link under the entity's lock; GetOwnerFactory later reads
 * the table, and put_Field goes through MayModifyOwner, which reads the code and the link.
 * InitDefaultSubtype therefore has to run first: until then the code is -1, and an entity type
 * that checks its owner's permission refuses the put.
 */
#include "client/framework/key_entities/dependent_entity.h"

#include "client/core/factories/object_type_table.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/customization_service.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kNoPermission = 6100;
constexpr std::u16string_view kNoPermissionText = u"You do not have the required permissions to execute this action.";

}  // namespace

bool CQvBaseDependentField::GetOwnerTypeColumn(CBstr& column) {
  column = CBstr();
  return false;
}

bool CQvBaseDependentField::GetOwnerTypeValue(CBstr& table) {
  table = CBstr();
  return false;
}

CBstr CQvBaseDependentField::OwnerTable() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return ownerTable_;
}

LONG CQvBaseDependentField::OwnerTypeCode() {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return ownerTypeCode_;
}

HRESULT CQvBaseDependentField::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // The copy is taken under the lock, and OwnerTable lets go of it before the link is asked for
  // the factory.
  const CBstr table = OwnerTable();
  CComPtr<IDispatch> object;
  CRemApiLinkXPtr asking = link;
  HRESULT hr = asking.GetFactoryByTableName(table, &object);
  if (FAILED(hr)) return hr;
  if (!object) return E_POINTER;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CQvBaseDependentField::GetOwnerColumnPairs(std::vector<std::pair<CBstr, CBstr>>& pairs) {
  // The base clears the list and puts OWNER_ID in, so it has to run before OWNER_TYPE is appended.
  const HRESULT hr = CQvBaseOwnedField::GetOwnerColumnPairs(pairs);
  if (FAILED(hr)) return hr;
  CBstr column;
  if (GetOwnerTypeColumn(column)) pairs.emplace_back(column, CBstr(u"OWNER_TYPE"));
  return S_OK;
}

HRESULT CQvBaseDependentField::InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  const HRESULT hr = CQvBaseField::InitDefaultSubtype();
  if (FAILED(hr)) return hr;
  link_ = link;
  CBstr table;
  if (ownerTypeAsValue_) {
    GetOwnerTypeValue(table);
  } else {
    GetOwnerTable(table);
  }
  ownerTable_ = table;
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* owner = types && !table.IsEmpty() ? types->FindByTable(table) : nullptr;
  // -1 covers an empty table name, no type table and a table the type table does not know;
  // MayModifyOwner refuses on it when the check applies.
  ownerTypeCode_ = owner ? owner->typeNumber : -1;

  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // A stored entity stops here: its table, type code and link are refreshed, but its owner columns
  // are left as they are.
  if (isVirtual != VARIANT_TRUE) return hr;
  CBstr column;
  if (GetOwnerTypeColumn(column)) {
    const HRESULT stored = StoreOwnerColumn(column, ownerTable_);
    if (FAILED(stored)) return stored;
  }
  const HRESULT stored = StoreOwnerColumn(GetOwnerIdColumn(), CBstr(ownerId));
  return FAILED(stored) ? stored : hr;
}

bool CQvBaseDependentField::MayModifyOwner() {
  if (!TypeInfo().checkOwnerPermission) return true;
  LONG code = -1;
  CRemApiLinkXPtr link;
  {
    // Code and link are copied together, so they come from one InitDefaultSubtype call, and this
    // guard is gone before the lookups below.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    code = ownerTypeCode_;
    link = link_;
  }
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* owner = types && code != -1 ? types->FindByNumber(code) : nullptr;
  if (!owner) return false;
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return false;
  std::shared_ptr<ICustomizationService> customization;
  if (FAILED(project->GetCustomizationService(link, customization)) || !customization) return false;
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (FAILED(customization->Permissions(permissions)) || !permissions) return false;
  // Only S_OK grants; another success code such as S_FALSE refuses.
  return permissions->CheckCanModifyItem(owner->tableName) == S_OK;
}

HRESULT CQvBaseDependentField::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                         PutOrigin origin) {
  // StoreOwnerColumn does not come this way, so InitDefaultSubtype can give a new entity its owner
  // without the grant.
  if (!MayModifyOwner()) return Fail(kNoPermission, kNoPermissionText);
  return CQvBaseOwnedField::put_Field(name, value, wrapper, origin);
}
