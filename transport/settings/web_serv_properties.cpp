/*
 * Holds the gateway login and guards it with a lock: an external call is accepted in either state,
 * a call from the settings just while unlocked. Both overloads end in the same assignment, the one
 * with a domain after joining it to the user.
 */
#include "transport/settings/web_serv_properties.h"

#include "shared/log/transport_log.h"
#include "transport/settings/yes_no.h"

namespace qv::transport {

// An empty user stays empty even with a domain, so no bare "CORP\" arises.
std::u16string UserWithDomain(std::u16string_view domain, std::u16string_view user) {
  if (!domain.empty() && !user.empty() && user.find(u'\\') == std::u16string_view::npos)
    return std::u16string(domain) + u"\\" + std::u16string(user);
  return std::u16string(user);
}

void TWebServProperties::SetLoginInfo(std::u16string_view user, std::u16string_view password, bool external) {
  if (external || !locked_) {
    userName_ = user;
    password_ = password;
    // An external call with an empty user releases the lock, and the settings apply again at their
    // next read.
    locked_ = external && !user.empty();
    shared::TransportLog().Log(u"[TWebServProperties.SetLoginInfo] UserName = " + userName_ +
                               u", Passord = ******");
    return;
  }
  shared::TransportLog().Log(u"[TWebServProperties.SetLoginInfo] Ignored. locked = " + std::u16string(TrueFalse(locked_)) +
                             u", external = " + std::u16string(TrueFalse(external)));
}

void TWebServProperties::SetLoginInfo(std::u16string_view domain, std::u16string_view user, bool external,
                                      std::u16string_view password) {
  SetLoginInfo(UserWithDomain(domain, user), password, external);
}

}  // namespace qv::transport
