// The client core's action permissions and the favorites' rights answered
// by the real actions section, loaded through the transport from the
// gateway's customization. The users and groups come from the fixture's
// customization (alice is in group 3), which hands the actions questions
// to the real customization service.
#include <gtest/gtest.h>

#include <memory>

#include "client/entities/customization/actions/customization_actions.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_server.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/section_data.h"
#include "client/entities/customization/section_registry.h"
#include "client/framework/favorites/favorite_permissions.h"
#include "client/idl/customization.h"
#include "client/idl/permissions.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/framework/favorites/favorites_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

using customization::CCustomization;
using customization::CCustomizationService;

// The fixture's customization, whose actions are the real service's.
class RealActionsCustomization final : public FactoryCustomization {
 public:
  // Fails until SetUp has filled real, which covers questions asked while the base fixture is
  // still being set up, and again once TearDown has reset it.
  HRESULT Action(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) override {
    if (!real) return E_FAIL;
    return real->Action(name, action);
  }
  std::shared_ptr<CCustomizationService> real;
};

// Alice's group 3 is the mask "1"; group 2 is "2".
const std::vector<customization::SectionRow> kActions = {
    {{u"AC_ACTION_NAME", u"ac_add_public_favorite_folders"}, {u"AC_GRANT_MASK", u"1"}, {u"AC_OWNER_SENSIBLE", u"-"}},
    {{u"AC_ACTION_NAME", u"ac_modify_public_favorite_folders"}, {u"AC_GRANT_MASK", u"0"}, {u"AC_OWNER_SENSIBLE", u"1"}},
    {{u"AC_ACTION_NAME", u"ac_delete_public_favorite_folders"}, {u"AC_GRANT_MASK", u"2"}, {u"AC_OWNER_SENSIBLE", u"-"}},
    {{u"AC_ACTION_NAME", u"ac_manage_private_favorites"}, {u"AC_GRANT_MASK", u"0"}, {u"AC_OWNER_SENSIBLE", u"1"}},
    {{u"AC_ACTION_NAME", u"ac_modify_major_change"}, {u"AC_GRANT_MASK", u"2"}, {u"AC_OWNER_SENSIBLE", u"-"}},
};

// Runs the favorites fixture with actions that come from a section stored in the fake project. The
// section answers what a group may do, while the question of which groups a user is in stays with
// the fixture's customization.
class FavoritesWithRealActions : public FavoritesAtTheGateway {
 protected:
  void SetUp() override {
    // Set ahead of the base SetUp, so that what the base builds from customization_ gets this
    // object. Its real service follows further down, because that needs the link the base creates.
    customization_ = actions_;
    customization::InstallActionsSection();
    // A fatal failure in the base SetUp merely returns from that function; the wrapper makes this
    // one stop too, before it uses project_ or connectionObject_.
    ASSERT_NO_FATAL_FAILURE(FavoritesAtTheGateway::SetUp());
    // The section is stored before the service is created below, so that its first load finds
    // these rows.
    project_->Customization().SetSection(
        u"Actions", u"actions-1",
        customization::WriteSectionData({u"AC_ACTION_NAME", u"AC_GRANT_MASK", u"AC_OWNER_SENSIBLE"}, kActions,
                                        customization::HeaderConvention::kNamed)
            .Str());
    const CRemApiLinkXPtr& link = connectionObject_->Link();
    customization::CustomizationSetup setup;
    // Without a background load the tests do not race against the arrival of the section.
    setup.backgroundLoad = false;
    auto core = std::make_shared<CCustomization>(customization::MakeLinkServer(link), setup);
    // Fills real, and from here on Action forwards to the service instead of failing.
    ASSERT_EQ(CCustomizationService::Create(core, link, actions_->real), S_OK);
    // Its groups are the fixture's, until the users section comes.
    auto* bound = dynamic_cast<customization::IServiceBound*>(core->SectionObject(u"Actions").get());
    // The cast gives null if the section object cannot be bound to a service, and the next line
    // would then use a null pointer.
    ASSERT_NE(bound, nullptr);
    bound->BindService(customization_);
  }
  void TearDown() override {
    // The service was created over the connection's link, so this reference to it goes before the
    // base fixture takes the connection down.
    actions_->real.reset();
    FavoritesAtTheGateway::TearDown();
    // The maker is registered by section name and not by fixture, so it is replaced with an empty
    // one for the tests that follow.
    customization::RegisterSectionMaker(u"Actions", {});
  }

  // Turns kind, action and visibility into a permission name and asks the link about it. A failed
  // call is reported as a test failure and is not to be read as a plain false.
  bool Enabled(const FavoriteKind& kind, FavoriteAction action, bool isPublic) {
    bool enabled = false;
    EXPECT_EQ(IsFavoriteActionEnabled(connectionObject_->Link(), FavoritePermissionName(kind, action, isPublic),
                                      enabled),
              S_OK);
    return enabled;
  }

  // Returns null if the connection gives no object or the object lacks the interface, so callers
  // assert on the result before they use it.
  CComPtr<IActionPermission2> Permission() {
    CComPtr<IDispatch> object;
    EXPECT_EQ(connection_->get_ActionPermission(&object), S_OK);
    CComPtr<IActionPermission2> permission;
    if (object) object->QueryInterface(IID_IActionPermission2, reinterpret_cast<void**>(&permission));
    return permission;
  }

  // The same object as customization_, kept under its own type because SetUp and TearDown need to
  // reach real.
  std::shared_ptr<RealActionsCustomization> actions_ = std::make_shared<RealActionsCustomization>();
};

TEST_F(FavoritesWithRealActions, TheFavoritesRightsComeFromTheProjectsActions) {
  struct Case {
    const char* what;
    const FavoriteKind& kind;
    FavoriteAction action;
    bool isPublic;
    bool enabled;
  };
  const Case cases[] = {
      {"add a public folder: granted", kFavoriteFolderKind, FavoriteAction::kAdd, true, true},
      {"modify a public folder: her own", kFavoriteFolderKind, FavoriteAction::kModify, true, true},
      {"delete a public folder: another group's", kFavoriteFolderKind, FavoriteAction::kDelete, true, false},
      {"a private folder needs nothing", kFavoriteFolderKind, FavoriteAction::kDelete, false, true},
      {"a private favorite: her own", kFavoriteKind, FavoriteAction::kModify, false, true},
  };
  // Alice's group is the bit 1. The add row grants "1", which covers her; the modify row grants
  // "0" but has "1" as owner mask, which is enough when no owner is named; the delete row grants
  // "2", which is group 2 alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Enabled(c.kind, c.action, c.isPublic), c.enabled);
  }
  // And a change that goes to the server with them: renaming the public
  // folder "Team", which only its owner's group may change.
  const CComPtr<IBaseField> team = Item(true, 1);
  ASSERT_TRUE(team);
  BSTR name = qv::AllocBstr(u"FF_NAME");
  VARIANT text;
  VariantInit(&text);
  CBstr(u"Team A").CopyToVariant(&text);
  ASSERT_EQ(team->put_Field(name, text), S_OK);
  VariantClear(&text);
  SysFreeString(name);
  ASSERT_EQ(team->Post(), S_OK);
  // Exactly one request shows that the rights check let the rename through and that Post did not
  // send it twice.
  EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), 1u);
}

TEST_F(FavoritesWithRealActions, TheActionPermissionAsksTheActionsAndTheItemsOwner) {
  const CComPtr<IActionPermission2> permission = Permission();
  ASSERT_TRUE(permission);
  struct Case {
    const char16_t* action;
    const char16_t* owner;  // null: no target
    VARIANT_BOOL enabled;
  };
  // A right held only on one's own items covers the items alice owns, not
  // bob's.
  const Case cases[] = {
      {u"ac_add_public_favorite_folders", u"bob", VARIANT_TRUE},
      {u"ac_modify_public_favorite_folders", nullptr, VARIANT_TRUE},
      {u"ac_modify_public_favorite_folders", u"ALICE", VARIANT_TRUE},
      {u"ac_modify_public_favorite_folders", u"bob", VARIANT_FALSE},
      {u"ac_delete_public_favorite_folders", nullptr, VARIANT_FALSE},
  };
  // A full grant ignores the owner, so adding is allowed even for bob's item. With an owner-only
  // right the target decides: no target and "ALICE" pass, the latter showing that the owner's name
  // matches in any case, and "bob" is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.action) + (c.owner ? " of " + qv::text::Utf16ToUtf8(c.owner) : ""));
    VARIANT action;
    VariantInit(&action);
    CBstr(c.action).CopyToVariant(&action);
    VARIANT target;
    VariantInit(&target);
    if (c.owner) CBstr(c.owner).CopyToVariant(&target);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that returns S_OK without
    // writing its answer fails the test.
    VARIANT_BOOL enabled = 7;
    EXPECT_EQ(permission->get_ActionEnabled(action, target, &enabled), S_OK);
    EXPECT_EQ(enabled, c.enabled);
    VariantClear(&action);
    VariantClear(&target);
  }

  struct Type {
    const char16_t* action;
    LONG type;
  };
  // The type is 2 for a full grant, 1 for a right on one's own items and 0 for none. For alice's
  // bit 1 that is grant "1", then owner mask "1" under grant "0", then grant "2", which misses
  // her.
  for (const Type& t : {Type{u"ac_add_public_favorite_folders", 2}, Type{u"ac_modify_public_favorite_folders", 1},
                        Type{u"ac_delete_public_favorite_folders", 0}}) {
    BSTR action = qv::AllocBstr(t.action);
    BSTR user = qv::AllocBstr(u"alice");
    LONG type = -1;
    EXPECT_EQ(permission->get_ActionPermissionType(action, user, &type), S_OK);
    EXPECT_EQ(type, t.type);
    SysFreeString(action);
    SysFreeString(user);
  }

  VARIANT unknown;
  VariantInit(&unknown);
  CBstr(u"ac_fly").CopyToVariant(&unknown);
  VARIANT none;
  VariantInit(&none);
  // Starts as true so that the check below proves the failing call wrote false.
  VARIANT_BOOL enabled = VARIANT_TRUE;
  EXPECT_EQ(ProductErrorOf(permission->get_ActionEnabled(unknown, none, &enabled)),
            std::make_pair(1002u, std::u16string(u"The specified action does not exist.")));
  EXPECT_EQ(enabled, VARIANT_FALSE);
  VariantClear(&unknown);
}

// The server's customization version moves on only for a user who holds
// the major-change action in full: alice (group 3) does not, until the
// action's grant names her group.
TEST_F(FavoritesWithRealActions, IncrementingTheServerVersionNeedsTheMajorChangeAction) {
  CComPtr<IDispatch> object;
  ASSERT_EQ(actions_->real->QueryDispatch(&object), S_OK);
  CComPtr<ICustomization> customization;
  ASSERT_EQ(object->QueryInterface(IID_ICustomization, reinterpret_cast<void**>(&customization)), S_OK);
  // Read at run time, so the test does not depend on the number the fake project starts with.
  const long long before = project_->Customization().Version();
  // The refusal must come as product error 1300 and, as the next check shows, before the server's
  // version has moved.
  EXPECT_EQ(ProductErrorOf(customization->IncrementServerVersion()).first, 1300u);
  EXPECT_EQ(project_->Customization().Version(), before);

  std::vector<customization::SectionRow> granted = kActions;
  // Relies on the major-change row being last in kActions and on the mask being its second cell.
  // The mask goes from "2" to "1", so the grant moves from group 2 to alice's group 3.
  granted.back()[1].second = u"1";
  project_->Customization().SetSection(
      u"Actions", u"actions-2",
      customization::WriteSectionData({u"AC_ACTION_NAME", u"AC_GRANT_MASK", u"AC_OWNER_SENSIBLE"}, granted,
                                      customization::HeaderConvention::kNamed)
          .Str());
  // The service still holds the rows of "actions-1"; the new grant counts once this load has
  // fetched the section again.
  ASSERT_EQ(customization->Load(), S_OK);
  EXPECT_EQ(customization->IncrementServerVersion(), S_OK);
  // The starting number was read before SetSection, so this also shows that storing a section does
  // not move the version by itself.
  EXPECT_EQ(project_->Customization().Version(), before + 1);
}

}  // namespace
}  // namespace qv::testing
