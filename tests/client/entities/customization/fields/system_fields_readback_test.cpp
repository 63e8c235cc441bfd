// The field metadata made from the customization: the gateway's Fields
// section goes through the customization's load into the collection, and
// the rows the customization gives make a CSystemFields that reads back
// what the gateway sent.
#include <gtest/gtest.h>

#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/section_registry.h"
#include "client/framework/fields/system_fields.h"
#include "tests/client/entities/customization/customization_fixture.h"
#include "tests/client/entities/customization/fields/fields_fixture.h"

namespace {

using qv::customization::CCustomization;
using qv::customization::CCustomizationService;
using qv::customization::CustomizationSetup;

// Runs the sample Fields section through a real customization service and checks the CSystemFields
// built from its rows. The constructor registers the section, fills the server and loads one
// service, in that order; Metadata() then reads that service's rows and builds a new object from
// them. The second test empties the registration and loads another service over the same server.
// The registration outlives a single test, so the destructor leaves it empty.
class FieldMetadata : public ::testing::Test {
 protected:
  FieldMetadata() {
    qv::customization::InstallFieldsSection();
    qv::gateway::ServeSampleFields(server_);
    CustomizationSetup setup;
    setup.backgroundLoad = false;
    service_ = Made(setup);
  }
  // A service over the in-process server. Binding to a link gives the
  // customization that link's server, and this one has no session: the
  // first load fails, and a load over the in-process server follows.
  std::shared_ptr<CCustomizationService> Made(const CustomizationSetup& setup) {
    auto core = std::make_shared<CCustomization>(std::make_unique<qv::testing::InProcessServer>(server_), setup);
    std::shared_ptr<CCustomizationService> made;
    CCustomizationService::Create(core, CRemApiLinkXPtr(), made);
    EXPECT_TRUE(made);
    // ASSERT_ macros return void and cannot be used in a function with a result, so the null case
    // is left by hand before core is loaded.
    if (!made) return made;
    // Has to stand between Create and Load, as Create is what puts the link's server in place.
    core->SetServer(std::make_unique<qv::testing::InProcessServer>(server_));
    EXPECT_EQ(core->Load(), S_OK);
    return made;
  }
  ~FieldMetadata() override { qv::customization::RegisterSectionMaker(u"Fields", {}); }

  std::shared_ptr<CSystemFields> Metadata() {
    std::vector<CSystemFields::Row> rows;
    EXPECT_EQ(service_->ReadSystemFieldRows(rows), S_OK);
    return std::make_shared<CSystemFields>(CRemApiLinkXPtr(), 0, rows);
  }

  // Declared before service_, so it is destroyed after the service whose in-process servers were
  // made from it.
  qv::gateway::CustomizationServer server_;
  std::shared_ptr<CCustomizationService> service_;
};

TEST_F(FieldMetadata, ReadsBackTheGatewaysFieldRows) {
  const auto metadata = Metadata();
  // Every value is compared as text, whatever it stands for: flags as Y or N, sizes and ids as
  // digits.
  const struct {
    const char16_t* column;
    const char16_t* property;
    const char16_t* value;
  } cases[] = {
      {u"BG_STATUS", u"SF_TABLE_NAME", u"BUG"},
      {u"BG_STATUS", u"SF_USER_LABEL", u"Status"},
      {u"BG_STATUS", u"SF_IS_REQUIRED", u"Y"},
      {u"BG_STATUS", u"SF_IS_HISTORY", u"Y"},
      {u"BG_STATUS", u"SF_CAN_GROUP", u"Y"},
      {u"BG_STATUS", u"SF_ROOT_ID", u"12"},
      {u"BG_STATUS", u"SF_EDIT_STYLE", u"ListCombo"},
      {u"BG_BUG_ID", u"SF_IS_KEY", u"Y"},
      {u"BG_BUG_ID", u"SF_KEY_ORDER", u"1"},
      {u"BG_BUG_ID", u"SF_IS_EDIT", u"N"},
      {u"BG_SUMMARY", u"SF_FIELD_SIZE", u"255"},
      {u"BG_SUMMARY", u"SF_OUT_SANITIZATION", u"text"},
      {u"BG_DESCRIPTION", u"SF_FIELD_SIZE", u"-1"},
      {u"BG_DESCRIPTION", u"SF_IS_CANFILTER", u"N"},
      {u"BG_PROJECT", u"SF_IS_BY_CODE", u"Y"},
      {u"BG_PROJECT", u"SF_REFERENCE_TABLE", u"PROJECT_NAMES"},
      {u"BG_PROJECT", u"SF_REFERENCE_NAME_COLUMN", u"PN_NAME"},
      {u"BG_PROJECT", u"SF_REFERENCE_ID_COLUMN", u"PN_ID"},
      {u"BG_USER_01", u"SF_USER_LABEL", u"Found In Build"},
      {u"BG_USER_01", u"SF_IS_ACTIVE", u"Y"},
      // A free user field carries no label of its own.
      {u"BG_USER_02", u"SF_IS_ACTIVE", u"N"},
      {u"BG_USER_02", u"SF_USER_LABEL", u""},
      {u"BG_STATUS", u"SF_IS_VISIBLE_IN_NEW_BUG", u"0"},
      {u"BG_STATUS", u"SF_GRANT_MODIFY", u"8"},
      {u"TS_SUBJECT", u"SF_ROOT_ID", u"2"},
      {u"RQ_REQ_NAME", u"SF_TABLE_NAME", u"REQ"},
  };
  // A mismatch does not end the loop, so one run reports all wrong properties, each with its
  // column name narrowed to char; that works because the names are plain ASCII.
  for (const auto& c : cases) {
    EXPECT_EQ(metadata->GetRawFieldProperty(CBstr(c.column), CBstr(c.property)).Str(), c.value)
        << std::string(c.column, c.column + std::char_traits<char16_t>::length(c.column));
  }
  CSystemFields::RequiredMap required;
  metadata->GetRequiredFields(required, CBstr(u"BUG"));
  int requiredCount = 0;
  // VARIANT_TRUE is -1, so each flag is turned into 1 or 0 first; four raw flags would add up to
  // -4.
  for (const auto& [column, flag] : required) requiredCount += flag ? 1 : 0;
  EXPECT_EQ(requiredCount, 4);
  // Looked up only after the count, because operator[] inserts an entry for a column that is
  // missing. Such an entry holds zero and fails the comparison.
  EXPECT_EQ(required[CBstr(u"BG_DETECTED_BY")], VARIANT_TRUE);
  CSystemFields::RootIdMap roots;
  metadata->GetFieldRootIds(roots, CBstr(u"BUG"));
  EXPECT_EQ(roots[CBstr(u"BG_SEVERITY")], 13);
  // Starts at a value other than the expected 8, so a call that leaves it unwritten is noticed.
  LONG type = -1;
  ASSERT_EQ(metadata->GetFieldDataType(CBstr(u"BG_DETECTED_BY"), &type), S_OK);
  EXPECT_EQ(type, 8);
}

TEST_F(FieldMetadata, WithoutAFieldsSectionTheRowsAreNotInitialized) {
  // Must come before Made(): service_ was already loaded with the section, and only a service made
  // from here on lacks it. Made() still expects its Load to give S_OK, so the lack first shows
  // when the rows are read.
  qv::customization::RegisterSectionMaker(u"Fields", {});
  CustomizationSetup setup;
  setup.backgroundLoad = false;
  const std::shared_ptr<CCustomizationService> bare = Made(setup);
  ASSERT_TRUE(bare);
  std::vector<CSystemFields::Row> rows;
  // The sum is unsigned and is cast to the signed HRESULT: 5200 is 0x1450, which gives 0x80041450.
  EXPECT_EQ(bare->ReadSystemFieldRows(rows), static_cast<HRESULT>(0x80040000u + 5200));
}

}  // namespace
