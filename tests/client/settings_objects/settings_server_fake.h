#pragma once
// A server that keeps settings in memory and answers the three settings
// operations through the server-interface fake, counting the calls, so
// tests see what reached the server and when.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/link/server_link.h"
#include "platform/text/case.h"
#include "tests/client/support/fake_server_api.h"

namespace qv::testing {

// What a server link answers while no project is open.
constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x800403FD);

struct StoredSetting {
  std::u16string value;
  std::u16string isSystem;  // empty: the server sends no IS_SYSTEM
  bool sendValue = true;    // false: the name only, unless asked for by name
};

class SettingsServer {
 public:
  using Category = std::map<std::u16string, StoredSetting, qv::text::NoCaseLess>;
  using Store = std::map<std::u16string, Category, qv::text::NoCaseLess>;

  SettingsServer();

  // A link with a project open for the user, on this server.
  CRemApiLinkXPtr Link(const char16_t* user = u"alice");

  Store& Common() { return common_; }
  Store& Private() { return private_; }

  // Each request text as it came, per operation.
  std::vector<std::u16string> gets;
  std::vector<std::u16string> posts;
  std::vector<std::u16string> deletes;
  // The next call of any settings operation fails with this (then 0).
  HRESULT failNext = S_OK;

  // The items of every record of a posted text, in order.
  static std::vector<std::map<std::u16string, std::u16string>> Records(const std::u16string& text);
  // A read answer for the categories of a store, as the server writes it.
  static std::u16string Answer(const Store& store);

  FakeServerApi api;

 private:
  HRESULT Fail();
  Store& StoreOf(const CFrec& request);

  Store common_;
  Store private_;
};

}  // namespace qv::testing
