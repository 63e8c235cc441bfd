// Group ids in the permission-mask edits of the users, the modules and the
// actions: a mask grows to the digit of the group it is given, so an id no
// group of the project has (one far out of range above all) is refused
// before the mask is touched, and a group row from the server whose id no
// mask can hold is left out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/client/entities/customization/session/session_fixture.h"
#include "tests/gateway/customization/users_groups_fixture.h"

namespace qv::testing {
namespace {

constexpr std::u16string_view kGroupNotFound = u"Failed to find user group.";

using GroupIdSession = CustomizationSession;

TEST_F(GroupIdSession, AnIdNoGroupHasIsRefusedAndNoMaskGrows) {
  const auto customization = Customization();
  ASSERT_TRUE(customization);
  const auto alice = User(u"alice");
  const auto modules = Section<ICustomizationModules3>(&ICustomization::get_Modules, IID_ICustomizationModules3);
  const auto actions = Section<ICustomizationActions>(&ICustomization::get_Actions, IID_ICustomizationActions);
  ASSERT_TRUE(alice && modules && actions);
  CComPtr<IDispatch> actionObject;
  ASSERT_EQ(actions->get_Action(Bstr(u"ac_compare"), &actionObject), S_OK);
  CComPtr<ICustomizationAction4> action;
  ASSERT_EQ(actionObject->QueryInterface(IID_ICustomizationAction4, reinterpret_cast<void**>(&action)), S_OK);
  CComPtr<IModule> module;
  ASSERT_EQ(modules->get_Module(1, &module), S_OK);

  // 7 is in the masks' range but no group of the project's.
  const struct {
    const char* face;
    std::function<HRESULT(LONG)> put;
  } faces[] = {
      {"user AddToGroup", [&](LONG id) { return alice->AddToGroup(VariantArg(id)); }},
      {"user InGroup put", [&](LONG id) { return alice->put_InGroup(VariantArg(id), VARIANT_TRUE); }},
      {"modules IsVisibleForGroup put",
       [&](LONG id) { return modules->put_IsVisibleForGroup(1, VariantArg(id), VARIANT_TRUE); }},
      {"action AddGroup", [&](LONG id) { return action->AddGroup(VariantArg(id)); }},
  };
  for (const auto& face : faces) {
    for (const LONG id : {LONG{40000000}, LONG{0x7FFFFFFF}, LONG{7}}) {
      EXPECT_EQ(ProductFailure(face.put(id)), (std::pair<unsigned, std::u16string>{5100u, std::u16string(kGroupNotFound)}))
          << face.face << " " << id;
    }
  }
  // The module alone knows no groups: it refuses an id no mask can hold.
  for (const LONG id : {LONG{512}, LONG{40000000}, LONG{0x7FFFFFFF}}) {
    EXPECT_EQ(ProductFailure(module->put_VisibleForGroup(id, VARIANT_TRUE)),
              (std::pair<unsigned, std::u16string>{1480u, u"The specified user group does not exist."}))
        << id;
  }
  Bstr visible;
  ASSERT_EQ(module->get_Visible(visible.Out()), S_OK);
  EXPECT_EQ(visible.Text(), u"8");
  EXPECT_FALSE(IsChanged());

  // A group of the project is taken.
  EXPECT_EQ(alice->AddToGroup(VariantArg(LONG{11})), S_OK);
  EXPECT_EQ(module->put_VisibleForGroup(12, VARIANT_TRUE), S_OK);
  ASSERT_EQ(module->get_Visible(visible.Out()), S_OK);
  EXPECT_EQ(visible.Text(), u"8008");
}

TEST_F(GroupIdSession, AGroupRowWhoseIdNoMaskCanHoldIsLeftOut) {
  auto groups = gateway::ProjectGroups();
  groups.emplace_back(u"40000000", u"Huge");
  groups.emplace_back(u"512", u"Just out");
  gateway::SetUsersAndGroups(project_.Customization(), groups, gateway::ProjectUsers(), u"g-huge", u"u-huge");
  const auto customization = Customization();
  ASSERT_TRUE(customization);
  const auto userGroups =
      Section<ICustomizationUsersGroups3>(&ICustomization::get_UsersGroups, IID_ICustomizationUsersGroups3);
  const auto alice = User(u"alice");
  ASSERT_TRUE(userGroups && alice);
  for (const char16_t* name : {u"Huge", u"Just out"}) {
    CComPtr<IDispatch> group;
    EXPECT_TRUE(FAILED(userGroups->get_Group(Bstr(name), &group)));
    EXPECT_FALSE(group);
    EXPECT_EQ(ProductFailure(alice->AddToGroup(VariantArg(std::u16string_view(name)))),
              (std::pair<unsigned, std::u16string>{5100u, std::u16string(kGroupNotFound)}));
  }
  CComPtr<IDispatch> kept;
  EXPECT_EQ(userGroups->get_Group(Bstr(u"Designers"), &kept), S_OK);
  EXPECT_FALSE(IsChanged());
}

}  // namespace
}  // namespace qv::testing
