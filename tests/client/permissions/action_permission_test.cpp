// Whether the connected user may perform an action: group 0 without asking
// the customization, the owner rule, the permission type of a user's
// groups and the field-modify check.
#include "client/core/permissions/action_permission.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "client/core/project/project_map.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/support/fake_entity.h"
#include "tests/client/support/fake_project_services.h"

namespace {

using qv::testing::CFakeEntity;
using qv::testing::FakeCustomization;
using qv::testing::FakeServiceMaker;
using qv::testing::InstalledServices;

// Both codes are 0x80040000 plus the decimal number beside them: 0x3FD is 1021 and 0x1392 is 5010.
constexpr HRESULT kNotConnected = 0x800403FD;     // 1021
constexpr HRESULT kNoProjectData = 0x80041392;    // 5010

// A link whose user has a session on a project whose store uses the
// fakes; the user's group mask is the session's.
class Session {
 public:
  // The context must exist before anything is stored in it, and the login info before the session,
  // which is built from a pointer to it. With withStore false the user is logged in but no project
  // data is attached, the state that answers kNoProjectData.
  Session(const char16_t* user, const char16_t* groupMask, bool withStore = true) : user_(user) {
    link.NewContext();
    link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(user), CBstr(), 0, 0,
                                                             CBstr(), CBstr(), CBstr(), CBstr());
    link.Context()->userSession = std::make_unique<CQvUserSession>(link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"),
                                                                   CBstr(u"D"), CBstr(u"ACTIONS"), CBstr(),
                                                                   CBstr(groupMask), CBstr(), 0, CBstr());
    if (withStore) AttachProjectData(key_, user_, CBstr());
    attached_ = withStore;
  }
  ~Session() {
    // Detaches just what the constructor attached, under the same key and user, so a session made
    // without a store does not detach data it never had.
    if (attached_) DetachProjectData(key_, user_, 0);
  }
  CRemApiLinkXPtr link;

 private:
  // Server, domain and project as given to the session above, joined by "@@". Change one of those
  // strings and this key must follow, or the session no longer finds the attached data.
  CBstr key_{u"h@@D@@ACTIONS"};
  CBstr user_;
  bool attached_;
};

class Owner : public IActionPermissionOwner {
 public:
  explicit Owner(std::shared_ptr<ICustomizationService> customization) : customization_(customization) {}
  HRESULT GetCustomization(std::shared_ptr<ICustomizationService>& customization) override {
    customization = customization_;
    // Without a customization the owner refuses with E_ACCESSDENIED, which lets a test see that
    // the permission object passes this result on.
    return customization_ ? S_OK : E_ACCESSDENIED;
  }

 private:
  std::shared_ptr<ICustomizationService> customization_;
};

class ActionPermissions : public ::testing::Test {
 protected:
  ActionPermissions() {
    // An action lists the groups that may perform it, those of them limited to their own items,
    // and then the same split as two group masks. A mask holds four groups per hex digit, highest
    // bit first: groups 1 and 2 are 4 + 2 = "6", group 3 is "1".
    FakeCustomization& c = *maker->customization;
    // Groups 1 and 2 hold "ac_edit" outright; group 3 only for its own
    // items.
    c.actions[u"ac_edit"] = {{1, 2, 3}, {3}, CBstr(u"6"), CBstr(u"1")};
    c.actions[u"ac_owned"] = {{3}, {3}, CBstr(u"0"), CBstr(u"1")};
    c.actions[u"ac_never"] = {};
    // With group 3 first, code that stopped at the first group allowing "ac_edit" would report the
    // owner limit and miss that group 1 allows it outright.
    c.userGroups[u"alice"] = {3, 1};  // the owner group first
    c.userGroups[u"olga"] = {3};
    c.userGroups[u"nina"] = {4};
    c.userGroups[u"nobody"] = {};
  }

  // The smart pointer takes its reference through QueryInterface before Initialize runs, so the
  // object is already held when it is bound to the link and the owner. The object gets the address
  // of the fixture's owner, which outlives the permissions made in a test body.
  CComPtr<IActionPermission2> Make(const Session& session) {
    CComObject<CActionPermission>* object = nullptr;
    EXPECT_EQ(CComObject<CActionPermission>::CreateInstance(&object), S_OK);
    CComPtr<IActionPermission2> permission;
    object->QueryInterface(IID_IActionPermission2, reinterpret_cast<void**>(&permission));
    object->Initialize(session.link, &owner, nullptr);
    return permission;
  }
  // The cast holds because Make creates nothing but CActionPermission objects. Tests need it for
  // Initialize and CanModifyFieldNotOwnerOnly, which they call on the class itself.
  static CActionPermission* Object(IActionPermission2* permission) { return static_cast<CActionPermission*>(permission); }

  // Declaration order matters here: the installed services and the owner are both built from
  // maker, so it has to be constructed first and destroyed last.
  std::shared_ptr<FakeServiceMaker> maker = std::make_shared<FakeServiceMaker>();
  InstalledServices installed{maker};
  Owner owner{maker->customization};
};

// The variant borrows the string. Callers free the BSTR themselves and must not also clear the
// variant, or it would be freed twice.
VARIANT Text(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

// Automation marks an omitted optional argument with VT_ERROR and DISP_E_PARAMNOTFOUND; an empty
// variant would be a different thing.
VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

TEST_F(ActionPermissions, GroupZeroMayDoAnythingWithoutAskingTheCustomization) {
  // Mask "8" is the highest bit of the first digit, which stands for group 0. The action name
  // below is not set up in the fake, so the yes cannot come from the customization.
  Session admin(u"root", u"8");
  const auto permission = Make(admin);
  BSTR name = SysAllocString(u"ac_whatever");
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(permission->get_ActionEnabled(Text(name), Missing(), &enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_TRUE(maker->customization->calls.empty());
  EXPECT_EQ(maker->customizationsMade, 0);
  SysFreeString(name);
}

TEST_F(ActionPermissions, OwnerRuleAndTargets) {
  Session alice(u"alice", u"44");
  Session olga(u"olga", u"1");
  const CComPtr<IDispatch> bobsDefect = CFakeEntity::Make(7);
  const CComPtr<IDispatch> olgasDefect = CFakeEntity::Make(8);
  // Owners are looked up by the entity's raw pointer, so both entities must stay alive through the
  // loop. "Olga", the session's "olga" and the text "OLGA" differ in case on purpose.
  maker->customization->owners[bobsDefect.get()] = u"bob";
  maker->customization->owners[olgasDefect.get()] = u"Olga";
  BSTR bob = SysAllocString(u"bob");
  BSTR olgaName = SysAllocString(u"OLGA");
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 42;
  VARIANT bobsObject;
  VariantInit(&bobsObject);
  bobsObject.vt = VT_DISPATCH;
  bobsObject.pdispVal = bobsDefect.get();
  // A plain struct copy that adds no reference; its pointer is replaced on the next line. The
  // variants only borrow the entities held by the smart pointers above.
  VARIANT olgasObject = bobsObject;
  olgasObject.pdispVal = olgasDefect.get();
  VARIANT byRefTarget;
  VariantInit(&byRefTarget);
  byRefTarget.vt = VT_VARIANT | VT_BYREF;
  // Points at the variant that is also passed directly, so both forms must give the same answer.
  byRefTarget.pvarVal = &bobsObject;

  struct Case {
    const Session* session;
    const char16_t* action;
    VARIANT target;
    VARIANT_BOOL enabled;
    const char* why;
  } cases[] = {
      {&olga, u"ac_owned", Text(bob), VARIANT_FALSE, "allowed only through an owner group, target owned by another"},
      {&olga, u"ac_owned", Text(olgaName), VARIANT_TRUE, "the owner's name matches without regard to case"},
      {&olga, u"ac_owned", Missing(), VARIANT_TRUE, "no target: ownership does not matter"},
      {&olga, u"ac_owned", number, VARIANT_TRUE, "a target that is neither text nor object is no owner"},
      {&olga, u"ac_owned", bobsObject, VARIANT_FALSE, "an entity's owner comes from the permissions"},
      {&olga, u"ac_owned", byRefTarget, VARIANT_FALSE, "also by reference"},
      {&olga, u"ac_owned", olgasObject, VARIANT_TRUE, "the user's own entity"},
      {&alice, u"ac_edit", Text(bob), VARIANT_TRUE, "another group allows it without owning it"},
      {&alice, u"ac_owned", Text(bob), VARIANT_FALSE, "no group allows it beyond the own items"},
      {&alice, u"ac_never", Missing(), VARIANT_FALSE, "no group allows it"},
  };
  for (const Case& c : cases) {
    const auto permission = Make(*c.session);
    BSTR action = SysAllocString(c.action);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves the result
    // unwritten fails the comparison.
    VARIANT_BOOL enabled = 7;
    EXPECT_EQ(permission->get_ActionEnabled(Text(action), c.target, &enabled), S_OK) << c.why;
    EXPECT_EQ(enabled, c.enabled) << c.why;
    SysFreeString(action);
  }
  SysFreeString(bob);
  SysFreeString(olgaName);
}

TEST_F(ActionPermissions, RefusedArgumentsAndFailures) {
  BSTR action = SysAllocString(u"ac_edit");
  const CComPtr<IDispatch> notAnEntity = maker->customization->Entity(u"plain object");
  VARIANT plainObject;
  VariantInit(&plainObject);
  plainObject.vt = VT_DISPATCH;
  plainObject.pdispVal = notAnEntity.get();
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 1;
  {
    Session alice(u"alice", u"44");
    const auto permission = Make(alice);
    VARIANT_BOOL enabled = VARIANT_TRUE;
    EXPECT_EQ(permission->get_ActionEnabled(Text(action), Missing(), nullptr), E_POINTER);
    // The action has to be text. The refusal also resets the result, which was VARIANT_TRUE before
    // the call.
    EXPECT_EQ(permission->get_ActionEnabled(number, Missing(), &enabled), E_INVALIDARG);
    EXPECT_EQ(enabled, VARIANT_FALSE);
    // An object that is no entity is refused as a target, whereas a number as target is accepted
    // and simply matches no owner.
    EXPECT_EQ(permission->get_ActionEnabled(Text(action), plainObject, &enabled), E_INVALIDARG);
    // The fake is told which of its calls fails and with what code. The name must keep this
    // spelling, and get_ActionEnabled is expected to return the code unchanged.
    maker->customization->failing = "IsGroupPermited";
    maker->customization->failOn = E_ACCESSDENIED;
    EXPECT_EQ(permission->get_ActionEnabled(Text(action), Missing(), &enabled), E_ACCESSDENIED);
    maker->customization->failing = "Initialize";  // binding to the link fails
    maker->customization->failOn = E_OUTOFMEMORY;
    EXPECT_EQ(permission->get_ActionEnabled(Text(action), Missing(), &enabled), E_OUTOFMEMORY);
    EXPECT_EQ(enabled, VARIANT_FALSE);
    maker->customization->failing.clear();
  }
  {
    Session stale(u"alice", u"44", false);
    VARIANT_BOOL enabled = VARIANT_TRUE;
    EXPECT_EQ(Make(stale)->get_ActionEnabled(Text(action), Missing(), &enabled), kNoProjectData);
  }
  // This link has a context but neither login nor session, so it answers "not connected"; the
  // stale session above has both and lacks only the project data.
  CRemApiLinkXPtr none;
  none.NewContext();
  CComObject<CActionPermission>* object = nullptr;
  CComObject<CActionPermission>::CreateInstance(&object);
  CComPtr<IActionPermission> unconnected;
  object->QueryInterface(IID_IActionPermission, reinterpret_cast<void**>(&unconnected));
  object->Initialize(none, &owner, nullptr);
  VARIANT_BOOL enabled = VARIANT_TRUE;
  EXPECT_EQ(unconnected->get_ActionEnabled(Text(action), Missing(), &enabled), kNotConnected);
  CComPtr<IErrorInfo> error;
  // GetErrorInfo hands over the thread's error object and clears it, so it has to be read before
  // another call can replace it.
  ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
  BSTR description = nullptr;
  error->GetDescription(&description);
  EXPECT_EQ(CBstr(description), CBstr(u"Project is not connected."));
  SysFreeString(description);
  CComPtr<ISupportErrorInfo> support;
  // By COM convention a client relies on the error object only if the interface that failed is
  // confirmed here.
  ASSERT_EQ(unconnected->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IActionPermission), S_OK);
  SysFreeString(action);
}

TEST_F(ActionPermissions, PermissionTypeOfAUsersGroups) {
  Session alice(u"alice", u"44");
  const auto permission = Make(alice);
  struct Case {
    const char16_t* user;
    LONG type;
    // Built from the user's groups, not from the session's mask: groups 1 and 3 give 4 + 1 = "5",
    // while group 4 opens the second digit and gives "08".
    const char* mask;
  } cases[] = {
      {u"alice", FULL_PERMISSION, "5"},  // groups 1 and 3
      {u"olga", BY_OWNER_ONLY_PERMISSION, "1"},
      {u"nina", NO_PERMISSION, "08"},
      {u"nobody", NO_PERMISSION, "0"},
  };
  BSTR action = SysAllocString(u"ac_edit");
  for (const Case& c : cases) {
    // Cleared for each user so that the last call checked below belongs to this query.
    maker->customization->calls.clear();
    BSTR user = SysAllocString(c.user);
    LONG type = -1;
    EXPECT_EQ(permission->get_ActionPermissionType(action, user, &type), S_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(maker->customization->calls.back(), std::string("ActionPermissionType:") + c.mask);
    SysFreeString(user);
  }
  LONG type = -1;
  EXPECT_EQ(permission->get_ActionPermissionType(action, nullptr, nullptr), E_POINTER);
  BSTR stranger = SysAllocString(u"stranger");
  // A user the customization does not know is an error, unlike "nobody", who is known but has no
  // groups. The type is still set to NO_PERMISSION.
  EXPECT_TRUE(FAILED(permission->get_ActionPermissionType(action, stranger, &type)));
  EXPECT_EQ(type, NO_PERMISSION);
  Owner without(nullptr);
  // Initialize may be called again on a live object; from here on it asks an owner that has no
  // customization to give.
  Object(permission.get())->Initialize(alice.link, &without, nullptr);
  EXPECT_EQ(permission->get_ActionPermissionType(action, stranger, &type), E_ACCESSDENIED);
  SysFreeString(stranger);
  SysFreeString(action);
}

TEST_F(ActionPermissions, FieldModifyBeyondOwnItems) {
  // Group 4 may modify the field outright, group 3 only on its own items; other groups have no
  // right.
  maker->customization->fields[{u"TESTCYCL", u"TC_STATUS"}] = {{4}, {3}};
  struct Case {
    const char16_t* user;
    bool allowed;
  } cases[] = {
      {u"alice", true},    // group 1 has no right, group 3 the owner-only one
      {u"olga", true},     // owner-only is not "none"
      {u"nina", true},     // granted
      {u"nobody", false},  // no groups
  };
  for (const Case& c : cases) {
    // Each session has the same mask, so the differing answers come from the groups the
    // customization lists for the user.
    Session session(c.user, u"4");
    bool allowed = !c.allowed;
    EXPECT_EQ(Object(Make(session).get())->CanModifyFieldNotOwnerOnly(CBstr(u"TESTCYCL"), CBstr(u"TC_STATUS"), &allowed),
              S_OK);
    EXPECT_EQ(allowed, c.allowed);
  }
  // Unlike "nobody", this user has a group, but one without any right to the field.
  maker->customization->userGroups[u"uma"] = {1};
  Session uma(u"uma", u"4");
  const auto permission = Make(uma);
  bool allowed = true;
  EXPECT_EQ(Object(permission.get())->CanModifyFieldNotOwnerOnly(CBstr(u"TESTCYCL"), CBstr(u"TC_STATUS"), &allowed),
            S_OK);
  EXPECT_FALSE(allowed);  // every group answers "none"

  Session olga(u"olga", u"4");
  // olga was allowed in the loop above, so the refusal comes from the failure alone. Here the
  // error is swallowed and S_OK returned, whereas get_ActionEnabled passes errors on.
  maker->customization->failing = "CanModifyField";
  maker->customization->failOn = E_FAIL;
  allowed = true;
  EXPECT_EQ(Object(Make(olga).get())->CanModifyFieldNotOwnerOnly(CBstr(u"TESTCYCL"), CBstr(u"TC_STATUS"), &allowed),
            S_OK);
  EXPECT_FALSE(allowed);  // a failing call is no permission

  CRemApiLinkXPtr other;
  other.NewContext();
  other.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"olga"), CBstr(), 0, 0,
                                                            CBstr(), CBstr(), CBstr(), CBstr());
  other.Context()->userSession = std::make_unique<CQvUserSession>(other.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"),
                                                                  CBstr(u"D"), CBstr(u"ELSEWHERE"), CBstr(),
                                                                  CBstr(u"4"), CBstr(), 0, CBstr());
  // Rebinds the object to a session on project "ELSEWHERE", for which nothing was attached. uma's
  // data is still attached under "ACTIONS", so the answer shows that the data is sought by the
  // session's own project.
  Object(permission.get())->Initialize(other, &owner, nullptr);
  EXPECT_EQ(Object(permission.get())->CanModifyFieldNotOwnerOnly(CBstr(u"TESTCYCL"), CBstr(u"TC_STATUS"), &allowed),
            kNoProjectData);
}

}  // namespace
