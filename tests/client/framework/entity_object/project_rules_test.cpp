// An entity whose fields the project's own field metadata judges: the
// required flags, the columns clients may not set, the characters names
// may not hold and number fields.
#include <gtest/gtest.h>

#include "client/framework/entity_object/project_field_rules.h"
#include "tests/client/framework/entity_object/entity_fixture.h"
#include "tests/client/framework/fields/fields_fixture.h"

namespace qv::testing {

class ProjectRulesTest : public EntityTest {
 protected:
  ProjectRulesTest() {
    type.tableName = u"TEST";
    type.attachmentColumn = u"";
    session.customization->rows = {
        Field(u"TS_NAME", u"TEST", {{u"SF_IS_REQUIRED", u"Y"}}),
        Field(u"TS_STATUS", u"TEST"),
        Field(u"TS_ATTACHMENT", u"TEST"),
        Field(u"TS_ESTIMATE", u"TEST", {{u"SF_COLUMN_TYPE", u"number"}}),
    };
    group0 = {u"TS_NAME", u"TS_STATUS", u"TS_ATTACHMENT", u"TS_ESTIMATE"};
    services.groupRecords[0] = u"{TS_NAME:first,TS_STATUS:Design,TS_ATTACHMENT:N,TS_ESTIMATE:5000000000}";
    // The metadata reads the rows when it is made.
    rules = std::make_unique<CProjectFieldRules>(session.Metadata(), session.link);
    services.rules = rules.get();
  }

  FieldsSession session;
  std::unique_ptr<CProjectFieldRules> rules;
};

namespace {

TEST_F(ProjectRulesTest, PutsAreCheckedByTheProjectsMetadata) {
  auto entity = Make();
  EXPECT_EQ(Error(Put(*entity, u"TS_NAME", u"50%")),
            std::make_pair(5100u, std::u16string(u"The characters \\/:\"?'<>|*% are not allowed.")));
  EXPECT_EQ(Error(Put(*entity, u"TS_ATTACHMENT", u"Y")).first, 1304u);
  // Required by the metadata, unless this entity says otherwise.
  EXPECT_TRUE(FAILED(Put(*entity, u"TS_NAME", u"")));
  EXPECT_EQ(Text(*entity, u"TS_NAME").Str(), u"first");
  entity->_SetRequired_(u"TS_NAME", VARIANT_FALSE);
  EXPECT_EQ(Put(*entity, u"TS_NAME", u""), S_OK);
  EXPECT_EQ(Put(*entity, u"TS_STATUS", u"Ready  "), S_OK);
  EXPECT_EQ(Text(*entity, u"TS_STATUS").Str(), u"Ready");
  // Unknown to the entity, whatever the metadata says.
  EXPECT_EQ(Error(Put(*entity, u"TS_OTHER", u"x")).first, 1308u);
}

TEST_F(ProjectRulesTest, ANumberTooLargeForLongIsRefusedByGetFieldLong) {
  auto entity = Make();
  LONG value = 0;
  EXPECT_EQ(Error(entity->GetFieldLong(u"TS_ESTIMATE", &value)),
            std::make_pair(1305u, std::u16string(u"'5000000000' is not a valid integer value.")));
  EXPECT_EQ(value, -1);
}

}  // namespace
}  // namespace qv::testing
