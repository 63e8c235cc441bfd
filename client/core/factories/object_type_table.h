#pragma once
// The entity types the object model knows, as the entity framework
// describes them: number, name, server table, GUID, the kind of the
// generic factory that serves a type without a factory class of its own,
// and the columns and fetch size the entities of the type work with.
// The framework installs its table at load; until then nothing is known.
#include "client/core/text/cbstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/types.h"

// Kinds of generic factory.
enum EntityFactoryKind : LONG {
  kGenericFactoryKind = 0,  // 1 is generic as well
  kSimpleKeyFactoryKind = 2,
  kDependentFactoryKind = 3,
  kChildFactoryKind = 4,
  kTreeFactoryKind = 5,
};

struct EntityTypeInfo {
  LONG typeNumber = 0;
  CBstr typeName;
  CBstr tableName;
  GUID typeGuid{};
  LONG factoryKind = 0;
  // Empty when the type has no such column.
  CBstr attachmentColumn{};
  CBstr keyColumn{};
  CBstr versionStampColumn{};
  CBstr subtypeColumn{};
  // Entities fetched together by id.
  LONG fetchChunkSize = 60;
  // The automation type of the key value (VT_I4 or VT_BSTR).
  VARTYPE keyType = 3;
  bool subtypeChangeable = false;
  // Dependent types: changing one also needs the modify grant on the
  // owner's table.
  bool checkOwnerPermission = false;
};

class IObjectTypeTable {
 public:
  virtual ~IObjectTypeTable() = default;
  // Null when there is no record. Table names compare exactly, as the
  // server spells them. A record stays valid while the table is installed.
  virtual const EntityTypeInfo* FindByNumber(LONG typeNumber) const = 0;
  virtual const EntityTypeInfo* FindByTable(const CBstr& tableName) const = 0;
  virtual const EntityTypeInfo* FindByGuid(REFGUID typeGuid) const = 0;
};

// The process-wide table; null while none is installed. Not owned.
IObjectTypeTable* ObjectTypeTable();
// Installs a table (null removes it); returns the previous one.
IObjectTypeTable* SetObjectTypeTable(IObjectTypeTable* table);
