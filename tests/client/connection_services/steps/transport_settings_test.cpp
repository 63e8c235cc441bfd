/*
 * Checks the functions that store one transport value each in the connection settings and, when a
 * link is live, pass it on. ApplyAll calls them in a fixed order with fixed values, Listen makes
 * the fake link record what it receives, and ExpectStored reads the values back from the settings.
 * The three tests run the same sequence without a link, with a link that accepts and with a link
 * that refuses. In each of them the settings must end up holding the values.
 */
#include "client/core/connection/services/connection_services_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/core/link/connection_settings.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/fake_server_api.h"

namespace {

// Copies the text and leaves the BSTR to its owner, so callers still have to free it.
std::u16string Text(BSTR text) { return std::u16string(qv::BstrView(text)); }

class TransportSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CConnectionSettings::CreateInstance(nullptr, IConnectionSettingsInternal::kIid,
                                                  reinterpret_cast<void**>(&settings_)),
              S_OK);
  }
  void Record(const std::string& call) { calls.push_back(call); }

  // Installs handlers that record each live call.
  void Listen(HRESULT result) {
    // The result is captured by value because the handlers run after Listen has returned.
    QV_FAKE_SERVER_ON(live, SetServerCredentials, [this, result](BSTR user, BSTR password) {
      Record("server " + Narrow(user) + "/" + Narrow(password));
      return result;
    });
    QV_FAKE_SERVER_ON(live, SetProxyCredentials, [this, result](BSTR host, LONG port, BSTR user, BSTR password) {
      Record("proxy " + Narrow(host) + ":" + std::to_string(port) + " " + Narrow(user) + "/" + Narrow(password));
      return result;
    });
    QV_FAKE_SERVER_ON(live, ApplyClientCert, [this, result](VARIANT certificate) {
      // The digit is 1 when the variant holds text, so "cert 1CERT" shows both the type and the
      // content.
      Record("cert " + std::to_string(certificate.vt == VT_BSTR ? 1 : 0) + Narrow(certificate.bstrVal));
      return result;
    });
    QV_FAKE_SERVER_ON(live, SetExecutionMode, [this, result](QvAPI_EXECUTION_MODES mode) {
      Record("mode " + std::to_string(mode));
      return result;
    });
    QV_FAKE_SERVER_ON(live, ApplyCookie, [this, result](VARIANT cookie) {
      Record("cookie " + std::to_string(cookie.vt == VT_BSTR ? 1 : 0) + Narrow(cookie.bstrVal));
      return result;
    });
    QV_FAKE_SERVER_ON(live, SetBasicAuthHeaderModeKey, [this, result](LONG mode) {
      Record("header " + std::to_string(mode));
      return result;
    });
  }

  static std::string Narrow(BSTR text) {
    const std::u16string_view view = qv::BstrView(text);
    return std::string(view.begin(), view.end());
  }

  // Every member once, against the live link or none.
  HRESULT ApplyAll(IQvServerApi4* link, std::vector<HRESULT>* results) {
    CBstr user(u"u"), password(u"p"), host(u"proxy.local"), cookie(u"SSO=1"), cert(u"CERT");
    VARIANT certificate;
    VariantInit(&certificate);
    certificate.vt = VT_BSTR;
    // The variant only borrows the text owned by cert. It must not be cleared here, or the text
    // would be freed twice.
    certificate.bstrVal = cert;
    // Results are pushed in call order and read by index later: 0 to 5 are the calls that take the
    // link, 6 is the instance cache.
    results->push_back(StoreServerCredentials(*settings_, link, user, password));
    results->push_back(StoreProxyCredentials(*settings_, link, host, 8080, user, password));
    results->push_back(StoreClientCert(*settings_, link, certificate));
    results->push_back(StoreExecutionMode(*settings_, link, 2));
    results->push_back(StoreCookie(*settings_, link, cookie));
    results->push_back(StoreBasicAuthHeaderMode(*settings_, link, 1));
    results->push_back(StoreUseInstanceCache(*settings_));
    return S_OK;
  }

  // Each getter hands back texts that the caller must free. The variables a and b are reused, so
  // each text is freed before the next getter overwrites its pointer.
  void ExpectStored() {
    BSTR a = nullptr;
    BSTR b = nullptr;
    LONG number = 0;
    ASSERT_EQ(settings_->GetProxy(&a, &number), S_OK);
    EXPECT_EQ(Text(a), u"proxy.local");
    EXPECT_EQ(number, 8080);
    SysFreeString(a);
    ASSERT_EQ(settings_->GetProxyCredentials(&a, &b), S_OK);
    EXPECT_EQ(Text(a) + u"/" + Text(b), u"u/p");
    SysFreeString(a);
    SysFreeString(b);
    ASSERT_EQ(settings_->GetWebServerCredentials(&a, &b), S_OK);
    EXPECT_EQ(Text(a) + u"/" + Text(b), u"u/p");
    SysFreeString(a);
    SysFreeString(b);
    ASSERT_EQ(settings_->GetCookie(&a), S_OK);
    EXPECT_EQ(Text(a), u"SSO=1");
    SysFreeString(a);
    ASSERT_EQ(settings_->get_ExecutionMode(&number), S_OK);
    EXPECT_EQ(number, 2);
    ASSERT_EQ(settings_->get_BasicAuthHeaderMode(&number), S_OK);
    EXPECT_EQ(number, 1);
    // Starts false, so the check proves that a true value was stored.
    VARIANT_BOOL cache = VARIANT_FALSE;
    ASSERT_EQ(settings_->get_UseInstanceCache(&cache), S_OK);
    EXPECT_EQ(cache, VARIANT_TRUE);
    VARIANT certificate;
    VariantInit(&certificate);
    ASSERT_EQ(settings_->get_ClientCert(&certificate), S_OK);
    EXPECT_EQ(CBstr(certificate).Str(), u"CERT");
    // Frees the certificate text that get_ClientCert placed in the variant.
    VariantClear(&certificate);
  }

  CComPtr<IConnectionSettingsInternal> settings_;
  qv::testing::FakeServerApi live;
  std::vector<std::string> calls;
};

TEST_F(TransportSettings, WithoutALinkTheValuesAreOnlyStored) {
  std::vector<HRESULT> results;
  ApplyAll(nullptr, &results);
  for (HRESULT hr : results) EXPECT_EQ(hr, S_OK);
  ExpectStored();
}

TEST_F(TransportSettings, ALiveLinkGetsEachValueAfterItIsStored) {
  Listen(S_OK);
  std::vector<HRESULT> results;
  ApplyAll(&live, &results);
  for (HRESULT hr : results) EXPECT_EQ(hr, S_OK);
  // Seven calls leave six entries, since the instance cache function takes no link.
  EXPECT_EQ(calls, (std::vector<std::string>{"server u/p", "proxy proxy.local:8080 u/p", "cert 1CERT", "mode 2",
                                             "cookie 1SSO=1", "header 1"}));
  ExpectStored();
}

TEST_F(TransportSettings, ALinkThatRefusesAValueLeavesItStored) {
  Listen(E_ACCESSDENIED);
  std::vector<HRESULT> results;
  ApplyAll(&live, &results);
  // Must stop the test on a wrong size, because the lines below index up to 6.
  ASSERT_EQ(results.size(), 7u);
  // The link's refusal is returned to the caller, yet ExpectStored below still finds the values: a
  // refusal does not undo the storing.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(results[i], E_ACCESSDENIED) << i;
  EXPECT_EQ(results[6], S_OK);  // the instance cache reaches later links only
  ExpectStored();
}

}  // namespace
