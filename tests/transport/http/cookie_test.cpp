// The cookie store, its host scope, the process's cookie jar and the cookie
// file of the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/temp_files.h"
#include "tests/shared/foreign_owner.h"
#include "tests/shared/temp_folder.h"
#include "platform/text/utf.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/transport/http/http_fixture.h"
#include "transport/http/cookie_jar.h"
#include "transport/http/cookie_store.h"
#include "transport/http/cookie_text.h"

namespace qv::transport {
namespace {

using testing::LogCapture;

// Follows cookies from a server's answer, through a store that keeps them by host, into the
// process's cookie jar and back out with the next request. A store built with true exchanges
// cookies with the jar, and one built with false keeps to itself. The rest covers the text
// helpers, the expiry check and a cookie file named on the command line, which is deleted once
// read. The jar is state of the whole process, so tests clear it to stay independent of their
// order.
constexpr char16_t kServer[] = u"http://server.example:8080/nbbin";
constexpr char16_t kOther[] = u"https://other.example/nbbin";

// Clears the jar on both sides of a test, because cookies left in it would show up in any store
// that shares it.
class CookieStoreTest : public ::testing::Test {
 protected:
  CookieStoreTest() { ClearProcessCookieJar(); }
  ~CookieStoreTest() override { ClearProcessCookieJar(); }
};

TEST_F(CookieStoreTest, SetCookieLinesStoreOnlyTheCookies) {
  struct Case {
    const char* name;
    std::vector<std::u16string> headers;
    const char16_t* stored;
  };
  // A part is skipped when its whole name is an attribute, so "age" is stored although Max-Age
  // ends with it. Several cookies may come from one line, and a part without a name is dropped.
  const Case cases[] = {
      {"attributes skipped", {u"Set-Cookie: SID=abcdef; Path=/; HttpOnly"}, u"SID=abcdef;"},
      {"two cookies", {u"Set-Cookie: A=xyz", u"set-cookie: B=uvw; Secure"}, u"A=xyz;B=uvw;"},
      {"short values are values", {u"Set-Cookie: A=1", u"Set-Cookie: B=ab"}, u"A=1;B=ab;"},
      {"last part kept", {u"Set-Cookie: Path=/; C=d"}, u"C=d;"},
      {"names like pieces of attributes", {u"Set-Cookie: age=5; ion=7; SameSite=Lax; Max-Age=10"}, u"age=5;ion=7;"},
      {"other headers", {u"X-Set-Cookie: E=f", u"Cookie: G=h", u"Content-Type: text/plain"}, u""},
      {"no name", {u"Set-Cookie: =abc; J=k"}, u"J=k;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCookieStore store(false);
    store.SetCookieFromHeadersToStore(c.headers, kServer);
    EXPECT_EQ(store.CookieText(kServer), c.stored);
  }
}

TEST_F(CookieStoreTest, ALaterCookieReplacesAndAnEmptyOneDeletes) {
  TCookieStore store(false);
  store.SetCookieToStore(u"SID=abcdef; LANG=en", kServer);
  store.SetCookieToStore(u"sid=ghijkl", kServer);
  // Names are compared without regard to case. The replacement takes the new spelling and moves to
  // the end of the list.
  EXPECT_EQ(store.CookieText(kServer), u"LANG=en;sid=ghijkl;");
  // A pair of quotes with nothing between them counts as an empty value, so X is not stored.
  store.SetCookieToStore(u"LANG=; X=\"\"", kServer);
  EXPECT_EQ(store.CookieText(kServer), u"sid=ghijkl;");
}

TEST_F(CookieStoreTest, CookiesStayWithTheHostThatSetThem) {
  const std::shared_ptr<TCookieStore> store = ProcessCookieStore();
  store->SetCookieFromHeadersToStore({u"Set-Cookie: SID=one"}, kServer);
  store->SetCookieFromHeadersToStore({u"Set-Cookie: SID=two"}, kOther);
  // Scope is the host name alone: a different case, port and path still find the cookie.
  EXPECT_EQ(store->GetStoredCookie(u"http://SERVER.example:9999/other"), u"SID=one;");
  EXPECT_EQ(store->GetStoredCookie(kOther), u"SID=two;");
  EXPECT_EQ(store->GetStoredCookie(u"http://third.example/"), u"");
  // ProcessCookieStore belongs to the process and outlives the test. The fixture clears just the
  // jar, so these cookies are deleted by hand.
  store->SetCookieToStore(u"SID=", kServer);
  store->SetCookieToStore(u"SID=", kOther);
}

TEST_F(CookieStoreTest, TheProcessStoreSharesWithTheJarAPrivateStoreNever) {
  InternetSetCookie(kServer, u"JAR=fromjar");
  TCookieStore shared(true);
  TCookieStore own(false);
  LogCapture log;
  EXPECT_EQ(shared.GetStoredCookie(kServer), u"JAR=fromjar;");
  EXPECT_EQ(own.GetStoredCookie(kServer), u"");
  EXPECT_TRUE(log.Contains(u"was ignored. fIsCookieApplied=False fIsPerProcessMode=False"));

  // Cookies of answers reach the jar from the shared store only; a deletion
  // is pushed as an expired cookie.
  shared.SetCookieToStore(u"NEW=value1", kServer);
  own.SetCookieToStore(u"MINE=value2", kServer);
  // The jar joins cookies with "; " and no closing semicolon, unlike the store's own text. MINE is
  // absent because its store is private.
  EXPECT_EQ(InternetGetCookie(kServer).value_or(u""), u"JAR=fromjar; NEW=value1");
  shared.SetCookieToStore(u"JAR=", kServer);
  EXPECT_EQ(InternetGetCookie(kServer).value_or(u""), u"NEW=value1");
  EXPECT_TRUE(log.Contains(u"JAR=;Expires=Thu, 01-Jan-1970 00:00:00 GMT;"));
}

TEST_F(CookieStoreTest, AnExternalCookieStopsRefreshing) {
  TCookieStore store(true);
  store.SetExternalCookie(u"EXT=given", kServer);
  // A sharing store would normally pick this cookie up for kOther. After SetExternalCookie it no
  // longer does, and the given cookie still goes to its own host alone.
  InternetSetCookie(kOther, u"JAR=x");
  EXPECT_TRUE(store.IsCookieApplied());
  EXPECT_EQ(store.GetStoredCookie(kOther), u"");
  EXPECT_EQ(store.GetStoredCookie(kServer), u"EXT=given;");
}

TEST_F(CookieStoreTest, AccessTokensAreHttpOnlyInTheJar) {
  TCookieStore store(true);
  store.SetActiveUrl(kServer);
  store.SetCookieToStore(u"My_Access_Token=abc; PLAIN=def", kServer);
  // The HttpOnly mark is seen indirectly: reading the jar gives PLAIN and leaves the token out.
  EXPECT_EQ(InternetGetCookie(kServer).value_or(u""), u"PLAIN=def");
}

TEST_F(CookieStoreTest, LogsNameCookiesButNotTheirValues) {
  LogCapture log;
  TCookieStore store(true);
  store.SetActiveUrl(kServer);
  store.SetCookieFromHeadersToStore({u"Set-Cookie: SID=topsecret; Path=/"}, kServer);
  store.SetExternalCookie(u"EXT=alsosecret", kServer);
  // Called for what it writes to the log; the returned text does not matter here.
  store.GetStoredCookie(kServer);
  EXPECT_TRUE(log.Contains(u"SID=***"));
  EXPECT_FALSE(log.Contains(u"topsecret"));
  EXPECT_FALSE(log.Contains(u"alsosecret"));
}

TEST(CookieText, SplitsAndMasks) {
  EXPECT_EQ(SplitCookieParts(u" a=1 ;b=2;; c "), (std::vector<std::u16string>{u"a=1", u"b=2", u"c"}));
  // A text without any equals sign gives no parts, although a bare "c" is kept above, next to real
  // pairs.
  EXPECT_TRUE(SplitCookieParts(u"no equals sign").empty());
  EXPECT_EQ(MaskCookieValues(u"A=xyz;B=uvw; Path=/"), u"A=***;B=***; Path=/");
  EXPECT_TRUE(IsCookieAttribute(u"HttpOnly"));
  EXPECT_TRUE(IsCookieAttribute(u"max-age=3"));
  EXPECT_FALSE(IsCookieAttribute(u"maxage=3"));
}

TEST(CookieJar, ExpiryDates) {
  struct Case {
    const char16_t* expires;
    bool before;
  };
  // 4294967296 is 2 to the power of 32 and would wrap to 0 in a 32-bit number, so long digit runs
  // must be rejected before they are converted. In the last case the date is already complete, and
  // the digits after it do no harm.
  const Case cases[] = {
      {u"Thu, 01-Jan-1970 00:00:00 GMT", true},
      {u"Sun, 06 Nov 1994 08:49:37 GMT", true},
      {u"Sunday, 06-Nov-94 08:49:37 GMT", true},
      {u"Wed, 09 Jun 2021 10:18:14 GMT", false},
      {u"Fri, 01 Jan 2100 00:00:00 GMT", false},
      {u"garbage", false},
      // Digit runs far beyond a day or a year are no numbers.
      {u"Wed, 09 Jun 99999999999 10:18:14 GMT", false},
      {u"Wed, 4294967296 Jun 1994 10:18:14 GMT", false},
      {u"Wed, 09 Jun 1994 123456789012345678901234567890", true},
  };
  // The comparison is by day and strict: 9 June 2021 is not before itself, whatever the time. A
  // date that cannot be read counts as not expired.
  for (const Case& c : cases) EXPECT_EQ(ExpiresBefore(c.expires, 2021, 6, 9), c.before);
}

TEST(CookieFile, NamedOnTheCommandLineReadOnceAndDeleted) {
  struct Case {
    std::vector<std::string> arguments;
    const char16_t* name;
  };
  // The name is what follows the equals sign, or the whole argument if there is none, with ".SDR"
  // added. A value containing a path is refused, so the file cannot be chosen from another folder.
  const Case cases[] = {
      {{"/opt/app/client", "-sdr=ab12", "-x"}, u"ab12.SDR"},
      {{"/opt/app/client", "SDRFILE"}, u"SDRFILE.SDR"},
      {{"/opt/sdr/client"}, u""},  // the program path counts, but names a folder
      {{"/opt/app/client", "-SDR=../../etc/x"}, u""},
      {{"/opt/app/client"}, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(SdrFileName(c.arguments), c.name);
}

// The cookie file lies where every user may put one: only this user's own
// regular file is read (and then deleted).
TEST(CookieFile, OnlyTheUsersOwnFileIsRead) {
  ::TempFolder folder;  // the plain folder of tests/shared, not the HTTP tests' own
  const std::string own = folder / "own.SDR";
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read. Line breaks are dropped from the result.
  std::ofstream(own) << "A=1;\r\nB=2\r\n";
  EXPECT_EQ(ReadCookieFile(own), std::optional<std::u16string>(u"A=1;B=2"));
  EXPECT_FALSE(std::filesystem::exists(own)) << "deleted once read";

  const std::string foreign = ForeignFile(folder.path(), "EVIL=1");
  // Without a real foreign file, the refusal below would prove nothing.
  ASSERT_FALSE(foreign.empty());
  EXPECT_EQ(ReadCookieFile(foreign), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(foreign)) << "another user's file is left alone";

  // The target is this user's own regular file, so the link is the sole reason for the refusal.
  const std::string target = folder / "target.SDR";
  std::ofstream(target) << "C=3";
  const std::string link = folder / "link.SDR";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(ReadCookieFile(link), std::nullopt) << "a link is not followed";
  EXPECT_EQ(ReadCookieFile(folder / "missing.SDR"), std::nullopt);
}

class CookieRoundTripTest : public testing::HttpFixture {};

TEST_F(CookieRoundTripTest, AnswerCookiesGoBackWithTheNextRequest) {
  // This test does not use CookieStoreTest, so it has to clear the jar itself.
  ClearProcessCookieJar();
  gateway::Gateway gw;
  gateway::Exchange first = gateway::Exchange::Final("one");
  first.Header("Set-Cookie", "SID=abcdef; Path=/; HttpOnly");
  gw.Serve(u"GetBugValue", first);
  const std::u16string url = text::Utf8ToUtf16(gw.TreatmentUrl());
  TCookieStore store(false);
  TAdvWinHttp http;
  // The handler captures store and url by reference. Both are declared before http and so outlive
  // it.
  http.OnHeadersAvailable = [&](TAdvWinHttp& sender) { store.SetCookieFromHeadersToStore(sender.ResponseHeaders(), url); };
  PreparePost(http, gw, u"GetBugValue");
  ASSERT_TRUE(http.Run(20000));
  EXPECT_EQ(store.CookieText(url), u"SID=abcdef;");

  gw.Serve(u"GetBugValue", gateway::Exchange::Final("two"));
  PreparePost(http, gw, u"GetBugValue");
  http.SetCookie(store.GetStoredCookie(url));
  ASSERT_TRUE(http.Run(20000));
  // Index 1 is the second request. It carries the store's text unchanged, closing semicolon
  // included, and without the Path and HttpOnly attributes of the answer.
  EXPECT_EQ(gw.Log().Requests().at(1).Header("Cookie"), "SID=abcdef;");
}

}  // namespace
}  // namespace qv::transport
