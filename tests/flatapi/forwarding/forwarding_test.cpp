// The forwarding connection over real connections of ZephClient, installed
// both ways a test installs it, and the version the flat API reads from a
// real connection bound to the loopback gateway.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/idl/connection.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "flatapi/state/server_version.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "shared/settings/product_settings.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/flatapi/support/forwarding_connection.h"
#include "tests/test_paths.h"

namespace qv::flatapi {
namespace {

using qv::testing::NamedVersion;

constexpr char kConnectionServerKey[] = "CLSID\\{C5CBD7B2-490C-45F5-8C40-B8C3D108E6D7}\\InprocServer32";

// Major and minor of a file version "RR.Mm.bbbb.0": "Mm" of two digits is
// minor and minor-minor.
std::pair<long, long> FileVersion(const std::string& text) {
  const std::size_t dot = text.find('.');
  const std::string mm = text.substr(dot + 1, text.find('.', dot + 1) - dot - 1);
  return {std::stol(text.substr(0, dot)), mm.size() == 2 ? mm[0] - '0' : 0};
}

class ForwardingTest : public qv::testing::ConnectionSession {
 protected:
  ForwardingTest() { ProcessState::Instance().Reset(); }
  ~ForwardingTest() override { ProcessState::Instance().Reset(); }

  // Binds a late-bound connection to the gateway through its own members.
  void Bind(IDispatch* connection) {
    CallMethod(connection, u"InitConnectionEx", {Variant::Text(qv::text::Utf16ToUtf8(ServerUrl()))});
    bound_.push_back(CComPtr<IDispatch>(connection));
  }
  void TearDown() override {
    for (CComPtr<IDispatch>& connection : bound_) CallMethod(connection.get(), u"ReleaseConnection");
    bound_.clear();
  }

  std::vector<CComPtr<IDispatch>> bound_;
};

TEST_F(ForwardingTest, VersionsTheConnectionNames) {
  const struct {
    NamedVersion version;
    int number;
  } cases[] = {{std::make_pair(9L, 0L), 820},
               {std::make_pair(9L, 1L), 900},
               {std::make_pair(9L, 2L), 920},
               {std::make_pair(10L, 0L), 1000},
               {std::nullopt, 800}};
  for (const auto& c : cases) {
    CComPtr<IDispatch> real = qv::testing::NewRealConnection(QV_ZEPH_CLIENT_PATH);
    ASSERT_TRUE(real);
    CComPtr<IDispatch> forwarder;
    forwarder.Attach(qv::testing::NewForwardingConnection(real.get(), c.version));
    EXPECT_EQ(ReadServerVersion(forwarder.get()), c.number);
  }
}

// Creation by class id finds the class object a test registers; what the
// forwarder does not answer itself reaches the real connection.
TEST_F(ForwardingTest, RegisteredClassObjectHandsOutForwarders) {
  qv::testing::ForwardingClass forwarding(QV_ZEPH_CLIENT_PATH, std::make_pair(10L, 0L));
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_QvConnection, &forwarding, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  CComPtr<IDispatch> connection;
  const HRESULT made = CoCreateInstance(CLSID_QvConnection, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                        reinterpret_cast<void**>(&connection));
  CoRevokeClassObject(cookie);
  ASSERT_EQ(made, S_OK);
  EXPECT_EQ(ReadServerVersion(connection.get()), 1000);
  EXPECT_FALSE(GetProperty(connection.get(), u"Connected").AsBool());
  Bind(connection.get());
  EXPECT_TRUE(GetProperty(connection.get(), u"Connected").AsBool());
}

// The C host's way: the small server library registered as the class's
// in-process server in the test's own registry.
TEST_F(ForwardingTest, InProcessServerInTheRegistryHandsOutForwarders) {
  std::string zeph_client;
  ASSERT_TRUE(qv::shared::RegReadString(HKEY_CLASSES_ROOT, kConnectionServerKey, "", zeph_client));
  const auto point_to = [](const std::string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, kConnectionServerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
  };
  qv::sys::ScopedEnv version("QV_TEST_NBVERSION", "9.2");
  point_to(QV_FORWARDING_SERVER_PATH);
  CComPtr<IDispatch> connection;
  const HRESULT made = CoCreateInstance(CLSID_QvConnection, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                        reinterpret_cast<void**>(&connection));
  point_to(zeph_client);
  ASSERT_EQ(made, S_OK);
  EXPECT_EQ(ReadServerVersion(connection.get()), 920);
  Bind(connection.get());
  EXPECT_TRUE(GetProperty(connection.get(), u"Connected").AsBool());
}

// A real connection bound to the gateway: its ProductInfo.NBVersion is
// ZephClient's own file version, and the exports see that number.
TEST_F(ForwardingTest, RealConnectionGivesTheClientsFileVersion) {
  CComPtr<IQvConnection13> bound = Bound();
  ASSERT_TRUE(bound);
  CComPtr<IDispatch> connection;
  ASSERT_EQ(bound->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&connection)), S_OK);
  const auto read = ReadProductVersion(connection.get());
  ASSERT_TRUE(read.has_value());
  const auto [major, minor] = FileVersion(QV_CLIENT_FILE_VERSION);
  EXPECT_EQ(*read, std::make_pair(major, minor));
  ProcessState& state = ProcessState::Instance();
  state.HoldConnection(connection.get());
  state.SetServerVersion(ReadServerVersion(connection.get()));
  EXPECT_EQ(GetQvVersion(), major * 100 + minor * 10);
  // Bound, but no project open: nothing to probe.
  EXPECT_EQ(QvCheckServer(), 0);
}

}  // namespace
}  // namespace qv::flatapi
