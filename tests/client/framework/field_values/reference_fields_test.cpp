// Reference fields read as entities, lists of entities or names, and
// written back as ids; list-verified fields against their lists.
#include <gtest/gtest.h>

#include "client/core/values/variant_list.h"
#include "client/framework/field_values/reference_fields.h"
#include "tests/client/framework/field_values/field_values_fixture.h"

namespace {

using qv::testing::CFakeEntity;
using qv::testing::EntityId;
using qv::testing::Field;
using qv::testing::Long;
using qv::testing::TakeThreadErrorDescription;
using qv::testing::Text;
using qv::testing::ValuesSession;

using qv::testing::kNotInList;
using qv::testing::kUnknownType;
constexpr HRESULT kTranslation = 0x80041392;  // 5010

// The reads and writes convert one VARIANT in place: a test sets a value, converts it and looks at
// what took its place.
class ReferenceFieldsTest : public ::testing::Test {
 protected:
  ReferenceFieldsTest() {
    const std::map<std::u16string, std::u16string> toBugs = {{u"SF_REFERENCE_TABLE", u"BUG"},
                                                           {u"SF_REFERENCE_ID_COLUMN", u"BG_BUG_ID"},
                                                           {u"SF_REFERENCE_NAME_COLUMN", u"BG_SUMMARY"}};
    auto multi = toBugs;
    multi.emplace(u"SF_IS_MULTIVALUE", u"Y");
    auto exempt = toBugs;
    exempt.emplace(u"SF_COLUMN_TYPE", u"number");
    // TS_BUG and RN_TEST_ID get the same properties, so when a number reads as an entity from one
    // and stays a number from the other, only the column or its table can have decided it.
    auto single = exempt;
    session.customization->rows = {
        Field(u"TS_BUG", u"TEST", single),
        Field(u"TS_BUGS", u"TEST", multi),
        Field(u"RN_TEST_ID", u"RUN", exempt),
        Field(u"RQ_TYPE_ID", u"REQ",
              {{u"SF_REFERENCE_TABLE", u"REQ_TYPE"}, {u"SF_REFERENCE_ID_COLUMN", u"TPR_TYPE_ID"},
               {u"SF_REFERENCE_NAME_COLUMN", u"TPR_NAME"}, {u"SF_EDIT_STYLE", u"ReqTypeCombo"},
               {u"SF_COLUMN_TYPE", u"number"}}),
        Field(u"BG_PRODUCT", u"BUG",
              {{u"SF_REFERENCE_TABLE", u"PRODUCTS"}, {u"SF_REFERENCE_ID_COLUMN", u"PR_ID"},
               {u"SF_REFERENCE_NAME_COLUMN", u"PR_NAME"}, {u"SF_COLUMN_TYPE", u"number"}}),
        Field(u"BG_PLATFORMS", u"BUG", {{u"SF_IS_VERIFY", u"Y"}, {u"SF_IS_MULTIVALUE", u"Y"}}),
        Field(u"BG_PLATFORM", u"BUG", {}),
    };
    // REQ_TYPE knows only id 101 and PRODUCTS only id 3; the tests use other ids and names as
    // unknown ones.
    session.values->references[u"REQ_TYPE"] = {{101, u"Functional"}};
    session.values->references[u"PRODUCTS"] = {{3, u"Lamp"}};
    // List 40 holds just "a", so "b" is the value that fails a check against it, and no list 41 is
    // added.
    session.values->AddList(40, {u"a"});
    fields = session.Metadata();
  }

  // Declared before `fields` so that it is destroyed after it: members go in reverse order, and
  // the metadata is released while its session still stands.
  ValuesSession session;
  std::shared_ptr<CSystemFields> fields;
};

TEST_F(ReferenceFieldsTest, ReadingAnIdGivesTheEntity) {
  VARIANT value = Long(42);
  // The number 42 is replaced in the same VARIANT by an object, whose reference then belongs to
  // the test and is given back by VariantClear before the variable is used again.
  ASSERT_EQ(ReadReferenceFieldValue(*fields, CBstr(u"TS_BUG"), &value, session.link), S_OK);
  ASSERT_EQ(value.vt, VT_DISPATCH);
  EXPECT_EQ(EntityId(value.pdispVal), u"42");
  VariantClear(&value);

  // A text stored in a single-value field and an exempt column read as
  // they are.
  value = Text(u"42");
  ASSERT_EQ(ReadReferenceFieldValue(*fields, CBstr(u"TS_BUG"), &value, session.link), S_OK);
  EXPECT_EQ(value.vt, VT_BSTR);
  VariantClear(&value);
  value = Long(42);
  ASSERT_EQ(ReadReferenceFieldValue(*fields, CBstr(u"RN_TEST_ID"), &value, session.link), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
}

TEST_F(ReferenceFieldsTest, ReadingIdsGivesAListOfEntities) {
  // The text is split at the semicolon, and each part becomes an entity in its order: "3;7" gives
  // item 1 with id 3 and item 2 with id 7.
  VARIANT value = Text(u"3;7");
  ASSERT_EQ(ReadReferenceFieldValue(*fields, CBstr(u"TS_BUGS"), &value, session.link), S_OK);
  ASSERT_EQ(value.vt, VT_DISPATCH);
  CComPtr<IList> list;
  ASSERT_EQ(value.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  ASSERT_EQ(count, 2);
  for (LONG i = 1; i <= 2; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    EXPECT_EQ(EntityId(item.pdispVal), i == 1 ? u"3" : u"7");
    VariantClear(&item);
  }
  VariantClear(&value);

  value = Text(u"");
  // Empty text reads as no value at all, not as a list without items.
  ASSERT_EQ(ReadReferenceFieldValue(*fields, CBstr(u"TS_BUGS"), &value, session.link), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST_F(ReferenceFieldsTest, ReadingAnIdOfAnotherTableGivesItsName) {
  VARIANT value = Long(101);
  ASSERT_EQ(ReadReferenceFieldValue(*fields, CBstr(u"RQ_TYPE_ID"), &value, session.link), S_OK);
  EXPECT_EQ(CBstr(value).Str(), u"Functional");
  VariantClear(&value);
  value = Long(5);
  EXPECT_EQ(ReadReferenceFieldValue(*fields, CBstr(u"RQ_TYPE_ID"), &value, session.link), E_FAIL);
}

TEST_F(ReferenceFieldsTest, WritingEntitiesGivesTheirIds) {
  CComPtr<IList> list;
  ASSERT_EQ(CVariantList::CreateList(&list), S_OK);
  for (LONG id : {3, 7}) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    CComPtr<IDispatch> entity = CFakeEntity::Make(id);
    // `item` borrows the reference that `entity` gives up at the end of each pass, so it must not
    // be cleared here, or the entity would be released once too often.
    item.pdispVal = entity.get();
    list->Add(item);
  }
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = list.get();
  // A VARIANT owns the object it carries. Without this AddRef, clearing `value` would take the
  // reference that `list` still counts on for the later calls.
  list->AddRef();
  ASSERT_EQ(WriteReferenceFieldValue(*fields, CBstr(u"TS_BUGS"), &value, session.link), S_OK);
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(CBstr(value).Str(), u"3;7");
  VariantClear(&value);

  // A list holding a number is refused, as is a value that is no object.
  list->Add(Long(9));
  value.vt = VT_DISPATCH;
  value.pdispVal = list.get();
  list->AddRef();
  // The list now holds 3, 7 and the number 9; the one item that is no object makes the whole write
  // fail.
  EXPECT_EQ(WriteReferenceFieldValue(*fields, CBstr(u"TS_BUGS"), &value, session.link), E_INVALIDARG);
  VariantClear(&value);
  CBstr ids;
  EXPECT_EQ(ReferenceObjectsToIds(*fields, CBstr(u"TS_BUG"), Long(3), ids), E_INVALIDARG);

  // A single entity.
  value.vt = VT_DISPATCH;
  // Detach hands the entity's reference over to `value`, so no AddRef is needed as it was for the
  // list.
  value.pdispVal = CFakeEntity::Make(42).Detach();
  ASSERT_EQ(WriteReferenceFieldValue(*fields, CBstr(u"TS_BUG"), &value, session.link), S_OK);
  EXPECT_EQ(CBstr(value).Str(), u"42");
  VariantClear(&value);
}

TEST_F(ReferenceFieldsTest, WritingNamesOfAnotherTable) {
  VARIANT value = Text(u"Functional");
  ASSERT_EQ(WriteReferenceFieldValue(*fields, CBstr(u"RQ_TYPE_ID"), &value, session.link), S_OK);
  EXPECT_EQ(CBstr(value).Str(), u"101");
  VariantClear(&value);

  value = Text(u"Folder");
  // An unknown name fails for both fields, but with different errors: RQ_TYPE_ID names the missing
  // type, while BG_PRODUCT, which refers to another table and has no SF_EDIT_STYLE, gives a
  // general translation error.
  EXPECT_EQ(WriteReferenceFieldValue(*fields, CBstr(u"RQ_TYPE_ID"), &value, session.link), kUnknownType);
  EXPECT_EQ(TakeThreadErrorDescription(), u"The specified type <Folder> does not exist.");
  VariantClear(&value);
  value = Text(u"Chair");
  EXPECT_EQ(WriteReferenceFieldValue(*fields, CBstr(u"BG_PRODUCT"), &value, session.link), kTranslation);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Translation from code to value failed.");
  VariantClear(&value);

  // A number is an id already; an empty text clears the field.
  for (const char16_t* kept : {u"12", u""}) {
    value = Text(kept);
    // 12 is not an id in REQ_TYPE either, yet it passes: numeric text is kept without having to be
    // found there.
    EXPECT_EQ(WriteReferenceFieldValue(*fields, CBstr(u"RQ_TYPE_ID"), &value, session.link), S_OK);
    EXPECT_EQ(CBstr(value).Str(), kept);
    VariantClear(&value);
  }
}

TEST_F(ReferenceFieldsTest, ListVerifiedValues) {
  const CBstr field(u"BG_PLATFORMS");
  EXPECT_EQ(VerifyListFieldValue(*fields, 40, field, CBstr(u"Platforms"), CBstr(u"a"), session.link), S_OK);
  // The field is multi-value, so the text is checked part by part: "a" is in the list, "b" is not,
  // and one miss refuses the whole. The message names the field by the label passed in, not by its
  // column.
  EXPECT_EQ(VerifyListFieldValue(*fields, 40, field, CBstr(u"Platforms"), CBstr(u"a;b"), session.link), kNotInList);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Field < Platforms > requires a value from the corresponding list");
  EXPECT_EQ(VerifyListFieldValue(*fields, 40, field, CBstr(u"Platforms"), CBstr(u""), session.link), S_OK);
  // Below -1 nothing is verified; -1 is looked up like any other id.
  EXPECT_EQ(VerifyListFieldValue(*fields, -2, field, CBstr(u"Platforms"), CBstr(u"b"), session.link), S_OK);
  EXPECT_EQ(VerifyListFieldValue(*fields, -1, field, CBstr(u"Platforms"), CBstr(u"b"), session.link), 0x800403FE);
  // A field that is not verified passes, also without a list.
  EXPECT_EQ(VerifyListFieldValue(*fields, 40, CBstr(u"BG_PLATFORM"), CBstr(u"P"), CBstr(u"b"), session.link), S_OK);
  // S_FALSE still counts as success, so only an exact comparison tells the missing list 41 from a
  // check that passed.
  EXPECT_EQ(VerifyListFieldValue(*fields, 41, CBstr(u"BG_PLATFORM"), CBstr(u"P"), CBstr(u"b"), session.link), S_FALSE);
}

}  // namespace
