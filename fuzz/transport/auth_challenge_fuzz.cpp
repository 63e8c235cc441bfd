// Authentication challenges come from any server or proxy on the way:
// parsing must hold on any text, and no answer we build may carry a line
// break or other control character from them into our request's headers.
// Header values are the input's lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "transport/http/auth_challenge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::transport;
  std::vector<std::string> values(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && values.size() < 8) {
      values.emplace_back();
    } else {
      values.back().push_back(static_cast<char>(data[i]));
    }
  }
  const std::vector<AuthChallenge> challenges = ParseChallenges(values);
  (void)ChooseAuthScheme(challenges);
  for (const AuthChallenge& challenge : challenges) {
    if (AuthSchemeNumber(challenge.scheme) != kAuthSchemeDigest) continue;
    const auto answer = DigestAuthorization(challenge, DigestRequest{"POST", "/qv/servlet", "0a4f113b", 1}, u"alice",
                                            u"pass\"word\\");
    if (!answer) continue;
    for (char c : *answer)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
  }
  return 0;
}
