/*
 * Answers whether the session's user may add, change or remove items and fields, from permission
 * tables and transition rules that come in a server answer. A load or a property write builds a
 * new snapshot with its indexes and swaps it in; a check takes one snapshot and one session at its
 * start and uses them to its end. Masks are compared first, the item's owner is looked up only
 * when the masks grant a right to owners alone, and transition rules come last. Rule sets are kept
 * apart from the snapshot, in a map keyed by field and group.
 */
#include "client/entities/customization/permissions/customization_permissions.h"

#include <mutex>
#include <string>
#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/link/server_link.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/group_list.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/permissions/permissions_object.h"
#include "client/entities/customization/permissions/project_customization.h"
#include "client/entities/customization/permissions/trace_author.h"
#include "client/entities/customization/permissions/transition_rules_object.h"
#include "client/entities/customization/section_data.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace qv::customization {
namespace {

// Each refusal code goes out with its message number from the second group. kInvalidField goes
// with a format that takes the field name, and kUnexpected goes without a message number.
constexpr LONG kNoPermission = 1300;
constexpr LONG kKeyField = 1303;
constexpr LONG kTransition = 1306;
constexpr LONG kInvalidField = 1308;
constexpr LONG kNoAdd = 1421;
constexpr LONG kNoRemove = 1422;
constexpr LONG kUnexpected = 5000;
constexpr UINT kNoPermissionMessage = 362;
constexpr UINT kKeyFieldMessage = 363;
constexpr UINT kTransitionMessage = 364;
constexpr UINT kInvalidFieldFormat = 312;

// Built once, because MakeSnapshot looks these columns up for every row. SF_COLUMN_NAME and
// TB_TABLE_NAME are the row keys of their tables.
const CBstr kSfColumnName{u"SF_COLUMN_NAME"};
const CBstr kSfTableName{u"SF_TABLE_NAME"};
const CBstr kSfIsKey{u"SF_IS_KEY"};
const CBstr kSfGrantModify{u"SF_GRANT_MODIFY"};
const CBstr kSfOwnerSensible{u"SF_OWNER_SENSIBLE"};
const CBstr kSfTransitionLogic{u"SF_IS_TRANSITION_LOGIC"};
const CBstr kTbTableName{u"TB_TABLE_NAME"};
const CBstr kTbGrantAdd{u"TB_GRANT_ADD"};
const CBstr kTbGrantModify{u"TB_GRANT_MODIFY"};
const CBstr kTbGrantDelete{u"TB_GRANT_DELETE"};
const CBstr kTbOwnerSensibleDelete{u"TB_OWNER_SENSIBLE_DELETE"};
const CBstr kTbOwnerField{u"TB_OWNER_FIELD_NAME"};
// The snapshot indexes keep pointers to this object for columns without a value, so it has to
// outlive every snapshot and cannot become a local or a temporary.
const CBstr kEmpty;

// A value of a row, the empty text when missing; never copied.
const CBstr& ValueOf(const CTableFields* table, const CBstr& key, const CBstr& column) {
  const CBstr* value = table ? table->FindValue(key, column) : nullptr;
  return value ? *value : kEmpty;
}

// Exactly one character counts: "Y" and "y" are yes, while "YES", "Y " and an empty or missing
// value are no.
bool IsYes(const CBstr& value) { return value.View().size() == 1 && (value.View()[0] == u'Y' || value.View()[0] == u'y'); }

HRESULT Refuse(LONG code, UINT message) { return Global::MakeQvError(code, message, IID_NULL, IID_NULL); }

// A site administrator, or a session given the administration right.
bool IsAdministrator(CQvUserSession& session) { return session.PrivilegedFlag() != 0 || session.ElevationFlag() != 0; }

// A new table from a section text of the answer; null when the answer
// does not carry the section or its text holds no record.
std::shared_ptr<const CTableFields> TableOf(const CFrec& answer, std::u16string_view section, const CBstr& key) {
  // The section is a record nested in the answer, and its DATA value holds the rows. A null result
  // makes RefreshFromAnswer keep the table it already had, so a partial answer does not wipe the
  // other table.
  if (!answer.Exists(section)) return nullptr;
  CFrec text;
  if (!text.TrySetText(answer.Get(section)) || text.ReadRecord() != 1) return nullptr;
  return std::make_shared<const CTableFields>(key, text.Get(u"DATA"));
}

// The text of an automation value; empty for one that has none.
CBstr TextOf(const VARIANT& value) {
  // Text is copied as it is and other types go through the automation conversion, so a VT_I4 of 17
  // gives "17"; ParentItem relies on this for numeric ids. A failed conversion gives the empty
  // text.
  if (value.vt == VT_BSTR) return CBstr(qv::BstrView(value.bstrVal));
  VARIANT text;
  VariantInit(&text);
  CBstr result;
  if (value.vt != VT_EMPTY && value.vt != VT_NULL &&
      SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(&value), 0, VT_BSTR)) && text.vt == VT_BSTR) {
    result = CBstr(qv::BstrView(text.bstrVal));
  }
  // The conversion allocates a string that this function owns. The clear is also right when no
  // conversion ran, because the variant was initialized first.
  VariantClear(&text);
  return result;
}

// Unwraps one level of reference, the form in which script callers pass a variable. The result
// refers to the caller's own variant, so it must not be kept past the call. A VT_BSTR passed by
// reference is not unwrapped.
const VARIANT& Deref(const VARIANT& value) {
  return value.vt == (VT_VARIANT | VT_BYREF) && value.pvarVal ? *value.pvarVal : value;
}

// Decimal digits and the minus sign are ASCII, so each char widens to one UTF-16 unit. Rule keys
// are built with this, for example "STATUS,12" for field STATUS and group 12.
std::u16string Decimal(LONG value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The tables whose items have no owner of their own but their parent's:
// the column naming the parent and the parent's table.
struct ParentLink {
  std::u16string_view table;
  std::u16string_view parentColumn;
  std::u16string_view parentTable;
};
// Links can chain: an iteration leads to its BPTEST_TO_COMPONENTS row, and that row to its TEST.
// ItemOwner follows them by recursion without a depth limit, so the entries must never form a
// loop.
constexpr ParentLink kParentLinks[] = {{u"DESSTEPS", u"DS_TEST_ID", u"TEST"},
                                       {u"FRAMEWORK_PARAM", u"FP_COMPONENT_ID", u"COMPONENT"},
                                       {u"COMPONENT_STEP", u"CS_COMPONENT_ID", u"COMPONENT"},
                                       {u"BPTEST_TO_COMPONENTS", u"BC_FLC_ID", u"TEST"},
                                       {u"BP_ITERATION", u"BPI_BPC_ID", u"BPTEST_TO_COMPONENTS"}};

const ParentLink* ParentLinkOf(const CBstr& table) {
  for (const ParentLink& link : kParentLinks) {
    if (table.EqualsNoCase(link.table)) return &link;
  }
  return nullptr;
}

// A field value of an item through its automation face.
HRESULT ItemField(IDispatch* item, const CBstr& field, VARIANT* value) {
  CComPtr<IBaseField> entity;
  if (FAILED(item->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&entity))) || !entity) {
    return E_INVALIDARG;
  }
  // The call needs a real BSTR, so a copy is allocated here and freed whether or not the read
  // succeeds.
  BSTR name = field.AllocSysString();
  const HRESULT hr = entity->get_Field(name, value);
  SysFreeString(name);
  return hr;
}

}  // namespace

// FindSection must know the name "Tables", since its result is dereferenced at once.
CCustomizationPermissions::CCustomizationPermissions() : CCustomizationSection(*FindSection(u"Tables")) {}

// Either table may be null; its index then stays empty and lookups in it find nothing. The checks
// test the table pointer separately, because no table at all means refusal while a missing row has
// a milder answer.
std::shared_ptr<const CCustomizationPermissions::Snapshot> CCustomizationPermissions::MakeSnapshot(
    std::shared_ptr<const CTableFields> fields, std::shared_ptr<const CTableFields> tables) {
  auto made = std::make_shared<Snapshot>();
  // The tables move into the snapshot before the indexes are built. The index entries point at
  // values inside these tables, so the snapshot has to own them for as long as the entries exist.
  made->fields = std::move(fields);
  made->tables = std::move(tables);
  if (const CTableFields* rows = made->fields.get()) {
    for (const CBstr& key : rows->RowKeys()) {
      // The indexes ignore letter case and emplace does not overwrite, so of two row keys that
      // differ only in case the first one counts.
      made->fieldIndex.emplace(key.Str(), FieldRights{&ValueOf(rows, key, kSfTableName), &ValueOf(rows, key, kSfGrantModify),
                                                      &ValueOf(rows, key, kSfOwnerSensible),
                                                      IsYes(ValueOf(rows, key, kSfIsKey)),
                                                      IsYes(ValueOf(rows, key, kSfTransitionLogic))});
    }
  }
  if (const CTableFields* rows = made->tables.get()) {
    for (const CBstr& key : rows->RowKeys()) {
      made->tableIndex.emplace(key.Str(),
                               TableRights{&ValueOf(rows, key, kTbGrantAdd), &ValueOf(rows, key, kTbGrantModify),
                                           &ValueOf(rows, key, kTbGrantDelete),
                                           &ValueOf(rows, key, kTbOwnerSensibleDelete),
                                           &ValueOf(rows, key, kTbOwnerField)});
    }
  }
  return made;
}

// The returned pointer is good only while the caller holds the snapshot; a later load may drop the
// last other reference to it.
const CCustomizationPermissions::FieldRights* CCustomizationPermissions::Snapshot::Field(const CBstr& name) const {
  const auto found = fieldIndex.find(name.View());
  return found == fieldIndex.end() ? nullptr : &found->second;
}

const CCustomizationPermissions::TableRights* CCustomizationPermissions::Snapshot::Table(const CBstr& name) const {
  const auto found = tableIndex.find(name.View());
  return found == tableIndex.end() ? nullptr : &found->second;
}

// Asked anew by each check, so a newly bound link takes effect at the next one. Callers test for
// null and keep the shared pointer for their whole run, because they go on using the session's
// mask and user name.
std::shared_ptr<CQvUserSession> CCustomizationPermissions::Session() const { return UserSessionOf(Link()); }

HRESULT CCustomizationPermissions::LoadFromSection(const CBstr&) {
  // The texts of "Tables" and "TransitionsRules" come with the whole answer.
  return S_OK;
}

HRESULT CCustomizationPermissions::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Made once; the customization asks under its own lock.
  if (!face_) {
    // This object keeps the face, so the face gets a weak pointer; a strong one would make a cycle
    // that frees neither. It also means this object must be owned by a shared_ptr.
    const HRESULT hr = CCustomizationPermissionsObject::Create(weak_from_this(), &face_);
    if (FAILED(hr)) return hr;
  }
  *object = face_.get();
  (*object)->AddRef();
  return S_OK;
}

CBstr CCustomizationPermissions::FieldProperty(const CBstr& field, std::u16string_view column) {
  const auto snapshot = Tables();
  // The value is returned as a copy, because the snapshot taken here may be freed on return.
  return ValueOf(snapshot ? snapshot->fields.get() : nullptr, field, CBstr(column));
}

bool CCustomizationPermissions::HasField(const CBstr& field) {
  const auto snapshot = Tables();
  return snapshot && snapshot->Field(field);
}

bool CCustomizationPermissions::WriteProperties(bool fields, const CBstr& key,
                                                const std::vector<std::pair<std::u16string_view, CBstr>>& values) {
  // The lock spans reading, copying and storing. Without it, a load that finished between the read
  // and the store would be overwritten by a copy of the older tables.
  const std::lock_guard guard(writerLock_);
  const std::shared_ptr<const Snapshot> current = Tables();
  const CTableFields* table = current ? (fields ? current->fields.get() : current->tables.get()) : nullptr;
  if (!table) return false;
  // Published tables may be in use by checks that hold no lock, so the change goes into a clone.
  std::shared_ptr<CTableFields> copy = table->Clone();
  for (const auto& [column, value] : values) {
    // Leaving here drops the clone with any values already set in it, which is what makes the
    // write all or nothing.
    if (!copy->SetValue(key, CBstr(column), value)) return false;
  }
  // The table that was not written is shared with the previous snapshot, but both indexes are
  // built again so that none of their pointers leads into the replaced table.
  snapshot_.store(fields ? MakeSnapshot(std::move(copy), current->tables) : MakeSnapshot(current->fields, std::move(copy)));
  return true;
}

// ---- loading ---------------------------------------------------------------

HRESULT CCustomizationPermissions::RefreshFromAnswer(const CBstr& answer) {
  try {
    CFrec record;
    // An empty or unreadable answer counts as nothing new: the call succeeds and the current
    // tables and rules stay.
    if (answer.IsEmpty() || !record.TrySetText(answer) || record.ReadRecord() != 1) return S_OK;
    auto fields = TableOf(record, u"Fields", kSfColumnName);
    auto tables = TableOf(record, u"Tables", kTbTableName);
    if (fields || tables) {
      // The sections are parsed before the lock is taken. The previous snapshot is read under it,
      // so a table carried over from there is the latest one, including any write made meanwhile.
      const std::lock_guard guard(writerLock_);
      const std::shared_ptr<const Snapshot> previous = Tables();
      // Readers keep the snapshot they took; the next check sees this one.
      snapshot_.store(MakeSnapshot(fields ? std::move(fields) : (previous ? previous->fields : nullptr),
                                   tables ? std::move(tables) : (previous ? previous->tables : nullptr)));
    }
    // The tables are already published at this point, so a failure in the rules below is reported
    // but does not bring the old tables back.
    if (!record.Exists(u"TransitionsRules")) return S_OK;
    CFrec rules;
    if (!rules.TrySetText(record.Get(u"TransitionsRules")) || rules.ReadRecord() != 1) return S_OK;
    return LoadTransitionRules(rules.Get(u"DATA"));
  } catch (...) {
    return CaughtError(IID_NULL, IID_NULL);
  }
}

// Each row replaces the rule set under its key. Sets the data does not mention stay in the map,
// and when a row fails, the rows before it stay loaded.
HRESULT CCustomizationPermissions::LoadTransitionRules(const CBstr& data) {
  SectionData rows(data, HeaderConvention::kNamed);
  while (rows.Next()) {
    const CBstr field = rows.Value(u"TR_FIELD_NAME");
    const CBstr group = rows.Value(u"TR_GROUP_ID");
    auto made = std::make_shared<CTransitionRules>(rows.Value(u"TR_TABLE_NAME"), field, StrToLong(group.View()));
    if (const HRESULT hr = made->LoadRules(rows.Value(u"TR_RULES"), true); FAILED(hr)) return hr;
    // The rules are parsed before the lock is taken, so it is held only to store the finished set.
    // Lookups build the key with Decimal, so the group text must be in plain decimal form to be
    // found.
    const std::lock_guard guard(rulesLock_);
    rules_[CBstr(field.Str() + u"," + group.Str())] = std::move(made);
  }
  return S_OK;
}

// ---- tables ------------------------------------------------------------------

HRESULT CCustomizationPermissions::TableNames(std::vector<CBstr>& tables) {
  tables.clear();
  const auto snapshot = Tables();
  if (snapshot && snapshot->tables) snapshot->tables->CollectKeys(tables);
  return S_OK;
}

CBstr CCustomizationPermissions::TableProperty(const CBstr& table, std::u16string_view column) {
  const auto snapshot = Tables();
  return ValueOf(snapshot ? snapshot->tables.get() : nullptr, table, CBstr(column));
}

CBstr CCustomizationPermissions::FindTableByUserLabel(const CBstr& label) {
  const auto snapshot = Tables();
  return snapshot && snapshot->tables ? snapshot->tables->FindKeyByUserLabel(label) : CBstr();
}

bool CCustomizationPermissions::IsModifyItemGranted(const CBstr& table, const CBstr& mask) {
  const auto snapshot = Tables();
  const TableRights* rights = snapshot ? snapshot->Table(table) : nullptr;
  return rights && !rights->grantModify->IsEmpty() && PermissionMasksIntersect(mask, *rights->grantModify);
}

// ---- item checks -------------------------------------------------------------

HRESULT CCustomizationPermissions::CheckItemGrant(const CBstr& table, const CBstr* TableRights::*grantOf) {
  const auto snapshot = Tables();
  const auto session = Session();
  if (!snapshot || !snapshot->tables || !session) return Refuse(kNoAdd, kNoPermissionMessage);
  if (IsAdministrator(*session)) return S_OK;
  // A table the server sent no grant row for has no mask: the server, which
  // enforces the grants, restricts only the tables it lists, so the
  // caller goes on (S_FALSE) rather than refuse what the server allows.
  const TableRights* rights = snapshot->Table(table);
  if (!rights) return S_FALSE;
  const CBstr& grant = *(rights->*grantOf);
  // An empty grant is treated like a missing row. S_FALSE is a success code, so a caller that
  // tests only with FAILED goes on.
  if (grant.IsEmpty()) return S_FALSE;
  return PermissionMasksIntersect(session->Group(), grant) ? S_OK : Refuse(kNoAdd, kNoPermissionMessage);
}

HRESULT CCustomizationPermissions::CheckCanAddItem(const CBstr& table) {
  return CheckItemGrant(table, &TableRights::grantAdd);
}

HRESULT CCustomizationPermissions::CheckCanModifyItem(const CBstr& table) {
  return CheckItemGrant(table, &TableRights::grantModify);
}

// Without an item there is no owner to ask, so a table that lets the user's groups delete only
// their own items is refused here. Callers that have the item use CheckCanRemoveItemOf.
HRESULT CCustomizationPermissions::CheckCanRemoveItem(const CBstr& table) { return CheckCanRemoveItemOf(nullptr, table); }

HRESULT CCustomizationPermissions::CheckCanRemoveItemOf(IDispatch* item, const CBstr& table) {
  const auto snapshot = Tables();
  const auto session = Session();
  if (!snapshot || !snapshot->tables || !session) return Refuse(kNoRemove, kNoPermissionMessage);
  if (IsAdministrator(*session)) return S_OK;
  if (table.View() == u"COMPARISONS") return S_OK;
  const CBstr& mask = session->Group();
  if (PermissionMaskFirstBit(mask) == 1) return S_OK;
  // No grant row: no mask, as for adding.
  const TableRights* rights = snapshot->Table(table);
  if (!rights) return S_FALSE;
  // This comes before the owner test, so an owners-only grant matters only when the general delete
  // grant is filled in and does not include the user's groups.
  if (rights->grantDelete->IsEmpty()) return S_FALSE;
  if (PermissionMasksIntersect(mask, *rights->grantDelete)) return S_OK;
  // Deletion granted to owners only: the item's owner decides.
  if (!item || !PermissionMasksIntersect(mask, *rights->ownersDelete)) return Refuse(kNoRemove, kNoPermissionMessage);
  CBstr owner;
  if (const HRESULT hr = ItemOwner(*snapshot, table, item, owner); FAILED(hr)) return hr;
  if (owner.EqualsNoCase(session->UserName())) return S_OK;
  // The last chance for a user who is not the owner. It is asked only here, after the masks and
  // the owner have failed to settle the matter.
  return IsTraceRequirementAuthor(session->UserName(), table, item) ? S_OK : Refuse(kNoRemove, kNoPermissionMessage);
}

// An empty owner with S_OK means nobody owns the item, and only a failed read or fetch gives an
// error. Callers compare the owner with the user name, so an item without an owner matches no
// named user.
HRESULT CCustomizationPermissions::ItemOwner(const Snapshot& tables, const CBstr& table, IDispatch* item,
                                             CBstr& owner) {
  owner = CBstr();
  if (!item) return S_OK;
  const CBstr ownerField = OwnerFieldOf(tables, table);
  if (ownerField.IsEmpty()) {
    CBstr parentTable;
    CComPtr<IDispatch> parent;
    const HRESULT hr = ParentItem(table, item, parentTable, parent);
    // The parent is judged by its own table, which may again lead to a parent: an iteration
    // without an owner field asks its flow row, and that row its test. S_FALSE, for no parent,
    // turns into S_OK with the empty owner.
    return hr == S_OK ? ItemOwner(tables, parentTable, parent.get(), owner) : (FAILED(hr) ? hr : S_OK);
  }
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = ItemField(item, ownerField, &value);
  if (SUCCEEDED(hr)) owner = TextOf(value);
  VariantClear(&value);
  return FAILED(hr) ? hr : S_OK;
}

CBstr CCustomizationPermissions::OwnerFieldOf(const Snapshot& tables, const CBstr& table) {
  // This name is fixed and tested before the snapshot, so it holds even when the table has no row
  // or names another owner field.
  if (table.EqualsNoCase(u"LIBRARIES")) return CBstr(u"LIB_CREATED_BY");
  const TableRights* rights = tables.Table(table);
  return rights ? *rights->ownerField : CBstr();
}

HRESULT CCustomizationPermissions::ParentItem(const CBstr& table, IDispatch* item, CBstr& parentTable,
                                              CComPtr<IDispatch>& parent) {
  const ParentLink* link = ParentLinkOf(table);
  if (!link) return S_FALSE;
  parentTable = CBstr(link->parentTable);
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = ItemField(item, CBstr(link->parentColumn), &value);
  if (FAILED(hr)) return hr;
  // A reference field hands the parent itself.
  if (value.vt == VT_DISPATCH) {
    // The assignment takes a reference of its own before the clear below releases the one in the
    // variant; in the other order the parent could be gone.
    parent = value.pdispVal;
    VariantClear(&value);
    return parent ? S_OK : S_FALSE;
  }
  // Any other value is read as an id: a DS_TEST_ID of 17, as number or text, asks the link for
  // TEST item 17.
  const LONG id = StrToLong(TextOf(value).View());
  VariantClear(&value);
  // Not under a parent the server holds yet: nobody owns it.
  if (id <= 0) return S_FALSE;
  hr = Link().GetItemByTableNameAndId(parentTable, id, &parent);
  if (FAILED(hr)) return hr;
  return parent ? S_OK : S_FALSE;
}

// Call this before taking the item's lock and hand the owner to CheckCanModifyFieldOwnedBy. S_OK
// means the parent was looked up, though the owner may still be empty; S_FALSE means the check
// does not need it. The conditions mirror those of the check, so a change to one has to be made in
// the other.
HRESULT CCustomizationPermissions::InheritedOwnerOfChange(IDispatch* item, const CBstr&, const CBstr& field,
                                                          CBstr& owner) {
  owner = CBstr();
  if (!item) return S_FALSE;
  const auto snapshot = Tables();
  const auto session = Session();
  if (!snapshot || !snapshot->fields || !session || IsAdministrator(*session)) return S_FALSE;
  // As the check goes: only a change the user's groups may make on their
  // own items alone is judged by the owner.
  const FieldRights* rights = snapshot->Field(field);
  if (!rights || rights->isKey) return S_FALSE;
  const CBstr& mask = session->Group();
  if (PermissionMasksIntersect(mask, *rights->grant) || !PermissionMasksIntersect(mask, *rights->owners)) {
    return S_FALSE;
  }
  // The table comes from the field's row, not from the argument, just as in the check itself.
  const CBstr& table = *rights->table;
  // A table with its own owner field needs no parent, since the check can read that field from the
  // item.
  if (!OwnerFieldOf(*snapshot, table).IsEmpty() || !ParentLinkOf(table)) return S_FALSE;
  CComPtr<IBaseField> entity;
  if (SUCCEEDED(item->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&entity))) && entity) {
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    if (const HRESULT hr = entity->get_Virtual(&isVirtual); FAILED(hr)) return hr;
    if (isVirtual != VARIANT_FALSE) return S_FALSE;
  }
  const HRESULT hr = ItemOwner(*snapshot, table, item, owner);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCustomizationPermissions::GetOwner(IDispatch* entity, CBstr& owner) {
  owner = CBstr();
  if (!entity) return E_POINTER;
  try {
    // The item's table from its object type.
    CComPtr<_IBaseFieldInternal2> typed;
    if (FAILED(entity->QueryInterface(IID__IBaseFieldInternal2, reinterpret_cast<void**>(&typed))) || !typed) {
      return E_INVALIDARG;
    }
    LONG type = 0;
    if (const HRESULT hr = typed->get_ObjectType(&type); FAILED(hr)) return hr;
    const IObjectTypeTable* types = ObjectTypeTable();
    const EntityTypeInfo* info = types ? types->FindByNumber(type) : nullptr;
    // An object type without a known table, like a missing snapshot below, gives S_OK and an empty
    // owner rather than an error.
    if (!info) return S_OK;
    const auto snapshot = Tables();
    if (!snapshot) return S_OK;
    return ItemOwner(*snapshot, info->tableName, entity, owner);
  } catch (...) {
    return Global::MakeQvError(kUnexpected, IID_NULL, IID_NULL);
  }
}

// ---- field checks ------------------------------------------------------------

HRESULT CCustomizationPermissions::CheckCanModifyField(IDispatch* item, const CBstr& table, const CBstr& field,
                                                       const CBstr& current, const CBstr& newText, bool asWorkflow) {
  // With no inherited owner given, an item that takes its owner from a parent counts as owned by
  // nobody, so an owners-only grant refuses it.
  return CheckCanModifyFieldOwnedBy(item, table, field, current, newText, asWorkflow, nullptr);
}

// The order of the tests decides the result: missing tables refuse, an unknown field passes, a key
// field refuses, an administrator passes, a virtual item passes, and only then do the masks, the
// owner and the transition rules count.
HRESULT CCustomizationPermissions::CheckCanModifyFieldOwnedBy(IDispatch* item, const CBstr&, const CBstr& field,
                                                              const CBstr& current, const CBstr& newText, bool,
                                                              const CBstr* inheritedOwner) {
  const auto snapshot = Tables();
  const auto session = Session();
  if (!snapshot || !snapshot->fields || !session) return Refuse(kNoPermission, kNoPermissionMessage);
  // Fields are known by their column name alone: names are unique in the
  // project. A field without a row is open to everybody.
  const FieldRights* rights = snapshot->Field(field);
  if (!rights) return S_OK;
  // Before the administrator's pass: nobody changes a key field.
  if (rights->isKey) return Refuse(kKeyField, kKeyFieldMessage);
  if (IsAdministrator(*session)) return S_OK;
  if (item) {
    CComPtr<IBaseField> entity;
    if (SUCCEEDED(item->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&entity))) && entity) {
      VARIANT_BOOL isVirtual = VARIANT_FALSE;
      if (const HRESULT hr = entity->get_Virtual(&isVirtual); FAILED(hr)) return hr;
      // Not on the server yet: nothing of it to protect.
      if (isVirtual != VARIANT_FALSE) return S_OK;
    }
  }
  const CBstr& mask = session->Group();
  const CBstr& grant = *rights->grant;
  const CBstr& owners = *rights->owners;
  // When the general grant covers the user's groups, the owner is never looked up. Otherwise the
  // groups must be in the owners' mask, and the item must belong to the user or be open to
  // claiming.
  if (!PermissionMasksIntersect(mask, grant)) {
    if (!PermissionMasksIntersect(mask, owners)) return Refuse(kNoPermission, kNoPermissionMessage);
    const CBstr& table = *rights->table;
    // Under the item's lock no parent is fetched: an owner the item takes
    // from its parent was found before it (none found: nobody owns it).
    CBstr owner;
    if (!OwnerFieldOf(*snapshot, table).IsEmpty()) {
      // The table has its own owner field here, so ItemOwner reads it from the item and never
      // reaches the parent fetch.
      if (const HRESULT hr = ItemOwner(*snapshot, table, item, owner); FAILED(hr)) return hr;
    } else if (inheritedOwner && ParentLinkOf(table)) {
      owner = *inheritedOwner;
    }
    if (!owner.EqualsNoCase(session->UserName())) {
      // An item nobody owns yet may be claimed through its owner field.
      const TableRights* tableRights = snapshot->Table(table);
      const bool ownerField = tableRights && !tableRights->ownerField->IsEmpty() &&
                              tableRights->ownerField->EqualsNoCase(field);
      // Claiming needs both an empty current value and the table's owner field as the field being
      // changed. Tables that inherit the owner name no such field, so nothing can be claimed in
      // them.
      if (!(current.IsEmpty() && ownerField)) return Refuse(kNoPermission, kNoPermissionMessage);
    }
  }
  if (!rights->transitionLogic) return S_OK;
  // Only those of the user's groups that hold some right on the field may speak for it. With grant
  // to group 2, owners to group 5 and a user in 5 and 7, the union is 2 and 5 and the overlap is
  // 5, so only the rules under "FIELD,5" are read.
  CBstr either;
  PermissionMaskOr(either, owners, grant);
  CBstr groups;
  PermissionMaskAnd(mask, either, groups);
  return CheckTransitionRules(field, groups, current, newText);
}

// One group that allows the step is enough, even if the others forbid it. If no group is left to
// ask, the change is refused.
HRESULT CCustomizationPermissions::CheckTransitionRules(const CBstr& field, const CBstr& groups, const CBstr& current,
                                                        const CBstr& next) {
  std::vector<LONG> ids;
  PermissionMaskToGroupList(groups, ids);
  for (const LONG id : ids) {
    const std::shared_ptr<CTransitionRules> rules = FindRules(CBstr(field.Str() + u"," + Decimal(id)));
    // A group without rules for the field is not restricted on it.
    if (!rules || rules->Allows(current, next)) return S_OK;
  }
  return Refuse(kTransition, kTransitionMessage);
}

std::shared_ptr<CTransitionRules> CCustomizationPermissions::FindRules(const CBstr& key) {
  const std::lock_guard guard(rulesLock_);
  const auto found = rules_.find(key);
  return found == rules_.end() ? nullptr : found->second;
}

std::shared_ptr<CTransitionRules> CCustomizationPermissions::TransitionRules(const CBstr& entityName,
                                                                             const CBstr& fieldName, LONG groupId) {
  const std::lock_guard guard(rulesLock_);
  // The new entry is null until the next line fills it, and both happen under one lock, so no
  // other thread sees it empty.
  auto& entry = rules_[CBstr(fieldName.Str() + u"," + Decimal(groupId))];
  if (!entry) entry = std::make_shared<CTransitionRules>(entityName, fieldName, groupId);
  return entry;
}

HRESULT CCustomizationPermissions::TransitionRulesFace(const CBstr& entityName, const CBstr& fieldName, LONG groupId,
                                                       IDispatch** face) {
  if (!face) return E_POINTER;
  *face = nullptr;
  const std::shared_ptr<CTransitionRules> rules = TransitionRules(entityName, fieldName, groupId);
  const CBstr key(fieldName.Str() + u"," + Decimal(groupId));
  {
    const std::lock_guard guard(rulesLock_);
    const auto found = ruleFaces_.find(key);
    // A load replaces the rule set under a key, so a stored face is reused only if it still stands
    // for the current set.
    if (found != ruleFaces_.end() && found->second.rules == rules) {
      *face = found->second.object.get();
      (*face)->AddRef();
      return S_OK;
    }
  }
  // Made with the lock let go; a face another thread kept meanwhile wins.
  CComPtr<IDispatch> made;
  if (const HRESULT hr = CTransitionRulesObject::Create(rules, weak_from_this(), &made); FAILED(hr)) return hr;
  const std::lock_guard guard(rulesLock_);
  RulesFace& slot = ruleFaces_[key];
  // If another thread stored a face for the same set, that one is returned and the one made here
  // is dropped, so callers share a single object. A face for an older set is replaced.
  if (slot.rules != rules) slot = RulesFace{rules, made};
  *face = slot.object.get();
  (*face)->AddRef();
  return S_OK;
}

// Answers for any group from the two masks alone; key fields, administrators, owners and
// transition rules play no part. The result is set to none first, so each later failure leaves it
// there.
HRESULT CCustomizationPermissions::CanModifyField(const CBstr&, const VARIANT& field, const VARIANT& group,
                                                  LONG* value) {
  if (!value) return E_POINTER;
  *value = kFieldModifyNone;
  try {
    const auto snapshot = Tables();
    const VARIANT& given = Deref(field);
    CBstr name;
    if (given.vt == VT_BSTR) {
      name = CBstr(qv::BstrView(given.bstrVal));
      // A name given as text must be a known field, or the caller gets an error that names it. A
      // field object whose column has no row ends further down in S_OK with the value still none.
      if (!snapshot || !snapshot->Field(name)) {
        return Global::MakeFormatQvError(kInvalidField, kInvalidFieldFormat, name.Str().c_str(), nullptr);
      }
    } else if (given.vt == VT_DISPATCH && given.pdispVal) {
      VARIANT column;
      VariantInit(&column);
      const HRESULT hr = qv::com::GetProperty(given.pdispVal, u"ColumnName", &column);
      if (SUCCEEDED(hr)) name = TextOf(column);
      VariantClear(&column);
      if (FAILED(hr)) return hr;
    } else {
      return E_INVALIDARG;
    }
    std::shared_ptr<ICustomizationService> customization;
    HRESULT hr = ProjectCustomizationOf(*this, customization);
    if (FAILED(hr)) return hr;
    LONG id = -1;
    if (FAILED(hr = GroupIdOf(*customization, group, &id))) return hr;
    const FieldRights* rights = snapshot ? snapshot->Field(name) : nullptr;
    if (!rights) return S_OK;
    // The general grant is tested first, so a group found in both masks is reported as granted.
    if (IsGroupInPermissionMask(*rights->grant, id)) {
      *value = kFieldModifyGranted;
    } else if (IsGroupInPermissionMask(*rights->owners, id)) {
      *value = kFieldModifyOwnerOnly;
    }
    return S_OK;
  } catch (...) {
    return CaughtError(IID_NULL, IID_NULL);
  }
}

// ---- changes -------------------------------------------------------------------

HRESULT CCustomizationPermissions::GetChanges(CBstr& changes) {
  const auto snapshot = Tables();
  changes = snapshot && snapshot->tables ? snapshot->tables->GetChangesText() : CBstr();
  return S_OK;
}

HRESULT CCustomizationPermissions::GetRulesChanges(CBstr& changes) {
  changes = CBstr();
  std::vector<std::pair<CBstr, std::shared_ptr<CTransitionRules>>> entries;
  {
    // The shared pointers are copied out so that the rule sets, which guard their own rules, are
    // asked with the map's lock released. The copy keeps the map's key order.
    const std::lock_guard guard(rulesLock_);
    entries.assign(rules_.begin(), rules_.end());
  }
  CFrec text;
  bool any = false;
  for (const auto& [key, rules] : entries) {
    if (!rules->Updated()) continue;
    const std::u16string_view whole = key.View();
    // The key is split at its first comma: in "STATUS,12" it is at 6, giving field STATUS and
    // group 12. A key without a comma gives the whole text as the field and an empty group.
    const std::size_t comma = whole.find(u',');
    text.Add(u"TR_TABLE_NAME", CBstr(qv::text::ToUpper(rules->EntityName().View())));
    text.Add(u"TR_RULES", rules->RulesText());
    text.Add(u"TR_FIELD_NAME", CBstr(qv::text::ToUpper(whole.substr(0, comma))));
    text.Add(u"TR_GROUP_ID", CBstr(comma == std::u16string_view::npos ? std::u16string_view() : whole.substr(comma + 1)));
    text.EndRecord();
    any = true;
  }
  // With no updated set the result stays the empty text, which tells the caller that nothing
  // changed.
  if (any) changes = text.GetText();
  return S_OK;
}

HRESULT CCustomizationPermissions::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  std::vector<std::shared_ptr<CTransitionRules>> sets;
  {
    const std::lock_guard guard(rulesLock_);
    for (const auto& [key, rules] : rules_) sets.push_back(rules);
  }
  // The rule sets are asked first, because one updated set settles the answer without building the
  // change text of the tables.
  for (const auto& rules : sets) {
    if (rules->Updated()) {
      *changed = VARIANT_TRUE;
      return S_OK;
    }
  }
  CBstr tables;
  GetChanges(tables);
  if (!tables.IsEmpty()) *changed = VARIANT_TRUE;
  return S_OK;
}

std::shared_ptr<CCustomizationPermissions> PermissionsOf(CCustomization& core) {
  // The cast gives null both when there is no section object and when it is of another type, so
  // callers have to test the result.
  return std::dynamic_pointer_cast<CCustomizationPermissions>(core.SectionObject(u"Tables"));
}

}  // namespace qv::customization
