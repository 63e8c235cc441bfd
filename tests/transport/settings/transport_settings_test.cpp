// Reading the "WEB" settings into a server-link object's properties and
// writing the effective values back.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/transport/settings/settings_fixture.h"
#include "transport/settings/credential_scrambler.h"
#include "transport/settings/stored_credential.h"
#include "transport/settings/transport_settings.h"

namespace qv::transport {
namespace {

constexpr char16_t kComponentAgent[] = u"Component/1.0";
constexpr char16_t kSessionUrl[] = u"http://127.0.0.1:8080/nbbin/servlet/qvservlet";

class ReadSettings : public TransportSettingsTest {
 protected:
  // Reads into the fixture's own members, so a second call in one test works on properties the
  // first call already filled. Tests that need a clean start build local objects instead.
  void Init() { ReadTransportSettings(properties_, basic_, kSessionUrl, sources_); }

  VuvazadObjectProperties properties_;
  BasicAuthHeaderMode basic_;
  // No browser lookup is supplied at the start; a test that needs one assigns browserProxyFor.
  TransportSettingsSources sources_{kComponentAgent, nullptr};
};

TEST_F(ReadSettings, WithNoKeysTheDefaultsApplyAndAreWrittenBack) {
  Init();
  EXPECT_EQ(properties_.UserAgent, kComponentAgent);
  EXPECT_EQ(properties_.Proxy.Type(), ProxyType::kBrowser);
  EXPECT_EQ(properties_.Proxy.ProxyText(), u"");
  EXPECT_FALSE(properties_.AddBasicAuthHeader);
  EXPECT_FALSE(properties_.ForceAddBasicAuthHeader);
  EXPECT_TRUE(properties_.AcceptCompressed);
  EXPECT_EQ(properties_.SecurePort, 443);
  EXPECT_TRUE(properties_.Server.OpenIISDialog());
  EXPECT_TRUE(properties_.Proxy.OpenProxyDialog());
  ASSERT_EQ(properties_.Timeouts.Entries().size(), 2u);
  EXPECT_EQ(properties_.Timeouts.Find(u"CONNECTION_TIMEOUT"), 120);
  EXPECT_EQ(properties_.Timeouts.Find(u"EXCEL_REPORT_CONNECTION_TIMEOUT"), 240);
  EXPECT_EQ(properties_.SignatureIdentifier, kDefaultSignatureIdentifier);

  // The static proxy address localhost:7777 is stored although browser mode is in force and
  // ProxyText() is empty, so a default can be written without being applied. The empty credentials
  // must really exist: UserValue would give "<missing>" for an absent value, not an empty string.
  const std::vector<std::pair<std::u16string, std::u16string>> written = {
      {u"CONNECTION_TIMEOUT", u"120"}, {u"EXCEL_REPORT_CONNECTION_TIMEOUT", u"240"},
      {u"UseIEProxy", u"Y"},          {u"UseBRProxy", u"N"},
      {u"ByPathProxy", u"N"},         {u"Proxy", u"localhost"},
      {u"ProxyPort", u"7777"},        {u"OpenIISDialog", u"Y"},
      {u"OpenProxyDialog", u"Y"},     {u"LastConnection", kSessionUrl},
      {u"ProxyAuthUser", u""},        {u"ProxyAuthPswrd", u""},
      {u"IISAuthUser", u""},          {u"IISAuthPswrd", u""},
  };
  for (const auto& [name, value] : written) EXPECT_EQ(UserValue(name), value) << qv::text::Utf16ToUtf8(name);
}

TEST_F(ReadSettings, TimeoutsAreDecimalSecondsOfAtLeastForty) {
  struct Case {
    const char16_t* stored;
    int seconds;
  };
  // A number below 40 is raised to 40, even a negative one, while text that is not wholly a number
  // gives the default of 120. So "12x" is not read as 12 and then raised to 40. 99999999999 does
  // not fit a 32-bit integer and also gives 120, and a leading plus is accepted.
  const Case cases[] = {{u"10", 40}, {u"abc", 120}, {u"300", 300}, {u"40", 40}, {u"-5", 40},
                        {u"12x", 120}, {u"99999999999", 120}, {u"+60", 60}};
  for (const Case& c : cases) {
    Put(u"CONNECTION_TIMEOUT", c.stored);
    // Fresh objects for each case, so that a result can only come from the stored value and not
    // from the case before.
    VuvazadObjectProperties properties;
    BasicAuthHeaderMode basic;
    ReadTransportSettings(properties, basic, kSessionUrl, sources_);
    EXPECT_EQ(properties.Timeouts.Find(u"CONNECTION_TIMEOUT"), c.seconds) << qv::text::Utf16ToUtf8(c.stored);
    // The value in effect replaces the stored text: "10" becomes "40", "abc" becomes "120" and
    // "+60" becomes "60".
    EXPECT_EQ(UserValue(u"CONNECTION_TIMEOUT"), qv::text::Utf8ToUtf16(std::to_string(c.seconds)));
  }
}

TEST_F(ReadSettings, ReadingAgainReplacesTheTimeouts) {
  Init();
  Put(u"CONNECTION_TIMEOUT", u"90");
  Init();
  // Still two entries: the second read replaces the list, where appending would give four and
  // could leave Find on the old 120.
  ASSERT_EQ(properties_.Timeouts.Entries().size(), 2u);
  EXPECT_EQ(properties_.Timeouts.Find(u"CONNECTION_TIMEOUT"), 90);
}

TEST_F(ReadSettings, ProxyModesInOrderOfPrecedence) {
  struct Case {
    const char16_t* useBR;
    const char16_t* useIE;
    const char16_t* byPath;
    bool browserHasProxy;
    ProxyType type;
    const char16_t* proxyText;
  };
  // UseBRProxy wins over both other switches, UseIEProxy wins over ByPathProxy, and ByPathProxy
  // wins over the browser's answer. With all three off, a proxy reported by the browser is taken
  // as a static one, and no report leaves browser mode. The switches ignore case, as the "y" row
  // shows. No Proxy value is put here, so localhost:7777 is the default address.
  const Case cases[] = {
      {u"Y", u"Y", u"Y", true, ProxyType::kStatic, u"localhost:7777"},
      {u"y", u"N", u"N", false, ProxyType::kStatic, u"localhost:7777"},
      {u"N", u"Y", u"Y", true, ProxyType::kBrowser, u""},
      {u"N", u"N", u"Y", true, ProxyType::kBypass, u""},
      {u"N", u"N", u"N", true, ProxyType::kStatic, u"browser.proxy:3128"},
      {u"N", u"N", u"N", false, ProxyType::kBrowser, u""},
  };
  for (const Case& c : cases) {
    Put(u"UseBRProxy", c.useBR);
    Put(u"UseIEProxy", c.useIE);
    Put(u"ByPathProxy", c.byPath);
    std::vector<std::u16string> asked;
    // The callback refers to this pass's case and list, so it has to be assigned anew in each pass
    // before the read.
    sources_.browserProxyFor = [&](std::u16string_view url) -> std::optional<ProxyAddress> {
      asked.emplace_back(url);
      if (!c.browserHasProxy) return std::nullopt;
      return ProxyAddress{u"browser.proxy", u"3128"};
    };
    VuvazadObjectProperties properties;
    BasicAuthHeaderMode basic;
    ReadTransportSettings(properties, basic, kSessionUrl, sources_);
    SCOPED_TRACE(qv::text::Utf16ToUtf8(std::u16string(c.useBR) + c.useIE + c.byPath));
    EXPECT_EQ(properties.Proxy.Type(), c.type);
    EXPECT_EQ(properties.Proxy.ProxyText(), c.proxyText);
    // The settings' proxy never locks: a client may still set its own.
    EXPECT_FALSE(properties.Proxy.ProxyLocked());
    // The browser is asked only when no switch decides.
    EXPECT_EQ(asked.empty(), std::u16string(c.useBR) != u"N" || c.useIE != std::u16string(u"N") ||
                                 c.byPath != std::u16string(u"N"));
  }
}

TEST_F(ReadSettings, StaticProxyWithoutPortIsTheHostAlone) {
  Put(u"UseBRProxy", u"Y");
  Put(u"Proxy", u"gate.example");
  Put(u"ProxyPort", u"8080");
  Init();
  EXPECT_EQ(properties_.Proxy.ProxyText(), u"gate.example:8080");
  // An empty port also drops the colon, so the text does not become "gate.example:". The last
  // argument marks the call as the client's own.
  properties_.Proxy.SetProxyInfo(u"gate.example", u"", true);
  EXPECT_EQ(properties_.Proxy.ProxyText(), u"gate.example");
}

TEST_F(ReadSettings, BrowserModeDoesNotOverwriteTheStoredStaticProxy) {
  Put(u"Proxy", u"gate.example");
  Put(u"ProxyPort", u"8080");
  Init();
  EXPECT_EQ(properties_.Proxy.Type(), ProxyType::kBrowser);
  // Neither the default localhost nor the empty text of browser mode may replace the stored
  // address, or the static proxy could not be switched on again later.
  EXPECT_EQ(UserValue(u"Proxy"), u"gate.example");
  EXPECT_EQ(UserValue(u"ProxyPort"), u"8080");
  // Switching the static proxy on later finds the stored address.
  Put(u"UseBRProxy", u"Y");
  VuvazadObjectProperties again;
  ReadTransportSettings(again, basic_, kSessionUrl, sources_);
  EXPECT_EQ(again.Proxy.ProxyText(), u"gate.example:8080");
}

TEST_F(ReadSettings, ProxySetByTheClientSurvives) {
  // Set before the read and marked as the client's by the last argument, which is what makes the
  // read leave address and login alone.
  properties_.Proxy.SetProxyInfo(u"client.proxy", u"9000", true);
  properties_.Proxy.SetProxyLoginInfo(u"client-user", u"client-pass", true);
  Put(u"UseBRProxy", u"Y");
  Put(u"Proxy", u"settings.proxy");
  Put(u"ProxyAuthUser", u"settings-user");
  Init();
  EXPECT_EQ(properties_.Proxy.ProxyText(), u"client.proxy:9000");
  EXPECT_EQ(properties_.Proxy.UserName(), u"client-user");
  EXPECT_EQ(properties_.Proxy.Password(), u"client-pass");
  // What the client set is not written back over the settings.
  EXPECT_EQ(UserValue(u"Proxy"), u"settings.proxy");
  EXPECT_EQ(UserValue(u"ProxyAuthUser"), u"settings-user");
  EXPECT_EQ(UserValue(u"UseBRProxy"), u"Y");
}

TEST_F(ReadSettings, DomainIsPutBeforeTheUserOnce) {
  Put(u"IISDomain", u"DOM");
  Put(u"IISAuthUser", u"user");
  Put(u"ProxyDomain", u"PDOM");
  Put(u"ProxyAuthUser", u"puser");
  Init();
  EXPECT_EQ(properties_.Server.UserName(), u"DOM\\user");
  EXPECT_EQ(properties_.Proxy.UserName(), u"PDOM\\puser");
  EXPECT_EQ(UserValue(u"IISAuthUser"), u"DOM\\user");
  EXPECT_EQ(UserValue(u"ProxyAuthUser"), u"PDOM\\puser");
  // A login taken from the settings does not lock, so a client can still set its own afterwards.
  EXPECT_FALSE(properties_.Server.Locked());
  Init();
  EXPECT_EQ(properties_.Server.UserName(), u"DOM\\user");
  EXPECT_EQ(UserValue(u"IISAuthUser"), u"DOM\\user");
}

TEST_F(ReadSettings, ServerCredentialsSetByTheClientSurvive) {
  // Passing true locks the login. Both the settings read and the later call with false then have
  // to leave it as it is.
  properties_.Server.SetLoginInfo(u"client", u"secret", true);
  EXPECT_TRUE(properties_.Server.Locked());
  Put(u"IISAuthUser", u"settings");
  Init();
  EXPECT_EQ(properties_.Server.UserName(), u"client");
  EXPECT_EQ(UserValue(u"IISAuthUser"), u"settings");
  // An internal call cannot replace them either.
  properties_.Server.SetLoginInfo(u"other", u"x", false);
  EXPECT_EQ(properties_.Server.UserName(), u"client");
}

TEST_F(ReadSettings, PasswordsAreWrittenProtectedAndReadBack) {
  // An older installation left scrambled passwords.
  Put(u"ProxyAuthUser", u"puser");
  // The letter outside ASCII shows that the text survives both stored forms, the scrambled one
  // read first and the protected one written back.
  Put(u"ProxyAuthPswrd", ScrambledCredentialText(u"proxy p\u00e4ss", kDefaultScramblerKey));
  Put(u"IISAuthUser", u"user");
  Put(u"IISAuthPswrd", ScrambledCredentialText(u"server-secret-longer-than-twenty", kDefaultScramblerKey));
  Init();
  EXPECT_EQ(properties_.Proxy.Password(), u"proxy p\u00e4ss");
  EXPECT_EQ(properties_.Server.Password(), u"server-secret-longer-than-twenty");

  for (const char16_t* name : {u"ProxyAuthPswrd", u"IISAuthPswrd"}) {
    const std::u16string stored = UserValue(name);
    EXPECT_TRUE(stored.starts_with(kProtectedCredentialPrefix)) << qv::text::Utf16ToUtf8(stored);
    // The server password contains "secret", so finding that word would mean the plain text had
    // reached the registry.
    EXPECT_EQ(stored.find(u"secret"), std::u16string::npos);
  }
  VuvazadObjectProperties again;
  // This read starts from the protected form that the first one wrote, while the first started
  // from the scrambled form. Both have to give the same passwords.
  ReadTransportSettings(again, basic_, kSessionUrl, sources_);
  EXPECT_EQ(again.Proxy.Password(), u"proxy p\u00e4ss");
  EXPECT_EQ(again.Server.Password(), u"server-secret-longer-than-twenty");
}

// The key file cannot be used for a while: the stored passwords read as
// none for this session, but stay stored for the next one.
TEST_F(ReadSettings, PasswordsThatCannotBeOpenedAreNeverWrittenBack) {
  // Protecting comes before the folder is moved: it leaves a key under "keys", and the rename
  // below would throw if that folder did not exist.
  const auto proxyStored = ProtectCredential(u"proxy-pw");
  const auto serverStored = ProtectCredential(u"server-pw");
  ASSERT_TRUE(proxyStored && serverStored);
  Put(u"ProxyAuthUser", u"puser");
  Put(u"ProxyAuthPswrd", *proxyStored);
  Put(u"IISAuthUser", u"user");
  Put(u"IISAuthPswrd", *serverStored);

  const std::filesystem::path keys = keys_.path() + "/keys";
  const std::filesystem::path away = keys_.path() + "/away";
  std::filesystem::rename(keys, away);
  Init();
  EXPECT_EQ(properties_.Proxy.Password(), u"");
  EXPECT_EQ(properties_.Server.Password(), u"");
  // Compared with the exact stored text. Writing back the empty password the session works with
  // would destroy the only copy that can be opened once the key returns.
  EXPECT_EQ(UserValue(u"ProxyAuthPswrd"), *proxyStored);
  EXPECT_EQ(UserValue(u"IISAuthPswrd"), *serverStored);
  EXPECT_EQ(UserValue(u"ProxyAuthUser"), u"puser");

  // The read may have made a new "keys" folder in the meantime, and a rename onto a folder with
  // contents fails. If there is none, remove_all does nothing.
  std::filesystem::remove_all(keys);
  std::filesystem::rename(away, keys);
  VuvazadObjectProperties again;
  ReadTransportSettings(again, basic_, kSessionUrl, sources_);
  EXPECT_EQ(again.Proxy.Password(), u"proxy-pw");
  EXPECT_EQ(again.Server.Password(), u"server-pw");
}

TEST_F(ReadSettings, BasicHeaderModes) {
  struct Case {
    const char16_t* setting;
    const char16_t* force;
    int externalMode;  // -1: the client chose none
    int mode;
    bool add;
    bool forced;
  };
  // The setting ignores case, and an unknown word counts as donotadd. The force switch has no
  // effect when no header is added, as the first and fourth rows show. A mode chosen by the client
  // beats the setting both ways: 0 turns "always" off, and 1 turns "donotadd" on and is forced
  // even though the stored switch is N.
  const Case cases[] = {
      {u"donotadd", u"Y", -1, 0, false, false}, {u"ONCE", u"N", -1, 1, true, false},
      {u"always", u"y", -1, 2, true, true},     {u"sometimes", u"Y", -1, 0, false, false},
      {u"always", u"N", 0, 0, false, false},    {u"donotadd", u"N", 1, 1, true, true},
  };
  for (const Case& c : cases) {
    Put(u"AddBasicAuthHeader", c.setting);
    Put(u"ForceAddBasicAuthHeader", c.force);
    VuvazadObjectProperties properties;
    BasicAuthHeaderMode basic;
    // The second member marks the mode as the client's choice. Without it the default object lets
    // the stored setting decide.
    if (c.externalMode >= 0) basic = {c.externalMode, true};
    ReadTransportSettings(properties, basic, kSessionUrl, sources_);
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.setting));
    EXPECT_EQ(basic.mode, c.mode);
    EXPECT_EQ(properties.AddBasicAuthHeader, c.add);
    EXPECT_EQ(properties.ForceAddBasicAuthHeader, c.forced);
  }
}

TEST_F(ReadSettings, UserAgentComesFromTheBrowserOnlyWhenAsked) {
  Init();
  EXPECT_EQ(properties_.UserAgent, kComponentAgent);
  // The value only switches the lookup on; the agent text itself comes from the browser's own key,
  // written below.
  Put(u"USER_AGENT", u"1");
  Init();
  EXPECT_EQ(properties_.UserAgent, kComponentAgent);  // no browser agent stored
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char agent[] = "Browser/7";
  // sizeof counts the terminating null, so the 9 characters of "Browser/7" are stored as 10 bytes.
  ASSERT_EQ(RegSetValueExA(key, "User Agent", 0, REG_SZ, reinterpret_cast<const BYTE*>(agent), sizeof agent),
            ERROR_SUCCESS);
  RegCloseKey(key);
  Init();
  EXPECT_EQ(properties_.UserAgent, u"Browser/7");
  // The key's own value is never sent.
  EXPECT_NE(properties_.UserAgent, u"1");
}

TEST_F(ReadSettings, MachineValuesApplyUnderTheUsersOwn) {
  PutMachine("CONNECTION_TIMEOUT", "200");
  PutMachine("AcceptCompressedResponse", "N");
  Init();
  // With nothing in the user's hive the machine's 200 is used, not the default of 120.
  EXPECT_EQ(properties_.Timeouts.Find(u"CONNECTION_TIMEOUT"), 200);
  EXPECT_FALSE(properties_.AcceptCompressed);
  // The first read has written its result to the user's hive. This replaces it, and the user's 100
  // then hides the machine's 200.
  Put(u"CONNECTION_TIMEOUT", u"100");
  Init();
  EXPECT_EQ(properties_.Timeouts.Find(u"CONNECTION_TIMEOUT"), 100);
}

TEST_F(ReadSettings, SignatureIdentifierSetting) {
  struct Case {
    const char16_t* stored;
    std::u16string_view expected;
  };
  // A well-formed value keeps its mixed letter case. Missing braces, a character that is no hex
  // digit, or an underscore in place of a hyphen each make the whole value fall back to the
  // default; nothing is repaired.
  const Case cases[] = {
      {u"{01234567-89AB-CDEF-0123-456789abcdef}", u"{01234567-89AB-CDEF-0123-456789abcdef}"},
      {u"01234567-89AB-CDEF-0123-456789ABCDEF", kDefaultSignatureIdentifier},
      {u"{0123456Z-89AB-CDEF-0123-456789ABCDEF}", kDefaultSignatureIdentifier},
      {u"{01234567_89AB-CDEF-0123-456789ABCDEF}", kDefaultSignatureIdentifier},
  };
  for (const Case& c : cases) {
    Put(u"SignatureIdentifier", c.stored);
    // The same properties are used throughout, so the second case also shows that a bad value puts
    // the default back over the identifier accepted in the first.
    Init();
    EXPECT_EQ(properties_.SignatureIdentifier, c.expected) << qv::text::Utf16ToUtf8(c.stored);
  }
}

TEST(CookieUrl, EndsAfterTheApplicationSegment) {
  EXPECT_EQ(CookieUrl(u"http://h:1/nbbin/servlet/qvservlet"), u"http://h:1/nbbin");
  // The segment is matched without regard to case but returned as it was spelled.
  EXPECT_EQ(CookieUrl(u"https://h/NBBin/servlet/qvservlet"), u"https://h/NBBin");
  // Without that segment the URL comes back whole, not cut at some other slash.
  EXPECT_EQ(CookieUrl(u"http://h:1/app/servlet/qvservlet"), u"http://h:1/app/servlet/qvservlet");
}

}  // namespace
}  // namespace qv::transport
