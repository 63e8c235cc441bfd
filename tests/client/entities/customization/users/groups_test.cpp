// The "Groups" section: its order, new groups' IDs and limits, the checks
// of a group's members, its removal and its change records.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/users/groups_section.h"
#include "tests/client/entities/customization/users/users_fixture.h"

namespace {

using qv::gateway::FixtureGroup;
using qv::testing::Arg;
using qv::testing::ProductError;
using qv::testing::ProductErrorOf;
using qv::testing::TextVariant;

class Groups : public qv::testing::UsersAndGroups {};

TEST_F(Groups, WalkInTheOrderOfTheIdsTextsAndAreFoundByNameAndId) {
  ASSERT_NO_FATAL_FAILURE(Load());
  CComPtr<IList> list;
  ASSERT_EQ(groups_->get_Groups(&list), S_OK);
  // IDs are ordered as texts, not as numbers: Testers, Reviewers and Designers have 10, 11 and 12
  // and come in that order ahead of Developer. The second argument of Names is true for a list of
  // groups and false for a list of users.
  EXPECT_EQ(Names(list.get(), true),
            (std::vector<std::u16string>{u"QvAdmin", u"Viewer", u"Testers", u"Reviewers", u"Designers", u"Developer",
                                         u"Template Group", u"QATester", u"Project Manager"}));
  // The look-ups belong to a separate interface that the section object also implements; the cast
  // gives null if it does not, hence the ASSERT before its first use.
  auto* source = dynamic_cast<qv::customization::IUserGroupsSource*>(core_->SectionObject(u"Groups").get());
  ASSERT_NE(source, nullptr);
  CComPtr<IDispatch> found;
  // The look-up by name ignores case: "testers" finds Testers.
  ASSERT_EQ(source->FindGroupByName(CBstr(u"testers"), &found), S_OK);
  LONG id = -1;
  ASSERT_EQ(source->IdOfGroup(found.get(), &id), S_OK);
  EXPECT_EQ(id, 10);
  found = nullptr;
  ASSERT_EQ(source->FindGroupById(12, &found), S_OK);
  EXPECT_EQ(NameOf(found.get(), true), u"Designers");
  // Emptied first so that the null check after the failed look-up says something about that call
  // and not about Designers, found before it.
  found = nullptr;
  // A missing group is S_FALSE, which counts as success, so callers must compare with S_OK or test
  // the pointer.
  EXPECT_EQ(source->FindGroupById(13, &found), S_FALSE);
  EXPECT_EQ(found.get(), nullptr);
  EXPECT_EQ(source->FindGroupByName(CBstr(u"Nobody"), &found), S_FALSE);
  auto template_ = Group(u"Template Group");
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(template_->get_IsTemplate(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(Group(u"QvAdmin")->get_IsSystem(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
}

TEST_F(Groups, NewGroupsCountDownFromTheNumberHeldAndNeverTakeIdZero) {
  ASSERT_NO_FATAL_FAILURE(Load());
  // The sample holds nine groups, so the first new one gets -9; with that one added ten are held
  // and the next gets -10. Negative IDs keep new groups apart from the loaded ones such as 10 to
  // 12.
  for (const LONG expected : {-9L, -10L}) {
    CComPtr<IDispatch> made;
    // The two names must differ, since a name already held would be refused.
    ASSERT_EQ(groups_->AddGroup(Arg(expected == -9 ? u"First" : u"Second"), &made), S_OK);
    LONG id = 0;
    CComPtr<ICustomizationUsersGroup> group;
    made->QueryInterface(IID_ICustomizationUsersGroup, reinterpret_cast<void**>(&group));
    group->get_ID(&id);
    EXPECT_EQ(id, expected);
  }
}

TEST_F(Groups, AnEmptyCollectionGivesItsFirstNewGroupMinusOne) {
  // Loads no groups and no users. A plain count of the groups held would give 0 here, which is an
  // ID a real group can have, so numbering starts at -1 and goes on to -2.
  ASSERT_NO_FATAL_FAILURE(Load({}, {}));
  std::vector<LONG> ids;
  for (const char16_t* name : {u"A", u"B"}) {
    CComPtr<IDispatch> made;
    ASSERT_EQ(groups_->AddGroup(Arg(name), &made), S_OK);
    CComPtr<ICustomizationUsersGroup> group;
    made->QueryInterface(IID_ICustomizationUsersGroup, reinterpret_cast<void**>(&group));
    LONG id = 0;
    group->get_ID(&id);
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<LONG>{-1, -2}));
}

TEST_F(Groups, AddGroupRefusesBadNamesAndTheFiveHundredTwelfthGroup) {
  std::vector<FixtureGroup> many = qv::gateway::ProjectGroups();
  // The free ids from 0 on, so that every group fits in a mask.
  for (int i = 0; many.size() < 510; ++i) {
    const std::string digits = std::to_string(i);
    if (std::any_of(many.begin(), many.end(), [&](const FixtureGroup& g) {
          return g.id == std::u16string(digits.begin(), digits.end());
        })) {
      continue;
    }
    many.push_back({std::u16string(digits.begin(), digits.end()), u"G" + std::u16string(digits.begin(), digits.end())});
  }
  ASSERT_NO_FATAL_FAILURE(Load(many, {}));
  struct Case {
    const char16_t* name;
    const char16_t* source;  // AddGroupAsGroup when set
    unsigned code;
    std::u16string text;
  };
  // A null source calls AddGroup, while an empty one calls AddGroupAsGroup and is refused like an
  // unknown group. "TESTERS" shows that the check for an existing name ignores case.
  const Case cases[] = {
      {u"", nullptr, 5100, u"Invalid user group name. User group name cannot be empty."},
      {u"[currentuser]", nullptr, 5100,
       u"The name [currentuser] is reserved as a predefined filter. You cannot use it."},
      {u"TESTERS", nullptr, 1482, u"User group with the specified name already exists."},
      {u"Copy", u"No Such Group", 1482, u"The specified user group does not exist."},
      {u"Copy", u"", 1482, u"The specified user group does not exist."},
  };
  for (const Case& c : cases) {
    CComPtr<IDispatch> made;
    const HRESULT hr = c.source ? groups_->AddGroupAsGroup(Arg(c.name), Arg(c.source), &made)
                                : groups_->AddGroup(Arg(c.name), &made);
    EXPECT_EQ(ProductErrorOf(hr), std::make_pair(c.code, c.text)) << c.code;
    // A refusal hands out no object, and none of these attempts may count towards the limit tested
    // below.
    EXPECT_EQ(made.get(), nullptr);
  }
  // 510 held: one more is accepted, the next is not.
  CComPtr<IDispatch> made;
  // This makes 511 groups, the most the section takes; the refused one further down would be the
  // 512th.
  ASSERT_EQ(groups_->AddGroupAsGroup(Arg(u"Copy"), Arg(u"testers"), &made), S_OK);
  CComPtr<ICustomizationUsersGroup3> copy;
  made->QueryInterface(IID_ICustomizationUsersGroup3, reinterpret_cast<void**>(&copy));
  Arg source;
  copy->get_SourceGroupName(source.Out());
  // The source name is kept as the caller wrote it, not in the group's own spelling "Testers".
  EXPECT_EQ(source.Str(), u"testers");
  made = nullptr;
  EXPECT_EQ(ProductErrorOf(groups_->AddGroup(Arg(u"One Too Many"), &made)),
            std::make_pair(1002u, std::u16string(u"You have reached the maximum number of 'User Defined Group' allowed.")));
}

TEST_F(Groups, RenamesAreCheckedAgainstSystemGroupsAndOtherGroupsNames) {
  ASSERT_NO_FATAL_FAILURE(Load());
  // "Readers" is free, so the refusal comes from Viewer being a system group and not from a clash
  // of names.
  EXPECT_EQ(ProductErrorOf(Group(u"Viewer")->put_Name(Arg(u"Readers"))),
            std::make_pair(1481u, std::u16string(u"System group name cannot be changed.")));
  auto testers = Group(u"Testers");
  // Renaming to a held name answers 5100, whereas AddGroup answers 1482 with the same text, so
  // code that looks at the number has to tell the two apart.
  EXPECT_EQ(ProductErrorOf(testers->put_Name(Arg(u"reviewers"))),
            std::make_pair(5100u, std::u16string(u"User group with the specified name already exists.")));
  // Starts as true so that the false below must have been written by the getter: a refused rename
  // leaves the group unmarked.
  VARIANT_BOOL updated = VARIANT_TRUE;
  testers->get_Updated(&updated);
  EXPECT_EQ(updated, VARIANT_FALSE);
  // Only the names of other groups are in the way, so a group may change the case of its own name.
  EXPECT_EQ(testers->put_Name(Arg(u"TESTERS")), S_OK);
  VARIANT_BOOL valid = VARIANT_TRUE;
  // The ID tells whose name is being checked. No group has 99, and the free name passes; "testers"
  // fails for 11, which is Reviewers, because Testers is group 10.
  EXPECT_EQ(groups_->IsNameValid(Arg(u"Nobody Has This"), 99, &valid), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
  EXPECT_EQ(groups_->IsNameValid(Arg(u"testers"), 11, &valid), S_OK);
  EXPECT_EQ(valid, VARIANT_FALSE);
}

TEST_F(Groups, HideFiltersAreReadAndWrittenByType) {
  ASSERT_NO_FATAL_FAILURE(Load());
  auto testers = Group(u"Testers");
  Arg filter;
  ASSERT_EQ(testers->get_HideFilter(Arg(u"BUG"), filter.Out()), S_OK);
  EXPECT_EQ(filter.Str(), u"[BG_STATUS] = Open");
  // A filter of just "[filter]" holds no condition and reads back as an empty text.
  ASSERT_EQ(testers->put_HideFilter(Arg(u"BUG"), Arg(u"[filter]")), S_OK);
  ASSERT_EQ(testers->put_HideFilter(Arg(u"REQ"), Arg(u"[RQ_STATUS] = Ready")), S_OK);
  ASSERT_EQ(testers->get_HideFilter(Arg(u"BUG"), filter.Out()), S_OK);
  EXPECT_EQ(filter.Str(), u"");
  // The type "*" answers the filters of all types as one record with a field for each type, which
  // is why it is read with CFrec.
  ASSERT_EQ(testers->get_HideFilter(Arg(u"*"), filter.Out()), S_OK);
  CFrec whole(CBstr(filter.Str()));
  ASSERT_EQ(whole.ReadRecord(), 1);
  EXPECT_EQ(whole.Get(u"REQ").Str(), u"[RQ_STATUS] = Ready");
  // A group without filters answers a null text.
  ASSERT_EQ(Group(u"Reviewers")->get_HideFilter(Arg(u"BUG"), filter.Out()), S_OK);
  // Null and empty differ: Testers, whose BUG filter was emptied, answers an empty text, while a
  // group that holds no filters answers null.
  EXPECT_TRUE(filter.IsNull());
}

// An actions section that records the groups taken out of its actions.
class RecordingActions final : public qv::testing::RecordingSectionBase, public qv::customization::IGroupActions {
 public:
  // Uses the descriptor of the real "Actions" section, so that it can stand in that section's
  // place.
  RecordingActions() : RecordingSectionBase(*qv::customization::FindSection(u"Actions")) {}
  // S_OK lets the deletion go on; the name is kept for the test to compare.
  HRESULT RemoveGroupFromActions(const CBstr& group) override {
    removed.push_back(group.Str());
    return S_OK;
  }
  std::vector<std::u16string> removed;
};

TEST_F(Groups, DeletingAGroupTakesItsMembersOutAndItsActionsAwayButBringingItBackKeepsThem) {
  auto actions = std::make_shared<RecordingActions>();
  // The maker returns the same object the test holds, so whatever the loaded core calls on it can
  // be read from actions.
  qv::customization::RegisterSectionMaker(u"Actions", [actions]() { return actions; });
  ASSERT_NO_FATAL_FAILURE(Load());
  // The registry is shared between tests, so the maker is taken out as soon as Load has used it;
  // the core goes on with the section already made.
  qv::customization::RegisterSectionMaker(u"Actions", {});
  EXPECT_EQ(ProductErrorOf(Group(u"Viewer")->put_Deleted(VARIANT_TRUE)),
            std::make_pair(5210u, std::u16string(u"Cannot delete predefined user group.")));
  // False on a system group is accepted and touches no action.
  EXPECT_EQ(Group(u"Viewer")->put_Deleted(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(actions->removed.empty());

  auto testers = Group(u"Testers");
  CComPtr<IList> members;
  ASSERT_EQ(testers->UsersList(&members), S_OK);
  EXPECT_EQ(Names(members.get(), false), std::vector<std::u16string>{u"bob"});
  // The name is matched without regard to case, and the actions section is then given the group's
  // own spelling, "Testers".
  ASSERT_EQ(groups_->RemoveGroup(Arg(u"testers")), S_OK);
  VARIANT_BOOL flag = VARIANT_FALSE;
  testers->get_Deleted(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(actions->removed, std::vector<std::u16string>{u"Testers"});
  members = nullptr;
  ASSERT_EQ(testers->UsersList(&members), S_OK);
  EXPECT_TRUE(Names(members.get(), false).empty());
  // Deleting the group also marks bob as updated, because his membership changed with it.
  User(u"bob")->get_Updated(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // Brought back: still in the collection, its actions left alone.
  ASSERT_EQ(testers->put_Deleted(VARIANT_FALSE), S_OK);
  // The one entry is from the deletion above, so bringing the group back made no further call.
  EXPECT_EQ(actions->removed.size(), 1u);
  CComPtr<IDispatch> object;
  EXPECT_EQ(ProductErrorOf(groups_->RemoveGroup(Arg(u"Nobody"))),
            std::make_pair(1480u, std::u16string(u"The specified user group does not exist.")));
}

TEST_F(Groups, MembersAreAddedByNameOrObjectAndTheAdministratorsGroupNeedsGroupZero) {
  // Set before Load so that bob is the current user; he is not in group 0, which the checks on
  // QvAdmin below depend on.
  Session(u"bob", u"202");
  ASSERT_NO_FATAL_FAILURE(Load());
  auto reviewers = Group(u"Reviewers");
  ASSERT_EQ(reviewers->AddUser(TextVariant(u"CAROL")), S_OK);
  VARIANT user;
  VariantInit(&user);
  user.vt = VT_DISPATCH;
  CComPtr<ICustomizationUser2> alice = User(u"alice");
  // The VARIANT borrows the pointer that alice holds, so alice must live through the call and the
  // VARIANT must not be cleared.
  user.pdispVal = alice.get();
  ASSERT_EQ(reviewers->AddUser(user), S_OK);
  CComPtr<IList> members;
  ASSERT_EQ(reviewers->UsersList(&members), S_OK);
  // The members come sorted by name, although carol was added before alice.
  EXPECT_EQ(Names(members.get(), false), (std::vector<std::u16string>{u"alice", u"carol"}));
  VARIANT_BOOL updated = VARIANT_FALSE;
  reviewers->get_Updated(&updated);
  EXPECT_EQ(updated, VARIANT_TRUE);

  struct Case {
    const char16_t* group;
    const char16_t* user;
    bool add;
    HRESULT hr;
  };
  // Changing QvAdmin is refused with 1300 both for adding and for removing. The other rows give an
  // unknown user (1320), a user who is already a member (1323) and the removal of one who is not
  // (1324).
  const Case cases[] = {
      {u"QvAdmin", u"carol", true, ProductError(1300)},    // bob is not in group 0
      {u"QvAdmin", u"alice", false, ProductError(1300)},
      {u"Reviewers", u"nobody", true, ProductError(1320)},
      {u"Reviewers", u"carol", true, ProductError(1323)},
      {u"Designers", u"carol", false, ProductError(1324)},
  };
  for (const Case& c : cases) {
    auto group = Group(c.group);
    const HRESULT hr = c.add ? group->AddUser(TextVariant(c.user)) : group->RemoveUser(TextVariant(c.user));
    EXPECT_EQ(hr, c.hr);
  }
  // A user is given as a text or as an object; a number is refused as an invalid argument and is
  // not taken for a user ID.
  VARIANT number = qv::testing::LongVariant(3);
  EXPECT_EQ(reviewers->AddUser(number), E_INVALIDARG);
  // A deleted group takes no new members but lets them go.
  ASSERT_EQ(reviewers->put_Deleted(VARIANT_TRUE), S_OK);
  ASSERT_EQ(reviewers->put_Deleted(VARIANT_FALSE), S_OK);
  auto designers = Group(u"Designers");
  ASSERT_EQ(designers->AddUser(TextVariant(u"carol")), S_OK);
  ASSERT_EQ(designers->put_Deleted(VARIANT_TRUE), S_OK);
  // The check for a deleted group answers before the membership checks: the code is 6002 although
  // carol had been added just before the deletion.
  EXPECT_EQ(ProductErrorOf(designers->AddUser(TextVariant(u"carol"))),
            std::make_pair(6002u, std::u16string(u"Cannot perform actions on deleted user group.")));
}

TEST_F(Groups, ChangeRecordsListTheChangedGroupsInTheCollectionsOrder) {
  ASSERT_NO_FATAL_FAILURE(Load());
  auto& section = *core_->SectionObject(u"Groups");
  // Starts with a text so that the empty result proves GetChanges overwrites its output even when
  // there is nothing to report.
  CBstr changes(u"untouched");
  ASSERT_EQ(section.GetChanges(changes), S_OK);
  EXPECT_TRUE(changes.IsEmpty());
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(section.IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);

  // The rename comes before the new group, yet the records below start with Copy: they follow the
  // order of the ID texts, where "-9" stands before "12".
  ASSERT_EQ(Group(u"Designers")->put_Name(Arg(u"Artists")), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(groups_->AddGroupAsGroup(Arg(u"Copy"), Arg(u"Reviewers"), &made), S_OK);
  ASSERT_EQ(section.IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  ASSERT_EQ(section.GetChanges(changes), S_OK);
  using Record = std::vector<std::pair<std::u16string, std::u16string>>;
  // Only the two changed groups are written, each as a whole record and not just the changed
  // field. SourceGroupName is filled for the group made from Reviewers and empty for the renamed
  // one.
  EXPECT_EQ(Records(changes), (std::vector<Record>{
                                  {{u"GR_GROUP_NAME", u"Copy"},
                                   {u"GR_PREDEF_FILTER", u""},
                                   {u"GR_IS_SYSTEM", u"N"},
                                   {u"GR_GROUP_ID", u"-9"},
                                   {u"Deleted", u"N"},
                                   {u"SourceGroupName", u"Reviewers"}},
                                  {{u"GR_GROUP_NAME", u"Artists"},
                                   {u"GR_PREDEF_FILTER", u""},
                                   {u"GR_IS_SYSTEM", u"N"},
                                   {u"GR_GROUP_ID", u"12"},
                                   {u"Deleted", u"N"},
                                   {u"SourceGroupName", u""}},
                              }));
}

TEST_F(Groups, TheFirstRowOfAnIdWinsAndATextWithoutARecordIsRefused) {
  // Two rows share the ID 5. The second is dropped without an error and does not replace the
  // first.
  ASSERT_NO_FATAL_FAILURE(Load({{u"5", u"First"}, {u"5", u"Second"}}, {}));
  CComPtr<IList> list;
  ASSERT_EQ(groups_->get_Groups(&list), S_OK);
  EXPECT_EQ(Names(list.get(), true), std::vector<std::u16string>{u"First"});
  auto& section = *core_->SectionObject(u"Groups");
  EXPECT_EQ(ProductErrorOf(section.LoadFromSection(CBstr(u"no record"))),
            std::make_pair(5000u, std::u16string(u"Unexpected empty parameter.")));
  list = nullptr;
  ASSERT_EQ(groups_->get_Groups(&list), S_OK);
  // The refused text still emptied the section: "First" is gone, so a failed load does not leave
  // the old groups in place.
  EXPECT_TRUE(Names(list.get(), true).empty());
}

}  // namespace
