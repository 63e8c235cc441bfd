// What the base entity answers where some entity classes answer otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/client/framework/entity_object/entity_fixture.h"

namespace qv::testing {
namespace {

// Each test sets up the type, the group records or the field properties first, then makes an
// entity and asks it one question. The answers come from the fake services' data, so changing a
// record or property before Make is what varies a case. Out parameters are filled with a wrong
// value beforehand, to prove that the getter writes them.
class BaseAnswersTest : public EntityTest {};

TEST_F(BaseAnswersTest, AnAttachmentIsHadWhenTheColumnSaysY) {
  struct Case {
    const char16_t* column;  // the type's attachment column
    const char16_t* value;   // its value on the server
    VARIANT_BOOL has;
  };
  // Only an exact capital Y counts, so y gives false. In the last case the record still says Y,
  // but the type names no attachment column, so the answer is false.
  const Case cases[] = {
      {u"BG_ATTACHMENT", u"Y", VARIANT_TRUE},
      {u"BG_ATTACHMENT", u"N", VARIANT_FALSE},
      {u"BG_ATTACHMENT", u"y", VARIANT_FALSE},
      {u"", u"Y", VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::u16string(c.column).size() + std::u16string(c.value).size());
    type.attachmentColumn = c.column;
    services.groupRecords[0] = u"{BG_STATUS:New,BG_ATTACHMENT:" + std::u16string(c.value) + u"}";
    auto entity = Make();
    // Starts as the opposite of the expected answer; a getter that returned S_OK without writing
    // would fail the check.
    VARIANT_BOOL has = c.has == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE;
    ASSERT_EQ(entity->get_HasAttachment(&has), S_OK);
    EXPECT_EQ(has, c.has);
  }
  EXPECT_EQ(Make()->get_HasAttachment(nullptr), E_POINTER);
}

TEST_F(BaseAnswersTest, TheBaseHasNoLinkFactories) {
  auto entity = Make();
  IDispatch* factory = reinterpret_cast<IDispatch*>(entity.get());  // left over: must be cleared
  EXPECT_EQ(Error(entity->get_BugLinkFactory(&factory)),
            std::make_pair(5210u, std::u16string(u"Current entity type does not have LinkFactory")));
  EXPECT_EQ(factory, nullptr);
  factory = reinterpret_cast<IDispatch*>(entity.get());
  // Unlike the bug link factory, which fails with 5210, this getter succeeds and hands back null,
  // so callers must test the pointer as well as the result.
  EXPECT_EQ(entity->get_LinkFactory(&factory), S_OK);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(entity->get_LinkFactory(nullptr), E_POINTER);
}

TEST_F(BaseAnswersTest, ReferenceFieldsAreThoseOfGroupZeroNamingATable) {
  services.properties[u"BG_STATUS"][u"SF_REFERENCE_TABLE"] = u"";
  services.properties[u"BG_SUMMARY"][u"SF_REFERENCE_TABLE"] = u"USERS";
  services.properties[u"BG_USER_01"][u"SF_REFERENCE_TABLE"] = u"USERS";  // group 1: not listed
  auto entity = Make();
  // Names are appended: GIVEN stays in front, and BG_STATUS is left out because its table name is
  // empty.
  std::vector<CBstr> names{u"GIVEN"};
  entity->GetReferenceFields(names);
  EXPECT_EQ(names, (std::vector<CBstr>{u"GIVEN", u"BG_SUMMARY"}));
}

TEST_F(BaseAnswersTest, ARecordOfAnotherTable) {
  auto entity = Make();
  struct Case {
    const char16_t* record;
    bool differs;
  };
  // A record without TABLE_NAME is taken as the entity's own, and case is ignored, so bug matches
  // BUG. A TABLE_NAME that is present but empty does count as different.
  for (const Case& c : {Case{u"{ID:1}", false}, Case{u"{ID:1,TABLE_NAME:bug}", false},
                        Case{u"{ID:1,TABLE_NAME:REQ}", true}, Case{u"{ID:1,TABLE_NAME:}", true}}) {
    CFrec record{CBstr(c.record)};
    record.ReadRecord();
    EXPECT_EQ(entity->TableNameDiffers(record), c.differs) << std::u16string(c.record).size();
  }
}

}  // namespace
}  // namespace qv::testing
