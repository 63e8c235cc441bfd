// Name lists, versions and helper objects of QvConnection, end to end
// against the loopback gateway.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/idl/helpers.h"
#include "client/idl/permissions.h"
#include "client/idl/repository.h"
#include "client/idl/subject_tree.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "platform/files/path_conversion.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/gateway/repository/repository_server.h"

namespace qv::testing {
namespace {

using gateway::Answer;
using gateway::GatewayRequest;

// The base class here comes from connection_login/session_fixture.h, not from the fixture of the
// same name under connection/session. These tests work through gateway_ and the helpers
// NewConnection, LoggedIn and Opened, which give a connection at three stages.
class ConnectionHelpers : public ConnectionSession {};

// The comparison is exact in case: of the four served names TEMPLATES goes, while Templates stays,
// and the order of the rest is kept.
TEST_F(ConnectionHelpers, DomainListsLeaveOutExactlyTheTemplatesDomain) {
  const std::u16string domains = u"{1: DEFAULT, 2: TEMPLATES, 3: Templates, 4: DEMO}";
  gateway_.Serve(u"GetDomainList", Answer().Text(domains));
  // The same list is served for both functions, so a difference between the two members could only
  // come from the connection.
  gateway_.Serve(u"GetVisibleDomains", Answer().Text(domains));
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  const std::vector<std::u16string> expected = {u"DEFAULT", u"Templates", u"DEMO"};
  CComPtr<IList> all, visible;
  ASSERT_EQ(connection->get_DomainsList(&all), S_OK);
  EXPECT_EQ(Names(all.get()), expected);
  ASSERT_EQ(connection->get_VisibleDomains(&visible), S_OK);
  EXPECT_EQ(Names(visible.get()), expected);
}

TEST_F(ConnectionHelpers, ProjectListsAskForTheirDomain) {
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  struct Case {
    const char* name;
    std::u16string domain;  // empty: the connection's own domain
    std::vector<std::u16string> projects;
  };
  // The test serves no project list of its own, so these names have to match what the fixture's
  // gateway answers.
  const Case cases[] = {
      {"the connection's domain", u"", {u"Playground"}},
      {"another domain", u"DEMO", {u"Sample", u"Release 2.1"}},
      {"the templates domain is no exception", u"TEMPLATES", {u"Standard"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IList> projects;
    // An empty domain selects the member without a domain argument, which has to fill in the
    // connection's own domain.
    const HRESULT hr = c.domain.empty() ? connection->get_ProjectsList(&projects)
                                        : connection->get_ProjectsListEx(Bstr(c.domain), &projects);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(Names(projects.get()), c.projects);
    CComPtr<IList> visible;
    // This member takes the domain as an argument in every case, so the empty entry is spelled out
    // as DEFAULT.
    ASSERT_EQ(connection->get_VisibleProjects(Bstr(c.domain.empty() ? u"DEFAULT" : c.domain), &visible), S_OK);
    EXPECT_EQ(Names(visible.get()), c.projects);
  }
  const std::vector<gateway::Call> asked = CallsOf(u"GetProjectList");
  // Three cases give three calls, so get_VisibleProjects does not add to this count. The first
  // call belongs to the empty-domain case and shows that DEFAULT was sent for it.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].TextInput(0), u"DEFAULT");
  EXPECT_EQ(asked[0].IntInput(1), 0);  // never a rebuild
}

TEST_F(ConnectionHelpers, AServerFailureOfAListIsTheMembersFailure) {
  // The failure is set for one function, so the login still succeeds and the error can be tied to
  // the list member.
  gateway_.Serve(u"GetDomainList", Answer::Error(static_cast<long long>(ProductError(1002)), u"no domains today"));
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  CComPtr<IList> domains;
  const Failure failure = Took(connection->get_DomainsList(&domains));
  EXPECT_EQ(failure.hr, ProductError(1002));
  // The server's words are searched for rather than compared whole, which leaves room for other
  // text around them.
  EXPECT_NE(failure.description.find(u"no domains today"), std::u16string::npos);
  EXPECT_FALSE(domains);
}

// NewConnection stops before binding, so these members have to answer from the connection's own
// state.
TEST_F(ConnectionHelpers, MembersRefuseAConnectionThatIsNotBound) {
  CComPtr<IQvConnection13> connection = NewConnection();
  ASSERT_TRUE(connection);
  CComPtr<IList> list;
  EXPECT_EQ(connection->get_DomainsList(&list), ProductError(1600));
  EXPECT_EQ(connection->get_ProjectsListEx(Bstr(u"DEMO"), &list), ProductError(1600));
  CComPtr<IDispatch> object;
  EXPECT_EQ(connection->get_CommonSettings(&object), ProductError(1600));
  // Retired members answer the same everywhere.
  EXPECT_EQ(connection->get_VCS(&object), E_NOTIMPL);
  EXPECT_EQ(connection->get_QvSettings(&object), E_NOTIMPL);
  EXPECT_EQ(connection->get_ExtensionsManager(&object), E_NOTIMPL);
}

// A logged-in connection is used so that E_POINTER cannot be hidden behind the error for an
// unbound one.
TEST_F(ConnectionHelpers, NullOutParametersAreRefused) {
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->get_DomainsList(nullptr), E_POINTER);
  EXPECT_EQ(connection->get_VisibleDomains(nullptr), E_POINTER);
  EXPECT_EQ(connection->get_ProjectsListEx(Bstr(u"DEMO"), nullptr), E_POINTER);
  EXPECT_EQ(connection->get_VisibleProjects(Bstr(u"DEMO"), nullptr), E_POINTER);
  EXPECT_EQ(connection->GetQvParamsNames(nullptr), E_POINTER);
  EXPECT_EQ(connection->get_QvParams(Bstr(u"X"), nullptr), E_POINTER);
  EXPECT_EQ(connection->get_ProductInfo(nullptr), E_POINTER);
  EXPECT_EQ(connection->get_CommonSettings(nullptr), E_POINTER);
  // No project is open here, yet the answer is E_POINTER: the argument is checked before the
  // project.
  EXPECT_EQ(connection->get_UserSettings(nullptr), E_POINTER);
  LONG major = 0;
  // One missing pointer is enough for a refusal, here the second of two and below the third of
  // four.
  EXPECT_EQ(connection->GetQvVersion(&major, nullptr), E_POINTER);
  BSTR text = nullptr;
  EXPECT_EQ(connection->GetQvVersionEx(&text, &text, nullptr, &text), E_POINTER);
}

TEST_F(ConnectionHelpers, BothVersionFormsTellTheSameVersion) {
  CComPtr<IQvConnection13> connection = NewConnection();
  ASSERT_TRUE(connection);
  Bstr major, minor, sub, build;
  ASSERT_EQ(connection->GetQvVersionEx(major.Out(), minor.Out(), sub.Out(), build.Out()), S_OK);
  // Starting at -1 makes an output that was never written stand out from a version number.
  LONG majorNumber = -1, buildNumber = -1;
  ASSERT_EQ(connection->GetQvVersion(&majorNumber, &buildNumber), S_OK);
  // The text form has to be the plain decimal number, so a major version 5 reads "5" and not "05".
  EXPECT_EQ(major.Text(), qv::text::Utf8ToUtf16(std::to_string(majorNumber)));
  EXPECT_EQ(build.Text(), qv::text::Utf8ToUtf16(std::to_string(buildNumber)));
  // The numeric form has no minor or sub to compare with, so these are checked for presence alone.
  EXPECT_FALSE(minor.IsNull());
  EXPECT_FALSE(sub.IsNull());

  // One product-information object for the connection's life.
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(connection->get_ProductInfo(&first), S_OK);
  ASSERT_EQ(connection->get_ProductInfo(&second), S_OK);
  // Both pointers are held at once, so equal addresses mean one object and not a reused address.
  EXPECT_EQ(first.get(), second.get());
}

TEST_F(ConnectionHelpers, SiteParametersComeFromTheLogin) {
  // QvParams carries a record inside a quoted value. The handler has to be in place before
  // LoggedIn, because the parameters arrive with the login's answer.
  gateway_.Handle(u"Login", [](const GatewayRequest&) -> gateway::Reply {
    return Answer()
        .Text(u"{USER_NAME: alice, QvParams: \"{PARAM_NAME: MAIL_FORMAT, PARAM_VALUE: HTML}\"}")
        .Int(5)
        .Text(u"token-5")
        .Int(60000)
        .Int(3600000);
  });
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  Bstr value;
  // The name is asked for in lower case and still finds MAIL_FORMAT; the list of names below gives
  // it back as the server spelled it.
  ASSERT_EQ(connection->get_QvParams(Bstr(u"mail_format"), value.Out()), S_OK);
  EXPECT_EQ(value.Text(), u"HTML");
  CComPtr<IList> names;
  ASSERT_EQ(connection->GetQvParamsNames(&names), S_OK);
  EXPECT_EQ(Names(names.get()), std::vector<std::u16string>{u"MAIL_FORMAT"});
  EXPECT_TRUE(CallsOf(u"GetQvParam").empty());  // read without a server call
}

TEST_F(ConnectionHelpers, UserSettingsNeedAnOpenProject) {
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  CComPtr<IDispatch> settings;
  // A login alone is not enough: without a project the member answers 1021 and not the 1600 of an
  // unbound connection.
  EXPECT_EQ(Took(connection->get_UserSettings(&settings)).hr, ProductError(1021));
}

TEST_F(ConnectionHelpers, TheTextMapIsANewObjectEachTime) {
  CComPtr<IQvConnection13> connection = NewConnection();
  ASSERT_TRUE(connection);
  CComPtr<IQvConnection_CreateMap> maker;
  // The map maker is a separate interface of the connection and works on one that was never bound.
  ASSERT_EQ(connection->QueryInterface(IID_IQvConnection_CreateMap, reinterpret_cast<void**>(&maker)), S_OK);
  EXPECT_EQ(maker->CreateBSTRMap(nullptr), E_POINTER);
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(maker->CreateBSTRMap(&first), S_OK);
  ASSERT_EQ(maker->CreateBSTRMap(&second), S_OK);
  // Contrast with the product information above: two calls, two objects, both alive while they are
  // compared.
  EXPECT_NE(first.get(), second.get());
  CComPtr<IBSTRMap> map;
  EXPECT_EQ(first->QueryInterface(IID_IBSTRMap, reinterpret_cast<void**>(&map)), S_OK);
}

}  // namespace
}  // namespace qv::testing

namespace qv::testing {
namespace {

using ProjectHelpers = ConnectionHelpers;

TEST_F(ProjectHelpers, ObjectsOfTheProjectNeedAnOpenProject) {
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  using Getter = HRESULT (IQvConnection13::*)(IDispatch**);
  // Getters of one signature share the loop through member pointers; a new one is covered by
  // adding a row.
  const struct {
    const char* name;
    Getter getter;
  } getters[] = {
      {"Customization", &IQvConnection13::get_Customization},
      {"AlertManager", &IQvConnection13::get_AlertManager},
      {"TreeManager", &IQvConnection13::get_TreeManager},
      {"TestSetTreeManager", &IQvConnection13::get_TestSetTreeManager},
      {"UserSettings", &IQvConnection13::get_UserSettings},
  };
  for (const auto& g : getters) {
    CComPtr<IDispatch> object;
    EXPECT_EQ((connection.get()->*g.getter)(&object), ProductError(1021)) << g.name;
    EXPECT_FALSE(object) << g.name;
    // With no project open, a null argument still gives E_POINTER, so the pointer check comes
    // first for each getter in the table.
    EXPECT_EQ((connection.get()->*g.getter)(nullptr), E_POINTER) << g.name;
  }
  Bstr folder;
  // These two have other signatures and so stand outside the table, but they follow the same rule.
  EXPECT_EQ(connection->get_VMRepository(folder.Out()), ProductError(1021));
  CComPtr<IList> fields;
  EXPECT_EQ(connection->get_Fields(Bstr(u"BUG"), &fields), ProductError(1021));
  EXPECT_FALSE(fields);
  EXPECT_EQ(connection->get_Fields(Bstr(u"BUG"), nullptr), E_POINTER);
}

TEST_F(ProjectHelpers, TheOpenProjectsFolderAndObjects) {
  // SESSION is a record quoted inside the answer. Its VMRepository value is what get_VMRepository
  // returns below, unchanged, and it has to be served before Opened opens the project.
  gateway_.Handle(u"ConnectProject", [](const GatewayRequest&) -> gateway::Reply {
    return Answer()
        .Text(u"{PROJECT_SESSION_ID: 3, DBName: db, SESSION: \"{VMRepository: vm-folder}\"}")
        .Int(3);
  });
  CComPtr<IQvConnection13> connection = Opened();
  ASSERT_TRUE(connection);
  Bstr folder;
  ASSERT_EQ(connection->get_VMRepository(folder.Out()), S_OK);
  EXPECT_EQ(folder.Text(), u"vm-folder");

  // The settings object of the user and the action permissions are there
  // whatever else the process carries.
  CComPtr<IDispatch> settings, permission;
  EXPECT_EQ(connection->get_UserSettings(&settings), S_OK);
  ASSERT_EQ(connection->get_ActionPermission(&permission), S_OK);
  CComPtr<IActionPermission> actions;
  // The getter hands out a plain IDispatch, so the query is what proves which object stands behind
  // it.
  EXPECT_EQ(permission->QueryInterface(IID_IActionPermission, reinterpret_cast<void**>(&actions)), S_OK);

  // The module installs the subject tree manager when it loads.
  CComPtr<IDispatch> tree;
  ASSERT_EQ(connection->get_TreeManager(&tree), S_OK);
  CComPtr<ITreeManager> subjects;
  EXPECT_EQ(tree->QueryInterface(IID_ITreeManager, reinterpret_cast<void**>(&subjects)), S_OK);
}

}  // namespace
}  // namespace qv::testing

namespace qv::testing {
namespace {

// Serves site parameters and a group mask so that permission checks can be tried. Serve changes
// what later logins and project openings receive, so it has to run before Opened; a connection
// that is already open has had its answers.
class GuardedHelpers : public ConnectionSession {
 protected:
  // The next logins answer with these site parameters, and the projects
  // open for a user of this group mask.
  void Serve(std::vector<std::pair<std::u16string, std::u16string>> params, std::u16string group) {
    std::u16string records;
    for (const auto& [name, value] : params) records += u"{PARAM_NAME: " + name + u", PARAM_VALUE: \"" + value + u"\"}";
    std::u16string quoted;
    // The records go into a quoted value, so their own quotes and backslashes need a backslash in
    // front. PARAM_VALUE: "N" becomes PARAM_VALUE: \"N\"; without that the first inner quote would
    // end QvParams early.
    for (char16_t c : records) {
      if (c == u'"' || c == u'\\') quoted += u'\\';
      quoted += c;
    }
    // The text is captured by value because the handler runs after Serve has returned and its
    // locals are gone.
    gateway_.Handle(u"Login", [quoted](const GatewayRequest&) -> gateway::Reply {
      return Answer().Text(u"{USER_NAME: alice, QvParams: \"" + quoted + u"\"}").Int(5).Text(u"t").Int(60000).Int(3600000);
    });
    // The group is pasted into the nested User record without escaping, so it has to be plain text
    // such as "8".
    gateway_.Handle(u"ConnectProject", [group](const GatewayRequest&) -> gateway::Reply {
      return Answer()
          .Text(u"{PROJECT_SESSION_ID: 3, DBName: db, User: \"{Group: " + group + u"}\", SESSION: \"{DBName: db}\"}")
          .Int(3);
    });
  }
};

TEST_F(GuardedHelpers, TheCommandPolicyOfTheSite) {
  struct Case {
    const char* name;
    std::u16string policy;
    std::u16string readOnlyGroups;
    std::u16string group;
    HRESULT result;
  };
  // The rows named group 0 carry the mask 8. With an empty policy the group decides: 8 is let in,
  // 1 is refused. A policy of N lets in even mask 1, while All and the two read-only rows refuse
  // even mask 8. The read-only policy is spelled in two cases on purpose of the comparison, with
  // the same result.
  const Case cases[] = {
      {"All", u"All", u"", u"8", ProductError(1300)},
      {"read-only without groups", u"readonly", u"", u"8", ProductError(1300)},
      {"read-only, user in none of the groups", u"ReadOnly", u"Testers;Leads", u"8", ProductError(1300)},
      {"N", u"N", u"", u"1", S_OK},
      {"group 0", u"", u"", u"8", S_OK},
      {"other group, nothing closed to it", u"", u"", u"1", ProductError(1300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the handlers of the previous round, so each case logs in and opens its project
    // under its own policy and group.
    Serve({{u"DISABLE_COMMAND_INTERFACE", c.policy}, {u"COMMAND_INTERFACE_READ_ONLY_GROUPS", c.readOnlyGroups}}, c.group);
    CComPtr<IQvConnection13> connection = Opened();
    ASSERT_TRUE(connection);
    CComPtr<IDispatch> command;
    const Failure failure = Took(connection->get_Command(&command));
    EXPECT_EQ(failure.hr, c.result);
    // The description is checked for refusals alone, since the two successful rows have no message
    // to look for.
    if (failure.hr == ProductError(1300)) {
      EXPECT_NE(failure.description.find(u"required permissions to create the Command object"), std::u16string::npos);
    }
  }
}

TEST_F(GuardedHelpers, ManagersOfTheProjectAreForGroupZero) {
  using Getter = HRESULT (IQvConnection13::*)(IDispatch**);
  struct Case {
    const char* name;
    Getter getter;
    std::u16string group;
    HRESULT result;
    std::u16string text;
  };
  // Each getter appears with both masks, so the group is the one thing that differs between its
  // success and its refusal. The refusal of DBManager is expected to speak of the Command object.
  const Case cases[] = {
      {"DBManager, group 0", &IQvConnection13::get_DBManager, u"8", S_OK, u""},
      {"DBManager, other group", &IQvConnection13::get_DBManager, u"1", ProductError(1300), u"Command object"},
      {"MailConditions, group 0", &IQvConnection13::get_MailConditions, u"8", S_OK, u""},
      {"MailConditions, other group", &IQvConnection13::get_MailConditions, u"1", ProductError(1300),
       u"customization object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No site parameters are served, so the outcome rests on the group and not on a policy.
    Serve({}, c.group);
    CComPtr<IQvConnection13> connection = Opened();
    ASSERT_TRUE(connection);
    CComPtr<IDispatch> object;
    const Failure failure = Took((connection.get()->*c.getter)(&object));
    EXPECT_EQ(failure.hr, c.result);
    // Rows that succeed have an empty text, which find locates at position 0, so the check holds
    // for them whatever the description is.
    EXPECT_NE(failure.description.find(c.text), std::u16string::npos);
  }
}

TEST_F(GuardedHelpers, ExtendedStorageNeedsAnOpenProject) {
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  CComPtr<IDispatch> storage;
  const Failure failure = Took(connection->get_ExtendedStorage(&storage));
  // Extended storage answers a missing project with 1300 and its own message, unlike the project
  // members above, which answer 1021.
  EXPECT_EQ(failure.hr, ProductError(1300));
  EXPECT_NE(failure.description.find(u"Extended Storage"), std::u16string::npos);
  EXPECT_EQ(connection->get_ExtendedStorage(nullptr), E_POINTER);
}

// The storage the module installs saves to and loads from the server's
// repository; a site that closes extended storage refuses it.
TEST_F(GuardedHelpers, ExtendedStorageOfTheOpenProjectSavesAndLoads) {
  // Declared before the repository server that works in it, so the folder is destroyed after the
  // server.
  ScratchFolder sandbox;
  gateway::RepositoryServer repository(gateway_, sandbox.path(), u"\\\\srv\\repo");
  Serve({{u"DISABLE_EXTENDED_STORAGE", u"Y"}}, u"1");
  CComPtr<IQvConnection13> refused = Opened();
  ASSERT_TRUE(refused);
  CComPtr<IDispatch> none;
  EXPECT_EQ(Took(refused->get_ExtendedStorage(&none)).hr, ProductError(1300));
  EXPECT_FALSE(none);

  // The second login receives N in place of Y with the same group, so the parameter alone explains
  // why this connection gets a storage.
  Serve({{u"DISABLE_EXTENDED_STORAGE", u"N"}}, u"1");
  CComPtr<IQvConnection13> connection = Opened();
  ASSERT_TRUE(connection);
  CComPtr<IDispatch> made;
  ASSERT_EQ(connection->get_ExtendedStorage(&made), S_OK);
  CComPtr<IExtendedStorage> storage;
  ASSERT_EQ(made->QueryInterface(IID_IExtendedStorage, reinterpret_cast<void**>(&storage)), S_OK);
  Bstr client;
  ASSERT_EQ(storage->get_ClientPath(client.Out()), S_OK);
  ASSERT_FALSE(client.Text().empty());
  // The client path comes as the product's text and has to be turned into a native path before the
  // test can create files there.
  const std::filesystem::path local(text::Utf16ToUtf8(sys::ToNativePath(client.Text())));
  std::filesystem::create_directories(local / "notes");
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // Save reads it.
  std::ofstream(local / "notes" / "a.txt") << "alpha";
  // The server root \\srv\repo stands for the scratch folder, so this path leads to Test_7 inside
  // it, where the saved file is looked for.
  Bstr server(u"\\\\srv\\repo\\Test_7");
  ASSERT_EQ(storage->put_ServerPath(server), S_OK);
  const Failure save = Took(storage->Save(Bstr(u""), VARIANT_TRUE));
  ASSERT_EQ(save.hr, S_OK) << text::Utf16ToUtf8(save.description);
  std::stringstream saved;
  saved << std::ifstream(sandbox / "Test_7/notes/a.txt").rdbuf();
  EXPECT_EQ(saved.str(), "alpha");

  // With the local copy gone, the text read after Load can have come from the repository alone.
  std::filesystem::remove_all(local / "notes");
  Bstr root;
  ASSERT_EQ(storage->Load(Bstr(u""), VARIANT_TRUE, root.Out()), S_OK);
  std::stringstream loaded;
  loaded << std::ifstream(local / "notes" / "a.txt").rdbuf();
  EXPECT_EQ(loaded.str(), "alpha");

  // A server folder outside the repository is the server's to refuse.
  Bstr outside(u"\\\\srv\\other");
  // Setting the path succeeds even outside the root; the refusal comes with the Save that follows.
  ASSERT_EQ(storage->put_ServerPath(outside), S_OK);
  const Failure refusedSave = Took(storage->Save(Bstr(u""), VARIANT_TRUE));
  EXPECT_EQ(refusedSave.hr, ProductError(1591));
  EXPECT_NE(refusedSave.description.find(u"required permissions"), std::u16string::npos);
}

// While the link downloads for the storage, Progress reports the
// connection's percentage: the transport's reports counted against the
// size the load expects (10,000 bytes here), 100 of their own otherwise.
TEST_F(GuardedHelpers, ProgressOfTheStorageIsTheConnectionsThroughADownload) {
  ScratchFolder sandbox;
  gateway::RepositoryServer repository(gateway_, sandbox.path(), u"\\\\srv\\repo");
  Serve({{u"DISABLE_EXTENDED_STORAGE", u"N"}}, u"1");
  CComPtr<IQvConnection13> connection = Opened();
  ASSERT_TRUE(connection);
  CComPtr<IDispatch> made;
  ASSERT_EQ(connection->get_ExtendedStorage(&made), S_OK);
  CComPtr<IExtendedStorage> storage;
  ASSERT_EQ(made->QueryInterface(IID_IExtendedStorage, reinterpret_cast<void**>(&storage)), S_OK);
  Bstr client;
  ASSERT_EQ(storage->get_ClientPath(client.Out()), S_OK);
  const std::filesystem::path local(text::Utf16ToUtf8(sys::ToNativePath(client.Text())));
  std::filesystem::create_directories(local / "progress");
  // The length matters: the load measures its progress against these 10,000 bytes, and the content
  // is compared again at the end.
  const std::string data(10000, 'q');
  std::ofstream(local / "progress" / "big.txt") << data;
  ASSERT_EQ(storage->put_ServerPath(Bstr(u"\\\\srv\\repo\\progress")), S_OK);
  // The filter is relative to the client path and uses a backslash, while the test reaches the
  // same file through std::filesystem.
  const Bstr filter(u"progress\\big.txt");
  ASSERT_EQ(storage->Save(filter, VARIANT_TRUE), S_OK);
  LONG total = 0;
  LONG current = -1;
  // The third out argument may be null; total and current are still filled in.
  ASSERT_EQ(storage->Progress(&total, &current, nullptr), S_OK);
  EXPECT_EQ(total, 100);
  EXPECT_EQ(current, 100);  // the save's last call, at its end

  // Removed so that the file compared at the end has to be the one the load brought back.
  std::filesystem::remove(local / "progress" / "big.txt");
  // The gate stops the download halfway through the call, which gives Progress a steady moment to
  // be asked. The same name has to be used for waiting and for opening.
  repository.HoldDownloadsAt("download under way");
  HRESULT loaded = E_FAIL;
  // Load blocks at the gate, so it needs a thread of its own. It writes loaded, which the test
  // reads after join.
  std::thread loader([&] {
    Bstr root;
    loaded = storage->Load(filter, VARIANT_TRUE, root.Out());
  });
  // The result is kept and asserted after join: a fatal assertion here would leave the test with
  // the gate closed and destroy a joinable thread, which ends the process.
  const bool held = gateway_.AwaitGateReached("download under way");
  current = -1;
  EXPECT_EQ(storage->Progress(&total, &current, nullptr), S_OK);
  gateway_.OpenGate("download under way");
  loader.join();
  ASSERT_TRUE(held);
  // Under way: the call's start or the transport's estimate, never its end.
  EXPECT_GE(current, 0);
  // While the gate is closed the load cannot have finished, so 100 would mean that the end was
  // reported too early.
  EXPECT_LT(current, 100);
  ASSERT_EQ(loaded, S_OK);
  ASSERT_EQ(storage->Progress(&total, &current, nullptr), S_OK);
  EXPECT_EQ(total, 100);
  EXPECT_EQ(current, 100);  // the end of the call
  std::stringstream loadedData;
  loadedData << std::ifstream(local / "progress" / "big.txt").rdbuf();
  EXPECT_EQ(loadedData.str(), data);
}

}  // namespace
}  // namespace qv::testing
