#pragma once
// A connection as a program meets it: ZephClient and Wirespan registered in
// a registry of the test program's own, QvConnection created through the
// registry, and a loopback gateway serving the sample project, whose
// answers a test replaces where it needs to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/idl/connection.h"
#include "platform/com/com_ptr.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::testing {

// The HRESULT of a product error code, as the server's errors reach a caller.
constexpr HRESULT ProductError(unsigned code) { return static_cast<HRESULT>(0x80040000u + code); }

// A BSTR argument that frees itself.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text);
  ~Bstr();
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return bstr_; }
  BSTR* Out();
  std::u16string Text() const;
  bool IsNull() const { return bstr_ == nullptr; }

 private:
  BSTR bstr_ = nullptr;
};

// The failure a member left: its HRESULT and the description of the
// thread's error information (taken, so the next call starts clean).
struct Failure {
  HRESULT hr = S_OK;
  std::u16string description;
};
Failure Took(HRESULT hr);

// The texts of a name list.
std::vector<std::u16string> Names(IList* list);

class ConnectionSession : public ::testing::Test {
 protected:
  ConnectionSession();
  ~ConnectionSession() override;

  // A new connection object, not bound.
  CComPtr<IQvConnection13> NewConnection();
  // Bound to the gateway with InitConnectionEx.
  CComPtr<IQvConnection13> Bound();
  // Bound and logged in as the sample account.
  CComPtr<IQvConnection13> LoggedIn();
  // Logged in, with the sample project open.
  CComPtr<IQvConnection13> Opened();

  std::u16string ServerUrl() const;
  // The server settings the session opening answers, as items of a record
  // (the sample's own when not called).
  void ServeServerSettings(const std::vector<std::pair<std::u16string, std::u16string>>& items);
  // The decoded requests of one server function, in order.
  std::vector<gateway::Call> CallsOf(std::u16string_view function);
  // An item of a request record text.
  static std::u16string ItemOf(const std::u16string& record, std::u16string_view name);

  gateway::Gateway gateway_;
  gateway::SampleProject project_;

 private:
  // Released at the end of the test: a bound connection holds itself
  // through its link's progress callbacks until it lets go of the server.
  std::vector<CComPtr<IQvConnection13>> made_;
};

}  // namespace qv::testing
