// The automation view of a field's metadata: texts, flags and numbers as
// the metadata holds them, the user's groups, and the labels and rights
// of fields in lists that mix several tables.
#include <gtest/gtest.h>

#include "client/framework/field_property/field_property.h"
#include "tests/client/framework/fields/fields_fixture.h"

namespace {

using qv::testing::Field;
using qv::testing::FieldsSession;

// Builds one set of metadata rows for the whole suite. Group masks are hex digits whose highest
// bit stands for group 0: "8" is group 0, "4" is group 1, "C" is both, and "F" also takes in
// groups 2 and 3. A mask applies to the user when it shares a bit with "8".
class FieldPropertyTest : public ::testing::Test {
 protected:
  // The user is in group 0 (mask "8").
  FieldPropertyTest() : session(u"8") {
    auto referenced = Field(u"BG_PROJECT", u"BUG", {{u"SF_REFERENCE_TABLE", u"PROJECTS"}});
    // The name of the referenced id column follows the regular columns of the row, so it is
    // appended by hand. The other rows lack it and read as empty there.
    referenced.push_back(CBstr(u"PRJ_ID"));
    session.customization->rows = {
        Field(u"BG_STATUS", u"BUG",
              {{u"SF_USER_LABEL", u"Status"}, {u"SF_IS_SYSTEM", u"y"}, {u"SF_KEY_ORDER", u"12"},
               {u"SF_FIELD_SIZE", u"70"}, {u"SF_IS_REQUIRED", u"Y"}, {u"SF_IS_ACTIVE", u"Y"},
               {u"SF_EDIT_STYLE", u"ListCombo"}, {u"SF_GRANT_MODIFY", u"8"}, {u"SF_IS_VISIBLE_IN_NEW_BUG", u"C"}}),
        Field(u"BG_HIDDEN", u"BUG",
              {{u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VISIBLE_FOR_GROUPS", u"4"}, {u"SF_KEY_ORDER", u"abc"},
               {u"SF_IS_VISIBLE_IN_NEW_BUG", u"4"}, {u"SF_OWNER_SENSIBLE", u"8"}}),
        Field(u"BG_SHOWN", u"BUG", {{u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VISIBLE_FOR_GROUPS", u"8"}}),
        Field(u"BG_BUG_ID", u"BUG", {{u"SF_IS_KEY", u"Y"}, {u"SF_GRANT_MODIFY", u"F"}}),
        referenced,
        Field(u"TS_NAME", u"TEST", {{u"SF_USER_LABEL", u"Name"}, {u"SF_IS_REQUIRED", u"Y"}, {u"SF_GRANT_MODIFY", u"8"}}),
        Field(u"TSC_NAME", u"TEST_CONFIGS", {{u"SF_USER_LABEL", u"Name"}, {u"SF_IS_REQUIRED", u"Y"}}),
        Field(u"CY_STATUS", u"CYCLE", {{u"SF_USER_LABEL", u"Status"}, {u"SF_IS_REQUIRED", u"Y"}, {u"SF_GRANT_MODIFY", u"8"}}),
        Field(u"RQ_NAME", u"REQ", {{u"SF_USER_LABEL", u"Name"}, {u"SF_IS_REQUIRED", u"Y"}}),
        Field(u"SCI_NAME", u"KDW_SCOPE_ITEM", {{u"SF_USER_LABEL", u"Name"}}),
        Field(u"KPI_NAME", u"KDW_KPIS", {{u"SF_USER_LABEL", u"Name"}}),
        Field(u"RN_NAME", u"RUN", {{u"SF_USER_LABEL", u"Name"}, {u"SF_GRANT_MODIFY", u"8"}}),
        Field(u"BG_ATTACHMENT", u"BUG", {{u"SF_GRANT_MODIFY", u"8"}}),
    };
    // The rows must be in place before the metadata is asked for, as the properties read from the
    // object returned here.
    fields = session.Metadata();
  }

  // The last flag says whether the column is shown in a list that mixes tables, which changes its
  // label and, for some tables, its required and modify answers. Creation succeeds for an unknown
  // column too.
  CComPtr<IFieldProperty7> Property(const char16_t* column, bool crossTable = false) {
    CComPtr<IFieldProperty7> property;
    EXPECT_EQ(CFieldProperty::Create(CBstr(column), fields, crossTable, &property), S_OK);
    return property;
  }
  // Taking the getter as a member pointer lets one helper read any text property through the real
  // interface.
  static std::u16string Text(IFieldProperty7* property, HRESULT (IFieldProperty7::*get)(BSTR*)) {
    BSTR value = nullptr;
    EXPECT_EQ((property->*get)(&value), S_OK);
    return CBstr(value, false).Str();
  }
  static bool Flag(IFieldProperty7* property, HRESULT (IFieldProperty7::*get)(VARIANT_BOOL*)) {
    // Starts at 7, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that
    // returns S_OK without writing its result is caught.
    VARIANT_BOOL value = 7;
    EXPECT_EQ((property->*get)(&value), S_OK);
    EXPECT_TRUE(value == VARIANT_TRUE || value == VARIANT_FALSE);
    return value == VARIANT_TRUE;
  }
  static LONG Number(IFieldProperty7* property, HRESULT (IFieldProperty7::*get)(LONG*)) {
    // Starts at -1 so that an expected 0 has to be written by the getter and cannot be left over.
    LONG value = -1;
    EXPECT_EQ((property->*get)(&value), S_OK);
    return value;
  }

  FieldsSession session;
  std::shared_ptr<CSystemFields> fields;
};

TEST_F(FieldPropertyTest, ReadsTheMetadataOfItsColumn) {
  ASSERT_TRUE(fields);
  const auto status = Property(u"  BG_STATUS ");
  EXPECT_EQ(Text(status.get(), &IFieldProperty7::get_UserLabel), u"Status");
  EXPECT_EQ(Text(status.get(), &IFieldProperty7::get_DBColumnName), u"BG_STATUS");
  EXPECT_EQ(Text(status.get(), &IFieldProperty7::get_DBTableName), u"BUG");
  EXPECT_EQ(Text(status.get(), &IFieldProperty7::get_EditStyle), u"ListCombo");
  EXPECT_EQ(Text(status.get(), &IFieldProperty7::get_EditMask), u"");
  EXPECT_TRUE(Flag(status.get(), &IFieldProperty7::get_IsSystem));  // "y"
  EXPECT_FALSE(Flag(status.get(), &IFieldProperty7::get_IsKey));
  // Numbers are stored as text: "12" reads as 12, while text that is no number and an empty one
  // both read as 0 with S_OK.
  EXPECT_EQ(Number(status.get(), &IFieldProperty7::get_KeyOrder), 12);
  EXPECT_EQ(Number(status.get(), &IFieldProperty7::get_FieldSize), 70);
  const auto hidden = Property(u"BG_HIDDEN");
  EXPECT_EQ(Number(hidden.get(), &IFieldProperty7::get_KeyOrder), 0);  // "abc"
  EXPECT_EQ(Number(Property(u"BG_SHOWN").get(), &IFieldProperty7::get_KeyOrder), 0);  // empty

  const auto referenced = Property(u"BG_PROJECT");
  EXPECT_EQ(Text(referenced.get(), &IFieldProperty7::get_ReferencedTable), u"PROJECTS");
  EXPECT_EQ(Text(referenced.get(), &IFieldProperty7::get_ReferencedIdColumn), u"PRJ_ID");
  EXPECT_EQ(Text(status.get(), &IFieldProperty7::get_ReferencedIdColumn), u"");

  // An unknown column reads as missing metadata.
  const auto unknown = Property(u"BG_NOTHING");
  // Missing metadata is no error: the getters still succeed, with an empty text or a false flag. A
  // null out pointer, by contrast, fails.
  EXPECT_EQ(Text(unknown.get(), &IFieldProperty7::get_UserLabel), u"");
  EXPECT_FALSE(Flag(unknown.get(), &IFieldProperty7::get_IsActive));
  EXPECT_EQ(status->get_UserLabel(nullptr), E_POINTER);
  EXPECT_EQ(status->get_IsKey(nullptr), E_POINTER);
  EXPECT_EQ(status->get_KeyOrder(nullptr), E_POINTER);
}

TEST_F(FieldPropertyTest, LateBoundReadsGoThroughTheSameMembers) {
  ASSERT_TRUE(fields);
  const auto status = Property(u"BG_STATUS");
  // The rows cover a name in the wrong case and a member that is a method, GetRequiredByType. True
  // is written as -1 because that is the number behind VARIANT_TRUE.
  struct Case {
    const char16_t* name;
    VARTYPE type;
    const char16_t* text;
  } cases[] = {
      {u"UserLabel", VT_BSTR, u"Status"},
      {u"isrequired", VT_BOOL, u"-1"},
      {u"FieldSize", VT_I4, u"70"},
      {u"GetRequiredByType", VT_BOOL, u"-1"},
      {u"IsTransient", VT_BOOL, u"0"},
  };
  for (const Case& c : cases) {
    LPOLESTR name = const_cast<LPOLESTR>(c.name);
    DISPID id = 0;
    ASSERT_EQ(status->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    // Passing both the property and the method flag lets one call serve either sort of member, as
    // late-bound callers do when they cannot tell the two apart.
    ASSERT_EQ(status->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none, &result, nullptr,
                             nullptr),
              S_OK);
    // The type is checked on its own because the comparison by text cannot see it: a string "70"
    // and the number 70 look alike there.
    EXPECT_EQ(result.vt, c.type);
    EXPECT_EQ(CBstr(result).Str(), c.text);
    VariantClear(&result);
  }
  CComPtr<IFieldProperty> first;
  EXPECT_EQ(status->QueryInterface(IID_IFieldProperty, reinterpret_cast<void**>(&first)), S_OK);
  CComPtr<_IFieldPropertyInt_> internal;
  EXPECT_EQ(status->QueryInterface(IID__IFieldPropertyInt_, reinterpret_cast<void**>(&internal)), S_OK);
}

TEST_F(FieldPropertyTest, VisibilityFollowsTheUsersGroups) {
  ASSERT_TRUE(fields);
  struct Case {
    const char16_t* column;
    bool visible;
    bool active;
    bool inNewBug;
  } cases[] = {
      {u"BG_STATUS", true, true, true},    // no visibility mask; new-defect mask "C" holds group 0
      {u"BG_HIDDEN", false, false, false},  // masks of group 1 only
      {u"BG_SHOWN", true, true, false},    // empty new-defect mask shares nothing
  };
  for (const Case& c : cases) {
    const auto property = Property(c.column);
    // Narrows the column name one character at a time for the failure message, which works because
    // the names are plain ASCII.
    const std::string name(c.column, c.column + std::char_traits<char16_t>::length(c.column));
    EXPECT_EQ(Flag(property.get(), &IFieldProperty7::get_IsVisible), c.visible) << name;
    // BG_HIDDEN is marked active in its row but still reads as inactive: a column the user's
    // groups cannot see does not count as active for them.
    EXPECT_EQ(Flag(property.get(), &IFieldProperty7::get_IsActive), c.active) << name;
    EXPECT_EQ(Flag(property.get(), &IFieldProperty7::get_IsVisibleInNewBug), c.inNewBug) << name;
  }
}

TEST_F(FieldPropertyTest, LabelsRequiredAndModifyInListsOfSeveralTables) {
  ASSERT_TRUE(fields);
  // In a mixed list TEST and TEST_CONFIGS columns lose their required flag, while CYCLE, BUG and
  // REQ keep theirs. The modify right also changes: TS_NAME and BG_STATUS are granted to the
  // user's group but read as false, whereas CY_STATUS and RN_NAME stay true. KDW_KPIS and RUN
  // labels get no table prefix.
  struct Case {
    const char16_t* column;
    bool crossTable;
    const char16_t* label;
    bool required;
    bool modify;
  } cases[] = {
      {u"TS_NAME", true, u"Test: Name", false, false},
      {u"TS_NAME", false, u"Name", true, true},
      {u"CY_STATUS", true, u"Test Set:Status", true, true},
      {u"BG_STATUS", true, u"Defect: Status", true, false},
      {u"RQ_NAME", true, u"Req: Name", true, false},
      {u"TSC_NAME", true, u"Configuration: Name", false, false},
      {u"SCI_NAME", true, u"Scope Item: Name", false, false},
      {u"KPI_NAME", true, u"Name", false, false},
      {u"RN_NAME", true, u"Name", false, true},
  };
  for (const Case& c : cases) {
    const auto property = Property(c.column, c.crossTable);
    const std::string name(c.column, c.column + std::char_traits<char16_t>::length(c.column));
    EXPECT_EQ(Text(property.get(), &IFieldProperty7::get_UserLabel), c.label) << name;
    EXPECT_EQ(Flag(property.get(), &IFieldProperty7::get_IsRequired), c.required) << name;
    EXPECT_EQ(Flag(property.get(), &IFieldProperty7::get_IsModify), c.modify) << name;
  }
}

TEST_F(FieldPropertyTest, ModifyRights) {
  ASSERT_TRUE(fields);
  // Either the grant mask or the owner-sensible mask is enough, and visibility plays no part:
  // BG_HIDDEN is invisible to the user yet modifiable. BG_BUG_ID is granted to "F", which includes
  // group 0, and BG_ATTACHMENT to "8", but both are read-only and that wins.
  struct Case {
    const char16_t* column;
    bool readOnly;
    bool modify;
  } cases[] = {
      {u"BG_STATUS", false, true},     // granted to the user's group
      {u"BG_HIDDEN", false, true},     // owner-sensible for the user's group
      {u"BG_SHOWN", false, false},     // neither mask
      {u"BG_BUG_ID", true, false},     // a key column, whatever the grants
      {u"BG_ATTACHMENT", true, false},
  };
  for (const Case& c : cases) {
    const auto property = Property(c.column);
    const std::string name(c.column, c.column + std::char_traits<char16_t>::length(c.column));
    // ReadOnly speaks of the column and not of the user: BG_SHOWN is not read-only although this
    // user may not modify it.
    EXPECT_EQ(Flag(property.get(), &IFieldProperty7::get_ReadOnly), c.readOnly) << name;
    EXPECT_EQ(Flag(property.get(), &IFieldProperty7::get_IsModify), c.modify) << name;
  }
}

TEST_F(FieldPropertyTest, RequiredByTheEntityType) {
  ASSERT_TRUE(fields);
  const auto status = Property(u"BG_STATUS");
  // Until a value is set for the entity type, this answer follows the metadata's required flag.
  EXPECT_TRUE(Flag(status.get(), &IFieldProperty7::GetRequiredByType));  // as IsRequired
  CComPtr<_IFieldPropertyInt_> internal;
  ASSERT_EQ(status->QueryInterface(IID__IFieldPropertyInt_, reinterpret_cast<void**>(&internal)), S_OK);
  // The setter sits on the internal interface of the same object. Once called, its value wins over
  // the metadata, while IsRequired below keeps reporting the column's own flag.
  EXPECT_EQ(internal->SetRequiredByType(0), S_OK);
  EXPECT_FALSE(Flag(status.get(), &IFieldProperty7::GetRequiredByType));
  EXPECT_TRUE(Flag(status.get(), &IFieldProperty7::get_IsRequired));
  const auto shown = Property(u"BG_SHOWN");
  CComPtr<_IFieldPropertyInt_> shownInternal;
  ASSERT_EQ(shown->QueryInterface(IID__IFieldPropertyInt_, reinterpret_cast<void**>(&shownInternal)), S_OK);
  // The opposite direction: the row of BG_SHOWN has no required flag, so the true answer below can
  // come only from this call.
  EXPECT_EQ(shownInternal->SetRequiredByType(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(Flag(shown.get(), &IFieldProperty7::GetRequiredByType));
}

TEST_F(FieldPropertyTest, MetadataTheStoreDroppedReadsAsMissing) {
  ASSERT_TRUE(fields);
  const auto status = Property(u"BG_STATUS");
  EXPECT_EQ(Text(status.get(), &IFieldProperty7::get_UserLabel), u"Status");
  // Two owners have to let go, the project's store here and the fixture's shared pointer below;
  // while either remains, the metadata stays alive. The property object must not be a third.
  session.project->ClearSystemFields();
  fields.reset();
  // The label was read successfully before the drop, so an empty answer also shows that the
  // property does not keep a copy of what it read.
  EXPECT_EQ(Text(status.get(), &IFieldProperty7::get_UserLabel), u"");
  EXPECT_FALSE(Flag(status.get(), &IFieldProperty7::get_IsModify));
  CComPtr<IDispatch> root;
  // A missing root is reported as S_FALSE with an empty pointer, which a plain SUCCEEDED test
  // would take for success.
  EXPECT_EQ(status->get_Root(&root), S_FALSE);
  EXPECT_FALSE(root);
}

}  // namespace
