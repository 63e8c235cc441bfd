#pragma once
// What the permission tests share: a session of a user (group mask,
// administrator or not) on a project whose store is in the project map
// with a fake customization service for the group look-ups, and a
// customization with the permission sections' real objects, loaded from
// the gateway's customization server in process and bound to the
// session's link.
#include <gtest/gtest.h>

#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/project/project_map.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/permissions/customization_permissions.h"
#include "client/entities/customization/permissions/install_sections.h"
#include "client/entities/customization/section_registry.h"
#include "tests/client/entities/customization/customization_fixture.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/gateway/customization/permission_sections.h"

namespace qv::testing {

struct SessionUser {
  const char16_t* name = u"alice";
  const char16_t* groups = u"1";  // group 3
  bool administrator = false;
};

// The project store's customization: a given one, else the fake.
class ChosenServiceMaker final : public FakeServiceMaker {
 public:
  HRESULT CreateCustomization(const CRemApiLinkXPtr& link, std::shared_ptr<ICustomizationService>& made) override {
    if (!chosen) return FakeServiceMaker::CreateCustomization(link, made);
    made = chosen;
    return S_OK;
  }
  std::shared_ptr<ICustomizationService> chosen;
};

class PermissionSession {
 public:
  explicit PermissionSession(const SessionUser& user) : user_(user.name) {
    link.NewContext();
    link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(user.name), CBstr(),
                                                             user.administrator ? kSystemUserKind : 0, 0, CBstr(),
                                                             CBstr(), CBstr(), CBstr());
    link.Context()->userSession = std::make_unique<CQvUserSession>(
        link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"D"), CBstr(u"PERMS"), CBstr(),
        CBstr(user.groups), CBstr(), 0, CBstr());
    AttachProjectData(key_, user_, CBstr());
  }
  ~PermissionSession() { DetachProjectData(key_, user_, 0); }
  PermissionSession(const PermissionSession&) = delete;
  PermissionSession& operator=(const PermissionSession&) = delete;

  // Makes the project store's customization: the given one, else the fake
  // whose groups Groups() fills.
  void OpenCustomization(std::shared_ptr<ICustomizationService> chosen = nullptr) {
    maker_->chosen = std::move(chosen);
    RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
    std::shared_ptr<ICustomizationService> made;
    ASSERT_EQ(FindProjectData(key_, user_, project), S_OK);
    ASSERT_EQ(project->GetCustomizationService(link, made), S_OK);
  }
  FakeCustomization& Groups() { return *maker_->customization; }

  CRemApiLinkXPtr link;

 private:
  std::shared_ptr<ChosenServiceMaker> maker_ = std::make_shared<ChosenServiceMaker>();
  InstalledServices installed_{maker_};
  CBstr key_{u"h@@D@@PERMS"};
  CBstr user_;
};

// The permission sections' makers, registered while it lives.
class PermissionMakers {
 public:
  PermissionMakers() { customization::InstallPermissionSections(); }
  ~PermissionMakers() {
    for (const char16_t* name : {u"Tables", u"Modules", u"Workflow"}) customization::RegisterSectionMaker(name, {});
  }
};

// A customization whose sections the server holds, loaded in the
// foreground (no worker) and bound to the session's link. With a service,
// the project store's service is made over it first: that binds the
// customization to the link's own server, which these tests do not have,
// so the load it starts fails and the in-process server is put back and
// loads.
class LoadedCustomization {
 public:
  enum class Made { kUnloaded, kLoaded, kWithService };
  LoadedCustomization(gateway::CustomizationServer& server, const CRemApiLinkXPtr& link, Made made = Made::kLoaded) {
    customization::CustomizationSetup setup;
    setup.backgroundLoad = false;
    core = std::make_shared<customization::CCustomization>(std::make_unique<InProcessServer>(server), setup);
    if (made == Made::kWithService) {
      customization::CCustomizationService::Create(core, link, service);
      EXPECT_TRUE(service);
      core->SetServer(std::make_unique<InProcessServer>(server));
      EXPECT_EQ(core->Load(), S_OK);
      return;
    }
    EXPECT_EQ(core->InitSections(), S_OK);
    core->BindSections(link);
    if (made == Made::kLoaded) {
      EXPECT_EQ(core->StartAsyncLoad(), S_OK);
    }
  }
  std::shared_ptr<customization::CCustomizationPermissions> Permissions() {
    return customization::PermissionsOf(*core);
  }

  std::shared_ptr<customization::CCustomization> core;
  std::shared_ptr<customization::CCustomizationService> service;
};

}  // namespace qv::testing
