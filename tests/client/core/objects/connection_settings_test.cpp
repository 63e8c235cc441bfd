/*
 * Exercises the connection settings object through its COM interfaces: what it answers before
 * anything is set, how its setters affect each other, and how clones, late bound callers and a
 * second thread see it. A getter returns S_FALSE for a value that was never set or has been
 * dropped, and S_OK with a copy otherwise. Order matters for the cookie, since setting credentials
 * or certificates drops one set earlier, so tests that want both set the cookie last.
 */
#include "client/core/link/connection_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace {

// Owns one BSTR and frees it at the end of the scope, also when an ASSERT leaves the test early.
struct Text {
  BSTR b = nullptr;
  Text() = default;
  explicit Text(const char16_t* s) : b(SysAllocString(s)) {}
  ~Text() { SysFreeString(b); }
  // Frees the old text and clears the pointer before lending its address, because a getter
  // overwrites the pointer without freeing what was there. One Text can thus serve several
  // getters.
  BSTR* out() {
    SysFreeString(b);
    b = nullptr;
    return &b;
  }
  std::u16string str() const { return std::u16string(qv::BstrView(b)); }
};

// Owns a VARIANT; clearing it in the destructor frees a text it holds.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  explicit Var(LONG n) : Var() {
    v.vt = VT_I4;
    v.lVal = n;
  }
  explicit Var(const char16_t* s) : Var() {
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
  }
  ~Var() { VariantClear(&v); }
};

// The pointer starts null and receives the new object's reference directly. A failure is recorded
// here, but the caller still gets the pointer.
CComPtr<IConnectionSettings2> NewSettings() {
  CComPtr<IConnectionSettings2> settings;
  EXPECT_EQ(CConnectionSettings::CreateInstance(nullptr, IConnectionSettings2::kIid,
                                                reinterpret_cast<void**>(&settings)),
            S_OK);
  return settings;
}

TEST(ConnectionSettings, FreshObjectHasNothingSet) {
  CComPtr<IConnectionSettings2> s = NewSettings();
  Text a, b;
  LONG n = 0;
  Var x, y;
  // The pointers are all valid here, so S_FALSE can only mean that there is no value.
  const std::pair<const char*, std::function<HRESULT()>> getters[] = {
      {"GetProxy", [&] { return s->GetProxy(a.out(), &n); }},
      {"GetProxyCredentials", [&] { return s->GetProxyCredentials(a.out(), b.out()); }},
      {"GetWebServerCredentials", [&] { return s->GetWebServerCredentials(a.out(), b.out()); }},
      {"GetCookie", [&] { return s->GetCookie(a.out()); }},
      {"ClientCert", [&] { return s->get_ClientCert(&x.v); }},
      {"ExecutionMode", [&] { return s->get_ExecutionMode(&n); }},
      {"BasicAuthHeaderMode", [&] { return s->get_BasicAuthHeaderMode(&n); }},
      {"GetCurrentCertificateKeys", [&] { return s->GetCurrentCertificateKeys(&x.v, &y.v); }},
  };
  for (const auto& [name, get] : getters) EXPECT_EQ(get(), S_FALSE) << name;
  // This property has a default instead of an unset state. Starting from VARIANT_TRUE shows that
  // VARIANT_FALSE was really written.
  VARIANT_BOOL use = VARIANT_TRUE;
  EXPECT_EQ(s->get_UseInstanceCache(&use), S_OK);
  EXPECT_EQ(use, VARIANT_FALSE);
}

TEST(ConnectionSettings, NullPointers) {
  CComPtr<IConnectionSettings2> s = NewSettings();
  LONG n = 0;
  Text a;
  // The credential and cookie getters look at the flag first.
  EXPECT_EQ(s->GetWebServerCredentials(nullptr, nullptr), S_FALSE);
  EXPECT_EQ(s->GetProxyCredentials(nullptr, nullptr), S_FALSE);
  EXPECT_EQ(s->GetCookie(nullptr), S_FALSE);
  // GetProxy and get_ExecutionMode check the pointer even though nothing is set, so they answer
  // E_POINTER where the getters above say S_FALSE.
  EXPECT_EQ(s->GetProxy(nullptr, &n), E_POINTER);
  EXPECT_EQ(s->GetProxy(a.out(), nullptr), E_POINTER);
  EXPECT_EQ(s->get_ExecutionMode(nullptr), E_POINTER);
  EXPECT_EQ(s->CloneTo(nullptr), E_POINTER);

  Text user(u"u"), password(u"p"), cookie(u"c");
  s->SetWebServerCredentials(user.b, password.b);
  s->SetProxyCredentials(user.b, password.b);
  // Comes after both credential setters, which would drop it. GetCookie(nullptr) would then answer
  // S_FALSE and never reach its pointer check.
  s->SetCookie(cookie.b);
  EXPECT_EQ(s->GetWebServerCredentials(a.out(), nullptr), E_POINTER);
  EXPECT_EQ(s->GetProxyCredentials(nullptr, a.out()), E_POINTER);
  EXPECT_EQ(s->GetCookie(nullptr), E_POINTER);
}

// Runs every setter in both orders: a cookie set before it must be gone, and one set after it must
// stay.
TEST(ConnectionSettings, CredentialsAndCertificatesDropAnEarlierCookie) {
  Text user(u"user"), password(u"secret"), cookie(u"SESSION=1");
  Var certificate(u"cert"), serial(u"01"), issuer(u"CA");
  // The object is a parameter, so that one entry can be applied to two separate objects.
  const std::pair<const char*, std::function<void(IConnectionSettings2*)>> droppers[] = {
      {"SetProxyCredentials", [&](IConnectionSettings2* s) { s->SetProxyCredentials(user.b, password.b); }},
      {"SetWebServerCredentials", [&](IConnectionSettings2* s) { s->SetWebServerCredentials(user.b, password.b); }},
      {"ClientCert", [&](IConnectionSettings2* s) { EXPECT_EQ(s->put_ClientCert(certificate.v), S_OK); }},
      {"SetCurrentCertificateKeys",
       [&](IConnectionSettings2* s) { EXPECT_EQ(s->SetCurrentCertificateKeys(serial.v, issuer.v), S_OK); }},
  };
  for (const auto& [name, set] : droppers) {
    CComPtr<IConnectionSettings2> before = NewSettings();
    before->SetCookie(cookie.b);
    set(before.get());
    Text got(u"untouched");
    EXPECT_EQ(before->GetCookie(got.out()), S_FALSE) << name << " after the cookie";

    // A fresh object, so nothing of the first order can influence the second.
    CComPtr<IConnectionSettings2> after = NewSettings();
    set(after.get());
    after->SetCookie(cookie.b);
    EXPECT_EQ(after->GetCookie(got.out()), S_OK) << name << " before the cookie";
    EXPECT_EQ(got.str(), u"SESSION=1");
  }
}

// The dropping works in one direction only: a later cookie leaves the web credentials in place.
TEST(ConnectionSettings, WebCredentialsThenCookieKeepsBoth) {
  CComPtr<IConnectionSettings2> s = NewSettings();
  Text user(u"user"), password(u"secret"), cookie(u"SESSION=1");
  s->SetWebServerCredentials(user.b, password.b);
  s->SetCookie(cookie.b);
  Text u, p, c;
  EXPECT_EQ(s->GetWebServerCredentials(u.out(), p.out()), S_OK);
  EXPECT_EQ(u.str(), u"user");
  EXPECT_EQ(p.str(), u"secret");
  EXPECT_EQ(s->GetCookie(c.out()), S_OK);
  EXPECT_EQ(c.str(), u"SESSION=1");
}

TEST(ConnectionSettings, ValuesAreCopies) {
  CComPtr<IConnectionSettings2> s = NewSettings();
  {
    // These owners end with the block and free their texts. Settings that had kept the caller's
    // pointers would read freed memory below.
    Text url(u"http://proxy:8080");
    ASSERT_EQ(s->SetProxy(url.b, 8080), S_OK);
    Var certificate(u"certificate bytes");
    s->put_ClientCert(certificate.v);
  }  // the caller's texts are gone
  Text url;
  LONG port = 0;
  ASSERT_EQ(s->GetProxy(url.out(), &port), S_OK);
  EXPECT_EQ(url.str(), u"http://proxy:8080");
  EXPECT_EQ(port, 8080);
  Var certificate;
  ASSERT_EQ(s->get_ClientCert(&certificate.v), S_OK);
  // Checked before the text is read, since bstrVal has a meaning only for VT_BSTR.
  ASSERT_EQ(certificate.v.vt, VT_BSTR);
  EXPECT_EQ(qv::BstrView(certificate.v.bstrVal), u"certificate bytes");
}

TEST(ConnectionSettings, CloneCopiesEveryValueAndFlag) {
  CComPtr<IConnectionSettings2> s = NewSettings();
  Text url(u"http://proxy"), user(u"pu"), password(u"pp"), cookie(u"c=1");
  Var serial(u"01"), issuer(u"CA");
  s->SetProxy(url.b, 3128);
  s->SetProxyCredentials(user.b, password.b);
  s->SetCurrentCertificateKeys(serial.v, issuer.v);
  // Set after the proxy credentials and certificate keys, or there would be no cookie left to
  // clone.
  s->SetCookie(cookie.b);
  s->put_ExecutionMode(2);
  s->put_UseInstanceCache(VARIANT_TRUE);

  CComPtr<IConnectionSettings> copy;
  ASSERT_EQ(s->CloneTo(&copy), S_OK);
  ASSERT_NE(copy.get(), nullptr);
  // CloneTo hands out the plain IConnectionSettings, so the clone is asked for the internal
  // interface that has the getters.
  CComPtr<IConnectionSettingsInternal> clone;
  ASSERT_EQ(copy->QueryInterface(IConnectionSettingsInternal::kIid, reinterpret_cast<void**>(&clone)), S_OK);
  EXPECT_NE(static_cast<void*>(clone.get()), static_cast<void*>(s.get()));

  // The original goes from 2 to 1 after cloning, and the clone must still say 2.
  s->put_ExecutionMode(1);  // the clone does not follow its original
  Text got, got2;
  LONG n = 0;
  EXPECT_EQ(clone->GetProxy(got.out(), &n), S_OK);
  EXPECT_EQ(got.str(), u"http://proxy");
  EXPECT_EQ(n, 3128);
  EXPECT_EQ(clone->GetProxyCredentials(got.out(), got2.out()), S_OK);
  EXPECT_EQ(got2.str(), u"pp");
  // Web credentials and the header mode were never set on the original, so the clone must report
  // them as unset and not as empty values.
  EXPECT_EQ(clone->GetWebServerCredentials(got.out(), got2.out()), S_FALSE);
  EXPECT_EQ(clone->GetCookie(got.out()), S_OK);
  EXPECT_EQ(got.str(), u"c=1");
  EXPECT_EQ(clone->get_ExecutionMode(&n), S_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(clone->get_BasicAuthHeaderMode(&n), S_FALSE);
  Var a, b;
  EXPECT_EQ(clone->GetCurrentCertificateKeys(&a.v, &b.v), S_OK);
  EXPECT_EQ(qv::BstrView(b.v.bstrVal), u"CA");
  VARIANT_BOOL use = VARIANT_FALSE;
  clone->get_UseInstanceCache(&use);
  EXPECT_EQ(use, VARIANT_TRUE);
}

TEST(ConnectionSettings, InterfacesAndErrorInformation) {
  CComPtr<IConnectionSettings2> s = NewSettings();
  CComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(s->QueryInterface(ISupportErrorInfo::kIid, reinterpret_cast<void**>(&errors)), S_OK);
  // Each interface must be reachable by QueryInterface and also be named as a source of error
  // information.
  for (const IID* iid : {&IConnectionSettings::kIid, &IConnectionSettingsInternal::kIid, &IConnectionSettings2::kIid}) {
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(*iid), S_OK);
    CComPtr<IUnknown> face;
    EXPECT_EQ(s->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK);
  }
  // The object can be used as IDispatch, yet does not claim error information for it.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

  void* other = nullptr;
  // A non-null outer object asks for aggregation, which is refused without handing anything out.
  EXPECT_EQ(CConnectionSettings::CreateInstance(s.get(), IID_IUnknown, &other), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(other, nullptr);
}

// Goes through IDispatch by name, as a script would. The name "setproxy" in lower case must still
// find SetProxy.
TEST(ConnectionSettings, LateBoundCalls) {
  CComPtr<IConnectionSettings2> s = NewSettings();
  IDispatch* dispatch = s.get();
  Var url_arg(u"http://late");
  Var port_arg(81);
  // The arguments stand in the method's own order, address before port. These are plain copies of
  // the variants that own nothing; url_arg frees the text, so the array must not be cleared.
  const VARIANT args[] = {url_arg.v, port_arg.v};
  EXPECT_EQ(qv::com::CallMethod(dispatch, u"setproxy", args, nullptr), S_OK);
  // The temporary Var lives until the end of the whole expression, long enough for the call.
  EXPECT_EQ(qv::com::PutProperty(dispatch, u"ExecutionMode", Var(1).v), S_OK);
  Var mode;
  EXPECT_EQ(qv::com::GetProperty(dispatch, u"ExecutionMode", &mode.v), S_OK);
  EXPECT_EQ(mode.v.lVal, 1);
  Text url;
  LONG port = 0;
  ASSERT_EQ(s->GetProxy(url.out(), &port), S_OK);
  EXPECT_EQ(url.str(), u"http://late");
  EXPECT_EQ(port, 81);
}

// The writer sets the cookie and then drops it by setting credentials, 2000 times, while this
// thread reads and clones.
TEST(ConnectionSettings, HostsAndTheConnectionMayUseItFromDifferentThreads) {
  CComPtr<IConnectionSettings2> s = NewSettings();
  Text cookie(u"SESSION=0123456789abcdef"), user(u"u"), password(u"p");
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      s->SetCookie(cookie.b);
      s->SetWebServerCredentials(user.b, password.b);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    Text got;
    const HRESULT hr = s->GetCookie(got.out());
    // S_OK and S_FALSE are both right, depending on where the writer is. What may never appear is
    // S_OK with a torn or foreign text.
    if (hr == S_OK) {
      EXPECT_EQ(got.str(), u"SESSION=0123456789abcdef");
    }
    CComPtr<IConnectionSettings> copy;
    s->CloneTo(&copy);
  }
  // The thread uses `s` and the texts by reference, so it must have ended before they are
  // destroyed.
  writer.join();
}

}  // namespace
