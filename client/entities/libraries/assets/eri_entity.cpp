/*
 * Ties owned items to their owner asset through a fixed column table, which tells an entity where
 * its table keeps the owner's id and type and what a create request must carry. A client's put
 * goes from the owner held in the item to the table whose grant counts, then to the project's
 * permissions, and reaches the base class only when granted. The factory uses the same permission
 * functions before it adds an item. Posting a new item writes the owner and creation columns into
 * the request first and leaves the rest to the base class.
 */
#include "client/entities/libraries/assets/eri_entity.h"

#include <algorithm>

#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/customization_service.h"
#include "client/core/records/frec.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

namespace {

constexpr UINT kNoPermissionMessage = 362;
constexpr LONG kNoPermission = 1300;

// Built on first use and not changed afterwards, so the pointers FindEriColumns returns into it
// stay valid; each CBaseERIField keeps a reference to its row for life.
const std::vector<EriColumns>& AllColumns() {
  static const std::vector<EriColumns> columns{
      {u"ASSET_RELATIONS",
       u"ASR_OWNER_ID",
       u"ASR_OWNER_TYPE",
       {u"ASR_RELATED_ID", u"ASR_RELATED_TYPE", u"ASR_CONDITION"},
       {}},
      {u"ASSET_REPOSITORY_ITEMS",
       u"ARI_OWNER_ID",
       u"ARI_OWNER_TYPE",
       {u"ARI_PATH", u"ARI_SUPPORT_COPY_PASTE", u"ARI_SUPPORT_VERSIONING"},
       {u"ARI_SUPPORT_COPY_PASTE", u"ARI_SUPPORT_VERSIONING"}},
      {kUserAssetsTable, u"UAS_OWNER_ID", u"UAS_OWNER_TYPE", {u"UAS_DISPLAY_TYPE", u"UAS_NAME"}, {}},
  };
  return columns;
}

// A flag's text as a put leaves it ("-1", "True", "Y", ...) in the form the
// server takes.
CBstr FlagText(const CBstr& text) {
  // Case does not matter: "-1" and "true" give "Y". Text outside the list, empty text included,
  // gives "N".
  const std::u16string_view view = text.View();
  for (const char16_t* yes : {u"Y", u"-1", u"1", u"TRUE"}) {
    if (qv::text::EqualsNoCase(view, yes)) return CBstr(u"Y");
  }
  return CBstr(u"N");
}

bool IsFlag(const EriColumns& columns, const CBstr& column) {
  return std::any_of(columns.flags.begin(), columns.flags.end(),
                     [&](const char16_t* flag) { return qv::text::EqualsNoCase(column.View(), flag); });
}

}  // namespace

const EriColumns* FindEriColumns(const CBstr& table) {
  for (const EriColumns& columns : AllColumns()) {
    if (qv::text::EqualsNoCase(table.View(), columns.table)) return &columns;
  }
  return nullptr;
}

// TableName() can be asked here because the base class, which takes the binding, is constructed
// before columns_. The lookup result is dereferenced at once, so the factory tests the table
// before it makes an entity.
CBaseERIField::CBaseERIField(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link)
    : CQvBaseSimpleKeyField(std::move(binding)), columns_(*FindEriColumns(TableName())), link_(std::move(link)) {}

std::vector<std::pair<CBstr, CBstr>> CBaseERIField::CreationFields() const {
  std::vector<std::pair<CBstr, CBstr>> fields{{OwnerIdColumn(), CBstr(u"OWNER_ID")},
                                              {OwnerTypeColumn(), CBstr(u"OWNER_TYPE")}};
  for (const char16_t* column : columns_.creation) fields.emplace_back(CBstr(column), CBstr(column));
  return fields;
}

HRESULT CBaseERIField::BindNewToOwner(LONG ownerId, const CBstr& ownerType) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // An item that is not virtual keeps the owner it has, and the call still succeeds.
  if (isVirtual != VARIANT_TRUE) return S_OK;
  // Set as the factory's binding says, not as a client's put: no grant is
  // asked and an undo keeps them.
  if (ownerId != -1) SetFieldValueKeepOriginal(OwnerIdColumn(), CBstr(ownerId));
  if (!ownerType.IsEmpty()) SetFieldValueKeepOriginal(OwnerTypeColumn(), ownerType);
  return S_OK;
}

void CBaseERIField::OwnerOf(LONG& id, CBstr& type) {
  id = -1;
  type = CBstr();
  CBstr idText;
  // Only S_OK counts as a value; another success code leaves the id at -1, and the type below
  // stays empty in the same way.
  if (GetFieldString(OwnerIdColumn(), idText) == S_OK) {
    LONG value = -1;
    if (SUCCEEDED(GetFieldLong(OwnerIdColumn(), &value))) id = value;
  }
  CBstr typeText;
  if (GetFieldString(OwnerTypeColumn(), typeText) == S_OK) type = typeText;
}

// Judges the owner the item holds now. As put_Field calls this before storing, a put that changes
// an owner column is checked against the old owner.
HRESULT CBaseERIField::CheckOwnerGrant() {
  LONG ownerId = -1;
  CBstr ownerType;
  OwnerOf(ownerId, ownerType);
  CBstr table;
  const HRESULT hr = PermissionTableOf(link_, ownerType, ownerId, table);
  if (FAILED(hr)) return hr;
  if (!MayModifyItemsOf(link_, table)) return RefuseModify(TableName());
  return S_OK;
}

HRESULT CBaseERIField::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  const HRESULT hr = CheckOwnerGrant();
  if (FAILED(hr)) return hr;
  return CQvBaseSimpleKeyField::put_Field(name, value, wrapper, origin);
}

HRESULT CBaseERIField::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  post.Set(u"TABLE_NAME", TableName());
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_TRUE) {
    for (const auto& [column, name] : CreationFields()) {
      CBstr value;
      int group = 0;
      // Columns without a value are left to the server.
      if (GetValueAndGroup(column, value, group) != 1 || value.IsEmpty()) continue;
      post.Set(name, IsFlag(columns_, column) ? FlagText(value) : value);
      // The value is already in the request, so its modified mark is cleared to keep the base
      // class from sending it again as a change. A repository item's "1" for
      // ARI_SUPPORT_VERSIONING goes out once, as "Y".
      ClearFieldModified(column);
    }
  }
  // Skips the simple-key entity's own create entries: they are the ones
  // above, in the order the server reads them.
  return CQvBaseField::BuildPostRecordLocked(post.WriteText(), record);
}

// A failed lookup of the project or its permissions also gives false, so callers report a refusal
// and not the lookup's own error.
bool MayModifyItemsOf(const CRemApiLinkXPtr& link, const CBstr& table) {
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return false;
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (FAILED(project->GetPermissions(link, permissions)) || !permissions) return false;
  // S_FALSE (a table without a grant mask) is no grant either.
  return permissions->CheckCanModifyItem(table) == S_OK;
}

// Only a user asset costs a lookup: for one whose UAS_OWNER_TYPE is "TEST" the result is TEST. On
// failure the table may still read USER_ASSETS, so callers must test the result before using it.
HRESULT PermissionTableOf(const CRemApiLinkXPtr& link, const CBstr& ownerType, LONG ownerId, CBstr& table) {
  table = ownerType;
  if (!qv::text::EqualsNoCase(ownerType.View(), kUserAssetsTable)) return S_OK;
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> asset;
  HRESULT hr = asking.GetItemByTableNameAndId(CBstr(kUserAssetsTable), ownerId, &asset);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseField> fields;
  if (!asset || FAILED(hr = asset->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  BSTR column = SysAllocString(u"UAS_OWNER_TYPE");
  VARIANT value;
  VariantInit(&value);
  hr = fields->get_Field(column, &value);
  SysFreeString(column);
  // The read's result is kept in hr while the variant is cleared, so cleanup runs on failure too.
  if (SUCCEEDED(hr)) table = CBstr(CBstr::FromVariant(value));
  VariantClear(&value);
  return hr;
}

HRESULT RefuseModify(const CBstr&) {
  return Global::MakeQvError(kNoPermission, kNoPermissionMessage, IID_NULL, IID_NULL);
}
