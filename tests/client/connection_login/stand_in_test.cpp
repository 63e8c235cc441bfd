// What the connection does with answers the loopback gateway cannot give:
// a keep-alive request the server link refuses, and the project's
// customization and module rights from the process's project services.
#include <gtest/gtest.h>

#include "client/core/connection/connection.h"
#include "platform/automation/bstr.h"
#include "tests/client/connection/session/session_fixture.h"
#include "tests/client/support/fake_project_services.h"

namespace qv::testing {
namespace {

// Drives one connection through binding, login and project opening while fakes answer chosen
// server calls and stand in for the project services. Tests steer the fakes through plain fields,
// set before the call they affect and sometimes changed between calls. The checks are mostly that
// a failure from a fake comes back to the caller as the same HRESULT, and that the connection's
// own state agrees with it.
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040FFFu);

class StandIn : public ConnectionSession {
 protected:
  StandIn() {
    // The handler reads pingResult when it is called, so a test can switch refusal on and off
    // midway. Refused requests are recorded in pings too.
    QV_FAKE_SERVER_ON(fake_, PingToServer, [this](BSTR request, BSTR* response) {
      pings.emplace_back(qv::BstrView(request));
      *response = nullptr;
      return pingResult;
    });
    // Opened by a user of group 1 (mask "4").
    QV_FAKE_SERVER_ON(fake_, ConnectProject, [](BSTR, BSTR* answer) {
      *answer = qv::AllocBstr(u"{PROJECT_SESSION_ID:7,User:\"{Group:4}\",SESSION:\"{DBPath:db}\"}");
      return S_OK;
    });
  }
  HRESULT Login() {
    BSTR user = SysAllocString(u"alice");
    BSTR password = SysAllocString(u"pw");
    const HRESULT hr = connection_->Login(user, password);
    SysFreeString(user);
    SysFreeString(password);
    return hr;
  }
  HRESULT Connect() {
    BSTR domain = SysAllocString(u"D");
    BSTR project = SysAllocString(u"P");
    const HRESULT hr = connection_->Connect(domain, project);
    SysFreeString(domain);
    SysFreeString(project);
    return hr;
  }
  VARIANT_BOOL Kept() {
    // Starts as true, so a false reading must have been written by the getter.
    VARIANT_BOOL keep = VARIANT_TRUE;
    EXPECT_EQ(connection_->get_KeepConnection(&keep), S_OK);
    return keep;
  }

  HRESULT pingResult = S_OK;
  std::vector<std::u16string> pings;
  // Must stay declared before installed_: members are initialized in declaration order, and
  // installed_ is built from this pointer.
  std::shared_ptr<FakeServiceMaker> maker_ = std::make_shared<FakeServiceMaker>();
  InstalledServices installed_{maker_};
};

TEST_F(StandIn, KeepConnectionIsNotKeptWhenTheServerLinkRefusesIt) {
  ASSERT_EQ(Bind(), S_OK);
  pingResult = kRefused;
  EXPECT_EQ(connection_->put_KeepConnection(VARIANT_TRUE), kRefused);
  EXPECT_EQ(Kept(), VARIANT_FALSE);
  pingResult = S_OK;
  EXPECT_EQ(connection_->put_KeepConnection(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Kept(), VARIANT_TRUE);
  pingResult = kRefused;
  // Switching off is a request as well; when it is refused, the connection stays kept, as the next
  // reading shows.
  EXPECT_EQ(connection_->put_KeepConnection(VARIANT_FALSE), kRefused);
  EXPECT_EQ(Kept(), VARIANT_TRUE);
  // Compared before the login below, which adds a fourth request.
  const std::vector<std::u16string> expected = {u"Keep", u"Keep", u""};
  EXPECT_EQ(pings, expected);

  // A login asks again for what the connection keeps, and fails with it.
  EXPECT_EQ(Login(), kRefused);
  EXPECT_EQ(pings.back(), u"Keep");
}

TEST_F(StandIn, OpeningAProjectLoadsItsCustomization) {
  ASSERT_EQ(Bind(), S_OK);
  ASSERT_EQ(Login(), S_OK);
  ASSERT_EQ(Connect(), S_OK);
  EXPECT_EQ(maker_->customizationsMade, 1);
  EXPECT_GE(maker_->customization->initializeCount, 1);
}

TEST_F(StandIn, ACustomizationThatCannotBeLoadedStopsTheOpening) {
  maker_->createResult = E_ACCESSDENIED;
  ASSERT_EQ(Bind(), S_OK);
  ASSERT_EQ(Login(), S_OK);
  // Binding and login have already succeeded, so the refusal surfaces only when the project is
  // opened, with its code unchanged.
  EXPECT_EQ(Connect(), E_ACCESSDENIED);
}

TEST_F(StandIn, AModuleIsVisibleToTheGroupsItShares) {
  FakeCustomization& customization = *maker_->customization;
  customization.moduleGroups[5] = {1, 3};  // the user's group 1 among them
  customization.moduleGroups[6] = {0, 2};
  // An empty list shares the module with no group, not with all of them.
  customization.moduleGroups[7] = {};
  ASSERT_EQ(Bind(), S_OK);
  ASSERT_EQ(Login(), S_OK);
  ASSERT_EQ(Connect(), S_OK);
  struct Case {
    LONG module;
    VARIANT_BOOL visible;
  } cases[] = {{5, VARIANT_TRUE}, {6, VARIANT_FALSE}, {7, VARIANT_FALSE}};
  for (const Case& c : cases) {
    VARIANT_BOOL visible = VARIANT_TRUE;
    EXPECT_EQ(connection_->get_ModuleVisible(c.module, &visible), S_OK) << c.module;
    EXPECT_EQ(visible, c.visible) << c.module;
  }
  EXPECT_EQ(connection_->get_ModuleVisible(5, nullptr), E_POINTER);
  // Module 5 was visible a moment ago, so this also shows that the groups are asked for again on
  // each of these calls, and that a failure overwrites the caller's true with false.
  customization.failing = "ModuleGroups";
  customization.failOn = E_ACCESSDENIED;
  VARIANT_BOOL visible = VARIANT_TRUE;
  EXPECT_EQ(connection_->get_ModuleVisible(5, &visible), E_ACCESSDENIED);
  EXPECT_EQ(visible, VARIANT_FALSE);
}

}  // namespace
}  // namespace qv::testing
