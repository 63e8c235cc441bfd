#pragma once
// The web gateway's credentials of one server-link object. Credentials the
// client set through the server interface ("external") lock them: the
// settings no longer replace them.
#include <string>
#include <string_view>

namespace qv::transport {

class TWebServProperties {
 public:
  const std::u16string& UserName() const { return userName_; }
  // Plain in memory; only its protected form is ever stored.
  const std::u16string& Password() const { return password_; }
  bool Locked() const { return locked_; }
  bool OpenIISDialog() const { return openIISDialog_; }
  void SetOpenIISDialog(bool value) { openIISDialog_ = value; }

  // Ignored (and logged) when locked and not external; an external call
  // with a user name locks.
  void SetLoginInfo(std::u16string_view user, std::u16string_view password, bool external);
  // "domain\user" when both are given and the user holds no backslash yet,
  // so that a user name written back with its domain is not prefixed twice.
  void SetLoginInfo(std::u16string_view domain, std::u16string_view user, bool external,
                    std::u16string_view password);

 private:
  std::u16string userName_;
  std::u16string password_;
  bool locked_ = false;
  bool openIISDialog_ = false;
};

// domain + "\" + user under the rule above.
std::u16string UserWithDomain(std::u16string_view domain, std::u16string_view user);

}  // namespace qv::transport
