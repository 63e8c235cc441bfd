/*
 * Surrounds each test with empty process-wide session state and searches the logs for passwords
 * when it ends. SessionLogsOn is the first base, so its registry values are written before the
 * ConnectionSession base is built. Class registrations and ini values made for a test are
 * remembered in lists that the destructor walks to take them back. RequestCount and Functions read
 * one gateway log, so a count taken earlier can serve as the start for listing later calls.
 */
#include "tests/flatapi/session/session_fixture.h"
#include "tests/test_paths.h"

#include <fstream>
#include <iterator>

#include "flatapi/caches/api_caches.h"
#include "flatapi/connect_thread/connect_thread.h"
#include "flatapi/connect_thread/ex_connection.h"
#include "flatapi/paths/path_resolution.h"
#include "flatapi/qvclient.h"
#include "platform/com/activation.h"
#include "platform/ini/profile.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::flatapi {

SessionLogsOn::SessionLogsOn() {
  const std::u16string folder = qv::text::Utf8ToUtf16(LogFolder().string());
  for (const char16_t* section : {u"QV_CLNT_DEBUG", u"WIRE_SPN_DEBUG"}) {
    qv::shared::WriteProductRegValue(section, u"MASK", u"ALL");
    qv::shared::WriteProductRegValue(section, u"PATH", folder);
  }
}

const std::filesystem::path& SessionLogsOn::LogFolder() {
  // Made at the first call and kept until the program ends, so text logged by earlier tests is
  // searched again by later ones.
  static const qv::testing::ScratchFolder folder;
  return folder.path();
}

std::string SessionLogsOn::LoggedText() {
  std::string text;
  std::error_code error;
  // With the error code overload, a folder that can't be opened gives an empty range and so an
  // empty text, not an exception.
  for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), error)) {
    std::ifstream file(entry.path(), std::ios::binary);
    text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return text;
}

SessionExportsTest::SessionExportsTest() : secrets_{Password()} {
  ProcessState::Instance().Reset();
  ApiCaches::Instance().DropAll();
  // Not the host program of a testing tool: the storage road.
  ProcessState::Instance().SetLanOnlyMode(0);
}

SessionExportsTest::~SessionExportsTest() {
  QvServerRelease();
  ConnectionThread::Instance().Stop();
  ExConnection::Instance().Release();
  ProcessState::Instance().Reset();
  ApiCaches::Instance().DropAll();
  CPathResolution::Instance().Clear();
  // Revoked here in the body, because the members in classes_, whose addresses were registered,
  // are destroyed right after it.
  for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
  // A null value deletes the key.
  for (const auto& [section, key] : ini_values_)
    WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, "pellanor.ini");
  qv::testing::ClearForwardedMembers();
  // After the release: its lines are in the logs too.
  ExpectNoPasswordLogged();
}

const char* SessionExportsTest::Secret(const char* password) {
  // Must not be empty: find answers 0 for an empty string, not npos, and the closing check would
  // fail.
  secrets_.emplace_back(password);
  return password;
}

void SessionExportsTest::ExpectNoPasswordLogged() {
  const std::string logged = LoggedText();
  for (const std::string& secret : secrets_)
    EXPECT_EQ(logged.find(secret), std::string::npos) << "a log holds the password " << secret;
}

std::string SessionExportsTest::Url() const { return qv::text::Utf16ToUtf8(ServerUrl()); }
std::string SessionExportsTest::User() { return qv::text::Utf16ToUtf8(gateway::SampleProject::Account().user); }
std::string SessionExportsTest::Password() {
  return qv::text::Utf16ToUtf8(gateway::SampleProject::Account().password);
}

void SessionExportsTest::ServeVersion(const GUID& clsid, long major, long minor) {
  classes_.push_back(std::make_unique<qv::testing::ForwardingClass>(QV_ZEPH_CLIENT_PATH, std::make_pair(major, minor)));
  DWORD cookie = 0;
  // A failed registration returns before its cookie is stored, so the destructor revokes only
  // registrations that succeeded.
  ASSERT_EQ(CoRegisterClassObject(clsid, classes_.back().get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  cookies_.push_back(cookie);
}

void SessionExportsTest::SetSharedIni(const char* section, const char* key, const char* value) {
  ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, "pellanor.ini"));
  ini_values_.emplace_back(section, key);
}

std::vector<std::u16string> SessionExportsTest::Functions(std::size_t from) {
  std::vector<std::u16string> names;
  const auto requests = gateway_.Log().Requests();
  // Requests without a call are passed over, so the result can be shorter than RequestCount()
  // minus from; a from past the end gives an empty list.
  for (std::size_t i = from; i < requests.size(); ++i)
    if (requests[i].call) names.push_back(requests[i].call->function);
  return names;
}

std::size_t SessionExportsTest::RequestCount() { return gateway_.Log().Requests().size(); }

std::string SessionExportsTest::LastError() {
  char buffer[1023];
  QvAPI_GetLastErrorString(buffer);
  return buffer;
}

}  // namespace qv::flatapi
