// The test-set exports and the user family, against the real stack.
#include <cstring>
#include <string>

#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/text/utf.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"

namespace qv::flatapi {
namespace {

using TestSetExports = EntityFamilies;

// Without a connection: 1 and nothing written, the last error empty.
TEST_F(TestSetExports, WithoutAConnection) {
  ProcessState::Instance().SetServerVersion(900);
  Buffer value;
  int32_t key = -5;
  int32_t size = 20;
  const struct {
    const char* name;
    int32_t result;
  } calls[] = {
      {"CycleExists", QvAPI_CycleExists("Sprint 0")},
      {"CreateCycle", QvAPI_CreateCycle("Sprint 9")},
      {"SetCycleValue", QvAPI_SetCycleValue("Sprint 0", "CY_DESCRIPTION", "x")},
      {"GetCycleValue", QvAPI_GetCycleValue("Sprint 0", "CY_DESCRIPTION", value)},
      {"GetCycleFieldSize", QvAPI_GetCycleFieldSize("CY_CYCLE", &key)},
      {"CycleListMove", QvAPI_CycleListMove(1, value)},
      {"CycleIDListMove", QvAPI_CycleIDListMove(1, &key)},
      {"GetCycleIDByName", QvAPI_GetCycleIDByName("Sprint 0", &key)},
      {"GetCycleNameByID", QvAPI_GetCycleNameByID(21, &size, value)},
      {"GetUserPermission", QvAPI_GetUserPermission("ac_delete_bug", &key)},
  };
  for (const auto& call : calls) EXPECT_EQ(call.result, 1) << call.name;
  EXPECT_EQ(key, -5);
  EXPECT_EQ(size, 20);
  EXPECT_TRUE(value.Untouched());
  EXPECT_EQ(LastError(), "");
}

// Found by name (quoted: an apostrophe is part of the name), a missing one
// is -1 for the check and a negative id for the name's look-up.
TEST_F(TestSetExports, ChecksAndFindsTestSetsByName) {
  Hold(7, 9);
  const struct {
    const char* name;
    int32_t exists;
    int32_t id;
  } cases[] = {{"Sprint 0", 0, 21}, {"O'Brien", 0, 22}, {"Sprint", -1, -1}, {"Nobody' OR 'x", -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(QvAPI_CycleExists(c.name), c.exists) << c.name;
    int32_t id = 99;
    EXPECT_EQ(QvAPI_GetCycleIDByName(c.name, &id), 0) << c.name;
    if (c.id >= 0) {
      EXPECT_EQ(id, c.id) << c.name;
    } else {
      EXPECT_LT(id, 0) << c.name;
    }
  }
  EXPECT_EQ(LastError(), "");
}

// A new test set through the project's own factory, written and read back
// by column and label; a missing one is "Wrong TestSet name".
TEST_F(TestSetExports, CreatesWritesAndReadsTestSets) {
  Hold(7, 9);
  ASSERT_EQ(QvAPI_CreateCycle("Sprint 1"), 0) << LastError();
  ASSERT_EQ(QvAPI_CycleExists("Sprint 1"), 0);
  int32_t id = -1;
  ASSERT_EQ(QvAPI_GetCycleIDByName("Sprint 1", &id), 0);
  EXPECT_EQ(Stored(u"CYCLE", u"CY_CYCLE_ID", id, u"CY_CYCLE"), u"Sprint 1");

  ASSERT_EQ(QvAPI_SetCycleValue("Sprint 1", "CY_DESCRIPTION", "Second sprint"), 0) << LastError();
  EXPECT_EQ(Stored(u"CYCLE", u"CY_CYCLE_ID", id, u"CY_DESCRIPTION"), u"Second sprint");
  for (const char* field : {"CY_DESCRIPTION", "cy_description", "Conditions"}) {
    Buffer value;
    EXPECT_EQ(QvAPI_GetCycleValue("Sprint 1", field, value), 0) << field << ": " << LastError();
    EXPECT_EQ(value.str(), "Second sprint") << field;
  }

  Buffer untouched;
  EXPECT_EQ(QvAPI_SetCycleValue("Nobody", "CY_DESCRIPTION", "x"), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name: Nobody");
  EXPECT_EQ(QvAPI_GetCycleValue("Nobody", "CY_DESCRIPTION", untouched), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nobody");
  EXPECT_TRUE(untouched.Untouched());
}

// A value longer than the buffer: its first 1022 bytes, never half a
// character, and still 0.
TEST_F(TestSetExports, ALongValueIsCutAndStillAnswers0) {
  Hold(7, 9);
  const std::string memo = std::string(1021, 'm') + "\xC3\xA9" + std::string(100, 'n');
  store_.Update(u"CYCLE", 21, u"CY_DESCRIPTION", qv::text::Utf8ToUtf16(memo));
  Buffer value;
  EXPECT_EQ(QvAPI_GetCycleValue("Sprint 0", "CY_DESCRIPTION", value), 0) << LastError();
  EXPECT_EQ(value.str(), std::string(1021, 'm'));
}

TEST_F(TestSetExports, FieldSizes) {
  Hold(7, 9);
  int32_t size = -7;
  EXPECT_EQ(QvAPI_GetCycleFieldSize("cy_description", &size), 0) << LastError();
  EXPECT_EQ(size, 4000);
  size = -7;
  EXPECT_EQ(QvAPI_GetCycleFieldSize("TS_NAME", &size), 2);
  EXPECT_EQ(size, -7);
  EXPECT_EQ(LastError(), "Field not found");
}

// The list cursor over the host's statement: names (cut to 254 bytes) and
// ids of the records reached.
TEST_F(TestSetExports, ListsTestSetsBySql) {
  store_.Update(u"CYCLE", 22, u"CY_CYCLE", qv::text::Utf8ToUtf16(std::string(300, 'L')));
  Hold(9, 2);
  int32_t size = -1;
  ASSERT_EQ(QvAPI_CreateCycleList("SELECT CY_CYCLE_ID, CY_CYCLE FROM CYCLE WHERE CY_CYCLE_ID > 0 ORDER BY CY_CYCLE_ID",
                                  &size), 0) << LastError();
  EXPECT_EQ(size, 2);
  char name[255];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(QvAPI_CycleListMove(5, name), 0) << LastError();
  EXPECT_STREQ(name, "Sprint 0");
  int32_t id = -1;
  EXPECT_EQ(QvAPI_CycleIDListMove(1, &id), 0) << LastError();
  EXPECT_EQ(id, 22);
  EXPECT_EQ(QvAPI_CycleListMove(0, name), 0);
  EXPECT_EQ(std::string(name), std::string(254, 'L'));
  Hold(10, 0);
  EXPECT_EQ(QvAPI_CreateCycleList("SELECT CY_CYCLE_ID FROM CYCLE", &size), 2);
  EXPECT_EQ(LastError(), "Error: QvAPI_CreateTestList: this method is deprecated.From versions 'Halcyra' (10.00) and above.");
}

// From 800 on the name comes with its folder's path; a small buffer gets
// what fits and learns the size needed.
TEST_F(TestSetExports, NamesTestSetsById) {
  // The same test set at 790 and at 800.
  const struct {
    long major;
    int32_t room;
    const char* name;
    int32_t needed;
  } cases[] = {
      {7, 1023, "Sprint 0", 9},
      {7, 4, "Spr", 9},
      {8, 1023, "Root\\Nightly\\Sprint 0", 22},
      {8, 5, "Root", 22},
  };
  for (const auto& c : cases) {
    Hold(c.major, c.major == 7 ? 9 : 0);
    Buffer name;
    int32_t size = c.room;
    EXPECT_EQ(QvAPI_GetCycleNameByID(21, &size, name), 0) << c.major << ": " << LastError();
    EXPECT_EQ(name.str(), c.name) << c.major << " " << c.room;
    EXPECT_EQ(size, c.needed) << c.major << " " << c.room;
  }
}

// The user functions do nothing and say nothing; the permission is the
// object model's answer for the connected user.
TEST_F(TestSetExports, UserFunctionsAndThePermission) {
  Hold(7, 9, false);
  ProcessState::Instance().SetLastErrorText("earlier");
  Buffer value;
  int32_t number = -3;
  const struct {
    const char* name;
    int32_t result;
  } calls[] = {
      {"UserExists", QvAPI_UserExists("alice")},
      {"CreateUser", QvAPI_CreateUser("alice")},
      {"SetUserValue", QvAPI_SetUserValue("alice", "US_EMAIL", "a@b")},
      {"GetUserValue", QvAPI_GetUserValue("alice", "US_EMAIL", value)},
      {"GetUserFieldSize", QvAPI_GetUserFieldSize("US_EMAIL", &number)},
      {"CreateUserList", QvAPI_CreateUserList("SELECT 1", &number)},
      {"UserListMove", QvAPI_UserListMove(1, value)},
  };
  for (const auto& call : calls) EXPECT_EQ(call.result, 2) << call.name;
  EXPECT_TRUE(value.Untouched());
  EXPECT_EQ(number, -3);
  EXPECT_EQ(LastError(), "");

  // The sample account (not an administrator) may not delete defects, but
  // may capture baselines.
  const struct {
    const char* action;
    int32_t allowed;
  } cases[] = {{"ac_delete_bug", 0}, {"ac_capture_baseline", 1}};
  for (const auto& c : cases) {
    int32_t allowed = -1;
    EXPECT_EQ(QvAPI_GetUserPermission(c.action, &allowed), 0) << c.action << ": " << LastError();
    EXPECT_EQ(allowed, c.allowed) << c.action;
  }
}

// In legacy mode nobody is answered "allowed" unasked, and the look-ups by
// name and id are not there. (The host reads the legacy server's last
// error in legacy mode; the library's own is looked at here.)
TEST_F(TestSetExports, LegacyModeAnswersNotSupported) {
  ProcessState::Instance().SetLegacyMode(true);
  int32_t allowed = 1;
  EXPECT_EQ(QvAPI_GetUserPermission("ac_delete_bug", &allowed), 2);
  EXPECT_EQ(allowed, 0);
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "QvAPI_GetUserPermission is not supported in Qv6.*");
  int32_t id = 5;
  EXPECT_EQ(QvAPI_GetCycleIDByName("Sprint 0", &id), 2);
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "QvAPI_GetCycleIDByName is not supported in Qv6.*");
  int32_t size = 10;
  Buffer name;
  EXPECT_EQ(QvAPI_GetCycleNameByID(21, &size, name), 2);
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "QvAPI_GetCycleNameByID is not supported in Qv6.*");
  EXPECT_EQ(id, 5);
  EXPECT_TRUE(name.Untouched());
}

}  // namespace
}  // namespace qv::flatapi
