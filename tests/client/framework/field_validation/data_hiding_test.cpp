// Fields hidden from users none of whose groups may see them.
#include <gtest/gtest.h>

#include "client/framework/field_validation/data_hiding.h"
#include "tests/client/framework/fields/fields_fixture.h"

namespace {

using qv::testing::Field;
using qv::testing::FieldsSession;

// The project's rows, and the login's DATA_HIDING_MODE.
bool Hidden(const char16_t* userMask, const char16_t* column, const char16_t* mode = u"on", bool table = true) {
  FieldsSession session(userMask);
  session.customization->rows = {
      Field(u"BG_SECRET", u"BUG", {{u"SF_SUPPORTS_DATAHIDING", u"y"}, {u"SF_IS_VISIBLE_FOR_GROUPS", u"1"}}),
      Field(u"BG_OPEN", u"BUG", {{u"SF_SUPPORTS_DATAHIDING", u"Y"}, {u"SF_IS_VISIBLE_FOR_GROUPS", u"0"}}),
      Field(u"BG_PLAIN", u"BUG", {{u"SF_IS_VISIBLE_FOR_GROUPS", u"1"}}),
  };
  // The session keeps the login it was made with: both are made again.
  const CBstr params = CBstr(u"{PARAM_NAME:DATA_HIDING_MODE,PARAM_VALUE:") + CBstr(mode) + CBstr(u"}");
  CRemApiContext& context = *session.link.Context();
  context.userSession.Reset();
  context.loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"ann"), CBstr(), 0, 0, params,
                                                   CBstr(), CBstr(), CBstr());
  context.userSession = std::make_unique<CQvUserSession>(context.loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"D"),
                                                         CBstr(u"FIELDS"), CBstr(), CBstr(userMask), CBstr(), 0,
                                                         CBstr());
  const auto fields = session.Metadata();
  return IsHiddenField(*fields, session.link, CBstr(column), table);
}

TEST(DataHidingTest, HiddenFromUsersOfOtherGroups) {
  struct Case {
    const char16_t* userMask;
    const char16_t* column;
    const char16_t* mode;
    bool table;
    bool hidden;
  } cases[] = {
      {u"2", u"BG_SECRET", u"on", true, true},
      {u"3", u"BG_SECRET", u"on", true, false},
      {u"1", u"BG_SECRET", u"ON", true, false},
      {u"2", u"BG_OPEN", u"on", true, false},     // "0" is never hidden
      {u"2", u"BG_PLAIN", u"on", true, false},    // the field does not support hiding
      {u"2", u"BG_SECRET", u"off", true, false},  // hiding is off
      {u"2", u"BG_SECRET", u"on", false, false},  // the table does not support it
      {u"2", u"BG_NOTHING", u"on", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hidden(c.userMask, c.column, c.mode, c.table), c.hidden)
        << CBstr(c.userMask).Str().size() << " " << CBstr(c.column).GetLength();
  }
}

}  // namespace
