#pragma once
// CConnectionSettings: the transport settings of one connection (proxy,
// credentials, cookie, client certificate or its keys, execution mode,
// basic-authentication header mode, instance-cache switch). Each value but
// the instance-cache switch has an is-set flag; a getter answers S_FALSE
// for a value that was never set, and readers then leave it out.
//
// Setting credentials, a certificate or certificate keys drops a cookie set
// before them: the server issued that cookie to the former identity. A
// cookie set afterwards is kept.
//
// The object only stores values. Hosts and the connection may call it from
// different threads, so every member holds the object's lock.
#include <mutex>
#include <utility>

#include "client/idl/zeph.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "platform/locks/ranked.h"

class CConnectionSettings : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CConnectionSettings, &CLSID_ConnectionSettings>,
                            public IDispatchImpl<IConnectionSettings2>,
                            public ISupportErrorInfo {
 public:
  static constexpr bool kAggregatable = false;

  QV_INTERFACE_MAP_BEGIN(CConnectionSettings)
    QV_INTERFACE(IConnectionSettings2)
    QV_INTERFACE_AS(IDispatch, IConnectionSettings2)
    QV_INTERFACE_AS(IConnectionSettings, IConnectionSettings2)
    QV_INTERFACE_AS(IConnectionSettingsInternal, IConnectionSettings2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CConnectionSettings();
  ~CConnectionSettings();

  // IConnectionSettings
  HRESULT SetProxy(BSTR url, LONG port) override;
  HRESULT GetProxy(BSTR* url, LONG* port) override;
  HRESULT SetProxyCredentials(BSTR user, BSTR password) override;
  HRESULT SetWebServerCredentials(BSTR user, BSTR password) override;
  HRESULT SetCookie(BSTR cookie) override;
  HRESULT put_ClientCert(VARIANT certificate) override;
  HRESULT get_ClientCert(VARIANT* certificate) override;
  HRESULT put_ExecutionMode(LONG mode) override;
  HRESULT get_ExecutionMode(LONG* mode) override;
  HRESULT put_BasicAuthHeaderMode(LONG mode) override;
  HRESULT get_BasicAuthHeaderMode(LONG* mode) override;
  HRESULT SetCurrentCertificateKeys(VARIANT serialNumber, VARIANT issuer) override;
  HRESULT GetCurrentCertificateKeys(VARIANT* serialNumber, VARIANT* issuer) override;
  HRESULT put_UseInstanceCache(VARIANT_BOOL use) override;
  HRESULT get_UseInstanceCache(VARIANT_BOOL* use) override;
  HRESULT CloneTo(IConnectionSettings** copy) override;
  // IConnectionSettingsInternal
  HRESULT GetWebServerCredentials(BSTR* user, BSTR* password) override;
  HRESULT GetProxyCredentials(BSTR* user, BSTR* password) override;
  HRESULT GetCookie(BSTR* cookie) override;
  // ISupportErrorInfo: S_OK for the three settings interfaces.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // A text the object owns; null until set.
  class Text {
   public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text();
    // E_OUTOFMEMORY (and nothing changed) when the copy cannot be made.
    HRESULT Assign(BSTR value);
    void SetEmpty();
    void Swap(Text& other) noexcept { std::swap(value_, other.value_); }
    HRESULT CopyTo(BSTR* out) const;
    BSTR Get() const { return value_; }

   private:
    BSTR value_ = nullptr;
  };

  // Everything the object holds; CloneTo copies it whole.
  struct Values {
    Text proxyUrl;
    LONG proxyPort = 0;
    Text proxyUser;
    Text proxyPassword;
    Text webUser;
    Text webPassword;
    Text cookie;
    VARIANT certificate;
    VARIANT serialNumber;
    VARIANT issuer;
    LONG executionMode = 0;
    LONG headerMode = 0;
    VARIANT_BOOL useInstanceCache = VARIANT_FALSE;
    bool proxySet = false;
    bool proxyCredentialsSet = false;
    bool webCredentialsSet = false;
    bool cookieSet = false;
    bool certificateSet = false;
    bool keysSet = false;
    bool executionModeSet = false;
    bool headerModeSet = false;
  };

  HRESULT SetPair(Text& first, Text& second, BSTR a, BSTR b, bool& flag);
  HRESULT GetPair(const Text& first, const Text& second, BSTR* a, BSTR* b, bool flag) const;
  void DropCookie();
  HRESULT CopyInto(CConnectionSettings& target) const;

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "connection settings"};
  Values v_;
};
