// The events other objects send an entity, over the fake services and a
// server that holds nothing.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/framework/entity_server/entity_fetch_lock.h"
#include "tests/client/framework/entity_fetch_lock/stub_server.h"
#include "tests/client/framework/entity_object/entity_fixture.h"

namespace qv::testing {
namespace {

class EntityNotify : public EntityTest {
 protected:
  HRESULT Notify(CQvBaseField& entity, LONG code, const CBstr& parameter, CBstr* answer = nullptr,
                 HRESULT mayChange = S_OK) {
    CBstr ignored;
    return fetch.Notify(entity, code, parameter, answer ? *answer : ignored, true,
                        [&](const CBstr& field, const CBstr& loaded, const CBstr& current) {
                          asked.push_back({field.Str(), loaded.Str(), current.Str()});
                          return mayChange;
                        });
  }

  // The changes the permissions were asked about: field, as loaded, now.
  std::vector<std::vector<std::u16string>> asked;

  StubServer server;
  CEntityFetchAndLock fetch{server};
};

TEST_F(EntityNotify, AttachmentsAddedAndRemoved) {
  auto entity = Make();
  CBstr answer;
  ASSERT_EQ(Notify(*entity, 6, u"", &answer), S_OK);
  EXPECT_EQ(answer, u"0");
  struct Step {
    LONG code;
    const char16_t* parameter;
    const char16_t* column;  // the attachment column after the event
  };
  const Step steps[] = {{4, u"", u"Y"}, {5, u"2", u"Y"}, {5, u"", u"Y"}, {5, u"0", u"N"}, {4, u"1", u"Y"}};
  for (const Step& step : steps) {
    ASSERT_EQ(Notify(*entity, step.code, step.parameter), S_OK);
    EXPECT_EQ(Text(*entity, u"BG_ATTACHMENT"), step.column) << step.code << " " << std::u16string(step.parameter).size();
    EXPECT_FALSE(entity->IsFieldModified(u"BG_ATTACHMENT"));
  }
  ASSERT_EQ(Notify(*entity, 6, u"", &answer), S_OK);
  EXPECT_EQ(answer, u"1");
  // A type without an attachment column has none.
  type.attachmentColumn = CBstr();
  auto plain = Make();
  ASSERT_EQ(Notify(*plain, 6, u"", &answer), S_OK);
  EXPECT_EQ(answer, u"0");
  EXPECT_EQ(Notify(*plain, 4, u""), S_OK);
}

TEST_F(EntityNotify, ValuesFieldsAndRefresh) {
  auto entity = Make();
  ASSERT_EQ(Notify(*entity, 12, u"{BG_STATUS:Fixed,BG_SUMMARY:Hang}"), S_OK);
  EXPECT_EQ(Text(*entity, u"BG_STATUS"), u"Fixed");
  EXPECT_EQ(services.loads, 0);
  CBstr answer;
  ASSERT_EQ(Notify(*entity, 17, u"BG_SUMMARY", &answer), S_OK);
  EXPECT_EQ(answer, u"Hang");
  EXPECT_TRUE(FAILED(Notify(*entity, 17, u"BG_NOPE", &answer)));
  // A name that is no field is asked of the entity's related data.
  services.relatedData[17] = u"{BG_NOPE:linked}";
  ASSERT_EQ(Notify(*entity, 17, u"BG_NOPE", &answer), S_OK);
  EXPECT_EQ(answer, u"linked");

  // Refresh: the values go; "1" drops the cached record as well.
  // Nothing to unlock: the type has no version stamp.
  ASSERT_EQ(Notify(*entity, 13, u"0"), S_FALSE);
  EXPECT_FALSE(entity->IsFieldLoaded(u"BG_STATUS"));
  EXPECT_TRUE(server.dropped.empty());
  ASSERT_EQ(Notify(*entity, 13, u"1"), S_FALSE);
  EXPECT_EQ(server.dropped, std::vector<CBstr>{u"BUG/7"});
  EXPECT_EQ(Text(*entity, u"BG_STATUS"), u"New");
  EXPECT_EQ(Notify(*entity, 99, u"x"), S_OK);
}

TEST_F(EntityNotify, AFieldTheUserMayNotChangeUnlocksTheEntity) {
  type.versionStampColumn = u"BG_STATUS";
  auto entity = Make();
  server.lockAnswer = u"{BUG_7:\"{LOCKED:Y,LK_USER:alice,LK_LOCK_TIME_OUT:1}\"}";
  ASSERT_EQ(fetch.LockEntity(*entity), S_OK);
  EXPECT_EQ(Notify(*entity, 18, u"BG_SUMMARY"), S_OK);
  ASSERT_EQ(server.calls.size(), 1u);
  const HRESULT refused = Notify(*entity, 18, u"BG_SUMMARY", nullptr, static_cast<HRESULT>(0x80040000 + 1300));
  EXPECT_EQ(Error(refused),
            std::make_pair(1300u, std::u16string(u"You do not have the required permissions to execute this action.")));
  ASSERT_EQ(server.calls.size(), 2u);
  EXPECT_EQ(server.calls[1].call, LockCall::kUnlock);
  EXPECT_FALSE(entity->LockState().Locked());
}

// The related data a lock answer carries beside the fresh values is kept
// for the entity, also when it brings no values.
TEST_F(EntityNotify, TheRelatedDataOfALockAnswerIsKeptForTheEntity) {
  type.versionStampColumn = u"BG_STATUS";
  auto entity = Make();
  CFrec lock;
  lock.Add(u"LOCKED", u"Y");
  lock.Add(u"LK_USER", u"alice");
  CFrec data;
  data.Add(u"RELATED_DATA", u"{CODE:17,DATA:x}");
  CFrec answer;
  answer.Add(u"BUG_7", lock.WriteText());
  answer.Add(u"BUG_7_DATA", data.WriteText());
  server.lockAnswer = answer.WriteText().Str();
  bool changed = true;
  ASSERT_EQ(fetch.LockEntityReportingChange(*entity, changed), S_OK);
  EXPECT_FALSE(changed);
  EXPECT_EQ(server.relatedData, std::vector<std::u16string>{entity->GetKeyText().Str() + u"/{CODE:17,DATA:x}"});
}

TEST_F(EntityNotify, TheChangeAskedAboutRunsFromTheLoadedTextToTheEntitysOwn) {
  auto entity = Make();
  // A field not read yet is read first; a changed one names both texts.
  ASSERT_EQ(Notify(*entity, 18, u"BG_SUMMARY"), S_OK);
  EXPECT_EQ(services.loadedGroups, std::vector<int>{0});
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Fixed"), S_OK);
  ASSERT_EQ(Notify(*entity, 18, u"bg_status"), S_OK);
  // A name that is no field has no texts: the permissions judge the name.
  ASSERT_EQ(Notify(*entity, 18, u"BG_NOPE"), S_OK);
  EXPECT_EQ(asked, (std::vector<std::vector<std::u16string>>{{u"BG_SUMMARY", u"Crash", u"Crash"},
                                                             {u"bg_status", u"New", u"Fixed"},
                                                             {u"BG_NOPE", u"", u""}}));
}

// Both texts are read the same way: a memo the session reads as plain
// text is unchanged while the entity holds what it loaded, and a changed
// one runs from the plain text it had.
TEST_F(EntityNotify, AnUnchangedMemoIsNoChangeWhereMemosReadAsPlainText) {
  group0.push_back(u"BG_DESCRIPTION");
  services.properties[u"BG_DESCRIPTION"][u"SF_COLUMN_TYPE"] = u"memo";
  services.htmlMemo = true;
  auto entity = Make();
  entity->SetLoadedFieldValue(u"BG_DESCRIPTION", u"<html><body>one<br />two</body></html>");
  ASSERT_EQ(Notify(*entity, 18, u"BG_DESCRIPTION"), S_OK);
  ASSERT_EQ(Put(*entity, u"BG_DESCRIPTION", u"three"), S_OK);
  ASSERT_EQ(Notify(*entity, 18, u"BG_DESCRIPTION"), S_OK);
  EXPECT_EQ(asked, (std::vector<std::vector<std::u16string>>{{u"BG_DESCRIPTION", u"one\r\ntwo", u"one\r\ntwo"},
                                                             {u"BG_DESCRIPTION", u"one\r\ntwo", u"three"}}));
}

}  // namespace
}  // namespace qv::testing
