/*
 * Answers and changes what a group may do with a table's items and fields, working on the masks
 * that CCustomizationPermissions keeps. The object holds it by a weak link and locks that link
 * anew when a call needs it. The usual path is to resolve the field to its column name and the
 * group to its id, read a mask, then test the group's digit or rewrite it and store the mask.
 * Field puts go to the field object first and to the tables second. Attachment calls become field
 * calls on the table's attachment column, and audit settings are plain Y or N texts.
 */
#include "client/entities/customization/permissions/permissions_object.h"

#include <array>

#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/permissions/permission_mask.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/permissions/customization_permissions.h"
#include "client/entities/customization/permissions/project_customization.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace qv::customization {
namespace {

// Message 217 serves two codes: 1002 for a negative group and 5105 for a mode outside the three
// known ones. 6000 is given without a message number.
constexpr LONG kGeneralError = 1002;
constexpr LONG kInvalidField = 1308;
constexpr LONG kNoAttachment = 1465;
constexpr LONG kInvalidParam = 5100;
constexpr LONG kInvalidEnum = 5105;
constexpr LONG kInvalidObject = 6000;
constexpr UINT kNotInValueSet = 217;
constexpr UINT kNoAttachmentMessage = 244;
constexpr UINT kInvalidFieldFormat = 312;
constexpr UINT kInvalidEntityName = 366;

// TB_GRANT_DELETE pairs with TB_OWNER_SENSIBLE_DELETE, and SF_GRANT_MODIFY with SF_OWNER_SENSIBLE:
// the first mask holds the groups with the full right, the second those that have it as owners
// only. The puts below never set a group in both.
constexpr std::u16string_view kGrantAdd = u"TB_GRANT_ADD";
constexpr std::u16string_view kGrantModify = u"TB_GRANT_MODIFY";
constexpr std::u16string_view kGrantDelete = u"TB_GRANT_DELETE";
constexpr std::u16string_view kOwnersDelete = u"TB_OWNER_SENSIBLE_DELETE";
constexpr std::u16string_view kFieldGrant = u"SF_GRANT_MODIFY";
constexpr std::u16string_view kFieldOwners = u"SF_OWNER_SENSIBLE";
constexpr std::u16string_view kVisibleInNewBug = u"SF_IS_VISIBLE_IN_NEW_BUG";

HRESULT Error(LONG code, UINT message) { return Global::MakeQvError(code, message, IID_NULL, IID_NULL); }

// For the catch (...) blocks: turns what was thrown into an HRESULT for the client.
HRESULT Caught() {
  return CaughtError(IID_NULL, IID_NULL);
}

CBstr Text(BSTR text) { return CBstr(qv::BstrView(text)); }

OLECHAR Bit(bool set) { return set ? u'1' : u'0'; }

// The three ways a group may change or remove an item or a field; any
// other value is refused before a mask changes.
bool IsFieldModifyMode(LONG mode) {
  return mode == kFieldModifyGranted || mode == kFieldModifyNone || mode == kFieldModifyOwnerOnly;
}

// The call with the column as its field argument (a text variant, as a
// client names a field), freed after it.
template <class Call>
HRESULT WithFieldNamed(const CBstr& column, Call&& call) {
  VARIANT field;
  VariantInit(&field);
  field.vt = VT_BSTR;
  // The variant owns this new string until VariantClear, so the result is kept in hr and returned
  // after the clearing. The calls passed in, get_CanModifyField and put_CanModifyField, catch
  // their own exceptions, so the clearing is reached.
  field.bstrVal = column.AllocSysString();
  const HRESULT hr = call(field);
  VariantClear(&field);
  return hr;
}

// Sets the field object's grant of one group (a VT_I4 group, as the field
// expects it).
HRESULT PutFieldGrant(IDispatch* field, std::u16string_view member, LONG group, bool value) {
  // An indexed property put: the group is the index, the flag the new value. Neither variant owns
  // memory, so there is nothing to clear.
  VARIANT index;
  VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = group;
  VARIANT flag;
  VariantInit(&flag);
  flag.vt = VT_BOOL;
  flag.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  qv::com::DispatchError error;
  const HRESULT hr = qv::com::PutProperty(field, member, flag, std::span<const VARIANT>(&index, 1), &error);
  // DISP_E_EXCEPTION says only that the field raised an error; the scode holds the cause. If the
  // field raised E_ACCESSDENIED, the caller gets that. Without a failing scode, DISP_E_EXCEPTION
  // itself is returned.
  return hr == DISP_E_EXCEPTION && FAILED(error.scode) ? error.scode : hr;
}

}  // namespace

// The link is weak, so a client holding this object does not keep the permissions alive. It is set
// before QueryInterface hands the object out.
HRESULT CCustomizationPermissionsObject::Create(std::weak_ptr<CCustomizationPermissions> permissions,
                                                IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComObject<CCustomizationPermissionsObject>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationPermissionsObject>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->permissions_ = std::move(permissions);
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

// The shared_ptr handed back keeps the permissions alive for the rest of the call. Once they are
// gone, the calls that need them answer E_FAIL.
HRESULT CCustomizationPermissionsObject::Owner(std::shared_ptr<CCustomizationPermissions>& permissions) const {
  permissions = permissions_.lock();
  return permissions ? S_OK : E_FAIL;
}

// Does not check the sign of the id; the methods that change a mask refuse a negative one
// themselves.
HRESULT CCustomizationPermissionsObject::GroupOf(const VARIANT& group, LONG* id) const {
  std::shared_ptr<CCustomizationPermissions> permissions;
  HRESULT hr = Owner(permissions);
  if (FAILED(hr)) return hr;
  std::shared_ptr<ICustomizationService> customization;
  if (FAILED(hr = ProjectCustomizationOf(*permissions, customization))) return hr;
  return GroupIdOf(*customization, group, id);
}

HRESULT CCustomizationPermissionsObject::FieldNameOf(const VARIANT& field, CBstr& name) const {
  std::shared_ptr<CCustomizationPermissions> permissions;
  HRESULT hr = Owner(permissions);
  if (FAILED(hr)) return hr;
  // Script clients may pass a variable by reference; one level of that is unwrapped here, and
  // again in FieldObjectOf, so both look at the same value.
  const VARIANT& given = field.vt == (VT_VARIANT | VT_BYREF) && field.pvarVal ? *field.pvarVal : field;
  // A field given as text must be one the permissions know, else 1308 with the name in the
  // message. A field object is asked for its ColumnName instead, without that check.
  if (given.vt == VT_BSTR) {
    name = Text(given.bstrVal);
    if (!permissions->HasField(name)) {
      return Global::MakeFormatQvError(kInvalidField, kInvalidFieldFormat, name.Str().c_str(), nullptr);
    }
    return S_OK;
  }
  if (given.vt != VT_DISPATCH || !given.pdispVal) return E_INVALIDARG;
  VARIANT column;
  VariantInit(&column);
  hr = qv::com::GetProperty(given.pdispVal, u"ColumnName", &column);
  if (SUCCEEDED(hr) && column.vt == VT_BSTR) name = Text(column.bstrVal);
  // Only after the name has been read from the variant, since this frees its string.
  VariantClear(&column);
  return hr;
}

HRESULT CCustomizationPermissionsObject::OwnerAndGroup(const VARIANT& group,
                                                       std::shared_ptr<CCustomizationPermissions>& permissions,
                                                       LONG& id) const {
  const HRESULT hr = Owner(permissions);
  return FAILED(hr) ? hr : GroupOf(group, &id);
}

// The field is resolved before the group, so when both are wrong the caller gets the field's
// error.
HRESULT CCustomizationPermissionsObject::OwnerFieldAndGroup(const VARIANT& field, const VARIANT& group,
                                                            std::shared_ptr<CCustomizationPermissions>& permissions,
                                                            CBstr& name, LONG& id) const {
  HRESULT hr = Owner(permissions);
  if (FAILED(hr) || FAILED(hr = FieldNameOf(field, name))) return hr;
  return GroupOf(group, &id);
}

HRESULT CCustomizationPermissionsObject::FieldObjectOf(const CBstr& table, const VARIANT& field, const CBstr& name,
                                                       IDispatch** object) const {
  *object = nullptr;
  const VARIANT& given = field.vt == (VT_VARIANT | VT_BYREF) && field.pvarVal ? *field.pvarVal : field;
  // A field object given by the client is used as it is, and table and name play no part. AddRef
  // gives the caller a reference of its own to release, just as the looked-up object below does.
  if (given.vt == VT_DISPATCH && given.pdispVal) {
    *object = given.pdispVal;
    (*object)->AddRef();
    return S_OK;
  }
  std::shared_ptr<CCustomizationPermissions> permissions;
  HRESULT hr = Owner(permissions);
  if (FAILED(hr)) return hr;
  std::shared_ptr<ICustomizationService> customization;
  if (FAILED(hr = ProjectCustomizationOf(*permissions, customization))) return hr;
  return CustomizationFieldOf(*customization, table, name, object);
}

// An unknown table, or no type table at all, gives 6000; a known table without an attachment
// column gives 1465.
HRESULT CCustomizationPermissionsObject::AttachmentColumn(const CBstr& table, CBstr& column) const {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByTable(table) : nullptr;
  if (!type) return Global::MakeQvError(kInvalidObject, IID_NULL, IID_NULL);
  column = type->attachmentColumn;
  return column.IsEmpty() ? Error(kNoAttachment, kNoAttachmentMessage) : S_OK;
}

// ---- table grants ------------------------------------------------------------------

HRESULT CCustomizationPermissionsObject::get_CanAddItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    LONG g = -1;
    if (const HRESULT hr = OwnerAndGroup(Group, permissions, g); FAILED(hr)) return hr;
    const CBstr mask = permissions->TableProperty(Text(EntityName), kGrantAdd);
    // Tells apart two kinds of no: S_FALSE when there is no mask to ask, S_OK with VARIANT_FALSE
    // when the mask lacks the group.
    if (mask.IsEmpty()) return S_FALSE;
    *pVal = IsGroupInPermissionMask(mask, g) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return Caught();
  }
}

// Shared by the add and modify puts. The mask is read, one group's digit is changed and the whole
// mask is written back, so the other groups keep their rights.
HRESULT CCustomizationPermissionsObject::PutTableBit(BSTR EntityName, const VARIANT& Group, std::u16string_view column,
                                                     VARIANT_BOOL value) {
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    LONG g = -1;
    if (const HRESULT hr = OwnerAndGroup(Group, permissions, g); FAILED(hr)) return hr;
    // No mask holds a negative group.
    if (g < 0) return Error(kGeneralError, kNotInValueSet);
    const CBstr table = Text(EntityName);
    CBstr mask = permissions->TableProperty(table, column);
    if (mask.IsEmpty()) return S_FALSE;
    // Any value but VARIANT_FALSE grants, so 1 counts as true here, unlike in
    // CModule::put_VisibleForGroup.
    ModifyPermissionForGroupInMask(mask, g, Bit(value != VARIANT_FALSE));
    // The first argument picks the tables (false) or the fields (true). A refused write is
    // reported as 5100 with message 366.
    return permissions->WriteProperties(false, table, {{column, mask}}) ? S_OK
                                                                         : Error(kInvalidParam, kInvalidEntityName);
  } catch (...) {
    return Caught();
  }
}

HRESULT CCustomizationPermissionsObject::put_CanAddItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL newVal) {
  return PutTableBit(EntityName, Group, kGrantAdd, newVal);
}

HRESULT CCustomizationPermissionsObject::put_CanModifyItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL newVal) {
  return PutTableBit(EntityName, Group, kGrantModify, newVal);
}

HRESULT CCustomizationPermissionsObject::get_CanModifyItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    LONG g = -1;
    if (const HRESULT hr = OwnerAndGroup(Group, permissions, g); FAILED(hr)) return hr;
    // Needed even though this only reads, because a mask is about to be built from the id.
    if (g < 0) return Error(kGeneralError, kNotInValueSet);
    // IsModifyItemGranted takes a mask of groups, not an id, so one is built with the single group
    // g in it: starting from "0", only the digit of g becomes 1.
    CBstr mask(u"0");
    ModifyPermissionForGroupInMask(mask, g, u'1');
    *pVal = permissions->IsModifyItemGranted(Text(EntityName), mask) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return Caught();
  }
}

HRESULT CCustomizationPermissionsObject::get_CanRemoveItem(BSTR EntityName, VARIANT Group, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kFieldModifyNone;
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    LONG g = -1;
    if (const HRESULT hr = OwnerAndGroup(Group, permissions, g); FAILED(hr)) return hr;
    const CBstr table = Text(EntityName);
    const CBstr grant = permissions->TableProperty(table, kGrantDelete);
    if (grant.IsEmpty()) return S_FALSE;
    // The full grant is looked at first, so a group found in both masks counts as granted. Found
    // only in the owners' mask it gives kFieldModifyOwnerOnly; found in neither, the
    // kFieldModifyNone set at the start stands.
    if (IsGroupInPermissionMask(grant, g)) {
      *pVal = kFieldModifyGranted;
    } else if (IsGroupInPermissionMask(permissions->TableProperty(table, kOwnersDelete), g)) {
      *pVal = kFieldModifyOwnerOnly;
    }
    return S_OK;
  } catch (...) {
    return Caught();
  }
}

HRESULT CCustomizationPermissionsObject::put_CanRemoveItem(BSTR EntityName, VARIANT Group, LONG newVal) {
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    LONG g = -1;
    if (const HRESULT hr = OwnerAndGroup(Group, permissions, g); FAILED(hr)) return hr;
    if (g < 0) return Error(kGeneralError, kNotInValueSet);
    const CBstr table = Text(EntityName);
    CBstr grant = permissions->TableProperty(table, kGrantDelete);
    if (grant.IsEmpty()) return S_FALSE;
    CBstr owners = permissions->TableProperty(table, kOwnersDelete);
    // Has to come before the two changes below: an unknown mode equals neither constant and would
    // clear both digits, as if kFieldModifyNone had been given.
    if (!IsFieldModifyMode(newVal)) return Error(kInvalidEnum, kNotInValueSet);
    // The two digits are set from one mode: granted gives 1 and 0, owner only 0 and 1, none 0 and
    // 0. Both are written each time, so the group's earlier mode is fully replaced.
    ModifyPermissionForGroupInMask(grant, g, Bit(newVal == kFieldModifyGranted));
    ModifyPermissionForGroupInMask(owners, g, Bit(newVal == kFieldModifyOwnerOnly));
    return permissions->WriteProperties(false, table, {{kGrantDelete, grant}, {kOwnersDelete, owners}})
               ? S_OK
               : Error(kInvalidParam, kInvalidEntityName);
  } catch (...) {
    return Caught();
  }
}

// ---- field grants ----------------------------------------------------------------

HRESULT CCustomizationPermissionsObject::get_CanModifyField(BSTR EntityName, VARIANT Field, VARIANT Group,
                                                            LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kFieldModifyNone;
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    const HRESULT hr = Owner(permissions);
    // Field and group are passed on as the client gave them; this object resolves neither here.
    return FAILED(hr) ? hr : permissions->CanModifyField(Text(EntityName), Field, Group, pVal);
  } catch (...) {
    return Caught();
  }
}

// The field, the group and the mode are all checked before the field object is touched, so a
// refused argument changes nothing anywhere.
HRESULT CCustomizationPermissionsObject::put_CanModifyField(BSTR EntityName, VARIANT Field, VARIANT Group,
                                                            LONG newVal) {
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    HRESULT hr = Owner(permissions);
    if (FAILED(hr)) return hr;
    CBstr name;
    if (FAILED(hr = FieldNameOf(Field, name))) return hr;
    CBstr grant = permissions->FieldProperty(name, kFieldGrant);
    CBstr owners = permissions->FieldProperty(name, kFieldOwners);
    LONG g = -1;
    if (FAILED(hr = GroupOf(Group, &g))) return hr;
    if (g < 0) return Error(kGeneralError, kNotInValueSet);
    if (!IsFieldModifyMode(newVal)) return Error(kInvalidEnum, kNotInValueSet);
    // At most one of the two is true; kFieldModifyNone leaves both false, which takes the group
    // out of both masks.
    const bool granted = newVal == kFieldModifyGranted;
    const bool ownersOnly = newVal == kFieldModifyOwnerOnly;
    // The field object carries the change to the server: it goes first,
    // and a failure of it stops the put before the tables change.
    CComPtr<IDispatch> object;
    if (FAILED(hr = FieldObjectOf(Text(EntityName), Field, name, &object))) return hr;
    if (FAILED(hr = PutFieldGrant(object.get(), u"GrantModifyForGroup", g, granted))) return hr;
    if (FAILED(hr = PutFieldGrant(object.get(), u"OwnerSensibleForGroup", g, ownersOnly))) return hr;
    // These are local copies read before the field object was changed; nothing reaches the
    // permissions until WriteProperties.
    ModifyPermissionForGroupInMask(grant, g, Bit(granted));
    ModifyPermissionForGroupInMask(owners, g, Bit(ownersOnly));
    // The field's row is found by column name alone; the entity name served only to look up the
    // field object.
    return permissions->WriteProperties(true, name, {{kFieldGrant, grant}, {kFieldOwners, owners}})
               ? S_OK
               : Error(kInvalidParam, kInvalidEntityName);
  } catch (...) {
    return Caught();
  }
}

// The entity name is ignored: the column name is enough to find the field's mask.
HRESULT CCustomizationPermissionsObject::get_IsVisibleInNewBug(BSTR, VARIANT Field, VARIANT Group,
                                                               VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    CBstr name;
    LONG g = -1;
    if (const HRESULT hr = OwnerFieldAndGroup(Field, Group, permissions, name, g); FAILED(hr)) return hr;
    *pVal = IsGroupInPermissionMask(permissions->FieldProperty(name, kVisibleInNewBug), g) ? VARIANT_TRUE
                                                                                           : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return Caught();
  }
}

HRESULT CCustomizationPermissionsObject::put_IsVisibleInNewBug(BSTR EntityName, VARIANT Field, VARIANT Group,
                                                               VARIANT_BOOL newVal) {
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    CBstr name;
    LONG g = -1;
    HRESULT hr = OwnerFieldAndGroup(Field, Group, permissions, name, g);
    if (FAILED(hr)) return hr;
    if (g < 0) return Error(kGeneralError, kNotInValueSet);
    CBstr mask = permissions->FieldProperty(name, kVisibleInNewBug);
    // Changes only the local copy. If the field object cannot be found or refuses the put, the
    // method returns before WriteProperties and the stored mask stays as it was.
    ModifyPermissionForGroupInMask(mask, g, Bit(newVal != VARIANT_FALSE));
    CComPtr<IDispatch> object;
    if (FAILED(hr = FieldObjectOf(Text(EntityName), Field, name, &object))) return hr;
    if (FAILED(hr = PutFieldGrant(object.get(), u"VisibleInNewBugForGroup", g, newVal != VARIANT_FALSE))) return hr;
    return permissions->WriteProperties(true, name, {{kVisibleInNewBug, mask}})
               ? S_OK
               : Error(kInvalidParam, kInvalidEntityName);
  } catch (...) {
    return Caught();
  }
}

// Only the arguments are resolved here; the permissions make the rules object for this table,
// field and group. If resolving fails, the caller gets the error and a null pointer.
HRESULT CCustomizationPermissionsObject::get_TransitionRules(BSTR EntityName, VARIANT Field, VARIANT Group,
                                                             IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    CBstr name;
    LONG g = -1;
    if (const HRESULT hr = OwnerFieldAndGroup(Field, Group, permissions, name, g); FAILED(hr)) return hr;
    return permissions->TransitionRulesFace(Text(EntityName), name, g, pVal);
  } catch (...) {
    return Caught();
  }
}

// ---- attachments, owners, audit -------------------------------------------------

HRESULT CCustomizationPermissionsObject::get_CanAllowAttachment(BSTR EntityName, VARIANT Group, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kFieldModifyNone;
  try {
    CBstr column;
    if (const HRESULT hr = AttachmentColumn(Text(EntityName), column); FAILED(hr)) return hr;
    return WithFieldNamed(column,
                          [&](const VARIANT& field) { return get_CanModifyField(EntityName, field, Group, pVal); });
  } catch (...) {
    return Caught();
  }
}

// Becomes a put_CanModifyField on the attachment column, so the same checks apply and the same two
// masks change. An owner-only mode, for example, sets the group in SF_OWNER_SENSIBLE and clears it
// in SF_GRANT_MODIFY.
HRESULT CCustomizationPermissionsObject::put_CanAllowAttachment(BSTR EntityName, VARIANT Group, LONG newVal) {
  try {
    CBstr column;
    if (const HRESULT hr = AttachmentColumn(Text(EntityName), column); FAILED(hr)) return hr;
    return WithFieldNamed(column,
                          [&](const VARIANT& field) { return put_CanModifyField(EntityName, field, Group, newVal); });
  } catch (...) {
    return Caught();
  }
}

// Asks the type table alone, so it works even after the permissions are gone. A table without an
// attachment column is a plain VARIANT_FALSE here, where the CanAllowAttachment calls fail with
// 1465.
HRESULT CCustomizationPermissionsObject::get_HasAttachmentField(BSTR EntityName, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByTable(Text(EntityName)) : nullptr;
  if (!type) return Global::MakeQvError(kInvalidObject, IID_NULL, IID_NULL);
  *pVal = type->attachmentColumn.IsEmpty() ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

// The owner-only mode makes sense only where a column names an item's owner, so the answer is
// whether the table has such a column name. An empty one gives VARIANT_FALSE with S_OK.
HRESULT CCustomizationPermissionsObject::get_CanUseOwnerSensible(BSTR EntityName, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  std::shared_ptr<CCustomizationPermissions> permissions;
  if (const HRESULT hr = Owner(permissions); FAILED(hr)) return hr;
  *pVal = permissions->TableProperty(Text(EntityName), u"TB_OWNER_FIELD_NAME").IsEmpty() ? VARIANT_FALSE
                                                                                         : VARIANT_TRUE;
  return S_OK;
}

HRESULT CCustomizationPermissionsObject::GetAudit(BSTR EntityName, std::u16string_view column, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  std::shared_ptr<CCustomizationPermissions> permissions;
  // Audit columns hold a letter, not a mask, and apply to the table as a whole, so no group is
  // asked for. "y" counts like "Y"; any other text, an empty one included, is VARIANT_FALSE.
  if (const HRESULT hr = Owner(permissions); FAILED(hr)) return hr;
  *pVal = permissions->TableProperty(Text(EntityName), column).EqualsNoCase(u"Y") ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// A write that finds nothing to change answers S_FALSE, where the grant puts report 5100 for the
// same result.
HRESULT CCustomizationPermissionsObject::PutAudit(BSTR EntityName, std::u16string_view column, VARIANT_BOOL value) {
  try {
    std::shared_ptr<CCustomizationPermissions> permissions;
    if (const HRESULT hr = Owner(permissions); FAILED(hr)) return hr;
    // A table or column the server did not send: nothing to change.
    return permissions->WriteProperties(false, Text(EntityName), {{column, CBstr(value != VARIANT_FALSE ? u"Y" : u"N")}})
               ? S_OK
               : S_FALSE;
  } catch (...) {
    return Caught();
  }
}

HRESULT CCustomizationPermissionsObject::get_AuditAddItem(BSTR EntityName, VARIANT_BOOL* pVal) {
  return GetAudit(EntityName, u"TB_AUDIT_ADD", pVal);
}
HRESULT CCustomizationPermissionsObject::put_AuditAddItem(BSTR EntityName, VARIANT_BOOL newVal) {
  return PutAudit(EntityName, u"TB_AUDIT_ADD", newVal);
}
// Remove in the method's name is DELETE in the column's; get and put must use the same column.
HRESULT CCustomizationPermissionsObject::get_AuditRemoveItem(BSTR EntityName, VARIANT_BOOL* pVal) {
  return GetAudit(EntityName, u"TB_AUDIT_DELETE", pVal);
}
HRESULT CCustomizationPermissionsObject::put_AuditRemoveItem(BSTR EntityName, VARIANT_BOOL newVal) {
  return PutAudit(EntityName, u"TB_AUDIT_DELETE", newVal);
}

}  // namespace qv::customization
