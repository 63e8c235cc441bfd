// The actions section: its rows, its actions' group masks and rights, the
// users they permit, its commit text, and what the client core asks of an
// action.
#include <gtest/gtest.h>

#include <functional>

#include "client/core/records/frec.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/customization/actions/actions_fixture.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::customization::CCustomizationActions;
using qv::testing::ActionsText;
using qv::testing::GroupsService;
using qv::testing::ProductErrorOf;

// Group 0 is bit 8 of the first digit, 1 is 4, 2 is 2, 3 is 1.
const std::vector<std::vector<std::u16string>> kRows = {
    // name, grant, owner-sensible, audit, owned table, template
    {u"ac_modify_major_change", u"C", u"-", u"Y", u"-", u"y"},
    {u"ac_add_public_favorites", u"4", u"2", u"y", u"", u"N"},
    {u"ac_delete_bug", u"8", u"1", u"N", u"BUG", u"N"},
    {u"ac_close_bug", u"2", u"-", u"", u"BUG", u""},
    {u"ac_modify_major_change", u"8", u"-", u"Y", u"-", u"Y"},  // replaces the first row
};

// A number owns no memory, so the result can be passed straight into a call and needs no
// VariantClear.
VARIANT ById(LONG id) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = id;
  return value;
}

// Loads kRows into a real section bound to a GroupsService, then works through the section's
// automation interface as a client would. Each test gets a fresh section, so changes made to an
// action do not leak into the next test.
class CustomizationActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two need each other: the service forwards action lookups to the section, and the section
    // asks the service to resolve groups and users.
    service_->section = section_;
    section_->BindService(service_);
    ASSERT_EQ(section_->LoadFromSection(ActionsText(kRows)), S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(section_->QueryDispatch(&object), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_ICustomizationActions, reinterpret_cast<void**>(&actions_)), S_OK);
  }

  // Returns null after a reported failure if the name is unknown, and a test that goes on to use
  // the result would then crash. Every call looks the action up again, so a change made through
  // one result is visible through another.
  CComPtr<ICustomizationAction4> Action(const char16_t* name) {
    CComPtr<IDispatch> found;
    BSTR text = qv::AllocBstr(name);
    const HRESULT hr = actions_->get_Action(text, &found);
    SysFreeString(text);
    EXPECT_EQ(hr, S_OK);
    CComPtr<ICustomizationAction4> action;
    if (found) found->QueryInterface(IID_ICustomizationAction4, reinterpret_cast<void**>(&action));
    return action;
  }
  // The ids of a group list.
  std::vector<LONG> Ids(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    list->get_Count(&count);
    // List positions start at 1, so the loop runs up to and including count.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      LONG id = -1;
      // Finds the id by the object's pointer; a group that is not one of the service's own shows
      // up as -1 in the result.
      service_->GroupId(item.pdispVal, &id);
      ids.push_back(id);
      // get_Item hands back a reference in the variant, and it has to be released for each item.
      VariantClear(&item);
    }
    return ids;
  }
  // Gives the groups that hold the action in full. An empty result can also follow a failed call,
  // but that call has then already been reported.
  std::vector<LONG> Granted(ICustomizationAction4* action) {
    CComPtr<IList> groups;
    EXPECT_EQ(action->get_Groups(&groups), S_OK);
    return groups ? Ids(groups.get()) : std::vector<LONG>{};
  }
  std::vector<LONG> OwnerOnly(ICustomizationAction4* action) {
    CComPtr<IList> groups;
    EXPECT_EQ(action->get_OwnerOnlyGroups(&groups), S_OK);
    return groups ? Ids(groups.get()) : std::vector<LONG>{};
  }
  bool Updated(ICustomizationAction4* action) {
    // Starts as true, so an action that writes nothing does not pass for an unchanged one.
    VARIANT_BOOL updated = VARIANT_TRUE;
    EXPECT_EQ(action->get_Updated(&updated), S_OK);
    return updated != VARIANT_FALSE;
  }

  std::shared_ptr<GroupsService> service_ = std::make_shared<GroupsService>();
  std::shared_ptr<CCustomizationActions> section_ = std::make_shared<CCustomizationActions>();
  // Declared last and so destroyed first, which lets go of the interface before the section and
  // the service behind it.
  CComPtr<ICustomizationActions> actions_;
};

TEST_F(CustomizationActions, RowsBecomeActionsFoundByNameInAnyCase) {
  CComPtr<IList> all;
  ASSERT_EQ(actions_->get_Actions(&all), S_OK);
  LONG count = 0;
  all->get_Count(&count);
  EXPECT_EQ(count, 4);  // a later row of a name replaced the earlier one

  const auto major = Action(u"AC_MODIFY_MAJOR_CHANGE");
  ASSERT_TRUE(major);
  BSTR name = nullptr;
  ASSERT_EQ(major->get_Name(&name), S_OK);
  // The lookup ignores case, but the name comes back as the row spells it and not as it was asked
  // for.
  EXPECT_EQ(qv::BstrView(name), u"ac_modify_major_change");
  SysFreeString(name);
  // Mask "8" from the last row is group 0 alone. Had the first row's "C" (8 + 4) survived or been
  // merged in, group 1 would be here as well.
  EXPECT_EQ(Granted(major.get()), std::vector<LONG>{0});
  EXPECT_FALSE(Updated(major.get()));

  struct Flags {
    const char16_t* action;
    VARIANT_BOOL audited;
    VARIANT_BOOL isTemplate;
  };
  // Audited exactly for "Y"; a template for a text that begins with Y or y.
  for (const Flags& f : {Flags{u"ac_modify_major_change", VARIANT_TRUE, VARIANT_TRUE},
                         Flags{u"ac_add_public_favorites", VARIANT_FALSE, VARIANT_FALSE},
                         Flags{u"ac_close_bug", VARIANT_FALSE, VARIANT_FALSE}}) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(f.action));
    // 1 is neither of the two VARIANT_BOOL values, so a getter that leaves its output alone is
    // caught.
    VARIANT_BOOL audited = 1, isTemplate = 1;
    ASSERT_EQ(Action(f.action)->get_AuditAction(&audited), S_OK);
    ASSERT_EQ(Action(f.action)->get_IsTemplate(&isTemplate), S_OK);
    EXPECT_EQ(audited, f.audited);
    EXPECT_EQ(isTemplate, f.isTemplate);
  }

  CComPtr<IDispatch> none;
  BSTR unknown = qv::AllocBstr(u"ac_fly");
  EXPECT_EQ(ProductErrorOf(actions_->get_Action(unknown, &none)),
            std::make_pair(1002u, std::u16string(u"The specified action does not exist.")));
  SysFreeString(unknown);
  EXPECT_FALSE(none);
  // A null output pointer is refused with a plain E_POINTER, before the missing name matters.
  EXPECT_EQ(actions_->get_Action(nullptr, nullptr), E_POINTER);

  // A text with no record leaves the section empty.
  EXPECT_EQ(ProductErrorOf(section_->LoadFromSection(CBstr(u"no record"))),
            std::make_pair(5000u, std::u16string(u"Unexpected empty parameter.")));
  // The list from the start of the test is let go first, because &all must be given an empty
  // CComPtr or the old reference would be lost.
  all.Release();
  ASSERT_EQ(actions_->get_Actions(&all), S_OK);
  all->get_Count(&count);
  // The four actions are gone although the load failed, so a failed load does not fall back on the
  // earlier rows.
  EXPECT_EQ(count, 0);
}

TEST_F(CustomizationActions, GroupsMoveBetweenTheGrantAndTheOwnerOnlyMasks) {
  const auto favorites = Action(u"ac_add_public_favorites");  // grant QA, owner-only Dev
  EXPECT_EQ(Granted(favorites.get()), std::vector<LONG>{1});
  EXPECT_EQ(OwnerOnly(favorites.get()), std::vector<LONG>{2});

  // A group already granted: nothing changes.
  ASSERT_EQ(favorites->AddGroup(ById(1)), S_OK);
  // Adding a group that is already there must not mark the action, or it would turn up in the
  // commit text without a change.
  EXPECT_FALSE(Updated(favorites.get()));
  EXPECT_EQ(OwnerOnly(favorites.get()), std::vector<LONG>{2});

  // The owner-only group, named, moves into the grant mask.
  VARIANT dev;
  VariantInit(&dev);
  CBstr(u"Dev").CopyToVariant(&dev);
  // The grant mask goes from 4 to 4 + 2 = 6 and the owner-only mask from 2 to 0; a group is in one
  // of the two masks at a time.
  ASSERT_EQ(favorites->AddGroup(dev), S_OK);
  VariantClear(&dev);
  EXPECT_EQ(Granted(favorites.get()), (std::vector<LONG>{1, 2}));
  EXPECT_EQ(OwnerOnly(favorites.get()), std::vector<LONG>{});
  EXPECT_TRUE(Updated(favorites.get()));

  // Owner-only again, by the group's object: out of the grant mask.
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  // Borrowed from the service without a reference, which is why this variant is not cleared at the
  // end, unlike those that hold a string.
  object.pdispVal = service_->NamedGroup(2);
  ASSERT_EQ(favorites->AddGroupAsOwnerOnly(object), S_OK);
  EXPECT_EQ(Granted(favorites.get()), std::vector<LONG>{1});
  EXPECT_EQ(OwnerOnly(favorites.get()), std::vector<LONG>{2});

  // Group 2 is in the owner-only mask here and group 1 in the grant mask, so the two calls show
  // that RemoveGroup takes a group out of whichever mask holds it.
  ASSERT_EQ(favorites->RemoveGroup(object), S_OK);
  ASSERT_EQ(favorites->RemoveGroup(ById(1)), S_OK);
  EXPECT_EQ(Granted(favorites.get()), std::vector<LONG>{});
  EXPECT_EQ(OwnerOnly(favorites.get()), std::vector<LONG>{});

  // Groups that do not resolve.
  VARIANT nobody;
  VariantInit(&nobody);
  CBstr(u"Nobody").CopyToVariant(&nobody);
  // Starts as true so that the check after the loop shows that the failed question wrote false.
  VARIANT_BOOL permitted = VARIANT_TRUE;
  // Kept as functions so that each call runs inside the loop and its error is read before the next
  // call can replace it.
  const std::function<HRESULT()> calls[] = {
      [&] { return favorites->AddGroup(nobody); },
      [&] { return favorites->RemoveGroup(nobody); },
      [&] { return favorites->AddGroupAsOwnerOnly(nobody); },
      [&] { return favorites->get_IsGroupPermited(nobody, &permitted); },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(ProductErrorOf(call()), std::make_pair(5100u, std::u16string(u"Failed to find user group.")));
  }
  EXPECT_EQ(permitted, VARIANT_FALSE);
  VariantClear(&nobody);
}

// A group that goes loses the actions that permit it, granted or owner
// only; the others keep theirs.
TEST_F(CustomizationActions, ADeletedGroupLeavesEveryActionThatPermitsIt) {
  const auto favorites = Action(u"ac_add_public_favorites");  // grant QA, owner-only Dev
  // The group is named, not passed as an object. Dev is just in the owner-only mask of this
  // action, so the removal has to look beyond the grant mask.
  ASSERT_EQ(section_->RemoveGroupFromActions(CBstr(u"Dev")), S_OK);
  EXPECT_EQ(Granted(favorites.get()), std::vector<LONG>{1});
  EXPECT_EQ(OwnerOnly(favorites.get()), std::vector<LONG>{});
  EXPECT_TRUE(Updated(favorites.get()));
  // Its mask "8" holds Admin alone, so nothing is taken from it and it stays unmarked; marking it
  // would send an unchanged action to the server.
  EXPECT_EQ(Granted(Action(u"ac_modify_major_change").get()), std::vector<LONG>{0});
  EXPECT_FALSE(Updated(Action(u"ac_modify_major_change").get()));
  EXPECT_EQ(ProductErrorOf(section_->RemoveGroupFromActions(CBstr(u"Nobody"))),
            std::make_pair(5100u, std::u16string(u"Failed to find user group.")));
}

TEST_F(CustomizationActions, OwnerOnlyGroupsAreForOwnerSensibleActionsAndTablesDeletions) {
  // Not owner sensible: nothing happens.
  const auto major = Action(u"ac_modify_major_change");
  // The row's owner-sensible text is "-". The call still answers S_OK, so a caller cannot tell
  // from the result that the group was not added.
  ASSERT_EQ(major->AddGroupAsOwnerOnly(ById(3)), S_OK);
  EXPECT_EQ(OwnerOnly(major.get()), std::vector<LONG>{});
  EXPECT_FALSE(Updated(major.get()));

  // Deleting a table's items: the table's removal permission changes, the
  // action does not.
  const auto deleteBug = Action(u"ac_delete_bug");
  ASSERT_EQ(deleteBug->AddGroupAsOwnerOnly(ById(2)), S_OK);
  // Exactly one put, with table "BUG", group 2 and value 2 in the order of Removal's fields.
  EXPECT_EQ(service_->removals, (std::vector<GroupsService::Removal>{{CBstr(u"BUG"), 2, 2}}));
  // The owner mask is still the "1" it was loaded with, which is group 3; group 2 went to the
  // permissions object instead.
  EXPECT_EQ(OwnerOnly(deleteBug.get()), std::vector<LONG>{3});
  EXPECT_FALSE(Updated(deleteBug.get()));
}

TEST_F(CustomizationActions, PermissionTypesAndPermittedUsers) {
  const auto favorites = Action(u"ac_add_public_favorites");  // grant QA (4), owner-only Dev (2)
  struct Case {
    const char16_t* mask;
    LONG type;
  };
  // The text is the mask of a user's groups. "6" is QA and Dev together and gives 2, so a full
  // grant wins over an owner-only one; "2" meets just the owner-only mask and gives 1; "1" is
  // Viewer, in neither mask, and an empty text counts as no groups.
  for (const Case& c : {Case{u"4", 2}, Case{u"6", 2}, Case{u"2", 1}, Case{u"1", 0}, Case{u"0", 0}, Case{u"", 0}}) {
    LONG type = -1;
    BSTR mask = qv::AllocBstr(c.mask);
    ASSERT_EQ(favorites->get_ActionPermissionType(mask, &type), S_OK);
    SysFreeString(mask);
    EXPECT_EQ(type, c.type) << qv::text::Utf16ToUtf8(c.mask);
  }

  const auto close = Action(u"ac_close_bug");  // grant Dev
  VARIANT user;
  VariantInit(&user);
  VARIANT_BOOL permitted = VARIANT_FALSE;
  CBstr(u"bob").CopyToVariant(&user);
  // Bob is in groups 2 and 3, and one group in the grant mask is enough: Dev is granted, Viewer is
  // not.
  ASSERT_EQ(close->get_IsUserPermited(user, &permitted), S_OK);
  EXPECT_EQ(permitted, VARIANT_TRUE);
  // Releases the string before the variant is filled again, as CopyToVariant would otherwise
  // overwrite it.
  VariantClear(&user);
  CBstr(u"alice").CopyToVariant(&user);
  ASSERT_EQ(close->get_IsUserPermited(user, &permitted), S_OK);
  EXPECT_EQ(permitted, VARIANT_FALSE);
  VariantClear(&user);

  // A user object: its group list, late bound.
  CComPtr<IList> groups;
  // Dev comes second on purpose to the check: the answer is true just when the search goes on past
  // Viewer, which is not granted.
  service_->ListOf({3, 2}, &groups);
  VARIANT list;
  VariantInit(&list);
  list.vt = VT_DISPATCH;
  list.pdispVal = groups.get();
  // The object offers nothing but a GroupsList property, which shows that a user object is read by
  // that name and need not come from the service.
  IDispatch* object = qv::testing::NewPropertyObject(u"GroupsList", list);
  user.vt = VT_DISPATCH;
  user.pdispVal = object;
  ASSERT_EQ(close->get_IsUserPermited(user, &permitted), S_OK);
  EXPECT_EQ(permitted, VARIANT_TRUE);
  // The variant only borrowed this pointer. It still points there after the release, so its type
  // is changed below before it is used again.
  object->Release();

  user.vt = VT_I4;
  user.lVal = 1;
  // Groups may be given by number, but users may not: they have to be a name or an object.
  EXPECT_EQ(close->get_IsUserPermited(user, &permitted), E_INVALIDARG);
}

TEST_F(CustomizationActions, TheCommitTextHoldsTheUpdatedActionsInNameOrder) {
  // Starts with text in it, so the emptiness check shows that GetChanges cleared the output and
  // did not merely leave it.
  CBstr changes(u"x");
  ASSERT_EQ(section_->GetChanges(changes), S_OK);
  EXPECT_TRUE(changes.IsEmpty());
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(section_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);

  // The major-change action is altered first and the favorites action second, the reverse of name
  // order, so the order read below cannot come from the order of the changes.
  ASSERT_EQ(Action(u"ac_modify_major_change")->put_AuditAction(VARIANT_FALSE), S_OK);
  ASSERT_EQ(Action(u"ac_add_public_favorites")->AddGroup(ById(3)), S_OK);
  ASSERT_EQ(section_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  ASSERT_EQ(section_->GetChanges(changes), S_OK);

  CFrec records(changes);
  ASSERT_EQ(records.ReadRecord(), 1);
  // The four fields are the name, the two group lists and the audit flag, all of them read by name
  // below.
  EXPECT_EQ(records.GetCount(), 4);
  EXPECT_EQ(records.GetNameAt(0).Str(), u"AC_ACTION_NAME");
  EXPECT_EQ(records.Get(u"AC_ACTION_NAME").Str(), u"ac_add_public_favorites");
  // The field holds a nested record of its own. Its keys are positions counted from 1 and not
  // group ids: Viewer has id 3 but stands under "2". The mask behind it is 4 + 1 = 5.
  CFrec groups(records.Get(u"Groups"));
  ASSERT_EQ(groups.ReadRecord(), 1);
  EXPECT_EQ(groups.GetCount(), 2);
  EXPECT_EQ(groups.Get(u"1").Str(), u"QA");
  EXPECT_EQ(groups.Get(u"2").Str(), u"Viewer");
  CFrec ownerOnly(records.Get(u"OwnerOnlyGroups"));
  ASSERT_EQ(ownerOnly.ReadRecord(), 1);
  EXPECT_EQ(ownerOnly.Get(u"1").Str(), u"Dev");
  EXPECT_EQ(records.Get(u"AC_IS_AUDIT").Str(), u"N");  // its audit text was "y"

  ASSERT_EQ(records.ReadRecord(), 1);
  EXPECT_EQ(records.Get(u"AC_ACTION_NAME").Str(), u"ac_modify_major_change");
  // The row was loaded with "Y", so this is the change made above; the record still carries the
  // unchanged group list along with it.
  EXPECT_EQ(records.Get(u"AC_IS_AUDIT").Str(), u"N");
  CFrec admin(records.Get(u"Groups"));
  ASSERT_EQ(admin.ReadRecord(), 1);
  EXPECT_EQ(admin.Get(u"1").Str(), u"Admin");
  // No third record: the bug actions were not changed and must not be sent.
  EXPECT_EQ(records.ReadRecord(), 0);

  // Loading the section again forgets every change.
  ASSERT_EQ(section_->LoadFromSection(ActionsText(kRows)), S_OK);
  // Had the reload kept the marks, changes made to the old rows would be committed against the
  // freshly loaded ones.
  ASSERT_EQ(section_->GetChanges(changes), S_OK);
  EXPECT_TRUE(changes.IsEmpty());
}

TEST_F(CustomizationActions, TheCoreAsksTheRealActionsItsRights) {
  std::shared_ptr<ICustomizationAction> rights;
  // Goes by way of the service, as the client core does, and gets the ICustomizationAction
  // interface instead of the automation object.
  ASSERT_EQ(service_->Action(CBstr(u"AC_ADD_PUBLIC_FAVORITES"), rights), S_OK);
  ASSERT_TRUE(rights);
  struct Case {
    LONG group;
    VARIANT_BOOL permitted;
    VARIANT_BOOL ownerOnly;
  };
  // QA in full, Dev on its own items, Viewer not at all.
  for (const Case& c : {Case{1, VARIANT_TRUE, VARIANT_FALSE}, Case{2, VARIANT_TRUE, VARIANT_TRUE},
                        Case{3, VARIANT_FALSE, VARIANT_FALSE}}) {
    VARIANT group;
    VariantInit(&group);
    group.vt = VT_DISPATCH;
    group.pdispVal = service_->NamedGroup(c.group);
    VARIANT_BOOL permitted = 1, ownerOnly = 1;
    // Dev counts as permitted although it holds the right on its own items alone, so a caller has
    // to ask IsOwnerGroup as well before it treats the right as a full one.
    ASSERT_EQ(rights->IsGroupPermited(group, &permitted), S_OK);
    ASSERT_EQ(rights->IsOwnerGroup(group, &ownerOnly), S_OK);
    EXPECT_EQ(permitted, c.permitted) << c.group;
    EXPECT_EQ(ownerOnly, c.ownerOnly) << c.group;
  }
  LONG type = -1;
  ASSERT_EQ(rights->ActionPermissionType(CBstr(u"2"), &type), S_OK);
  EXPECT_EQ(type, 1);

  std::shared_ptr<ICustomizationAction> none;
  EXPECT_EQ(ProductErrorOf(service_->Action(CBstr(u"ac_fly"), none)),
            std::make_pair(1002u, std::u16string(u"The specified action does not exist.")));

  // The automation face keeps its old answer.
  VARIANT_BOOL old = VARIANT_TRUE;
  // The same group got true from IsOwnerGroup above, so the two interfaces do not agree on this
  // question and one cannot be put in place of the other.
  ASSERT_EQ(Action(u"ac_add_public_favorites")->get_IsOwnerGroup(ById(2), &old), S_OK);
  EXPECT_EQ(old, VARIANT_FALSE);
}

TEST_F(CustomizationActions, WithoutTheProjectsCustomizationGroupQuestionsFail) {
  const auto favorites = Action(u"ac_add_public_favorites");
  // The section stays alive through section_. Once service_ is reset the action can no longer
  // reach it, which shows that the section does not keep its service alive; owning it would tie
  // the two together in a cycle.
  service_->section.reset();
  service_.reset();
  const std::pair<unsigned, std::u16string> gone{5010u, u"Invalid project data pointer."};
  EXPECT_EQ(ProductErrorOf(favorites->AddGroup(ById(1))), gone);
  CComPtr<IList> groups;
  EXPECT_EQ(ProductErrorOf(favorites->get_Groups(&groups)), gone);
  // The failed call must leave the output null, so that a caller holding a CComPtr has nothing to
  // release.
  EXPECT_FALSE(groups);
  // What needs no group still answers.
  LONG type = -1;
  BSTR mask = qv::AllocBstr(u"4");
  // This compares the given mask with the action's own masks, 4 against grant 4, and so needs
  // neither a group object nor the service.
  EXPECT_EQ(favorites->get_ActionPermissionType(mask, &type), S_OK);
  SysFreeString(mask);
  EXPECT_EQ(type, 2);
}

}  // namespace
