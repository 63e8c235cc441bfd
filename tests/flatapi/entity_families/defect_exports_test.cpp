// The defect exports against the real stack; deletion asks the right
// first.
#include <string>

#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/text/utf.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"

namespace qv::flatapi {
namespace {

using DefectExports = EntityFamilies;

// Without a connection: 1, except the deletion, which is refused (70).
// The reads, the field size and the cursor ask the object model in legacy
// mode too, so they also answer 1 there.
TEST_F(DefectExports, WithoutAConnection) {
  for (const bool legacy : {false, true}) {
    ProcessState::Instance().SetLegacyMode(legacy);
    Buffer value;
    int32_t number = -5;
    const struct {
      const char* name;
      int32_t result;
    } calls[] = {
        {"GetBugValue", QvAPI_GetBugValue(1, "BG_SUMMARY", value)},
        {"GetBugFieldSize", QvAPI_GetBugFieldSize("BG_SUMMARY", &number)},
        {"BugListMove", QvAPI_BugListMove(1, &number)},
    };
    for (const auto& call : calls) EXPECT_EQ(call.result, 1) << call.name << " legacy " << legacy;
    EXPECT_EQ(number, -5);
    EXPECT_TRUE(value.Untouched());
  }
  ProcessState::Instance().SetLegacyMode(false);
  int32_t key = -5;
  EXPECT_EQ(QvAPI_CreateBug(&key), 1);
  EXPECT_EQ(QvAPI_SetBugValue(1, "BG_SUMMARY", "x"), 1);
  EXPECT_EQ(key, -5);
  EXPECT_EQ(QvAPI_DeleteBug(1), 70);
  EXPECT_EQ(LastError(), "Access denied.");
}

// A new defect, its fields each posted, read back by column and label; a
// long value is cut at a whole character and answered 2 with no text.
TEST_F(DefectExports, CreatesWritesAndReadsDefects) {
  Hold(10, 0);
  int32_t key = -1;
  ASSERT_EQ(QvAPI_CreateBug(&key), 0) << LastError();
  ASSERT_GT(key, 2);
  EXPECT_TRUE(HasRow(u"BUG", key));
  ASSERT_EQ(QvAPI_SetBugValue(key, "BG_SUMMARY", "Menu freezes"), 0) << LastError();
  EXPECT_EQ(Stored(u"BUG", u"BG_BUG_ID", key, u"BG_SUMMARY"), u"Menu freezes");
  ASSERT_EQ(QvAPI_SetBugValue(key, "BG_STATUS", "Open"), 0) << LastError();
  EXPECT_EQ(Stored(u"BUG", u"BG_BUG_ID", key, u"BG_STATUS"), u"Open");
  EXPECT_EQ(Stored(u"BUG", u"BG_BUG_ID", key, u"BG_SUMMARY"), u"Menu freezes");

  for (const char* field : {"BG_SUMMARY", "bg_summary", "Summary"}) {
    Buffer value;
    EXPECT_EQ(QvAPI_GetBugValue(1, field, value), 0) << field << ": " << LastError();
    EXPECT_EQ(value.str(), "Crash on start") << field;
  }

  const std::string memo = std::string(1021, 'd') + "\xC3\xA9" + std::string(200, 'e');
  store_.Update(u"BUG", 2, u"BG_DESCRIPTION", qv::text::Utf8ToUtf16(memo));
  Buffer value;
  EXPECT_EQ(QvAPI_GetBugValue(2, "BG_DESCRIPTION", value), 2);
  EXPECT_EQ(value.str(), std::string(1021, 'd'));
  EXPECT_EQ(LastError(), "");
}

// Deletion asks the right first: a user without it is answered 70 and the
// server is never asked to remove; an administrator removes the defect.
TEST_F(DefectExports, DeletesOnlyWithTheRight) {
  Hold(10, 0, false);
  const std::size_t removals = Requests(u"DeleteBug");
  EXPECT_EQ(QvAPI_DeleteBug(2), 70);
  EXPECT_EQ(LastError(), "Access denied.");
  EXPECT_TRUE(HasRow(u"BUG", 2));
  EXPECT_EQ(Requests(u"DeleteBug"), removals);
}

TEST_F(DefectExports, AnAdministratorDeletes) {
  Hold(10, 0);
  EXPECT_EQ(QvAPI_DeleteBug(2), 0) << LastError();
  EXPECT_FALSE(HasRow(u"BUG", 2));
  EXPECT_TRUE(HasRow(u"BUG", 1));
}

TEST_F(DefectExports, FieldSizesAndLists) {
  Hold(9, 2);
  int32_t size = -7;
  EXPECT_EQ(QvAPI_GetBugFieldSize("bg_summary", &size), 0) << LastError();
  EXPECT_EQ(size, 255);
  size = -7;
  EXPECT_EQ(QvAPI_GetBugFieldSize("Summary", &size), 2);
  EXPECT_EQ(LastError(), "Field not found");
  EXPECT_EQ(size, -7);

  int32_t count = -1;
  ASSERT_EQ(QvAPI_CreateBugList("SELECT BG_BUG_ID FROM BUG ORDER BY BG_BUG_ID DESC", &count), 0) << LastError();
  EXPECT_EQ(count, 2);
  const struct {
    int32_t direction;
    int32_t key;
  } moves[] = {{0, 2}, {1, 1}, {3, 2}, {4, 1}};
  for (const auto& m : moves) {
    int32_t key = -1;
    EXPECT_EQ(QvAPI_BugListMove(m.direction, &key), 0) << LastError();
    EXPECT_EQ(key, m.key) << m.direction;
  }
  Hold(10, 0);
  EXPECT_EQ(QvAPI_CreateBugList("SELECT BG_BUG_ID FROM BUG", &count), 2);
  EXPECT_EQ(LastError(), "Error: QvAPI_CreateTestList: this method is deprecated.From versions 'Halcyra' (10.00) and above.");
}

}  // namespace
}  // namespace qv::flatapi
