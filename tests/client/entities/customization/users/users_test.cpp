// The "Users" section: adding, removing and editing users, their groups,
// the password of the session's user and the change records.
#include <gtest/gtest.h>

#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/users/users_section.h"
#include "platform/text/utf.h"
#include "shared/log/log_secrets.h"
#include "tests/client/entities/customization/users/users_fixture.h"

namespace {

using qv::testing::Arg;
using qv::testing::LongVariant;
using qv::testing::ProductError;
using qv::testing::ProductErrorOf;
using qv::testing::TextVariant;
using Record = std::vector<std::pair<std::u16string, std::u16string>>;

// Exercises the users collection and its section on data loaded from the in-process gateway
// server. Tests change users through users_ and the user objects, then look at the Updated and
// Deleted marks, the error codes with their texts, or the change records the section writes for a
// commit. Who the session's user is decides several results, so a test that needs another user,
// mask or site parameter calls Session before Load, which otherwise opens alice's default session.
// The last test needs no session and checks a free function on change texts.
class Users : public qv::testing::UsersAndGroups {};

TEST_F(Users, LoadFromTheSectionWithTheirPropertiesAndGroups) {
  ASSERT_NO_FATAL_FAILURE(Load());
  CComPtr<IList> list;
  ASSERT_EQ(users_->get_Users(&list), S_OK);
  EXPECT_EQ(Names(list.get(), false), (std::vector<std::u16string>{u"alice", u"bob", u"carol"}));
  // The stored name is carol: lookup by name ignores case.
  auto carol = User(u"CAROL");
  VARIANT_BOOL active = VARIANT_TRUE;
  ASSERT_EQ(carol->get_IsActive(&active), S_OK);
  EXPECT_EQ(active, VARIANT_FALSE);
  Arg text;
  ASSERT_EQ(carol->get_ExpirationDate(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), u"2027-01-31");
  ASSERT_EQ(User(u"bob")->get_FullName(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), u"Bob Baker");
  CComPtr<IList> groups;
  ASSERT_EQ(User(u"bob")->GroupsList(&groups), S_OK);
  EXPECT_EQ(Names(groups.get(), true), (std::vector<std::u16string>{u"Developer", u"Testers"}));
  struct Case {
    VARIANT group;
    VARIANT_BOOL in;
  };
  // These own the texts that the cases below merely copy as pointers, so they have to outlive the
  // table.
  TextVariant testers(u"TESTERS"), unknown(u"Nobody");
  // A group is given by name, in any case, or by ID. An unknown name is answered with false and
  // S_OK, not with an error, and bob is in group 2 but not in group 0.
  const Case cases[] = {{testers, VARIANT_TRUE}, {unknown, VARIANT_FALSE}, {LongVariant(2), VARIANT_TRUE},
                        {LongVariant(0), VARIANT_FALSE}};
  for (const Case& c : cases) {
    VARIANT_BOOL in = VARIANT_FALSE;
    EXPECT_EQ(User(u"bob")->get_In_Group(c.group, &in), S_OK);
    EXPECT_EQ(in, c.in);
  }
  CComPtr<IDispatch> none;
  EXPECT_EQ(ProductErrorOf(users_->get_User(Arg(u"nobody"), &none)),
            std::make_pair(1320u, std::u16string(u"The specified user does not exist.")));
}

TEST_F(Users, AddUserTrimsTheNameAndRefusesEmptyBracketedAndPresentNames) {
  ASSERT_NO_FATAL_FAILURE(Load());
  struct Case {
    const char16_t* given;
    HRESULT hr;
    const char16_t* stored;
  };
  // The bracket check sees the name as given, before trimming: "[dave]" is refused, but " [erin]"
  // starts with a space, passes and is stored as "[erin]". Blank names are empty once trimmed.
  // Trimming takes tabs and line breaks too, and BOB meets the present bob because case is
  // ignored.
  const Case cases[] = {
      {u" dave ", S_OK, u"dave"},
      {u"   ", ProductError(5100), nullptr},
      {u"", ProductError(5100), nullptr},
      {u"[dave]", ProductError(5100), nullptr},
      {u" [erin]", S_OK, u"[erin]"},
      {u"\tfrank\n", S_OK, u"frank"},
      {u"BOB", ProductError(1321), nullptr},
  };
  // The rows share one collection, so dave already exists when "[dave]" is tried; that row still
  // gets 5100 and not the 1321 of a present name.
  for (const Case& c : cases) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(users_->AddUser(Arg(c.given), &made), c.hr);
    if (!c.stored) {
      EXPECT_EQ(made.get(), nullptr);
      continue;
    }
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(NameOf(made.get(), false), c.stored);
    VARIANT_BOOL updated = VARIANT_FALSE;
    // A new user counts as updated from the start, before any property is set.
    User(c.stored)->get_Updated(&updated);
    EXPECT_EQ(updated, VARIANT_TRUE);
  }
  CComPtr<IDispatch> made;
  // A bracketed name gets the same text as an empty one, although it is not empty.
  EXPECT_EQ(ProductErrorOf(users_->AddUser(Arg(u"[x]"), &made)),
            std::make_pair(5100u, std::u16string(u"Invalid user name. User name cannot be empty.")));
}

TEST_F(Users, RemovingMarksTheUserAndAddingBringsTheSameObjectBackButNobodyRemovesHimself) {
  // The site lets alice change other users' properties, so that the
  // deleted user's own check shows.
  Session(u"alice", u"C", u"{\r\nPARAM_NAME:ALLOW_UPDATE_USER_PROPERTIES_FROM_CUSTOMIZATION,\r\nPARAM_VALUE:Y\r\n}\r\n");
  ASSERT_NO_FATAL_FAILURE(Load());
  EXPECT_EQ(ProductErrorOf(users_->RemoveUser(Arg(u"ALICE"))),
            std::make_pair(5210u, std::u16string(u"User has no permissions to remove himself.")));
  // The same check guards the mark itself.
  EXPECT_EQ(ProductErrorOf(User(u"alice")->put_Deleted(VARIANT_TRUE)),
            std::make_pair(5210u, std::u16string(u"User has no permissions to remove himself.")));
  EXPECT_EQ(users_->RemoveUser(Arg(u"nobody")), ProductError(1320));
  // Held from before the removal, so that the pointer can be compared with what AddUser returns
  // later.
  auto bob = User(u"bob");
  ASSERT_EQ(users_->RemoveUser(Arg(u"bob")), S_OK);
  VARIANT_BOOL flag = VARIANT_FALSE;
  bob->get_Deleted(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(ProductErrorOf(bob->put_Phone(Arg(u"1"))),
            std::make_pair(6002u, std::u16string(u"Cannot perform actions on deleted user.")));
  EXPECT_EQ(bob->AddToGroup(TextVariant(u"Reviewers")), ProductError(6002));
  CComPtr<IDispatch> back;
  ASSERT_EQ(users_->AddUser(Arg(u"Bob"), &back), S_OK);
  CComPtr<ICustomizationUser2> same;
  back->QueryInterface(IID_ICustomizationUser2, reinterpret_cast<void**>(&same));
  // Adding "Bob" finds the removed bob despite the capital and revives him instead of making a
  // second object, so pointers held elsewhere stay good.
  EXPECT_EQ(same.get(), bob.get());
  bob->get_Deleted(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE);
  CComPtr<IList> groups;
  ASSERT_EQ(bob->GroupsList(&groups), S_OK);
  // Both groups from before the removal are still there: removing sets a mark and does not touch
  // the membership.
  EXPECT_EQ(Names(groups.get(), true).size(), 2u);
}

TEST_F(Users, OtherUsersPropertiesNeedTheSiteParameter) {
  struct Case {
    const char16_t* siteParams;
    HRESULT hr;
  };
  // Without the parameter another user's property is refused with 7202; a lower-case y is enough
  // to allow it.
  const Case cases[] = {
      {u"", ProductError(7202)},
      {u"{\r\nPARAM_NAME:ALLOW_UPDATE_USER_PROPERTIES_FROM_CUSTOMIZATION,\r\nPARAM_VALUE:y\r\n}\r\n", S_OK},
  };
  for (const Case& c : cases) {
    link_ = CRemApiLinkXPtr();
    // Set before Load, which would otherwise open a session without site parameters.
    Session(u"alice", u"C", c.siteParams);
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(User(u"bob")->put_Email(Arg(u"b@example.test")), c.hr);
    // His own he may always change; the same text again is no change.
    auto alice = User(u"alice");
    ASSERT_EQ(alice->put_Email(Arg(u"alice@example.test")), S_OK);
    VARIANT_BOOL updated = VARIANT_TRUE;
    alice->get_Updated(&updated);
    EXPECT_EQ(updated, VARIANT_FALSE);
    ASSERT_EQ(alice->put_Phone(Arg(u"555")), S_OK);
    alice->get_Updated(&updated);
    EXPECT_EQ(updated, VARIANT_TRUE);
  }
}

TEST_F(Users, GroupChangesAreCheckedBeforeTheMaskChanges) {
  // The mask has four groups to a digit, the lowest ID in the highest bit: the first 2 is group 2,
  // the 0 is none of 4 to 7, the last 2 is group 10. So bob is not in group 0, which the first two
  // cases rely on.
  Session(u"bob", u"202");
  ASSERT_NO_FATAL_FAILURE(Load());
  CComPtr<IDispatch> made;
  ASSERT_EQ(groups_->AddGroup(Arg(u"Fresh"), &made), S_OK);
  VARIANT newGroup;
  VariantInit(&newGroup);
  newGroup.vt = VT_DISPATCH;
  // Borrowed without an added reference: made keeps the group alive, and newGroup is never
  // cleared.
  newGroup.pdispVal = made.get();
  auto carol = User(u"carol");
  struct Case {
    VARIANT group;
    bool add;
    HRESULT hr;
  };
  TextVariant admins(u"QvAdmin"), unknown(u"Nobody"), viewer(u"viewer"), designers(u"Designers");
  // Group 0 is guarded whether it is named or numbered. The last two rows are about carol's
  // present state: adding her to a group she is in gives 1323, taking her out of one she is not in
  // gives 1324.
  const Case cases[] = {
      {admins, true, ProductError(1300)},       // bob is not in group 0
      {LongVariant(0), true, ProductError(1300)},
      {unknown, true, ProductError(5100)},
      {newGroup, true, E_INVALIDARG},           // no mask bit before the commit
      {LongVariant(-9), false, E_INVALIDARG},
      {viewer, true, ProductError(1323)},
      {designers, false, ProductError(1324)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.add ? carol->AddToGroup(c.group) : carol->RemoveFromGroup(c.group), c.hr);
  }
  VARIANT_BOOL updated = VARIANT_TRUE;
  carol->get_Updated(&updated);
  // Seven refused changes leave no mark, so a failed call does not put carol among the records to
  // send.
  EXPECT_EQ(updated, VARIANT_FALSE);
  // The code 5100 also stands for an invalid user name in AddUser; here the text tells the two
  // apart.
  EXPECT_EQ(ProductErrorOf(carol->AddToGroup(unknown)), std::make_pair(5100u, std::u16string(u"Failed to find user group.")));
  // The two property setters do the work of both methods: true adds and false removes.
  ASSERT_EQ(carol->put_In_Group(designers, VARIANT_TRUE), S_OK);
  ASSERT_EQ(carol->put_InGroup(viewer, VARIANT_FALSE), S_OK);
  CComPtr<IList> groups;
  ASSERT_EQ(carol->GroupsList(&groups), S_OK);
  // Viewer is gone and Designers is there, so each setter changed its own group and nothing else.
  EXPECT_EQ(Names(groups.get(), true), std::vector<std::u16string>{u"Designers"});
}

TEST_F(Users, OnlyTheSessionsUserSetsAPasswordAndItLeavesOnlyScrambled) {
  ASSERT_NO_FATAL_FAILURE(Load());
  EXPECT_EQ(User(u"bob")->put_Password(Arg(u"bobs-secret")), E_ACCESSDENIED);
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Another user's password modification is denied");
  // A protected text this user cannot undo is refused, not sent as it is.
  EXPECT_EQ(User(u"alice")->put_Password(Arg(u"00FF@@encrypted@@")), E_INVALIDARG);
  // Just the presence of some text is checked, not its wording.
  EXPECT_NE(qv::testing::TakeThreadErrorDescription(), u"");

  // Taken as a base, since the log's secrets are counted outside this test's objects; the checks
  // below compare with it and not with zero.
  const std::size_t secretsBefore = qv::shared::LogSecretCount();
  ASSERT_EQ(User(u"alice")->put_Password(Arg(u"new-secret-1")), S_OK);
  // One password adds two entries to the log's secrets.
  EXPECT_EQ(qv::shared::LogSecretCount(), secretsBefore + 2);
  auto& section = *core_->SectionObject(u"Users");
  CBstr changes;
  ASSERT_EQ(section.GetChanges(changes), S_OK);
  const auto records = Records(changes);
  // alice is the one changed user; bob's refused password left no record.
  ASSERT_EQ(records.size(), 1u);
  std::u16string sent;
  for (const auto& [name, value] : records[0]) {
    if (name == u"US_PASSWORD") sent = value;
  }
  EXPECT_FALSE(sent.empty());
  // The whole change text is searched, not just US_PASSWORD, so the plain password may not turn up
  // in another field either.
  EXPECT_EQ(changes.Str().find(u"new-secret-1"), std::u16string::npos);
  // Sent: the commit lets it go, and the next change text has none.
  section.AfterCommit(changes);
  // Both entries are withdrawn as soon as the commit is through, not when the user object goes
  // away.
  EXPECT_EQ(qv::shared::LogSecretCount(), secretsBefore);
  ASSERT_EQ(section.GetChanges(changes), S_OK);
  EXPECT_EQ(changes.Str().find(u"US_PASSWORD"), std::u16string::npos);
  ASSERT_EQ(User(u"alice")->put_Password(Arg(u"new-secret-2")), S_OK);
  // The reload after the commit drops the users and their passwords with
  // them.
  qv::gateway::SetUsersAndGroups(server_, qv::gateway::ProjectGroups(), qv::gateway::ProjectUsers(), u"g1", u"u2");
  // No AfterCommit ran for the second password, so it is the reload itself that has to bring the
  // count back down.
  ASSERT_EQ(core_->Load(), S_OK);
  EXPECT_EQ(qv::shared::LogSecretCount(), secretsBefore);
}

TEST_F(Users, ChangeRecordsCarryTheUsersFieldsGroupNamesAndMarks) {
  ASSERT_NO_FATAL_FAILURE(Load());
  auto& section = *core_->SectionObject(u"Users");
  // Starts with a text, so that an empty result proves that GetChanges overwrites it when nothing
  // has changed.
  CBstr changes(u"untouched");
  ASSERT_EQ(section.GetChanges(changes), S_OK);
  EXPECT_TRUE(changes.IsEmpty());
  // This session has no site parameters: adding another user to a group and removing one work
  // without the parameter that changing his e-mail needs.
  ASSERT_EQ(User(u"bob")->AddToGroup(TextVariant(u"Reviewers")), S_OK);
  ASSERT_EQ(users_->RemoveUser(Arg(u"carol")), S_OK);
  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(section.IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  ASSERT_EQ(section.GetChanges(changes), S_OK);
  const auto records = Records(changes);
  // alice was not touched and has no record.
  ASSERT_EQ(records.size(), 2u);
  // The groups in ascending ID order, numbered from 1.
  EXPECT_EQ(Records(CBstr(records[0][6].second)),
            (std::vector<Record>{{{u"1", u"Developer"}, {u"2", u"Testers"}, {u"3", u"Reviewers"}}}));
  // The groups entry is compared with itself here, since its content was checked just above; the
  // rest pins the names, the values and their order. Unset fields are sent as empty entries.
  EXPECT_EQ(records[0], (Record{{u"US_USERNAME", u"bob"},
                                {u"US_ADDRESS", u""},
                                {u"US_MAIL_ADDRESS", u"bob@example.test"},
                                {u"US_FULLNAME", u"Bob Baker"},
                                {u"US_PHONE", u""},
                                {u"US_DOM_AUTH", u""},
                                {u"Groups", records[0][6].second},
                                {u"Deleted", u"N"}}));
  EXPECT_EQ(records[1].front(), std::make_pair(std::u16string(u"US_USERNAME"), std::u16string(u"carol")));
  // A removed user still gets a full record, and its closing Deleted entry is what tells the
  // server about the removal.
  EXPECT_EQ(records[1].back(), std::make_pair(std::u16string(u"Deleted"), std::u16string(u"Y")));
}

TEST_F(Users, TheLoggedInUserIsBuiltAloneFromItsOwnText) {
  ASSERT_NO_FATAL_FAILURE(Load());
  // The section is reached through its base type, so the cast yields null if its class does not
  // also implement this interface.
  auto* source = dynamic_cast<qv::customization::ILoggedInUserSource*>(core_->SectionObject(u"Users").get());
  ASSERT_NE(source, nullptr);
  // dora exists in this text and not in the loaded section; her mask 8 stands for group 0.
  const CBstr own = qv::customization::WriteSectionText(
      CBstr(u"d"), CBstr(qv::gateway::UsersData({{u"dora", u"8", u"Dora D"}})));
  CComPtr<IDispatch> user;
  ASSERT_EQ(source->MakeLoggedInUser(own, &user), S_OK);
  EXPECT_EQ(NameOf(user.get(), false), u"dora");
  // Built beside the collection, not into it.
  CComPtr<IDispatch> none;
  EXPECT_EQ(users_->get_User(Arg(u"dora"), &none), ProductError(1320));
  user = nullptr;
  const CBstr empty = qv::customization::WriteSectionText(CBstr(u"d"), CBstr(qv::gateway::UsersData({})));
  // A well-formed text without a user is an error, and no user object comes back.
  EXPECT_EQ(ProductErrorOf(source->MakeLoggedInUser(empty, &user)),
            std::make_pair(5000u, std::u16string(u"Unexpected empty parameter.")));
  EXPECT_EQ(user.get(), nullptr);
  // Unlike MakeLoggedInUser, this looks in the loaded collection, again without regard to case.
  ASSERT_EQ(source->FindUser(CBstr(u"BOB"), &user), S_OK);
  EXPECT_EQ(NameOf(user.get(), false), u"bob");
}

TEST(UsersChange, IsOwnOnlyWhenEveryRecordIsTheUsersOwn) {
  const auto record = [](const char16_t* name) {
    return std::u16string(u"{\r\nUS_USERNAME:") + name + u",\r\nDeleted:N\r\n}\r\n";
  };
  struct Case {
    std::u16string changes;
    bool own;
  };
  // The session's user is alice, and names match in any case. An empty change has no record of
  // hers and is not her own, so a check that merely looked for foreign records would give the
  // wrong answer here.
  const Case cases[] = {
      {record(u"Alice"), true},
      {record(u"alice") + record(u"ALICE"), true},
      // Not only the first record decides: a change of bob's behind one's
      // own still needs the right.
      {record(u"alice") + record(u"bob"), false},
      {record(u"bob") + record(u"alice"), false},
      {u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::customization::UsersChangeIsOwnOnly(CBstr(c.changes), CBstr(u"alice")), c.own)
        << qv::text::Utf16ToUtf8(c.changes);
  }
}

}  // namespace
