// TLS against the gateway: verification of the server certificate and its
// tolerances, and client certificates.
#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <atomic>
#include <fstream>

#include "platform/text/utf.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/transport/http/http_fixture.h"
#include "tests/transport/http/test_certificates.h"
#include "transport/errors/transport_errors.h"
#include "transport/http/winhttp_codes.h"

namespace qv::transport {
namespace {

using gateway::Exchange;
using gateway::Gateway;
using gateway::GatewayOptions;
using gateway::TestPki;
using gateway::TlsMode;
using testing::EventRecorder;
using testing::LogCapture;
using testing::ScopedRegistry;
using testing::TempFolder;

// Each test gets a new authority, its files on disk and an empty set of settings. The gateway and
// the client side share one pki_, so the authority file a test trusts belongs to the certificates
// the gateway uses. folder_ must stay declared before files_ and registry_, because the files lie
// in it for as long as the settings may name them.
class TlsClientTest : public testing::HttpFixture {
 protected:
  TlsClientTest() : pki_(std::make_shared<const TestPki>()) {
    files_ = pki_->WriteFiles(folder_.Path());
  }

  std::unique_ptr<Gateway> Start(TlsMode mode) {
    GatewayOptions options;
    options.tls = mode;
    options.pki = pki_;
    auto gw = std::make_unique<Gateway>(options);
    gw->Serve(u"GetBugValue", Exchange::Final("ok"));
    return gw;
  }

  void TrustTestAuthority() { registry_.SetWeb(u"TrustedCAFile", text::Utf8ToUtf16(files_.caCert)); }

  // Without the key the context still carries the certificate but a null key, which is the state
  // the fallback test needs.
  CertContextPtr ClientCertificate(bool withKey = true) const {
    return std::make_shared<const CertContext>(pki_->ClientCert(), withKey ? pki_->ClientKey() : nullptr);
  }

  std::shared_ptr<const TestPki> pki_;
  TempFolder folder_;
  TestPki::Files files_;
  ScopedRegistry registry_;
};

TEST_F(TlsClientTest, ServerCertificateIsVerifiedUnlessASettingTolerates) {
  struct Case {
    const char* name;
    bool trust;
    std::optional<std::uint32_t> ignoreFlags;
    DWORD error;
  };
  // The server is the same for every row; only the settings differ. Of the flags, 2 alone lets the
  // unknown authority pass, while 1 | 4 | 8 = 13 sets three other bits and must still fail. An
  // error of 0 stands for a successful run.
  const Case cases[] = {
      {"unknown authority", false, std::nullopt, kWinHttpSecureFailure},
      {"other tolerances only", false, 1u | 4u | 8u, kWinHttpSecureFailure},
      {"authority tolerated", false, 2u, 0},
      {"trusted authority", true, std::nullopt, 0},
  };
  auto gw = Start(TlsMode::kOn);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the fixture's registry for one row, so a setting written for one case cannot reach the
    // next.
    ScopedRegistry registry;
    if (c.trust) registry.SetWeb(u"TrustedCAFile", text::Utf8ToUtf16(files_.caCert));
    if (c.ignoreFlags) registry.SetWebDword(u"IgnoreSecurityFlags", *c.ignoreFlags);
    gw->Log().Clear();
    TAdvWinHttp http;
    EventRecorder events(http);
    PreparePost(http, *gw, u"GetBugValue");
    LogCapture log;
    // No client certificate error for a server certificate failure.
    EXPECT_EQ(http.Run(20000), c.error == 0);
    EXPECT_EQ(http.LastError(), c.error);
    if (c.error == 0) {
      EXPECT_EQ(http.Text(), "<R,2>ok");
      EXPECT_EQ(gw->Log().Size(), 1u);
    } else {
      // Verification fails during the handshake, before any request is sent, so the gateway has
      // logged nothing.
      EXPECT_EQ(gw->Log().Size(), 0u);
      EXPECT_TRUE(log.Contains(u"SSL Server certificate error #8 (00000008):"));
      EXPECT_TRUE(log.Contains(u"unfamiliar with the Certificate Authority"));
    }
  }
}

TEST_F(TlsClientTest, SecureProtocolSettingCannotOfferSsl3Alone) {
  auto gw = Start(TlsMode::kOn);
  TrustTestAuthority();
  // The refused value costs one log line and no more: the component stays at 0x2800 and the
  // request succeeds. The capture starts after PreparePost, so the refusal it finds was logged
  // during Run.
  registry_.SetWebDword(u"EnabledSecureProtocols", 0x20);
  TAdvWinHttp http;
  PreparePost(http, *gw, u"GetBugValue");
  LogCapture log;
  EXPECT_TRUE(http.Run(20000)) << http.LastError();
  EXPECT_EQ(http.EnabledSecureProtocols(), 0x2800u);
  EXPECT_TRUE(log.Contains(u"TAdvWinHttp.SetEnabledSecureProtocols] error = 87"));
}

TEST_F(TlsClientTest, ARequiredClientCertificateIsPresentedWhenApplied) {
  auto gw = Start(TlsMode::kRequireClientCertificate);
  TrustTestAuthority();
  auto callbacks = NewCertCallbacks();
  callbacks->SetCertContext(ClientCertificate());
  // The context and the flag go together: the flag marks the certificate as ready to present, so
  // no chooser is needed.
  callbacks->SetIsCertAppliedFlag(true);
  TAdvWinHttp http;
  http.SetCertCallbacks(callbacks);
  PreparePost(http, *gw, u"GetBugValue");
  ASSERT_TRUE(http.Run(20000)) << http.LastError();
  EXPECT_EQ(http.Text(), "<R,2>ok");
  const auto log = gw->Log().Requests();
  ASSERT_EQ(log.size(), 1u);
  // Read from the server's side, this shows that the certificate really arrived and was not merely
  // set on the client.
  EXPECT_EQ(log[0].clientCertificate, TestPki::kClientCommonName);
  EXPECT_TRUE(callbacks->GetIsCertAppliedFlag());
}

TEST_F(TlsClientTest, WithoutACertificateTheRequestFailsWhatEverRaiseExceptionsSays) {
  auto gw = Start(TlsMode::kRequireClientCertificate);
  TrustTestAuthority();
  // New callbacks and a new component for each value keep the first failure from influencing the
  // second run.
  for (bool raise : {false, true}) {
    auto callbacks = NewCertCallbacks();  // nothing applied, no chooser allowed
    TAdvWinHttp http;
    http.SetCertCallbacks(callbacks);
    PreparePost(http, *gw, u"GetBugValue");
    http.SetRaiseExceptions(raise);
    try {
      http.Run(20000);
      ADD_FAILURE() << "no exception";
    } catch (const EClientCertificateError& e) {
      EXPECT_STREQ(e.what(), "Error of client certificate.");
      EXPECT_EQ(e.ErrorCode(), static_cast<HRESULT>(0x80000483u));
    }
    // The error code stays readable on the component after the exception has been caught.
    EXPECT_EQ(http.LastError(), kWinHttpClientAuthCertNeeded);
  }
  EXPECT_EQ(gw->Log().Size(), 0u);
}

TEST_F(TlsClientTest, TheChooserPicksFromThePersonalStoreAtMostThreeTimes) {
  auto gw = Start(TlsMode::kRequireClientCertificate);
  TrustTestAuthority();
  TempFolder store;
  // Certificate and key go into one file; together they make up the single candidate counted
  // below.
  testing::WritePem(store.Path() + "/client.pem", {pki_->ClientCertPem(), pki_->ClientKeyPem()});
  registry_.SetWeb(u"ClientCertificateStore", text::Utf8ToUtf16(store.Path()));

  std::atomic<int> asked{0};
  bool choose = false;
  std::size_t offered = 0;
  // The lambda refers to locals of this test, so the previous chooser has to be back in place
  // before they go out of scope. That is why the checks up to there are EXPECTs: a failing ASSERT
  // would return early and skip the restore.
  auto previous = SetCertificateChooser([&](const std::vector<CertContextPtr>& candidates, OwnerWindow owner) {
    ++asked;
    offered = candidates.size();
    EXPECT_EQ(owner, 0x1234u);
    return choose && !candidates.empty() ? candidates.front() : nullptr;
  });

  auto callbacks = NewCertCallbacks();
  callbacks->SetShowCertDlgFlag(true);
  TAdvWinHttp http;
  http.SetCertCallbacks(callbacks);
  http.SetOwnerHWND(0x1234);
  // While choose is false the chooser returns null and every run throws. The expected count
  // follows min(run, 3): 1, 2, 3 and again 3 for the fourth run.
  for (int run = 1; run <= 4; ++run) {
    PreparePost(http, *gw, u"GetBugValue");
    EXPECT_THROW(http.Run(20000), EClientCertificateError);
    // The fourth request gets no chooser any more.
    EXPECT_EQ(asked.load(), std::min(run, 3));
  }
  EXPECT_EQ(offered, 1u);

  // A new component may ask again; a chosen certificate is kept as applied.
  choose = true;
  // The limit belongs to the component and not to the callbacks: the same callbacks object is used
  // again, and the total rises from 3 to 4.
  TAdvWinHttp second;
  second.SetCertCallbacks(callbacks);
  second.SetOwnerHWND(0x1234);
  PreparePost(second, *gw, u"GetBugValue");
  EXPECT_TRUE(second.Run(20000)) << second.LastError();
  EXPECT_EQ(asked.load(), 4);
  EXPECT_TRUE(callbacks->GetIsCertAppliedFlag());
  // The certificate chosen a moment ago is now marked as applied, so this request succeeds without
  // another question and the count stays at 4.
  PreparePost(second, *gw, u"GetBugValue");
  EXPECT_TRUE(second.Run(20000));
  EXPECT_EQ(asked.load(), 4);
  SetCertificateChooser(previous);
}

TEST_F(TlsClientTest, ACertificateWithoutItsKeyFallsBackToTheChooser) {
  auto gw = Start(TlsMode::kRequireClientCertificate);
  TrustTestAuthority();
  auto callbacks = NewCertCallbacks();
  // The certificate counts as applied but cannot be used to sign. No dialog is allowed on these
  // callbacks, so the fallback yields nothing and the run throws; the applied mark is withdrawn on
  // the way.
  callbacks->SetCertContext(ClientCertificate(false));
  callbacks->SetIsCertAppliedFlag(true);
  TAdvWinHttp http;
  http.SetCertCallbacks(callbacks);
  PreparePost(http, *gw, u"GetBugValue");
  EXPECT_THROW(http.Run(20000), EClientCertificateError);
  EXPECT_EQ(http.LastError(), kWinHttpClientCertNoPrivateKey);
  EXPECT_FALSE(callbacks->GetIsCertAppliedFlag());
}

TEST_F(TlsClientTest, ARedirectNeverLeavesHttps) {
  TrustTestAuthority();
  Gateway plain;
  plain.Serve(u"GetBugValue", Exchange::Final("plain"));
  auto secure = Start(TlsMode::kOn);
  Exchange redirect = Exchange::Raw("", 302);
  // The target is a second gateway started without the TLS option, so following the redirect would
  // show up in its log. The empty log below proves that the client stopped before contacting it,
  // and not merely that it reported an error.
  redirect.Header("Location", plain.TreatmentUrl());
  secure->Serve(u"GetBugValue", redirect);
  TAdvWinHttp http;
  PreparePost(http, *secure, u"GetBugValue");
  EXPECT_FALSE(http.Run(20000));
  EXPECT_EQ(http.LastError(), kWinHttpRedirectFailed);
  EXPECT_EQ(plain.Log().Size(), 0u);
}

}  // namespace
}  // namespace qv::transport
