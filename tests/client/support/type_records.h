#pragma once
// The entity types a test installs as the process's table
// (SetObjectTypeTable) in place of the framework's: the records as given,
// found by number or by the exact name of their table (the first record
// of a table wins), none by GUID.
#include <utility>
#include <vector>

#include "client/core/factories/object_type_table.h"

namespace qv::testing {

// The record of a type named after its table.
inline EntityTypeInfo TypeRecord(LONG number, const char16_t* table, const char16_t* key,
                                 LONG kind = kGenericFactoryKind, bool ownerCheck = false) {
  EntityTypeInfo type;
  type.typeNumber = number;
  type.typeName = CBstr(table);
  type.tableName = CBstr(table);
  type.keyColumn = CBstr(key);
  type.factoryKind = kind;
  type.checkOwnerPermission = ownerCheck;
  return type;
}

class FixedTypeTable final : public IObjectTypeTable {
 public:
  explicit FixedTypeTable(std::vector<EntityTypeInfo> types) : types_(std::move(types)) {}

  const EntityTypeInfo* FindByNumber(LONG number) const override {
    for (const EntityTypeInfo& type : types_) {
      if (type.typeNumber == number) return &type;
    }
    return nullptr;
  }
  const EntityTypeInfo* FindByTable(const CBstr& table) const override {
    for (const EntityTypeInfo& type : types_) {
      if (type.tableName == table) return &type;
    }
    return nullptr;
  }
  const EntityTypeInfo* FindByGuid(REFGUID) const override { return nullptr; }

 private:
  const std::vector<EntityTypeInfo> types_;
};

}  // namespace qv::testing
