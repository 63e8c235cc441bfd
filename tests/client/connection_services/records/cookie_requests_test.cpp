/*
 * Checks the small text builders and readers behind a cookie login. The request builders return
 * record text, which CookieItems parses back into name and value pairs, so the tests compare
 * contents and order and not the raw text. The other tests cover how a session id's text becomes a
 * number, and how the login's parameters decide whether the site authenticates users itself.
 */
#include "client/core/connection/cookie/connection_cookie_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/module/password_scramble.h"

namespace {

using ItemList = std::vector<std::pair<std::u16string, std::u16string>>;

// Expects the text to hold a readable record even when no items were given: the reset mail without
// a name still has to give 1 from ReadRecord and then zero items.
ItemList CookieItems(const CBstr& text) {
  CFrec record(text);
  EXPECT_EQ(record.ReadRecord(), 1);
  ItemList items;
  for (int i = 0; i < record.GetCount(); ++i) items.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  return items;
}

// Runs the product's own scrambler to get the expected value. The tests therefore check that the
// request carries its output, not what that output looks like.
std::u16string Scrambled(const char16_t* password) {
  CBstr out;
  ObfuscatePassword(CBstr(password), out, true);
  return out.Str();
}

TEST(CookieRequests, RecordsCarryOnlyTheItemsGiven) {
  struct Case {
    const char* name;
    CBstr text;
    ItemList items;
  };
  // Empty arguments are treated in two ways. A missing start time is still sent as an empty
  // START_TIME, while a missing user name or cipher drops its item altogether.
  const Case cases[] = {
      {"approval, no start", ApprovalIdRequest(CBstr()), {{u"START_TIME", u""}}},
      {"approval", ApprovalIdRequest(CBstr(u"2024-03-01 10:00:00")), {{u"START_TIME", u"2024-03-01 10:00:00"}}},
      {"token", TokenByApprovalRequest(CBstr(u"ap-1")), {{u"APPROVAL_ID", u"ap-1"}}},
      {"reset mail", ResetMailRequest(CBstr(u"alice")), {{u"USER_NAME", u"alice"}}},
      {"reset mail, no name", ResetMailRequest(CBstr()), {}},
      {"reset password",
       ResetPasswordRequest(CBstr(u"n3w"), CBstr(u"c1ph"), CBstr(u"alice")),
       {{u"USER_NAME", u"alice"}, {u"SSPR_CIPHER", u"c1ph"}, {u"US_PASSWORD", Scrambled(u"n3w")}}},
      {"reset password, no name or cipher",
       ResetPasswordRequest(CBstr(u"n3w"), CBstr(), CBstr()),
       {{u"US_PASSWORD", Scrambled(u"n3w")}}},
  };
  for (const Case& c : cases) EXPECT_EQ(CookieItems(c.text), c.items) << c.name;
  // The new password never travels as it was typed.
  EXPECT_EQ(ResetPasswordRequest(CBstr(u"n3w"), CBstr(), CBstr()).Find(u"n3w"), -1);
}

TEST(CookieRequests, SessionIdsAreNumbersOrMinusOne) {
  // Text with no leading number gives -1, and so does "0". A negative number is kept, and "12x"
  // shows that reading stops at the first character that isn't a digit.
  const std::pair<const char16_t*, LONG> cases[] = {
      {u"4711", 4711}, {u"0", -1}, {u"", -1}, {u"abc", -1}, {u"-3", -3}, {u"12x", 12},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(SessionIdValue(CBstr(text)), value) << static_cast<int>(value);
}

// Builds the parameter text of a login: one record with the parameter's name in one item and its
// value in another. EndRecord closes the record before the text is taken.
CBstr OneParam(const char16_t* name, const char16_t* value) {
  CFrec record;
  record.Add(u"PARAM_NAME", name);
  record.Add(u"PARAM_VALUE", value);
  record.EndRecord();
  return record.GetText();
}

TEST(CookieRequests, TheSiteAuthenticatesItselfUnlessItNamesAnotherMode) {
  // A missing or empty mode counts as the site's own. Upper and lower case don't matter in the
  // name or the value, but the whole value has to match: one extra letter at the end makes it
  // another mode.
  const std::pair<CBstr, bool> cases[] = {
      {CBstr(), true},
      {OneParam(u"AUTHENTICATION", u""), true},
      {OneParam(u"AUTHENTICATION", u"NimBrel"), true},
      {OneParam(u"authentication", u"nimbrel"), true},
      {OneParam(u"AUTHENTICATION", u"LDAP"), false},
      {OneParam(u"AUTHENTICATION", u"NimBrelX"), false},
  };
  int row = 0;
  for (const auto& [params, own] : cases) {
    const CLoginInfo login(CBstr(u"http://srv/x"), CBstr(u"alice"), CBstr(u"pw"), 0, 0, params, CBstr(u"sid"),
                           CBstr(u"skey"), CBstr());
    EXPECT_EQ(UsesOwnAuthentication(login), own) << "row " << row++;
  }
}

}  // namespace
