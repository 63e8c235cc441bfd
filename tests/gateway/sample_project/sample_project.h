#pragma once
// A small project served by the loopback gateway: what a client needs for a
// whole session (open, log in, list domains and projects, open a project,
// close it, log out). The sample session program and its test run against
// it; the sample gateway program serves it to a client tried by hand.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <memory>

#include "tests/gateway/alerts/alert_server.h"
#include "tests/gateway/customization/commit_server.h"
#include "tests/gateway/customization/customization_server.h"
#include "tests/gateway/customization/policy_record.h"
#include "tests/gateway/customization/site_users.h"
#include "tests/gateway/customization/lists_server.h"
#include "tests/gateway/customization/types_operations.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/repository/repository_server.h"
#include "tests/shared/temp_folder.h"

namespace qv::gateway {

struct SampleAccount {
  std::u16string user;
  std::u16string password;
};

// How the sample server keeps sessions alive.
struct SampleKeepAlive {
  // The ping interval the login answer names (milliseconds).
  long long pingInterval = 60000;
  // Closing a project waits for the session's next ping after one that
  // was answered, and that ping is answered only once the session has
  // logged out (or after `holdLimit`), as a server answers a ping that
  // reaches it while Logout is on its way: "Log-in required.". So a ping
  // is surely in flight when the client logs out.
  bool holdPingOverLogout = false;
  std::chrono::milliseconds holdLimit{30000};
};

class SampleProject {
 public:
  // The account of the sample server, and a second user's, with which a
  // second session can meet the first one's locks.
  static SampleAccount Account();
  static SampleAccount SecondAccount();
  // An account of the project's administrators' group, whatever
  // SetAccountGroupMask says: it holds the command (SQL) grant, so a host
  // may list the project's items by its own statements.
  static SampleAccount QueryAccount();
  // The user a session logged in as; none for a session it does not know.
  std::optional<std::u16string> UserOfSession(long long session);
  static constexpr std::u16string_view kDomain = u"DEMO";
  static constexpr std::u16string_view kProject = u"Sample";

  // Installs the handlers on the gateway. `obfuscationKey` is the key the
  // client scrambles login passwords with (the client's setting).
  SampleProject(Gateway& gateway, std::string obfuscationKey, SampleKeepAlive keepAlive = {});
  ~SampleProject();
  SampleProject(const SampleProject&) = delete;
  SampleProject& operator=(const SampleProject&) = delete;

  // Pings that were held until their session logged out.
  int PingsHeldOverLogout() const;
  // The project's file repository, "\\sample\repository" (results below
  // "results"), and the folder that stands for it.
  RepositoryServer& Repository() { return *repository_; }
  std::filesystem::path RepositoryFolder() const { return repositoryFolder_.path(); }
  // The project's customization, as the server keeps it.
  CustomizationServer& Customization() { return customization_; }
  static constexpr long long kCustomizationVersion = 12;
  // The account logs in as a site administrator (a system user) from now on.
  void SetAccountIsSystem(bool system) { systemAccount_.store(system); }
  // The permission mask of the account's groups in the project ("1", group
  // 3, by default; "8" puts it in group 0, the administrators), from the
  // next project connection on.
  void SetAccountGroupMask(std::u16string mask) {
    std::lock_guard lock(mutex_);
    groupMask_ = std::move(mask);
  }
  // The extensions the project enables, as the record text the connect
  // answer carries under "GetExtensionsEnabled" and "GetExtensionsAll"
  // (EXTENSION_NAME, EXTENSION_MODULE_IDS, ... per record), from the next
  // project connection on; none at first.
  void SetEnabledExtensions(std::u16string records) {
    std::lock_guard lock(mutex_);
    enabledExtensions_ = std::move(records);
  }
  // A further site parameter of the login answer, from the next login on.
  void SetSiteParameter(std::u16string name, std::u16string value) {
    std::lock_guard lock(mutex_);
    siteParameters_[std::move(name)] = std::move(value);
  }
  // Whether the site opens the project's file repository to every user
  // (DISABLE_EXTENDED_STORAGE "N"), from the next login on; it does at first.
  void SetRepositoryOpen(bool open) { repositoryOpen_.store(open); }
  // Whether the project keeps versions of its tests (VCS "Y" in the
  // session record), from the next project connection on; it does not at
  // first. The sample gateway and the sample session turn it on.
  void SetVersionControl(bool on) { versionControl_.store(on); }
  // A further entry of the session record of the connect answer (a project
  // setting such as ResourceTypesNotUnderVcs), from the next project
  // connection on.
  void SetSessionEntry(std::u16string name, std::u16string value) {
    std::lock_guard lock(mutex_);
    sessionEntries_[std::move(name)] = std::move(value);
  }
  // A further project parameter (the connection's ProjectProperties, such
  // as "TypesUnderVcs"), from the next project connection on.
  void SetProjectParameter(std::u16string name, std::u16string value) {
    std::lock_guard lock(mutex_);
    projectParameters_[std::move(name)] = std::move(value);
  }
  // The digest of the Fields section it serves (the fields of tests/gateway/customization/fields_fixture
  // and of the library tree, sample_libraries.h, and the folder trees, sample_tests.h): a new one whenever the rows change.
  static constexpr const char16_t* kFieldsDigest = u"f1ea09";
  // The account's alerts: an unread and a read alert and a follow-up.
  static const std::vector<SeedAlert>& Alerts();
  // Its commits (SetProjectCustomizationData and the lists' commit).
  CustomizationCommitServer& CustomizationCommits() { return customizationCommits_; }

 private:
  Reply Login(const GatewayRequest& request);
  Reply ConnectProject(const GatewayRequest& request);
  Reply ProjectList(const GatewayRequest& request);
  Reply DisconnectProject(const GatewayRequest& request);
  Reply Logout(const GatewayRequest& request);
  Reply Ping(const GatewayRequest& request);
  bool LoggedIn(const GatewayRequest& request);

  std::string obfuscationKey_;
  const SampleKeepAlive keepAlive_;
  CustomizationServer customization_;
  SiteUsers siteUsers_{{{1, u"alice", u"Alice Archer", u"alice@example.test", true},
                        {2, u"bob", u"Bob Baker", u"bob@example.test", true},
                        {3, u"carol", u"Carol Cole", u"", true},
                        {4, u"dave", u"Dave Dale", u"dave@example.test", false}}};
  PolicyRecord policy_{{{u"DOMAIN_NAME", u"DEMO"},
                        {u"PROJECT_NAME", u"Sample"},
                        {u"PR_IS_ACTIVE", u"Y"},
                        {u"CUSTOMIZATION_VERSION", u"4"},
                        {u"APPLIED_TEMPLATE_VERSION", u"3"},
                        {u"USERS_DATA", u"{\r\nUSER_ID:1,\r\nUSER_NAME:alice,\r\nIS_ADMIN:Y\r\n}\r\n"},
                        {u"LINKED_TEMPLATE",
                         u"{\r\nDOMAIN_NAME:DEMO,\r\nPROJECT_NAME:Template,\r\nIS_TEMPLATE:Y,\r\n"
                         u"CUSTOMIZATION_VERSION:3\r\n}\r\n"}}};
  std::atomic<bool> systemAccount_{false};
  std::atomic<bool> repositoryOpen_{true};
  std::atomic<bool> versionControl_{false};
  std::u16string groupMask_ = u"1";
  std::u16string enabledExtensions_;
  std::map<std::u16string, std::u16string> siteParameters_;
  std::map<std::u16string, std::u16string> sessionEntries_;
  std::map<std::u16string, std::u16string> projectParameters_;
  CustomizationCommitServer customizationCommits_{customization_};
  ListsServer lists_{customization_};
  // The questions of the requirement types and report templates.
  TypesOperations typesOperations_;
  std::unique_ptr<AlertServer> alerts_;
  // The project's file repository, "\\sample\repository", in a folder of
  // its own that goes with the project.
  TempFolder repositoryFolder_;
  std::unique_ptr<RepositoryServer> repository_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  long long nextSession_ = 1001;
  std::set<long long> sessions_;
  std::map<long long, std::u16string> sessionUsers_;
  // With holdPingOverLogout: the pings each session sent, the sessions
  // whose next ping is to be held and those with a ping held now, the
  // handlers waiting (all let go by the destructor) and the pings a Logout
  // found held.
  std::map<long long, int> pingsOf_;
  std::set<long long> holdNextPing_;
  std::set<long long> heldPings_;
  int waiting_ = 0;
  bool closing_ = false;
  int pingsHeldOverLogout_ = 0;
};

// Undoes the client's login scrambling: "OBFUSCATED" then, per UTF-8 byte,
// the byte plus the key character's code, in decimal, and "!". Nothing when
// the text is not of that form.
bool UnscramblePassword(std::u16string_view scrambled, std::string_view key, std::u16string& password);

}  // namespace qv::gateway
