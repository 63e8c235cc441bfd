/*
 * Keeps the records of built-in and extension-declared entity types and answers look-ups by code,
 * table name or class identifier. The constructor registers the built-in types, and
 * AddExtensionType adds declared ones later. Both go through RegisterLocked, which stores the
 * record and indexes it, and which needs lock_ held exclusively. Look-ups take the lock shared and
 * return plain pointers, which stay valid because records are not removed.
 */
#include "client/framework/types/object_type_manager.h"

#include <mutex>

#include "client/framework/types/entity_classes.h"
#include "platform/automation/variant.h"

namespace {

constexpr LONG kDependentKind = 3;

bool SameDeclaration(const ExtensionTypeDeclaration& a, const ExtensionTypeDeclaration& b) {
  // An absent owner answer differs from an explicit true here, so two kind 3 declarations that
  // differ only in this give two records, although both records check the owner.
  return a.typeCode == b.typeCode && a.tableName == b.tableName && a.attachmentColumn == b.attachmentColumn &&
         a.fetchChunkSize == b.fetchChunkSize && a.keyType == b.keyType && a.clsid == b.clsid &&
         a.keyColumn == b.keyColumn && a.versionStampColumn == b.versionStampColumn && a.kind == b.kind &&
         a.subtypeColumn == b.subtypeColumn && a.subtypeChangeable == b.subtypeChangeable &&
         a.checkOwnerPermission == b.checkOwnerPermission;
}

std::unique_ptr<EntityTypeInfo> BuiltIn(LONG code, const char16_t* table, const EntityClass& entityClass,
                                        const char16_t* key, const char16_t* versionStamp,
                                        const char16_t* attachment, const char16_t* subtype, LONG kind,
                                        LONG chunk, bool subtypeChangeable, bool checkOwner) {
  auto record = std::make_unique<EntityTypeInfo>();
  record->typeNumber = code;
  record->typeName = entityClass.name;
  record->tableName = table;
  record->typeGuid = entityClass.clsid;
  record->factoryKind = kind;
  record->attachmentColumn = attachment;
  record->keyColumn = key;
  record->versionStampColumn = versionStamp;
  record->subtypeColumn = subtype;
  record->fetchChunkSize = chunk;
  // VT_I4 is 3, the key type a declaration also has by default.
  record->keyType = VT_I4;
  record->subtypeChangeable = subtypeChangeable;
  record->checkOwnerPermission = checkOwner;
  return record;
}

}  // namespace

CObjectTypeManager::CObjectTypeManager() {
  // Held across all the registrations below, which is why they call RegisterLocked: RegisterType
  // would take the same lock again.
  const std::unique_lock lock(lock_);
// Each entry of the included list expands to one RegisterLocked call, so the order of the list
// decides which of two entries with the same code or table name is found.
#define QV_BUILTIN_TYPE(code, table, entityClass, key, versionStamp, attachment, subtype, kind, chunk, changeable, \
                        owner)                                                                                     \
  RegisterLocked(BuiltIn(code, table, EntityClasses::entityClass, key, versionStamp, attachment, subtype, kind,   \
                         chunk, changeable, owner));
#include "client/framework/types/builtin_types.def"
#undef QV_BUILTIN_TYPE
}

CObjectTypeManager::~CObjectTypeManager() = default;

CObjectTypeManager& CObjectTypeManager::Instance() {
  // Never destroyed: entities and factories of other modules may still
  // hold records while the process ends.
  static CObjectTypeManager* const manager = new CObjectTypeManager();
  return *manager;
}

const EntityTypeInfo* CObjectTypeManager::GetTypeById(LONG typeCode) const {
  const std::shared_lock lock(lock_);
  const auto found = byCode_.find(typeCode);
  return found == byCode_.end() ? nullptr : found->second;
}

const EntityTypeInfo* CObjectTypeManager::GetTypeByTableName(const CBstr& tableName) const {
  const std::shared_lock lock(lock_);
  const auto found = byTable_.find(tableName.Str());
  return found == byTable_.end() ? nullptr : found->second;
}

const EntityTypeInfo* CObjectTypeManager::GetTypeByClsid(REFGUID clsid) const {
  const std::shared_lock lock(lock_);
  // Only AddExtensionType fills this index; records that came in through the constructor or
  // RegisterType are reached by code or table name.
  const auto found = byClsid_.find(clsid);
  return found == byClsid_.end() ? nullptr : found->second;
}

CBstr CObjectTypeManager::GetTableNameById(LONG typeCode) const {
  // GetTypeById has released the lock when the record is read, which relies on records staying
  // unchanged once registered.
  const EntityTypeInfo* record = GetTypeById(typeCode);
  return record ? record->tableName : CBstr();
}

const EntityTypeInfo* CObjectTypeManager::RegisterType(std::unique_ptr<EntityTypeInfo> record) {
  if (!record) return nullptr;
  const std::unique_lock lock(lock_);
  return RegisterLocked(std::move(record));
}

const EntityTypeInfo* CObjectTypeManager::RegisterLocked(std::unique_ptr<EntityTypeInfo> record) {
  // Taken before the move, which leaves record empty. The pointer stays good when records_ grows,
  // as the vector moves the owning pointers and not the records.
  const EntityTypeInfo* kept = record.get();
  records_.push_back(std::move(record));
  // try_emplace keeps the first entry. If a second record arrives with code 7, a look-up of 7
  // still gives the first, while the caller gets the second back. Code and table are decided
  // separately, so a record may be found by one and not by the other.
  byCode_.try_emplace(kept->typeNumber, kept);
  byTable_.try_emplace(kept->tableName.Str(), kept);
  return kept;
}

const EntityTypeInfo* CObjectTypeManager::AddExtensionType(const ExtensionTypeDeclaration& declaration) {
  const std::unique_lock lock(lock_);
  // Search and insertion share one exclusive lock, so two threads that declare the same type
  // cannot both add it.
  for (const auto& [earlier, record] : declared_) {
    if (SameDeclaration(earlier, declaration)) return record;
  }
  auto record = std::make_unique<EntityTypeInfo>();
  record->typeNumber = declaration.typeCode;
  record->tableName = declaration.tableName;
  record->typeGuid = declaration.clsid;
  record->factoryKind = declaration.kind;
  record->attachmentColumn = declaration.attachmentColumn;
  record->keyColumn = declaration.keyColumn;
  record->versionStampColumn = declaration.versionStampColumn;
  record->subtypeColumn = declaration.subtypeColumn;
  record->fetchChunkSize = declaration.fetchChunkSize;
  record->keyType = declaration.keyType;
  record->subtypeChangeable = declaration.subtypeChangeable;
  // Kind 3 without an answer gives true and kind 3 with false gives false; any other kind gives
  // false, even when the declaration says true.
  record->checkOwnerPermission = declaration.kind == kDependentKind && declaration.checkOwnerPermission.value_or(true);
  const EntityTypeInfo* kept = RegisterLocked(std::move(record));
  byClsid_.try_emplace(kept->typeGuid, kept);
  declared_.emplace_back(declaration, kept);
  return kept;
}

void InstallObjectTypeManager() { SetObjectTypeTable(&CObjectTypeManager::Instance()); }
