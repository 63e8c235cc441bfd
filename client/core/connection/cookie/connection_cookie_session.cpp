/*
 * Packs a session id and its key into an XML item set, turns that text into UTF-8 and returns the
 * bytes as Base64 text.
 */
#include "client/core/connection/cookie/connection_cookie_session.h"

#include <cstdint>
#include <span>
#include <string>

#include "client/core/xmlset/xml_basic_set.h"
#include "platform/crypto/base64.h"
#include "platform/text/utf.h"

CBstr MakeApplicativeSessionCookie(const CBstr& loginSessionId, const CBstr& loginSessionKey) {
  CXmlBasicSet set(u"NBApplicativeSessionCookie");
  set.SetItem(u"LOGIN_SESSION_ID", loginSessionId);
  set.SetItem(u"LOGIN_SESSION_KEY", loginSessionKey);
  const std::string xml = qv::text::Utf16ToUtf8(set.GetXml().View());
  // bytes points into xml, so xml has to stay alive until the encoder returns.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(xml.data());
  return CBstr(qv::crypto::Base64EncodeWide(std::span<const std::uint8_t>(bytes, xml.size())));
}
