#include "tests/gateway/sample_project/sample_project.h"

#include <cstdint>
#include <exception>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/customization/users_groups_fixture.h"
#include "tests/gateway/customization/fields_commit.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/customization/types_fixture.h"
#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"
#include "shared/frec/record.h"
#include "tests/gateway/sample_project/sample_permissions.h"
#include "tests/gateway/customization/rbt_section.h"

namespace qv::gateway {
namespace {

using Record = qv::shared::TQvRecordW;

void Put(Record& record, std::u16string_view name, std::u16string_view value) { record.Add(name, value); }

// The server's product errors, as the client sees them.
constexpr long long kWrongPassword = static_cast<std::int32_t>(0x80040000u + 1004);  // illegal password
constexpr long long kFailedToLogin = static_cast<std::int32_t>(0x80040000u + 30006);
constexpr long long kNoSuchProject = static_cast<std::int32_t>(0x80040000u + 1005);  // illegal database name
constexpr long long kNotLoggedIn = static_cast<std::int32_t>(0x80040000u + 30001);

constexpr std::u16string_view kObfuscatedPrefix = u"OBFUSCATED";

struct SampleDomain {
  std::u16string_view name;
  std::vector<std::u16string_view> projects;
};

// "TEMPLATES" is the server's own domain of project templates.
const std::vector<SampleDomain>& Domains() {
  static const std::vector<SampleDomain> domains = {
      {u"DEFAULT", {u"Playground"}},
      {u"DEMO", {u"Sample", u"Release 2.1"}},
      {u"TEMPLATES", {u"Standard"}},
  };
  return domains;
}

const SampleDomain* FindDomain(std::u16string_view name) {
  for (const SampleDomain& d : Domains())
    if (d.name == name) return &d;
  return nullptr;
}

// A list answer: one record whose item values are the names.
std::u16string NameList(const std::vector<std::u16string_view>& names) {
  Record r;
  int n = 0;
  for (std::u16string_view name : names) Put(r, qv::text::Utf8ToUtf16(std::to_string(++n)), name);
  return r.ToText();
}

std::u16string Decimal(long long value) { return qv::text::Utf8ToUtf16(std::to_string(value)); }

// The first record of a request text; empty when it does not read.
Record ReadRecord(const std::u16string& text) {
  qv::shared::TQvFileRecT<char16_t> reader(true);
  try {
    reader.OpenString(text);
    if (reader.ReadRecord()) return reader.Record();
  } catch (const std::exception&) {
  }
  return Record();
}

}  // namespace

SampleAccount SampleProject::Account() { return {u"alice", u"sample-password"}; }
SampleAccount SampleProject::SecondAccount() { return {u"bruno", u"second-password"}; }
SampleAccount SampleProject::QueryAccount() { return {u"quinn", u"query-password"}; }

std::optional<std::u16string> SampleProject::UserOfSession(long long session) {
  std::lock_guard lock(mutex_);
  const auto found = sessionUsers_.find(session);
  if (found == sessionUsers_.end()) return std::nullopt;
  return found->second;
}

bool UnscramblePassword(std::u16string_view scrambled, std::string_view key, std::u16string& password) {
  if (scrambled.substr(0, kObfuscatedPrefix.size()) != kObfuscatedPrefix || key.empty()) return false;
  std::string bytes;
  long long value = -1;
  for (char16_t c : scrambled.substr(kObfuscatedPrefix.size())) {
    if (c >= u'0' && c <= u'9') {
      value = (value < 0 ? 0 : value * 10) + (c - u'0');
      if (value > 0xFFFF) return false;
    } else if (c == u'!' && value >= 0) {
      const auto k = static_cast<unsigned char>(key[bytes.size() % key.size()]);
      if (value < k || value - k > 0xFF) return false;
      bytes.push_back(static_cast<char>(value - k));
      value = -1;
    } else {
      return false;
    }
  }
  if (value >= 0) return false;
  password = qv::text::Utf8ToUtf16(bytes);
  return true;
}

SampleProject::SampleProject(Gateway& gateway, std::string obfuscationKey, SampleKeepAlive keepAlive)
    : obfuscationKey_(std::move(obfuscationKey)), keepAlive_(keepAlive) {
  Record settings;
  Put(settings, u"SERVER_ADDRESS", u"sample.quorvane.test");
  Put(settings, u"BRAND", u"Quorvane");
  Put(settings, u"BRAND_DISPLAY_NAME", u"Quorvane sample server");
  Put(settings, u"LOGIN_SSL_PORT", u"0");
  Put(settings, u"ZEPH_VERSION_COMPATIBLE", u"Y");
  gateway.Serve(u"GetServerSettings", Answer().Text(settings.ToText()));

  gateway.Handle(u"Login", [this](const GatewayRequest& r) { return Login(r); });
  gateway.Handle(u"GetDomainList", [this](const GatewayRequest& r) -> Reply {
    if (!LoggedIn(r)) return Answer::Error(kNotLoggedIn, u"Log-in required.");
    std::vector<std::u16string_view> names;
    for (const SampleDomain& d : Domains()) names.push_back(d.name);
    return Answer().Text(NameList(names));
  });
  gateway.Handle(u"GetVisibleDomains", [this](const GatewayRequest& r) -> Reply {
    if (!LoggedIn(r)) return Answer::Error(kNotLoggedIn, u"Log-in required.");
    return Answer().Text(NameList({u"DEFAULT", u"DEMO"}));
  });
  gateway.Handle(u"GetProjectList", [this](const GatewayRequest& r) { return ProjectList(r); });
  gateway.Handle(u"GetVisibleProjects", [this](const GatewayRequest& r) { return ProjectList(r); });
  gateway.Handle(u"ConnectProject", [this](const GatewayRequest& r) { return ConnectProject(r); });
  gateway.Handle(u"DisconnectProject", [this](const GatewayRequest& r) { return DisconnectProject(r); });
  gateway.Handle(u"Logout", [this](const GatewayRequest& r) { return Logout(r); });
  // The keep-alive ping of a logged-in session.
  gateway.Handle(u"PingToServer", [this](const GatewayRequest& r) { return Ping(r); });
  // The one request a client may make by name before a project is open.
  gateway.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"2026-12-14 09:30:00"));
  // A small customization: a few sections under their digests.
  using qv::customization::HeaderConvention;
  using qv::customization::WriteSectionData;
  customization_.SetVersion(kCustomizationVersion);
  // The project's groups and users, under the digests the session test
  // looks for.
  SetUsersAndGroups(customization_, ProjectGroups(), ProjectUsers(), u"5f0c11a2", u"0b7e4d19");
  ListRows bugStatus{1, u"Bug Status", u"S"};
  bugStatus.nodes = {{2, 1, u"New"}, {3, 1, u"Open"}, {4, 1, u"Fixed"}, {5, 1, u"Closed"}};
  lists_.SetLists({bugStatus}, u"c3a90e57");
  ServePermissionSections(customization_, SamplePermissions());
  ServeSampleFields(customization_, SampleFieldRowsWithRights(), kFieldsDigest);
  ServeSampleByCode(gateway);
  // The risk-based testing set-up: BI thresholds 10, 5 and 0.
  customization_.SetSection(u"RBT", u"9d41b6e2", qv::testing::RbtSection().Data());
  // Who may perform the project's actions: the sample account captures
  // baselines.
  customization_.SetSection(u"Actions", u"a7c2e4b1", SampleActionsData());
  SetSampleTypesSections(customization_);
  customization_.Serve(gateway);
  typesOperations_.Serve(gateway);
  siteUsers_.Serve(gateway);
  policy_.Serve(gateway);
  // The fields' commits change the Fields section the project serves.
  customizationCommits_.SetApplier(u"Fields", FieldsApplier(SampleFieldRowsWithRights()));
  customizationCommits_.Serve(gateway);
  // After the commits: the lists answer their own commit.
  lists_.Serve(gateway);
  alerts_ = std::make_unique<AlertServer>(gateway, Account().user);
  alerts_->AddAlerts(Alerts());
  repository_ = std::make_unique<RepositoryServer>(gateway, repositoryFolder_.path(), u"\\\\sample\\repository");
}

const std::vector<SeedAlert>& SampleProject::Alerts() {
  static const std::vector<SeedAlert> alerts = {
      {11, 0, 0, u"Requirement 2 changed", u"2026-12-12 08:15:00", u"BUG", 1, u"alice"},
      {12, 0, 1, u"Test 4 changed", u"2026-12-13 16:40:00", u"REQ", 3, u"alice"},
      {13, 1, 0, u"Retest after the fix", u"2026-12-18 09:00:00", u"BUG", 1, u"alice"},
  };
  return alerts;
}

SampleProject::~SampleProject() {
  // A held request waits on a gateway thread: it is let go and waited for.
  std::unique_lock lock(mutex_);
  closing_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return waiting_ == 0; });
}

int SampleProject::PingsHeldOverLogout() const {
  std::lock_guard lock(mutex_);
  return pingsHeldOverLogout_;
}

bool SampleProject::LoggedIn(const GatewayRequest& request) {
  std::lock_guard lock(mutex_);
  return request.call && sessions_.count(request.call->sessionId) != 0;
}

Reply SampleProject::Login(const GatewayRequest& request) {
  const Record login = ReadRecord(request.call->TextInput(0));
  const std::u16string& name = login.GetValue(u"USER_NAME");
  const SampleAccount account = name == SecondAccount().user ? SecondAccount()
                                : name == QueryAccount().user ? QueryAccount()
                                                              : Account();
  std::u16string password;
  const std::u16string& sent = login.GetValue(u"PASSWORD");
  const bool readable = sent.empty() || UnscramblePassword(sent, obfuscationKey_, password);
  if (login.GetValue(u"USER_NAME") != account.user) return Answer::Error(kFailedToLogin, u"Unknown user.");
  if (!readable || password != account.password) return Answer::Error(kWrongPassword, u"Wrong password.");

  // The site parameters: one record per parameter.
  Record params;
  Put(params, u"PARAM_NAME", u"MAIL_FORMAT");
  Put(params, u"PARAM_VALUE", u"HTML");
  // The project's file repository, open to every user of the site or to
  // the groups the project names (none).
  Record storage;
  Put(storage, u"PARAM_NAME", u"DISABLE_EXTENDED_STORAGE");
  Put(storage, u"PARAM_VALUE", repositoryOpen_.load() ? u"N" : u"Y");
  Record answer;
  Put(answer, u"USER_NAME", account.user);
  Put(answer, u"IS_SYSTEM", systemAccount_.load() ? u"Y" : u"N");
  Put(answer, u"ServerCurrentTime", u"2026-12-14 09:30:00");
  Put(answer, u"LOGIN_SESSION_ID", u"sample-login");
  Put(answer, u"LOGIN_SESSION_KEY", u"sample-key");
  Put(answer, u"LAST_LOGIN_INFO", u"first login");
  std::u16string further;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, value] : siteParameters_) {
      Record param;
      Put(param, u"PARAM_NAME", name);
      Put(param, u"PARAM_VALUE", value);
      further += param.ToText();
    }
  }
  Put(answer, u"QvParams", params.ToText() + storage.ToText() + further);
  long long session = 0;
  {
    std::lock_guard lock(mutex_);
    session = nextSession_++;
    sessions_.insert(session);
    sessionUsers_[session] = account.user;
  }
  // The answer text, the session id and token, the ping interval and the
  // time after which a session with nothing but pings ends (milliseconds).
  return Answer()
      .Text(answer.ToText())
      .Int(session)
      .Text(u"sample-token-" + Decimal(session))
      .Int(keepAlive_.pingInterval)
      .Int(3600000);
}

Reply SampleProject::ProjectList(const GatewayRequest& request) {
  if (!LoggedIn(request)) return Answer::Error(kNotLoggedIn, u"Log-in required.");
  const SampleDomain* domain = FindDomain(request.call->TextInput(0));
  return Answer().Text(NameList(domain ? domain->projects : std::vector<std::u16string_view>{}));
}

Reply SampleProject::ConnectProject(const GatewayRequest& request) {
  if (!LoggedIn(request)) return Answer::Error(kNotLoggedIn, u"Log-in required.");
  const Record connect = ReadRecord(request.call->TextInput(0));
  const std::u16string& domainName = connect.GetValue(u"DOMAIN_NAME");
  const std::u16string& projectName = connect.GetValue(u"PROJECT_NAME");
  const SampleDomain* domain = FindDomain(domainName);
  bool found = false;
  if (domain)
    for (std::u16string_view p : domain->projects) found = found || p == projectName;
  if (!found) return Answer::Error(kNoSuchProject, u"Project " + domainName + u"." + projectName + u" does not exist.");

  Record constants;
  Put(constants, u"PROJECT_NAME", projectName);
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, value] : projectParameters_) Put(constants, name, value);
  }
  Record session;
  Put(session, u"DBName", u"sample_db");
  Put(session, u"DBType", u"SQL");
  // The project's repository: the attachment folders lie below it.
  Put(session, u"DBPath", u"\\\\sample\\repository");
  Put(session, u"TestRepository", u"\\\\sample\\repository\\tests\\");
  if (versionControl_.load()) Put(session, u"VCS", u"Y");
  Put(session, u"ResultRepository", u"\\\\sample\\repository\\results\\");
  Put(session, u"ResourceRepository", u"\\\\sample\\repository\\resources");
  Put(session, u"DATACONST", constants.ToText());
  // The project's database takes new user columns beyond the ones it has.
  Put(session, u"ExtendedUDFSupport", u"Y");
  Record user;
  std::u16string extensions;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, value] : sessionEntries_) Put(session, name, value);
    const auto of = sessionUsers_.find(request.call->sessionId);
    const bool administrator = of != sessionUsers_.end() && of->second == QueryAccount().user;
    Put(user, u"Group", administrator ? std::u16string(u"8") : groupMask_);
    extensions = enabledExtensions_;
  }
  Record descriptor;
  Put(descriptor, u"PROJECT_UID", u"6f1c2a9e-0000-4000-8000-000000000001");
  Put(descriptor, u"DOMAIN_NAME", domainName);
  Put(descriptor, u"PROJECT_NAME", projectName);
  Put(descriptor, u"PROJECT_TYPE", u"0");
  Put(descriptor, u"IS_TEMPLATE", u"N");
  Put(descriptor, u"PR_IS_UNICODE", u"Y");
  // The project's settings come with the answer, as a server sends them,
  // so that opening the project reads its view folders without asking.
  Record view;
  Put(view, u"Name", u"View");
  Put(view, u"Value", u"\\\\sample\\views");
  Record clearCase;
  Put(clearCase, u"Category", u"ClearCase");
  Put(clearCase, u"Settings", view.ToText());
  Record answer;
  Put(answer, u"PROJECT_SESSION_ID", u"7");
  Put(answer, u"GetCommonSettingsPublic", clearCase.ToText());
  Put(answer, u"GetCommonSettingsPrivate", clearCase.ToText());
  Put(answer, u"User", user.ToText());
  Put(answer, u"DBName", u"sample_db");
  Put(answer, u"SearchSupported", u"N");
  // The tables the session's factories answer as searchable.
  Record bugs;
  Put(bugs, u"Table", u"BUG");
  Record requirements;
  Put(requirements, u"Table", u"REQ");
  Put(answer, u"SearchableTables", bugs.ToText() + requirements.ToText());
  Put(answer, u"SESSION", session.ToText());
  Put(answer, u"GetConnectedProjectDescriptor", descriptor.ToText());
  Put(answer, u"Warnings", u"{}");
  if (!extensions.empty()) {
    Put(answer, u"GetExtensionsEnabled", extensions);
    Put(answer, u"GetExtensionsAll", extensions);
  }
  // The answer text and the project connection id later requests carry.
  return Answer().Text(answer.ToText()).Int(7);
}

Reply SampleProject::DisconnectProject(const GatewayRequest& request) {
  if (!LoggedIn(request)) return Answer::Error(kNotLoggedIn, u"Log-in required.");
  if (keepAlive_.holdPingOverLogout) {
    const long long session = request.call->sessionId;
    std::unique_lock lock(mutex_);
    holdNextPing_.insert(session);
    ++waiting_;
    changed_.wait_for(lock, keepAlive_.holdLimit, [&] { return closing_ || heldPings_.count(session) != 0; });
    --waiting_;
    changed_.notify_all();
  }
  return Answer();
}

Reply SampleProject::Logout(const GatewayRequest& request) {
  std::unique_lock lock(mutex_);
  if (!request.call) return Answer();
  const long long session = request.call->sessionId;
  sessions_.erase(session);
  if (heldPings_.count(session) != 0) {
    ++pingsHeldOverLogout_;
    // The held ping's answer goes out before this one, as from a server
    // that finished the ping first: a client still waiting for it hears
    // that the session is gone.
    changed_.notify_all();
    ++waiting_;
    changed_.wait_for(lock, keepAlive_.holdLimit, [&] { return closing_ || heldPings_.count(session) == 0; });
    --waiting_;
  }
  changed_.notify_all();
  return Answer();
}

Reply SampleProject::Ping(const GatewayRequest& request) {
  const long long session = request.call ? request.call->sessionId : -1;
  std::unique_lock lock(mutex_);
  ++pingsOf_[session];
  changed_.notify_all();
  // The session's first ping is answered, whenever it comes.
  if (pingsOf_[session] < 2 || holdNextPing_.erase(session) == 0) return Answer().Text(u"");
  heldPings_.insert(session);
  ++waiting_;
  changed_.wait_for(lock, keepAlive_.holdLimit, [&] { return closing_ || sessions_.count(session) == 0; });
  --waiting_;
  heldPings_.erase(session);
  changed_.notify_all();
  if (sessions_.count(session) != 0) return Answer().Text(u"");
  return Answer::Error(kNotLoggedIn, u"Log-in required.");
}

}  // namespace qv::gateway
