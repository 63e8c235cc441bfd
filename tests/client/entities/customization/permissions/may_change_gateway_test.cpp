// The project's question whether a field's new value may be taken (event
// 18), answered for a defect locked at the gateway by the real
// permissions, loaded through the transport from the sample project's
// sections: alice's group may change the summary, not the status (only an
// owner may), and a refusal lets the defect's lock at the server go.
#include <gtest/gtest.h>

#include <memory>

#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_server.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/permissions/install_sections.h"
#include "client/entities/customization/section_registry.h"
#include "tests/client/framework/entity_object_gateway/entity_gateway_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

constexpr LONG kMayChangeField = 18;

// The entity's services of the fixture, their field checks the real
// permissions' (as the factory's services ask them).
class RealPermissionServices final : public ServerBackedServices {
 public:
  RealPermissionServices(CEntityFetchAndLock& real, std::shared_ptr<ICustomizationPermissions> permissions)
      : ServerBackedServices(real), permissions_(std::move(permissions)) {}
  HRESULT CheckCanModifyField(IDispatch* item, const CBstr& table, const CBstr& field, const CBstr& from,
                              const CBstr& to, bool asWorkflow) override {
    return permissions_->CheckCanModifyField(item, table, field, from, to, asWorkflow);
  }

 private:
  std::shared_ptr<ICustomizationPermissions> permissions_;
};

class MayChangeAtTheGateway : public EntityAtTheGateway {
 protected:
  void SetUp() override {
    customization::InstallPermissionSections();
    ASSERT_NO_FATAL_FAILURE(EntityAtTheGateway::SetUp());
    // The permissions of the open project, loaded through its link.
    CQvConnection* connection = static_cast<CComObject<CQvConnection>*>(connection_.get());
    const CRemApiLinkXPtr link = connection->Link();
    customization::CustomizationSetup setup;
    setup.backgroundLoad = false;
    auto core = std::make_shared<customization::CCustomization>(customization::MakeLinkServer(link), setup);
    ASSERT_EQ(customization::CCustomizationService::Create(core, link, customization_), S_OK);
    std::shared_ptr<ICustomizationPermissions> permissions;
    ASSERT_EQ(customization_->Permissions(permissions), S_OK);
    ASSERT_TRUE(permissions);
    services_ = std::make_unique<RealPermissionServices>(*fetchAndLock_, permissions);
  }
  void TearDown() override {
    customization_.reset();
    EntityAtTheGateway::TearDown();
    for (const char16_t* name : {u"Tables", u"Modules", u"Workflow"}) customization::RegisterSectionMaker(name, {});
  }

  // The project's question about a field of the entity.
  static HRESULT MayChange(CQvBaseField& entity, const char16_t* field) {
    LONG event = kMayChangeField;
    CBstr text(field);
    return static_cast<HRESULT>(entity.OnNotify(event, text, nullptr));
  }
  bool LockedAtTheServer(long id) {
    bool locked = false;
    requests_->Update([&](gateway::ProjectStore& store) { locked = store.LockOf(u"BUG", id).has_value(); });
    return locked;
  }

  std::shared_ptr<customization::CCustomizationService> customization_;
};

TEST_F(MayChangeAtTheGateway, AGrantedFieldPassesAndARefusalUnlocksTheDefect) {
  const std::unique_ptr<CQvBaseField> bug = Bug(1);
  ASSERT_EQ(fetchAndLock_->LockEntity(*bug), S_OK);
  ASSERT_TRUE(LockedAtTheServer(1));

  EXPECT_EQ(MayChange(*bug, u"BG_SUMMARY"), S_OK);
  EXPECT_TRUE(LockedAtTheServer(1));

  const HRESULT refused = MayChange(*bug, u"BG_STATUS");
  EXPECT_EQ(ProductErrorOf(refused),
            (std::pair<unsigned, std::u16string>{1300u,
                                                 u"You do not have the required permissions to execute this action."}));
  EXPECT_FALSE(LockedAtTheServer(1));
}

}  // namespace
}  // namespace qv::testing
