// The registry of entity types: the built-in table, look-ups by code, by
// exact table name and by class identifier, and the types extensions add.
#include "client/framework/types/object_type_manager.h"

#include <gtest/gtest.h>

#include <set>

#include "client/core/link/server_link.h"
#include "platform/automation/variant.h"

namespace {

constexpr GUID kExtensionClsid = qv::GuidFrom("6C1E0B5A-3D14-4B8E-9F20-7A41C2D9E001");
constexpr GUID kOtherClsid = qv::GuidFrom("6C1E0B5A-3D14-4B8E-9F20-7A41C2D9E002");

std::u16string Text(const CBstr& text) { return text.Str(); }

// Each row is looked up by table name first and then by code, and both ways must lead to the same
// record, not to two equal ones.
TEST(ObjectTypes, BuiltInTypesByTableName) {
  const CObjectTypeManager types;
  struct Case {
    const char16_t* table;
    LONG code;
    const char16_t* key;
    const char16_t* versionStamp;
    const char16_t* attachment;
    const char16_t* subtype;
    LONG kind;
    LONG chunk;
    bool subtypeChangeable;
    // For built-in types this is a value of its own and does not follow from the kind: of the rows
    // of kind 3, types 24 and 28 check the owner, 101 and 77 do not.
    bool checkOwner;
  } cases[] = {
      {u"TEST", 10, u"TS_TEST_ID", u"TS_TEST_VER_STAMP", u"TS_ATTACHMENT", u"TS_TYPE", 1, 60, true, false},
      {u"BUG", 2, u"BG_BUG_ID", u"BG_BUG_VER_STAMP", u"BG_ATTACHMENT", u"", 0, 60, false, false},
      {u"CROS_REF", 0, u"CR_REF_ID", u"", u"", u"", 0, 60, false, false},
      {u"CYCLE", 11, u"CY_CYCLE_ID", u"CY_CYCLE_VER_STAMP", u"CY_ATTACHMENT", u"CY_SUBTYPE_ID", 0, 60, false, false},
      {u"BPTEST_TO_COMPONENTS", 24, u"BC_ID", u"BC_VER_STAMP", u"", u"BC_SUBTYPE_ID", 3, 60, false, true},
      {u"BP_PARAM", 28, u"BPP_ID", u"", u"", u"", 3, 1000, false, true},
      {u"FACETS", 101, u"FCT_ID", u"FCT_VER_STAMP", u"", u"FCT_SUBTYPE_ID", 3, 60, true, false},
      {u"FAVORITES", 50, u"FAV_ID", u"FAV_VER_STAMP", u"", u"", 0, 1000, false, false},
      {u"BPM_ELEMENTS", 74, u"BPME_ID", u"BPME_VER_STAMP", u"BPME_HAS_ATTACHMENTS", u"BPME_SUBTYPE_ID", 4, 1000, false,
       false},
      {u"KDW_MILESTONES", 77, u"MS_ID", u"MS_VER_STAMP", u"MS_HAS_ATTACHMENTS", u"", 3, 60, false, false},
      {u"STEP_PARAMS", 68, u"TP_ID", u"", u"", u"", 0, 60, false, false},
      {u"ENVIRONMENTS", 107, u"ENV_ID", u"", u"", u"", 0, 60, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const EntityTypeInfo* type = types.GetTypeByTableName(CBstr(c.table));
    // ASSERT, because the lines below dereference the record. A missing type therefore ends the
    // whole test and leaves the later rows unchecked.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->typeNumber, c.code);
    EXPECT_EQ(Text(type->tableName), c.table);
    EXPECT_EQ(Text(type->keyColumn), c.key);
    EXPECT_EQ(Text(type->versionStampColumn), c.versionStamp);
    EXPECT_EQ(Text(type->attachmentColumn), c.attachment);
    EXPECT_EQ(Text(type->subtypeColumn), c.subtype);
    EXPECT_EQ(type->factoryKind, c.kind);
    EXPECT_EQ(type->fetchChunkSize, c.chunk);
    EXPECT_EQ(type->subtypeChangeable, c.subtypeChangeable);
    EXPECT_EQ(type->checkOwnerPermission, c.checkOwner);
    // The same for all rows, so it is no column of the table.
    EXPECT_EQ(type->keyType, VT_I4);
    EXPECT_EQ(types.GetTypeById(c.code), type);
  }
}

TEST(ObjectTypes, TableNamesMatchExactly) {
  const CObjectTypeManager types;
  // Another case, a trailing space, an empty name and a longer name that begins with a known one:
  // none of them is trimmed, folded or matched by its beginning.
  for (const char16_t* table : {u"test", u"Test", u"TEST ", u"", u"BUGS"}) {
    EXPECT_EQ(types.GetTypeByTableName(CBstr(table)), nullptr);
  }
}

TEST(ObjectTypes, CodesOutsideTheTableAreUnknown) {
  const CObjectTypeManager types;
  // The first fourteen codes are gaps inside the range 0 to 107; the last three lie outside it,
  // 108 just past its end. A type added at one of these codes has to leave this list and raise the
  // count in EveryBuiltInTypeIsReachable.
  for (LONG code : {13, 14, 17, 22, 23, 25, 54, 55, 56, 82, 94, 102, 103, 104, 108, -1, 1000}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(types.GetTypeById(code), nullptr);
    // An unknown code gives an empty name, so a caller has to test for that instead of waiting for
    // an error.
    EXPECT_TRUE(types.GetTableNameById(code).IsEmpty());
  }
  EXPECT_EQ(Text(types.GetTableNameById(68)), u"STEP_PARAMS");
  EXPECT_EQ(Text(types.GetTypeById(68)->keyColumn), u"TP_ID");
}

// Each of the 94 built-in types is reached by its code and by its table,
// with a table and a class identifier of its own except the two pairs of
// types that share an entity class.
TEST(ObjectTypes, EveryBuiltInTypeIsReachable) {
  const CObjectTypeManager types;
  std::set<std::u16string> tables;
  std::set<GUID> classes;
  int count = 0;
  int bigChunks = 0;
  // The range holds 108 codes, 14 of them gaps, which leaves the 94 types counted below. A
  // built-in type with a code above 107 would not be seen unless this bound is raised.
  for (LONG code = 0; code <= 107; ++code) {
    const EntityTypeInfo* type = types.GetTypeById(code);
    // Gaps are expected here. The count after the loop is what catches a type that went missing.
    if (!type) continue;
    ++count;
    if (type->fetchChunkSize == 1000) ++bigChunks;
    // Compares addresses, so two types with one table name would show up here, as the name can
    // lead to only one of them.
    EXPECT_EQ(types.GetTypeByTableName(type->tableName), type) << code;
    EXPECT_FALSE(type->keyColumn.IsEmpty()) << code;
    EXPECT_NE(type->typeGuid, GUID_NULL) << code;
    // Built-in types are not looked up by class identifier.
    EXPECT_EQ(types.GetTypeByClsid(type->typeGuid), nullptr) << code;
    tables.insert(type->tableName.Str());
    classes.insert(type->typeGuid);
  }
  EXPECT_EQ(count, 94);
  EXPECT_EQ(bigChunks, 6);
  EXPECT_EQ(tables.size(), 94u);
  // Two fewer than the types, because 19 and 21 share one identifier and 95 and 96 another: 94 - 2
  // = 92.
  EXPECT_EQ(classes.size(), 92u);
  EXPECT_EQ(types.GetTypeById(19)->typeGuid, types.GetTypeById(21)->typeGuid);
  EXPECT_EQ(Text(types.GetTypeById(21)->typeName), u"Component");
  EXPECT_EQ(types.GetTypeById(95)->typeGuid, types.GetTypeById(96)->typeGuid);
}

// The key type and the chunk size differ from those of the built-in types (VT_I4, and 60 or 1000),
// so a record that took defaults instead of the declared values would be noticed. The owner check
// is left undeclared, which lets the kind decide it.
ExtensionTypeDeclaration Declared(LONG code, const char16_t* table, GUID clsid, LONG kind) {
  ExtensionTypeDeclaration declaration;
  declaration.typeCode = code;
  declaration.tableName = table;
  declaration.clsid = clsid;
  declaration.keyColumn = u"X_ID";
  declaration.kind = kind;
  declaration.keyType = VT_BSTR;
  declaration.fetchChunkSize = 25;
  return declaration;
}

TEST(ObjectTypes, AnExtensionTypeDoesNotReplaceABuiltInOne) {
  CObjectTypeManager types;
  // Taken before the extension type is added, to compare the record at code 10 before and after.
  const EntityTypeInfo* test = types.GetTypeById(10);
  const EntityTypeInfo* added = types.AddExtensionType(Declared(10, u"X_TABLE", kExtensionClsid, 0));
  ASSERT_NE(added, nullptr);
  // A code that is taken does not make the call fail: it still returns a record of its own, which
  // says 10 although code 10 leads to TEST. Code, table name and class identifier are settled one
  // by one, so a type can lose one of them and be found by the others.
  EXPECT_NE(added, test);
  EXPECT_EQ(types.GetTypeById(10), test);
  EXPECT_EQ(types.GetTypeByTableName(CBstr(u"TEST")), test);
  // Its new table and class identifier still lead to it.
  EXPECT_EQ(types.GetTypeByTableName(CBstr(u"X_TABLE")), added);
  EXPECT_EQ(types.GetTypeByClsid(kExtensionClsid), added);
  EXPECT_EQ(added->typeNumber, 10);
  EXPECT_EQ(added->keyType, VT_BSTR);
  EXPECT_EQ(added->fetchChunkSize, 25);
  // A built-in table name stays with the built-in type.
  const EntityTypeInfo* clash = types.AddExtensionType(Declared(300, u"BUG", kOtherClsid, 0));
  EXPECT_EQ(types.GetTypeByTableName(CBstr(u"BUG")), types.GetTypeById(2));
  // Only the table name was taken, so the code 300 and the class identifier lead to the new
  // record.
  EXPECT_EQ(types.GetTypeById(300), clash);
  EXPECT_EQ(types.GetTypeByClsid(kOtherClsid), clash);
}

// The second type shares nothing but the class identifier with the first, and is still reached by
// its own code.
TEST(ObjectTypes, TheFirstTypeOfAClassIdentifierKeepsIt) {
  CObjectTypeManager types;
  const EntityTypeInfo* first = types.AddExtensionType(Declared(300, u"X_ONE", kExtensionClsid, 0));
  const EntityTypeInfo* second = types.AddExtensionType(Declared(301, u"X_TWO", kExtensionClsid, 0));
  EXPECT_EQ(types.GetTypeByClsid(kExtensionClsid), first);
  EXPECT_EQ(types.GetTypeById(301), second);
}

TEST(ObjectTypes, DependentExtensionTypesCheckTheirOwner) {
  CObjectTypeManager types;
  struct Case {
    LONG kind;
    // Without an answer the kind decides: kind 3 checks the owner, kind 0 does not. An answer
    // counts only for kind 3, where false switches the check off; for kind 4 even true leaves it
    // off.
    std::optional<bool> answer;
    bool checked;
  } cases[] = {{3, std::nullopt, true}, {3, true, true}, {3, false, false}, {0, std::nullopt, false},
               {4, true, false}};
  LONG code = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(code);
    ExtensionTypeDeclaration declaration = Declared(code, u"", GUID_NULL, c.kind);
    // Gives each case a table of its own, X_400, X_401 and so on, so that no case runs into the
    // record of an earlier one.
    declaration.tableName = CBstr(u"X_") + CBstr(code);
    declaration.checkOwnerPermission = c.answer;
    EXPECT_EQ(types.AddExtensionType(declaration)->checkOwnerPermission, c.checked);
    ++code;
  }
}

TEST(ObjectTypes, DeclaringATypeAgainGivesTheSameRecord) {
  CObjectTypeManager types;
  const EntityTypeInfo* first = types.AddExtensionType(Declared(300, u"X_ONE", kExtensionClsid, 3));
  // The declaration is built anew, so it is recognised by its values and not by its address.
  EXPECT_EQ(types.AddExtensionType(Declared(300, u"X_ONE", kExtensionClsid, 3)), first);
  // A declaration that differs is a type of its own.
  ExtensionTypeDeclaration changed = Declared(300, u"X_ONE", kExtensionClsid, 3);
  // The one difference from the first declaration, which gave no answer and so got the check from
  // kind 3. The first record must keep its true: a changed declaration does not alter a record
  // that was already handed out.
  changed.checkOwnerPermission = false;
  const EntityTypeInfo* other = types.AddExtensionType(changed);
  EXPECT_NE(other, first);
  EXPECT_FALSE(other->checkOwnerPermission);
  EXPECT_TRUE(first->checkOwnerPermission);
}

TEST(ObjectTypes, RegisterTypeKeepsEntriesThatExist) {
  CObjectTypeManager types;
  auto record = std::make_unique<EntityTypeInfo>();
  // Code 2 belongs to BUG while the table name is new, so the record is entered under its name
  // only.
  record->typeNumber = 2;
  record->tableName = u"NEW_TABLE";
  // The registry takes over the record, and the local pointer is null afterwards. The returned
  // pointer is the way to reach it from here on.
  const EntityTypeInfo* kept = types.RegisterType(std::move(record));
  EXPECT_EQ(Text(types.GetTypeById(2)->tableName), u"BUG");
  EXPECT_EQ(types.GetTypeByTableName(CBstr(u"NEW_TABLE")), kept);
  // Null is accepted and adds nothing to return.
  EXPECT_EQ(types.RegisterType(nullptr), nullptr);
}

// The server link finds entity tables through the installed registry, by
// their exact names.
TEST(ObjectTypes, TheInstalledRegistryAnswersTheServerLink) {
  // The installed table is shared by the whole process, so the earlier one is put back at the end.
  // The checks in between are EXPECTs because an ASSERT would leave the test before that.
  IObjectTypeTable* const earlier = ObjectTypeTable();
  InstallObjectTypeManager();
  EXPECT_EQ(ObjectTypeTable(), &CObjectTypeManager::Instance());
  // The link is not logged in or connected; the names are answered from the registry alone.
  const CRemApiLinkXPtr link;
  EXPECT_TRUE(link.IsKnownTableName(CBstr(u"REQ")));
  EXPECT_FALSE(link.IsKnownTableName(CBstr(u"req")));
  EXPECT_FALSE(link.IsKnownTableName(CBstr(u"NO_SUCH_TABLE")));
  SetObjectTypeTable(earlier);
}

}  // namespace
