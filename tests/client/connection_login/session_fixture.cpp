#include "tests/client/connection_login/session_fixture.h"
#include "tests/test_paths.h"

#include <dlfcn.h>
#include <stdlib.h>

#include "client/core/module/module_settings.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/com/activation.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"
#include "shared/frec/record.h"
#include "shared/settings/transport_registry.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::testing {
namespace {

// One registry, Windows folder, key folder and user cache folder for the
// whole program, named before anything reads them: the libraries read them
// from their load on. ZephClient settles its cache folder (the local
// copies of each project's repository files, kept under the project's
// name) once, when it loads: in the user's own cache folder, every test
// program on the machine would share the copies of the sample project's
// files, and one program's download rules would turn up in another's
// run. Each program is a user of its own here, as separate users are.
ScratchFolder& ProcessFolder() {
  static ScratchFolder folder;
  return folder;
}
[[maybe_unused]] const bool kEnvironmentReady = [] {
  const std::filesystem::path root = ProcessFolder().path();
  std::filesystem::create_directories(root / "registry");
  std::filesystem::create_directories(root / "windows");
  setenv("QV_REGISTRY_ROOT", (root / "registry").c_str(), 1);
  setenv("QV_WINDOWS_DIR", (root / "windows").c_str(), 1);
  setenv("QV_PROTECT_KEY_DIR", (root / "keys").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  // Straight to the gateway, whatever the machine says.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    unsetenv(name);
  return true;
}();

void RegisterLibrary(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
  ASSERT_NE(entry, nullptr) << path;
  ASSERT_EQ(entry(), S_OK) << path;
}

void RegisterOnce() {
  static bool done = [] {
    for (const char16_t* name : {u"UseIEProxy", u"UseBRProxy"}) qv::shared::WriteProductRegValue(u"WEB", name, u"N");
    qv::shared::WriteProductRegValue(u"WEB", u"ByPathProxy", u"Y");
    // No keep-alive thread: a test's session ends with the test.
    qv::shared::WriteProductRegValue(u"WEB", u"PING_ENABLE", u"N");
    RegisterLibrary(QV_WIRESPAN_PATH);
    RegisterLibrary(QV_ZEPH_CLIENT_PATH);
    return true;
  }();
  (void)done;
}

}  // namespace

Bstr::Bstr(std::u16string_view text) : bstr_(qv::AllocBstr(text)) {}
Bstr::~Bstr() { SysFreeString(bstr_); }
BSTR* Bstr::Out() {
  SysFreeString(bstr_);
  bstr_ = nullptr;
  return &bstr_;
}
std::u16string Bstr::Text() const { return std::u16string(qv::BstrView(bstr_)); }

Failure Took(HRESULT hr) {
  Failure failure{hr, {}};
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    Bstr description;
    info->GetDescription(description.Out());
    failure.description = description.Text();
  }
  return failure;
}

std::vector<std::u16string> Names(IList* list) {
  std::vector<std::u16string> names;
  if (!list) return names;
  LONG count = 0;
  list->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    names.push_back(item.vt == VT_BSTR ? std::u16string(qv::BstrView(item.bstrVal)) : u"<not a text>");
    VariantClear(&item);
  }
  return names;
}

ConnectionSession::ConnectionSession()
    : project_(gateway_, std::string(qv::core::ModuleSettings::kDefaultObfuscationKey)) {
  RegisterOnce();
  CoInitialize(nullptr);
}

ConnectionSession::~ConnectionSession() {
  for (CComPtr<IQvConnection13>& connection : made_) connection->ReleaseConnection();
  made_.clear();
  CoUninitialize();
  gateway_.Stop();
}

CComPtr<IQvConnection13> ConnectionSession::NewConnection() {
  CComPtr<IQvConnection13> connection;
  EXPECT_EQ(CoCreateInstance(CLSID_QvConnection, nullptr, CLSCTX_INPROC_SERVER, IID_IQvConnection13,
                             reinterpret_cast<void**>(&connection)),
            S_OK);
  if (connection) made_.push_back(connection);
  return connection;
}

std::u16string ConnectionSession::ServerUrl() const { return qv::text::Utf8ToUtf16(gateway_.BaseUrl()); }

CComPtr<IQvConnection13> ConnectionSession::Bound() {
  CComPtr<IQvConnection13> connection = NewConnection();
  if (connection) {
    EXPECT_EQ(connection->InitConnectionEx(Bstr(ServerUrl())), S_OK);
  }
  return connection;
}

CComPtr<IQvConnection13> ConnectionSession::LoggedIn() {
  CComPtr<IQvConnection13> connection = Bound();
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  if (connection) {
    EXPECT_EQ(connection->Login(Bstr(account.user), Bstr(account.password)), S_OK);
  }
  return connection;
}

CComPtr<IQvConnection13> ConnectionSession::Opened() {
  CComPtr<IQvConnection13> connection = LoggedIn();
  if (connection) {
    EXPECT_EQ(connection->Connect(Bstr(gateway::SampleProject::kDomain), Bstr(gateway::SampleProject::kProject)),
              S_OK);
  }
  return connection;
}

void ConnectionSession::ServeServerSettings(const std::vector<std::pair<std::u16string, std::u16string>>& items) {
  qv::shared::TQvRecordW record;
  for (const auto& [name, value] : items) record.Add(std::u16string_view(name), std::u16string_view(value));
  gateway_.Serve(u"GetServerSettings", gateway::Answer().Text(record.ToText()));
}

std::vector<gateway::Call> ConnectionSession::CallsOf(std::u16string_view function) {
  std::vector<gateway::Call> calls;
  for (const gateway::GatewayRequest& r : gateway_.Log().Requests())
    if (r.call && r.call->function == function) calls.push_back(*r.call);
  return calls;
}

std::u16string ConnectionSession::ItemOf(const std::u16string& record, std::u16string_view name) {
  qv::shared::TQvFileRecT<char16_t> reader(true);
  reader.OpenString(record);
  return reader.ReadRecord() ? reader.GetAttr(name) : std::u16string();
}

}  // namespace qv::testing
