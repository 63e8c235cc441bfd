/*
 * Matches a function name, case-sensitively and in full, against a fixed list of calls; a name
 * outside the list, including an empty one, gives false.
 */
#include "transport/wire/secret_answers.h"

namespace qv::transport {

bool AnswerCarriesSecret(std::u16string_view functionName) {
  static constexpr std::u16string_view kCalls[] = {u"Login",           u"DSApi_Connect",
                                                   u"CreateKembricToken", u"GetSessionToken",
                                                   u"CreateLdapKembricToken", u"CreateOrvalisAuthToken"};
  for (std::u16string_view call : kCalls)
    if (functionName == call) return true;
  return false;
}

}  // namespace qv::transport
