/*
 * These tests build CLoginInfo objects directly from record texts, with no link or server. They
 * check how site parameters are parsed and looked up, when last-login data joins them, and which
 * flags follow from the user kind. The helpers write the texts with CFrec, and MakeLogin fills in
 * the fixed arguments.
 */
#include "client/core/link/login_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"

namespace {

// The date is present but empty, so a test can tell an empty value from a missing one.
CBstr LastLogin() {
  CFrec record;
  record.Add(u"NUM_OF_FAILED_ATTEMPT", u"3");
  record.Add(u"LAST_SUCCESSFUL_LOGIN_DATE", u"");
  record.EndRecord();
  return record.GetText();
}

CBstr OneParam(const char16_t* name, const char16_t* value) {
  CFrec record;
  record.Add(u"PARAM_NAME", name);
  record.Add(u"PARAM_VALUE", value);
  record.EndRecord();
  return record.GetText();
}

// Without a last-login argument the login is built as if the server had sent none.
CLoginInfo MakeLogin(LONG kind, const CBstr& params, const CBstr& lastLogin = CBstr()) {
  return CLoginInfo(CBstr(u"http://srv/x"), CBstr(u"alice"), CBstr(u"pw"), kind, 1234, params, CBstr(u"sid"),
                    CBstr(u"skey"), lastLogin);
}

TEST(LoginInfo, SiteParametersAreKeptUnderUpperCaseNames) {
  // The texts are joined into one list of three records. "X" and "x" fold to the same name, so two
  // parameters remain.
  const CBstr params = OneParam(u"disable_Workflow_permissions", u"y") + OneParam(u"X", u"1") + OneParam(u"x", u"2");
  CLoginInfo login = MakeLogin(0, params);
  CBstr value;
  EXPECT_TRUE(login.FindParam(CBstr(u"DISABLE_WORKFLOW_PERMISSIONS"), value));
  EXPECT_EQ(value.Str(), u"y");
  EXPECT_TRUE(login.FindParam(CBstr(u"x"), value));
  EXPECT_EQ(value.Str(), u"2");  // the later record wins
  value = CBstr(u"old");
  EXPECT_FALSE(login.FindParam(CBstr(u"MISSING"), value));
  // A failed lookup empties the out value, so the caller's old text does not survive.
  EXPECT_EQ(value.Str(), u"");
  EXPECT_EQ(login.GetParam(CBstr(u"MISSING"), value), 0);
  CComPtr<IList> names;
  ASSERT_EQ(login.GetParamNames(&names), S_OK);
  LONG count = 0;
  ASSERT_EQ(names->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  const char16_t* expected[] = {u"DISABLE_WORKFLOW_PERMISSIONS", u"X"};
  // The list counts from 1, the expected array from 0.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT name;
    ASSERT_EQ(names->get_Item(i, &name), S_OK);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(qv::BstrView(name.bstrVal), expected[i - 1]);
    VariantClear(&name);
  }
  EXPECT_EQ(login.GetParamNames(nullptr), E_POINTER);
}

// Last-login items become parameters only if the site parameter is yes, in either case, and the
// data was supplied. Each of the three other rows breaks one condition.
TEST(LoginInfo, LastLoginAttemptOnlyWhenTheSiteAsksForIt) {
  struct Case {
    const char16_t* display;  // null: parameter absent
    bool lastLogin;
    bool present;
  };
  const Case cases[] = {
      {u"y", true, true}, {u"N", true, false}, {nullptr, true, false}, {u"Y", false, false},
  };
  for (const Case& c : cases) {
    CLoginInfo login = MakeLogin(0, c.display ? OneParam(u"DISPLAY_LAST_LOGIN_ATTEMPT", c.display) : CBstr(),
                                 c.lastLogin ? LastLogin() : CBstr());
    CBstr value;
    EXPECT_EQ(login.FindParam(CBstr(u"NUM_OF_FAILED_ATTEMPT"), value), c.present);
    if (c.present) {
      EXPECT_EQ(value.Str(), u"3");
    }
    EXPECT_EQ(login.FindParam(CBstr(u"LAST_SUCCESSFUL_LOGIN_DATE"), value), c.present);
    // Empty whether found or not; only the return value above tells the two apart.
    EXPECT_EQ(value.Str(), u"");
  }
}

// A system user starts with the first two flags set and elevation off; kind 1 has neither of the
// two.
TEST(LoginInfo, FlagsFollowTheUserKindAndResetClearsAll) {
  CLoginInfo system = MakeLogin(kSystemUserKind, OneParam(u"A", u"1"));
  EXPECT_EQ(system.PrivilegedFlag(), 1);
  EXPECT_EQ(system.SecondFlag(), 1);
  EXPECT_EQ(system.ElevationFlag(), 0);
  CLoginInfo plain = MakeLogin(1, CBstr());
  EXPECT_EQ(plain.PrivilegedFlag(), 0);
  EXPECT_EQ(plain.SecondFlag(), 0);

  ILoginInfo& info = system;
  // The accessor returns a reference, so the flag is set by assignment. All three flags are then 1
  // before Reset, and a sum of 0 proves each was cleared, provided none is negative.
  info.ElevationFlag() = 1;
  info.Reset();
  EXPECT_EQ(system.PrivilegedFlag() + system.SecondFlag() + system.ElevationFlag(), 0);
  EXPECT_TRUE(info.UserName().IsEmpty());
  EXPECT_TRUE(info.Password().IsEmpty());
  EXPECT_TRUE(info.LoginSessionKey().IsEmpty());
  EXPECT_EQ(system.ServerTime(), 0);
  CBstr value;
  EXPECT_FALSE(system.FindParam(CBstr(u"A"), value));
}

}  // namespace
