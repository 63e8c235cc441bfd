#pragma once
// A small project served by the loopback gateway: what a client needs for a
// whole session (open, log in, list domains and projects, open a project,
// close it, log out). The sample session program and its test run against
// it; the sample gateway program serves it to a client tried by hand.
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "tests/gateway/lib/gateway.h"

namespace qv::gateway {

struct SampleAccount {
  std::u16string user;
  std::u16string password;
};

class SampleProject {
 public:
  // The one account of the sample server.
  static SampleAccount Account();
  static constexpr std::u16string_view kDomain = u"DEMO";
  static constexpr std::u16string_view kProject = u"Sample";

  // Installs the handlers on the gateway. `obfuscationKey` is the key the
  // client scrambles login passwords with (the client's setting).
  SampleProject(Gateway& gateway, std::string obfuscationKey);
  SampleProject(const SampleProject&) = delete;
  SampleProject& operator=(const SampleProject&) = delete;

 private:
  Reply Login(const GatewayRequest& request);
  Reply ConnectProject(const GatewayRequest& request);
  Reply ProjectList(const GatewayRequest& request);
  Reply DisconnectProject(const GatewayRequest& request);
  Reply Logout(const GatewayRequest& request);
  bool LoggedIn(const GatewayRequest& request);

  std::string obfuscationKey_;
  std::mutex mutex_;
  long long nextSession_ = 1001;
  std::set<long long> sessions_;
};

// Undoes the client's login scrambling: "OBFUSCATED" then, per UTF-8 byte,
// the byte plus the key character's code, in decimal, and "!". Nothing when
// the text is not of that form.
bool UnscramblePassword(std::u16string_view scrambled, std::string_view key, std::u16string& password);

}  // namespace qv::gateway
