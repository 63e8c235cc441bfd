#pragma once
// The process-wide registry of entity types: one record per type, looked
// up by type code, by server table name (exact) and by class identifier.
// It holds the built-in types from the start and grows when an extension
// declares types of its own; nothing is removed while the module is
// loaded, so a record may be kept by plain pointer.
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/core/factories/object_type_table.h"
#include "platform/locks/ranked.h"

// An entity type as an extension declares it.
struct ExtensionTypeDeclaration {
  LONG typeCode = 0;
  CBstr tableName;
  CBstr attachmentColumn;
  LONG fetchChunkSize = 60;
  VARTYPE keyType = 3;
  GUID clsid{};
  CBstr keyColumn;
  CBstr versionStampColumn;
  LONG kind = 0;
  CBstr subtypeColumn;
  bool subtypeChangeable = false;
  // The extension's answer for a dependent (kind 3) type, asked before the
  // type is added, so that a record never changes once others can see it;
  // a dependent type checks its owner when the extension gives none.
  std::optional<bool> checkOwnerPermission;
};

class CObjectTypeManager final : public IObjectTypeTable {
 public:
  // Only the built-in types.
  CObjectTypeManager();
  ~CObjectTypeManager() override;
  CObjectTypeManager(const CObjectTypeManager&) = delete;
  CObjectTypeManager& operator=(const CObjectTypeManager&) = delete;

  // The registry of the process, made with its built-in types on first use.
  static CObjectTypeManager& Instance();

  // Null when nothing is registered there.
  const EntityTypeInfo* GetTypeById(LONG typeCode) const;
  const EntityTypeInfo* GetTypeByTableName(const CBstr& tableName) const;
  const EntityTypeInfo* GetTypeByClsid(REFGUID clsid) const;
  // Empty for a code that is not registered.
  CBstr GetTableNameById(LONG typeCode) const;

  // Enters the record under its code and under its table name, where
  // neither is taken yet; an entry that exists stays. The registry keeps
  // the record either way.
  const EntityTypeInfo* RegisterType(std::unique_ptr<EntityTypeInfo> record);
  // Makes the record of a declared type, registers it and enters it under
  // its class identifier unless that is taken. A declaration equal to one
  // already added gives that record again, so that loading a project's
  // extensions once more adds nothing.
  const EntityTypeInfo* AddExtensionType(const ExtensionTypeDeclaration& declaration);

  const EntityTypeInfo* FindByNumber(LONG typeNumber) const override { return GetTypeById(typeNumber); }
  const EntityTypeInfo* FindByTable(const CBstr& tableName) const override { return GetTypeByTableName(tableName); }
  const EntityTypeInfo* FindByGuid(REFGUID typeGuid) const override { return GetTypeByClsid(typeGuid); }

 private:
  const EntityTypeInfo* RegisterLocked(std::unique_ptr<EntityTypeInfo> record);

  // Look-ups share the lock; extensions of several connections may add
  // types while other threads look types up.
  mutable qv::locks::SharedMutex lock_{qv::locks::Rank::kLeaf, "entity type registry"};
  std::vector<std::unique_ptr<EntityTypeInfo>> records_;
  std::unordered_map<LONG, const EntityTypeInfo*> byCode_;
  std::unordered_map<std::u16string, const EntityTypeInfo*> byTable_;
  std::map<GUID, const EntityTypeInfo*> byClsid_;
  // The declarations behind the extension records, in the same order.
  std::vector<std::pair<ExtensionTypeDeclaration, const EntityTypeInfo*>> declared_;
};

// Installs the process's registry as the client core's object-type table.
void InstallObjectTypeManager();
