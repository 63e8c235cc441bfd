// The texts that choose a login road, split a project name or turn the
// warnings of a project opening into an error.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/core/connection/login/connection_login_rules.h"
#include "client/core/records/frec.h"
#include "platform/text/utf.h"

namespace {

using namespace qv::core::login;

// Used for failure messages only, so that the tested UTF-16 text is readable in the test output.
std::string Narrow(std::u16string_view text) { return qv::text::Utf16ToUtf8(text); }

// The token marker may stand anywhere in the text, as after "xyz;", while the API key prefix must
// open the name, in any case and with its hyphen. So "apikey" and "my-apikey-x" are both ordinary
// user names.
TEST(LoginRoads, TokenMarkerAndApiKeyUserNames) {
  struct Case {
    std::u16string text;
    bool token;
    bool apiKeyUser;
  };
  const Case cases[] = {
      {u"KEMBRICMD_NRM=abc", true, false},
      {u"xyz;KEMBRICMD_NRM=abc", true, false},
      {u"kembricmd_nrm=abc", false, false},  // the marker is case-sensitive
      {u"APIKEY-x", false, true},
      {u"apikey-x", false, true},
      {u"ApiKey-", false, true},
      {u"apikey", false, false},
      {u"my-apikey-x", false, false},
      {u"alice", false, false},
      {u"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAuthenticationToken(c.text), c.token) << Narrow(c.text);
    EXPECT_EQ(IsApiKeyUserName(c.text), c.apiKeyUser) << Narrow(c.text);
  }
}

// A digit on one side of the dot does not prevent the split, as dom2.proj and dom.3rd show. Digits
// touching the dot on both sides do, as in v1.2 and Release 2.1, and so does an empty half.
TEST(LoginRoads, DomainDotProjectIsSplitOnlyWhenPlainlyMeant) {
  struct Case {
    std::u16string name;
    std::optional<std::pair<std::u16string, std::u16string>> split;
  };
  const Case cases[] = {
      {u"dom.proj", {{u"dom", u"proj"}}},
      {u"DEFAULT.Release 2", {{u"DEFAULT", u"Release 2"}}},
      {u"dom2.proj", {{u"dom2", u"proj"}}},
      {u"dom.3rd", {{u"dom", u"3rd"}}},
      {u"proj", std::nullopt},
      {u"v1.2", std::nullopt},          // a version number, not a domain
      {u"Release 2.1", std::nullopt},
      {u"a.b.c", std::nullopt},         // two dots: the name is used whole
      {u".proj", std::nullopt},
      {u"dom.", std::nullopt},
      {u".", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto split = SplitDomainProject(c.name);
    ASSERT_EQ(split.has_value(), c.split.has_value()) << Narrow(c.name);
    // The assertion above made both sides agree, so past this point both hold a value and may be
    // dereferenced.
    if (!split) continue;
    EXPECT_EQ(split->domain, c.split->first) << Narrow(c.name);
    EXPECT_EQ(split->project, c.split->second) << Narrow(c.name);
  }
}

// Only the first item of the record counts. Its name becomes the code, cut to 32 bits: 99999999999
// becomes 1215752191. A name that is no number gives code 0 and keeps its text.
TEST(LoginRoads, FirstWarningOfAProjectOpening) {
  struct Case {
    const char16_t* record;
    // No value means no warning at all, which differs from a warning whose code is 0.
    std::optional<LONG> code;
    std::u16string text;
  };
  const Case cases[] = {
      {u"{1234: t}", 1234, u"t"},
      {u"{1234: \"first\", 55: \"second\"}", 1234, u"first"},
      {u"{}", std::nullopt, u""},
      {u"{x: \"not a number\"}", 0, u"not a number"},
      {u"{99999999999: w}", static_cast<LONG>(99999999999LL & 0xFFFFFFFF), u"w"},
  };
  for (const Case& c : cases) {
    CFrec warnings{CBstr(c.record)};
    warnings.ReadRecord();
    const auto warning = FirstConnectWarning(warnings);
    ASSERT_EQ(warning.has_value(), c.code.has_value()) << Narrow(c.record);
    if (!warning) continue;
    EXPECT_EQ(warning->code, *c.code) << Narrow(c.record);
    EXPECT_EQ(warning->text.View(), c.text) << Narrow(c.record);
  }
}

}  // namespace
