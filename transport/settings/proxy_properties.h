#pragma once
// The proxy of one server-link object: how it is found, the static proxy's
// address and the proxy credentials. Values the client set through the
// server interface lock them against the settings.
#include <string>
#include <string_view>

namespace qv::transport {

enum class ProxyType { kStatic = 0, kBrowser = 1, kBypass = 2 };

class TProxyProperties {
 public:
  ProxyType Type() const { return type_; }
  const std::u16string& Host() const { return host_; }
  const std::u16string& Port() const { return port_; }
  const std::u16string& UserName() const { return userName_; }
  const std::u16string& Password() const { return password_; }
  bool ProxyLocked() const { return proxyLocked_; }
  bool CredentialsLocked() const { return credentialsLocked_; }
  bool OpenProxyDialog() const { return openProxyDialog_; }
  void SetOpenProxyDialog(bool value) { openProxyDialog_ = value; }

  // "host:port" for a static proxy ("host" without a port), else "".
  std::u16string ProxyText() const;

  // A host makes the proxy static, none the browser's settings; an
  // external call with a host locks.
  void SetProxyInfo(std::u16string_view host, std::u16string_view port, bool external);
  void SetProxyLoginInfo(std::u16string_view user, std::u16string_view password, bool external);
  void SetProxyLoginInfo(std::u16string_view domain, std::u16string_view user, bool external,
                         std::u16string_view password);
  // Both are refused while the proxy credentials are locked.
  void UseIEProxy();
  void BypassProxy();

 private:
  ProxyType type_ = ProxyType::kBrowser;
  std::u16string host_;
  std::u16string port_ = u"-1";
  std::u16string userName_;
  std::u16string password_;
  bool proxyLocked_ = false;
  bool credentialsLocked_ = false;
  bool openProxyDialog_ = false;
};

}  // namespace qv::transport
