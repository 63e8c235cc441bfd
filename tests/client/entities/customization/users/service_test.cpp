// The client core's questions about users and groups, answered by the
// customization service from the real sections.
#include <gtest/gtest.h>

#include "client/entities/customization/customization_service.h"
#include "client/core/permissions/group_list.h"
#include "client/framework/filters/project_filter_fields.h"
#include "tests/client/entities/customization/users/users_fixture.h"

namespace {

using qv::customization::CCustomizationService;

// Runs the customization service against an in-process gateway server that holds the fixture's
// groups and users. MakeService opens alice's session, routes the link's customization request to
// that server, builds the service over a fresh core and keeps the groups collection beside it. The
// tests then ask the service for users, groups, IDs and the collection's mask, and go through a
// project filter that relies on it. Each test calls MakeService first, since service_ and groups_
// are null until then.
class UsersService : public qv::testing::UsersAndGroups {
 protected:
  void MakeService() {
    Session(u"alice", u"C");
    qv::gateway::SetUsersAndGroups(server_, qv::gateway::ProjectGroups(), qv::gateway::ProjectUsers());
    qv::customization::InstallUsersAndGroups();
    // The service loads through the link, whose server is the gateway's.
    QV_FAKE_SERVER_ON(fake_, GetProjectCustomizationData, [this](BSTR request, BSTR* answer) {
      *answer = qv::AllocBstr(server_.Answer(std::u16string(qv::BstrView(request))));
      return S_OK;
    });
    qv::customization::CustomizationSetup setup;
    setup.backgroundLoad = false;
    core_ = std::make_shared<qv::customization::CCustomization>(
        std::make_unique<qv::testing::InProcessServer>(server_), setup);
    ASSERT_EQ(CCustomizationService::Create(core_, link_, service_), S_OK);
    CComPtr<IDispatch> object;
    // Asked after Create, because the load happens through the service here: unlike the fixture's
    // Load, this method calls neither InitSections nor BindSections nor StartAsyncLoad.
    ASSERT_EQ(core_->GetSection(u"Groups", u"Users groups", &object), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_ICustomizationUsersGroups3, reinterpret_cast<void**>(&groups_)), S_OK);
  }
  std::shared_ptr<CCustomizationService> service_;
};

TEST_F(UsersService, UsersAndTheirGroupsComeFromTheSections) {
  ASSERT_NO_FATAL_FAILURE(MakeService());
  std::shared_ptr<ICustomizationUser> user;
  ASSERT_EQ(service_->User(CBstr(u"BOB"), user), S_OK);
  CComPtr<IList> groups;
  ASSERT_EQ(user->GroupsList(&groups), S_OK);
  EXPECT_EQ(Names(groups.get(), true), (std::vector<std::u16string>{u"Developer", u"Testers"}));
  EXPECT_EQ(service_->User(CBstr(u"nobody"), user), qv::testing::ProductError(1320));
  // user still held bob before the call, so null shows that a failed lookup clears it.
  EXPECT_EQ(user, nullptr);
  CBstr spelled;
  ASSERT_EQ(service_->FindUser(CBstr(u"CAROL"), spelled), S_OK);
  EXPECT_EQ(spelled.Str(), u"carol");
  EXPECT_TRUE(FAILED(service_->FindUser(CBstr(u"nobody"), spelled)));
}

TEST_F(UsersService, GroupQuestionsAndTheMaskOfTheWholeCollection) {
  ASSERT_NO_FATAL_FAILURE(MakeService());
  CComPtr<IDispatch> group;
  ASSERT_EQ(service_->GroupByName(CBstr(u"reviewers"), &group), S_OK);
  LONG id = 0;
  ASSERT_EQ(service_->GroupId(group.get(), &id), S_OK);
  EXPECT_EQ(id, 11);
  group = nullptr;
  // A missing group is S_FALSE, a success code, where a missing user is an error; a caller testing
  // with FAILED alone would take it for found.
  EXPECT_EQ(service_->GroupByName(CBstr(u"nobody"), &group), S_FALSE);
  ASSERT_EQ(service_->GroupById(20, &group), S_OK);
  EXPECT_EQ(NameOf(group.get(), true), u"Template Group");
  group = nullptr;
  EXPECT_EQ(service_->GroupById(21, &group), S_FALSE);
  // The collection's mask holds every group: 0 to 4, 10 to 12 and 20.
  EXPECT_EQ(GroupCollectionMaskOf(*service_).Str(), u"F83808");
  // A group made on the client has no ID a mask can hold.
  CComPtr<IDispatch> fresh;
  ASSERT_EQ(groups_->AddGroup(qv::testing::Arg(u"Fresh"), &fresh), S_OK);
  EXPECT_EQ(service_->GroupId(fresh.get(), &id), E_INVALIDARG);
  EXPECT_EQ(service_->GroupId(nullptr, &id), E_INVALIDARG);
}

TEST_F(UsersService, AFilterOnAUserGroupTakesTheGroupsOwnSpelling) {
  ASSERT_NO_FATAL_FAILURE(MakeService());
  // There are no system field rows and the callback just succeeds, so the group's spelling has to
  // come from service_.
  ProjectFilterFields fields(std::make_shared<CSystemFields>(link_, 0, std::vector<CSystemFields::Row>{}), service_,
                             [](CSystemFields&, const CBstr&, VARIANT&, CBstr&) { return S_OK; });
  CBstr name;
  ASSERT_EQ(fields.UserGroupName(CBstr(u"template group"), name), S_OK);
  EXPECT_EQ(name.Str(), u"Template Group");
  EXPECT_TRUE(FAILED(fields.UserGroupName(CBstr(u"Nobody"), name)));
}

}  // namespace
