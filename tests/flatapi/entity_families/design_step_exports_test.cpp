// The design-step exports against the real stack. Test 7's steps are
// stored out of order: IDs 2, 5 and 6 stand third, second and first.
#include <string>

#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"

namespace qv::flatapi {
namespace {

class DesignStepExports : public EntityFamilies {
 protected:
  void SetUp() override {
    EntityFamilies::SetUp();
    const struct {
      long long id;
      const char16_t* name;
      const char16_t* order;
    } steps[] = {{2, u"Third", u"3"}, {5, u"Second", u"2"}, {6, u"First", u"1"}};
    for (const auto& s : steps) {
      store_.Insert(u"DESSTEPS", s.id,
                    {{u"DS_TEST_ID", u"7"}, {u"DS_STEP_NAME", s.name}, {u"DS_DESCRIPTION", u""},
                     {u"DS_STEP_ORDER", s.order}, {u"DS_VER_STAMP", u"1"}});
    }
  }
};

TEST_F(DesignStepExports, WithoutAConnection) {
  ProcessState::Instance().SetServerVersion(1000);
  Buffer value;
  int32_t number = -5;
  const struct {
    const char* name;
    int32_t result;
  } calls[] = {
      {"CreateDesStep", QvAPI_CreateDesStep(7, "S", "D", &number)},
      {"DeleteDesStep", QvAPI_DeleteDesStep(7, 2)},
      {"SetDesStepValue", QvAPI_SetDesStepValue(7, 2, "DS_STEP_NAME", "x")},
      {"GetDesStepValue", QvAPI_GetDesStepValue(7, 2, "DS_STEP_NAME", value)},
      {"GetDesStepFieldSize", QvAPI_GetDesStepFieldSize("DS_STEP_NAME", &number)},
      {"DesStepListMove", QvAPI_DesStepListMove(1, &number, &number)},
  };
  for (const auto& call : calls) EXPECT_EQ(call.result, 1) << call.name;
  EXPECT_EQ(number, -5);
  EXPECT_TRUE(value.Untouched());
}

// From 900 (9.1) on a step's number is its place in the step order, before
// it is its ID.
TEST_F(DesignStepExports, AStepIsNamedByItsOrderFrom900) {
  const struct {
    long major;
    long minor;
    long long changed;
    const char* read;
  } cases[] = {{9, 1, 5, "Second"}, {10, 0, 5, "Second"}, {9, 0, 2, "Third"}, {8, 0, 2, "Third"}};
  for (const auto& c : cases) {
    for (const long long id : {2LL, 5LL, 6LL}) store_.Update(u"DESSTEPS", id, u"DS_DESCRIPTION", u"");
    Hold(c.major, c.minor);
    // A text of its own each time: the session's steps still hold the last one.
    const std::string text = "changed " + std::to_string(c.major) + "." + std::to_string(c.minor);
    ASSERT_EQ(QvAPI_SetDesStepValue(7, 2, "DS_DESCRIPTION", text.c_str()), 0) << c.major << ": " << LastError();
    for (const long long id : {2LL, 5LL, 6LL}) {
      EXPECT_EQ(Stored(u"DESSTEPS", u"DS_ID", id, u"DS_DESCRIPTION"),
                id == c.changed ? std::u16string(text.begin(), text.end()) : u"")
          << c.major << " " << id;
    }
    Buffer value;
    ASSERT_EQ(QvAPI_GetDesStepValue(7, 2, "DS_STEP_NAME", value), 0) << c.major << ": " << LastError();
    EXPECT_EQ(value.str(), c.read) << c.major;
  }
  // No step there: the object model's answer, for a number and a place.
  for (const long major : {8L, 10L}) {
    Hold(major, 0);
    Buffer value;
    EXPECT_EQ(QvAPI_GetDesStepValue(7, 99, "DS_STEP_NAME", value), 2) << major;
    EXPECT_FALSE(LastError().empty()) << major;
    EXPECT_TRUE(value.Untouched());
    EXPECT_EQ(QvAPI_SetDesStepValue(7, 99, "DS_STEP_NAME", "x"), 2) << major;
  }
}

// Made with its texts (also empty ones), removed by its ID, walked by the
// host's statement; a long value is cut and still read.
TEST_F(DesignStepExports, CreatesDeletesAndWalksSteps) {
  // Lists of the host's statements end with 10.00.
  Hold(9, 2);
  int32_t empty = -1, named = -1;
  ASSERT_EQ(QvAPI_CreateDesStep(7, "", "", &empty), 0) << LastError();
  ASSERT_EQ(QvAPI_CreateDesStep(8, "Open", "Click the door", &named), 0) << LastError();
  EXPECT_EQ(Stored(u"DESSTEPS", u"DS_ID", empty, u"DS_STEP_NAME"), u"");
  EXPECT_EQ(Stored(u"DESSTEPS", u"DS_ID", empty, u"DS_TEST_ID"), u"7");
  EXPECT_EQ(Stored(u"DESSTEPS", u"DS_ID", named, u"DS_STEP_NAME"), u"Open");
  EXPECT_EQ(Stored(u"DESSTEPS", u"DS_ID", named, u"DS_DESCRIPTION"), u"Click the door");

  int32_t size = -1;
  ASSERT_EQ(QvAPI_CreateDesStepList("SELECT DS_TEST_ID, DS_ID AS DS_STEP_ID FROM DESSTEPS ORDER BY DS_ID", &size), 0)
      << LastError();
  EXPECT_EQ(size, 5);
  int32_t test = -1, step = -1;
  ASSERT_EQ(QvAPI_DesStepListMove(4, &test, &step), 0) << LastError();
  EXPECT_EQ(test, 8);
  EXPECT_EQ(step, named);

  ASSERT_EQ(QvAPI_DeleteDesStep(8, named), 0) << LastError();
  EXPECT_FALSE(HasRow(u"DESSTEPS", named));

  Hold(8, 0);
  store_.Update(u"DESSTEPS", 6, u"DS_DESCRIPTION", std::u16string(1100, u'd'));
  Buffer value;
  ASSERT_EQ(QvAPI_GetDesStepValue(7, 6, "DS_DESCRIPTION", value), 0) << LastError();
  EXPECT_EQ(value.str(), std::string(1022, 'd'));
  ASSERT_EQ(QvAPI_GetDesStepFieldSize("DS_STEP_NAME", &size), 0) << LastError();
  EXPECT_GT(size, 0);
  EXPECT_EQ(QvAPI_GetDesStepFieldSize("DS_NO_SUCH", &size), 2);
  EXPECT_EQ(LastError(), "Field not found");
}

}  // namespace
}  // namespace qv::flatapi
