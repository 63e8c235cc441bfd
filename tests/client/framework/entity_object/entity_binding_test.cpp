// An entity bound to the project its link has open: the refusals of a
// link without one, data hiding by the customization's tables, and the
// record a list left in the project's data cache.
#include <gtest/gtest.h>

#include "client/core/errors/global_errors.h"
#include "tests/client/framework/entity_object/entity_fixture.h"
#include "tests/client/framework/entity_object/hiding_customization.h"
#include "tests/client/framework/fields/fields_fixture.h"

namespace qv::testing {
namespace {

// Entities here are bound through InitializeEntity and a link, where the plain fixture sets their
// state directly. The constructor hands the session's maker a customization and marks BG_SUMMARY
// as hidden; Bind then makes an entity, and the tests look at its result and at what its fields
// read. Tables, links and maker results must be set before Bind, since the binding is where they
// take effect.
class EntityBindingTest : public EntityTest {
 protected:
  EntityBindingTest() {
    session.maker->customization = customization;
    services.hidden = {u"BG_SUMMARY"};
  }

  // A new entity bound through the session's link; id 7.
  std::shared_ptr<CQvBaseField> Bind(HRESULT& hr, const CRemApiLinkXPtr* link = nullptr) {
    auto entity = std::make_shared<CQvBaseField>(type, services);
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = 7;
    // The result goes out through hr and the entity is returned even when binding failed, so a
    // caller must check hr before reading fields.
    hr = entity->InitializeEntity(link ? *link : session.link, false, false, false, id);
    entity->SetFieldGroup(&group0, 1, 0);
    return entity;
  }

  FieldsSession session;
  // The maker is given this same object, so a change to its tables shows in the next Bind.
  std::shared_ptr<HidingCustomization> customization = std::make_shared<HidingCustomization>();
};

TEST_F(EntityBindingTest, ALinkWithoutAnOpenProjectIsRefused) {
  HRESULT hr = S_OK;
  const CRemApiLinkXPtr notConnected;
  Bind(hr, &notConnected);
  EXPECT_EQ(Error(hr), std::make_pair(1021u, std::u16string(u"Project is not connected.")));

  // This link has a login and a user session, but for project OTHER, so it gets past the 1021
  // check and fails later with 5010.
  CRemApiLinkXPtr elsewhere;
  elsewhere.NewContext();
  elsewhere.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"ann"), CBstr(), 0, 0,
                                                                CBstr(), CBstr(), CBstr(), CBstr());
  elsewhere.Context()->userSession = std::make_unique<CQvUserSession>(
      elsewhere.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"D"), CBstr(u"OTHER"), CBstr(), CBstr(u"8"),
      CBstr(), 0, CBstr());
  Bind(hr, &elsewhere);
  EXPECT_EQ(Error(hr), std::make_pair(5010u, std::u16string(u"Invalid project data pointer.")));

  // The link itself is good this time and the maker's creation fails. The code is again 5010, so
  // only the text tells the two failures apart.
  session.maker->createResult = E_FAIL;
  Bind(hr);
  EXPECT_EQ(Error(hr),
            std::make_pair(5010u, std::u16string(u"This object is unknown or not supported by the function")));
}

TEST_F(EntityBindingTest, DataHidingAppliesToTheTablesTheCustomizationNames) {
  struct Case {
    std::vector<std::u16string> tables;
    HRESULT result;
    const char16_t* summary;
  };
  // Table names are compared without regard to case, so bug hides the summary of a BUG. An empty
  // name fails the bind only if the walk reaches it: TEST then blank gives 5010, while BUG then
  // blank succeeds because BUG matched first.
  const Case cases[] = {
      {{}, S_OK, u"Crash"},
      {{u"TEST", u"REQ"}, S_OK, u"Crash"},
      {{u"TEST", u"bug"}, S_OK, u""},
      // The walk stops at the entity's table.
      {{u"BUG", u""}, S_OK, u""},
      {{u"TEST", u""}, qv::core::ProductHResult(5010), nullptr},
  };
  for (const Case& c : cases) {
    customization->tables = c.tables;
    HRESULT hr = S_OK;
    auto entity = Bind(hr);
    EXPECT_EQ(hr, c.result) << c.tables.size();
    if (c.summary) {
      EXPECT_EQ(Text(*entity, u"BG_SUMMARY").Str(), c.summary) << c.tables.size();
    }
  }
}

TEST_F(EntityBindingTest, AReadTakesTheRecordAListLeftInTheDataCacheOnce) {
  HRESULT hr = S_OK;
  auto entity = Bind(hr);
  ASSERT_EQ(hr, S_OK);
  // A list leaves its records under the items' key texts.
  const CBstr seven(u"DOMAIN:D~PROJECT:FIELDS~TYPE:BUG~ID:7");
  // The entry carries all the fields of group 0, so the read below needs no load from the
  // services.
  session.project->PutDataCacheEntry(u"BUG", seven,
                                     u"{BG_STATUS:Listed,BG_SUMMARY:x,BG_ESTIMATE:1,BG_SMALL:2,BG_ATTACHMENT:N}");
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"Listed");
  EXPECT_EQ(services.loads, 0);
  CBstr left;
  // A result of 1 means no entry was left: the read removed it. The take at the end of this test
  // returns 0 because the entry for id 8 is still there.
  EXPECT_EQ(session.project->TakeDataCacheEntry(u"BUG", seven, left), 1);
  VARIANT id;
  VariantInit(&id);
  // The cached record has no ID and its key is a text, yet the entity keeps the number it was
  // bound with.
  ASSERT_EQ(entity->get_ID(&id), S_OK);
  EXPECT_EQ(id.vt, VT_I4);
  EXPECT_EQ(id.lVal, 7);

  // Another entity's record stays for that entity.
  const CBstr eight(u"DOMAIN:D~PROJECT:FIELDS~TYPE:BUG~ID:8");
  session.project->PutDataCacheEntry(u"BUG", eight, u"{BG_STATUS:Other}");
  EXPECT_EQ(Text(*entity, u"BG_STATUS").Str(), u"Listed");
  EXPECT_EQ(session.project->TakeDataCacheEntry(u"BUG", eight, left), 0);
}

}  // namespace
}  // namespace qv::testing
