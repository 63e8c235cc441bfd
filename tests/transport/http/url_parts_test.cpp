// Splitting and composing URLs, and what the component keeps when a URL
// cannot be used.
#include <gtest/gtest.h>

#include "transport/http/adv_win_http.h"
#include "transport/http/inet_error.h"
#include "transport/http/url_parts.h"

namespace qv::transport {
namespace {

TEST(CrackUrl, SplitsTheParts) {
  struct Case {
    const char16_t* url;
    bool ssl;
    const char16_t* host;
    int port;
    const char16_t* user;
    const char16_t* password;
    const char16_t* path;
    const char16_t* extra;
  };
  // In the second row the scheme matches in any letter case, the host keeps its capitals, and
  // everything from the first ? or # goes to extra, giving "?x=1#f". Without a port the scheme
  // decides: 80 or 443. An absent path stays empty, IPv6 brackets stay part of the host, and %20
  // is not decoded.
  const Case cases[] = {
      {u"http://h/p", false, u"h", 80, u"", u"", u"/p", u""},
      {u"HTTPS://H.example:8443/a/b?x=1#f", true, u"H.example", 8443, u"", u"", u"/a/b", u"?x=1#f"},
      {u"https://h", true, u"h", 443, u"", u"", u"", u""},
      {u"http://u:pw@h:81/", false, u"h", 81, u"u", u"pw", u"/", u""},
      {u"http://[::1]:9000/x", false, u"[::1]", 9000, u"", u"", u"/x", u""},
      {u"http://h#frag", false, u"h", 80, u"", u"", u"", u"#frag"},
      {u"http://h/a%20b", false, u"h", 80, u"", u"", u"/a%20b", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url, c.url + std::char_traits<char16_t>::length(c.url)));
    const CrackUrlResult r = CrackUrl(c.url);
    // Fatal, because the parts mean nothing once splitting has failed.
    ASSERT_EQ(r.error, CrackUrlError::kNone);
    EXPECT_EQ(r.parts.ssl, c.ssl);
    EXPECT_EQ(r.parts.host, c.host);
    EXPECT_EQ(r.parts.port, c.port);
    EXPECT_EQ(r.parts.userName, c.user);
    EXPECT_EQ(r.parts.password, c.password);
    EXPECT_EQ(r.parts.path, c.path);
    EXPECT_EQ(r.parts.extraInfo, c.extra);
  }
}

TEST(CrackUrl, RejectsWhatItCannotUse) {
  struct Case {
    std::u16string url;
    CrackUrlError error;
  };
  // A missing scheme is reported as a protocol error even for the empty string. Ports are refused
  // on both sides of the range, at 0 and at 65536, and also when empty or followed by a letter.
  // The last row has 9 + 2047 = 2056 characters, the one before it a host of 256.
  const Case cases[] = {
      {u"ftp://h/x", CrackUrlError::kInvalidProtocol},
      {u"h/x", CrackUrlError::kInvalidProtocol},
      {u"", CrackUrlError::kInvalidProtocol},
      {u"http:///x", CrackUrlError::kInvalidUrl},
      {u"http://h:0/", CrackUrlError::kInvalidUrl},
      {u"http://h:65536/", CrackUrlError::kInvalidUrl},
      {u"http://h:8a/", CrackUrlError::kInvalidUrl},
      {u"http://h:/", CrackUrlError::kInvalidUrl},
      {u"http://a b/", CrackUrlError::kInvalidUrl},
      {u"http://h\r\nX: y/", CrackUrlError::kInvalidUrl},
      {u"http://[::1/", CrackUrlError::kInvalidUrl},
      {u"http://" + std::u16string(256, u'a') + u"/", CrackUrlError::kTooLong},
      {u"http://h/" + std::u16string(2047, u'a'), CrackUrlError::kTooLong},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CrackUrl(c.url).error, c.error) << std::string(c.url.begin(), c.url.end());
  }
}

TEST(ComposeUrl, LeavesOutDefaultPortsAndEscapesUnsafeText) {
  EXPECT_EQ(ComposeUrl(false, u"h", 80, u"/p", u""), u"http://h/p");
  EXPECT_EQ(ComposeUrl(true, u"h", 443, u"/p", u"?a=1"), u"https://h/p?a=1");
  // Port 80 is the default of http only, so under https it has to be written out.
  EXPECT_EQ(ComposeUrl(true, u"h", 80, u"/p", u""), u"https://h:80/p");
  // A path without a leading slash gets one, otherwise it would run into the port.
  EXPECT_EQ(ComposeUrl(false, u"h", 8080, u"p", u""), u"http://h:8080/p");
  // A line break in a part can never reach the request line.
  EXPECT_EQ(ComposeUrl(false, u"h", 80, u"/a b\r\n", u"?x=\u00e9"), u"http://h/a%20b%0D%0A?x=%C3%A9");
  // A request line needs a target, so empty parts become a single slash.
  EXPECT_EQ(RequestTarget(u"", u""), "/");
  // An escape that is already there is kept; escaping it again would turn %2F into %252F and name
  // another resource.
  EXPECT_EQ(RequestTarget(u"/a%2Fb", u"?q"), "/a%2Fb?q");
}

TEST(AdvWinHttpUrl, PartsRecomposeTheUrl) {
  TAdvWinHttp http;
  http.SetURL(u"http://127.0.0.1:8080/nbbin/servlet?x=1");
  EXPECT_EQ(http.HostName(), u"127.0.0.1");
  EXPECT_EQ(http.Port(), 8080);
  EXPECT_EQ(http.URLPath(), u"/nbbin/servlet");
  EXPECT_EQ(http.ExtraInfo(), u"?x=1");
  EXPECT_FALSE(http.SSL());

  // The URL is composed from the stored parts, so both changes show up in it, and 443 disappears
  // because it is the default once SSL is on.
  http.SetPort(443);
  http.SetSSL(true);
  EXPECT_EQ(http.URL(), u"https://127.0.0.1/nbbin/servlet?x=1");

  struct Case {
    const char16_t* extra;
    const char16_t* stored;
  };
  // A question mark is put in front unless the text is empty or already begins with ? or #. The
  // empty row comes last on purpose: the URL checked after the loop must have no query left.
  for (const Case& c : {Case{u"a=1", u"?a=1"}, Case{u"?a=1", u"?a=1"}, Case{u"#top", u"#top"}, Case{u"", u""}}) {
    http.SetExtraInfo(c.extra);
    EXPECT_EQ(http.ExtraInfo(), c.stored);
  }
  EXPECT_EQ(http.URL(), u"https://127.0.0.1/nbbin/servlet");
}

TEST(AdvWinHttpUrl, AnUnusableUrlRaisesAndChangesNothing) {
  TAdvWinHttp http;
  http.SetURL(u"https://server.example:8443/nbbin/x?y");
  const std::u16string before = http.URL();
  struct Case {
    const char16_t* url;
    const char* message;
  };
  // A null message means that any text will do; the type of the exception is still required.
  for (const Case& c : {Case{u"ftp://other/file", "Invalid protocol"}, Case{u"other/file", "Invalid protocol"},
                        Case{u"http://other:99999/", nullptr}}) {
    try {
      http.SetURL(c.url);
      ADD_FAILURE() << "no exception";
    } catch (const EInetError& e) {
      if (c.message) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    // Comparing the whole URL also covers the extra part, which has no check of its own here.
    EXPECT_EQ(http.URL(), before);
    EXPECT_EQ(http.HostName(), u"server.example");
    EXPECT_EQ(http.Port(), 8443);
    EXPECT_TRUE(http.SSL());
    EXPECT_EQ(http.URLPath(), u"/nbbin/x");
  }
}

TEST(AdvWinHttpFlags, CompressionFlagOwnsTheAcceptEncodingLine) {
  TAdvWinHttp http;
  // The default flags do not accept compression.
  EXPECT_FALSE(http.InternetFlags().Has(ifAcceptCompressedResponse));
  EXPECT_TRUE(http.InternetFlags().Has(ifKeepConnection));
  http.RequestHeaders() = {u"X-A: 1"};
  http.SetInternetFlags(http.InternetFlags().With(ifAcceptCompressedResponse));
  // Setting the flag a second time must not add a second header line.
  http.SetInternetFlags(http.InternetFlags().With(ifAcceptCompressedResponse));
  EXPECT_EQ(http.RequestHeaders(), (std::vector<std::u16string>{u"X-A: 1", u"Accept-Encoding: gzip"}));
  // Clearing the flag removes every Accept-Encoding line, whatever its letter case and even if the
  // caller added it, but leaves other headers alone.
  http.RequestHeaders().push_back(u"accept-encoding: br");
  http.SetInternetFlags(http.InternetFlags().Without(ifAcceptCompressedResponse));
  EXPECT_EQ(http.RequestHeaders(), (std::vector<std::u16string>{u"X-A: 1"}));
}

}  // namespace
}  // namespace qv::transport
