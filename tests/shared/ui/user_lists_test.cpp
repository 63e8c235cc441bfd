// The user lists over a real connection of the object model, bound to the
// loopback gateway serving the sample project.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/ui/user_lists/build_lists.h"
#include "shared/ui/user_lists/late_reads.h"
#include "shared/ui/user_lists/mailed_users.h"
#include "shared/ui/user_lists/user_list.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"

namespace qv::ui {
namespace {

// Opens the connection on first use and keeps it for the rest of the test, so all steps of a test
// see the same settings.
class UserLists : public qv::testing::ConnectionSession {
 protected:
  // The pointer is borrowed: connection_ holds the reference, and callers must not release it.
  IDispatch* Connection() {
    if (!connection_) connection_ = Opened();
    return static_cast<IDispatch*>(connection_.get());
  }
  // Reads the setting's raw text through the object model, not through ReadMailedUsers, so a test
  // can see what is stored without relying on the parser. Open comes before Value, here and in the
  // store below.
  std::u16string StoredMailedUsers() {
    auto settings = ReadObject(Connection(), u"CommonSettings");
    CallWithText(settings.get(), u"Open", kMailedUsersSetting);
    return ReadIndexedText(settings.get(), u"Value", kMailedUsersSetting);
  }
  void StoreMailedUsers(std::u16string_view text) {
    auto settings = ReadObject(Connection(), u"CommonSettings");
    CallWithText(settings.get(), u"Open", kMailedUsersSetting);
    PutIndexedText(settings.get(), u"Value", kMailedUsersSetting, text);
  }

  CComPtr<IQvConnection13> connection_;
};

// The build empties the list but does not reset its id counter. The user added first takes id 1,
// then [CurrentUser] gets 2, alice 3, bob 4 and carol 5, which leaves the counter at 6. FindByName
// ignores case and gives null for an unknown name.
TEST_F(UserLists, ProjectUsersAfterTheCurrentUser) {
  TUserList users;
  users.Add(std::make_shared<TUser>());  // emptied by the build
  BuildUserList(Connection(), users);
  std::vector<std::u16string> names;
  for (std::size_t i = 0; i < users.Count(); ++i) names.push_back(users.Get(i)->LoginName());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"[CurrentUser]", u"alice", u"bob", u"carol"}));
  EXPECT_EQ(users.Get(0)->Kind(), -1);
  EXPECT_EQ(users.Get(0)->Email(), u"");
  EXPECT_EQ(users.Get(1)->Kind(), TUser::kCustomizationUserKind);
  EXPECT_EQ(users.Get(1)->FullName(), u"Alice Archer");
  EXPECT_EQ(users.Get(2)->Email(), u"bob@example.test");
  // Ids follow the counter over both builds' adds.
  EXPECT_EQ(users.Get(0)->Id(), 2);
  EXPECT_EQ(users.IdCounter(), 6);
  EXPECT_EQ(users.FindByName(u"BOB"), users.Get(2));
  EXPECT_EQ(users.FindByName(u"dave"), nullptr);
  EXPECT_TRUE(users.ContainsUser(*users.Get(3)));
}

TEST_F(UserLists, ResolveRecipients) {
  TUserList users;
  BuildUserList(Connection(), users);
  const struct {
    std::u16string names;
    std::u16string recipients;
  } cases[] = {
      {u"", u""},
      {u"alice; Ann Lee", u"alice??alice@example.test; ?? Ann Lee"},
      {u"ALICE;bob@example.test", u"alice??alice@example.test;bob??bob@example.test"},
      {u"carol", u"carol??"},
      {u"a[b", u" ??a b"},
      {u"bob;", u"bob??bob@example.test; ??"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(users.ResolveRecipients(c.names), c.recipients);
  }
}

// The result holds one entry per user and group, so alice appears twice. Positions start again at
// 1 for each user, and the order of the users list is kept.
TEST_F(UserLists, GroupMembershipsInTheUsersOrder) {
  TUserList users;
  BuildUserList(Connection(), users);
  TUserList memberships;
  BuildGroupMembershipList(Connection(), users, memberships);
  std::vector<std::u16string> seen;
  for (std::size_t i = 0; i < memberships.Count(); ++i) {
    const TUserRef m = memberships.Get(i);
    // Joins login, position and group into one text, such as "alice:2:Viewer", so that a single
    // comparison covers content and order.
    seen.push_back(m->LoginName() + u":" + qv::text::Utf8ToUtf16(std::to_string(m->GroupPosition())) + u":" + m->GroupName());
  }
  // The sample project's memberships as the object model lists them; the
  // current user's entry adds nothing.
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"alice:1:QvAdmin", u"alice:2:Viewer", u"bob:1:Developer",
                                               u"bob:2:Testers", u"carol:1:Viewer"}));
}

// The comma and the quotation mark in the names could be mistaken for separators or quoting in the
// stored text; both have to come back unchanged.
TEST_F(UserLists, MailedUsersSurviveAWriteAndARead) {
  const TMailUsersList written = {{u"Lee, Ann", u"ann@example.test"},
                                  {u"O\"Brien", u"ob@example.test"},
                                  {u"jdoe", u"jdoe@example.test"}};
  WriteMailedUsers(written, Connection());
  TMailUsersList read;
  ReadMailedUsers(read, Connection());
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].Name, written[i].Name);
    EXPECT_EQ(read[i].Address, written[i].Address);
  }
}

// Writing an empty list is a no-op, not a way to clear the setting. The known value stored first
// makes the difference visible.
TEST_F(UserLists, EmptyListLeavesTheStoredValue) {
  StoreMailedUsers(u"kept??kept@example.test");
  WriteMailedUsers({}, Connection());
  EXPECT_EQ(StoredMailedUsers(), u"kept??kept@example.test");
}

TEST_F(UserLists, ReadKeepsWhatWasThereWithoutAConnection) {
  TMailUsersList list = {{u"a", u"b"}};
  ReadMailedUsers(list, nullptr);
  EXPECT_EQ(list.size(), 1u);
  WriteMailedUsers(list, nullptr);  // ignored, no throw
}

TEST(MailedUser, EntrySplitsAtTheFirstMarkAndTrims) {
  const struct {
    std::u16string entry, name, address;
  } cases[] = {{u" Ann Lee ?? ann@x ", u"Ann Lee", u"ann@x"},
               {u"a??b??c", u"a", u"b??c"},
               {u"nomark", u"nomark", u""},
               {u"??", u"", u""}};
  for (const auto& c : cases) {
    const TMailedUser user = TMailedUser::FromEntry(c.entry);
    EXPECT_EQ(user.Name, c.name);
    EXPECT_EQ(user.Address, c.address);
  }
}

TEST(UserList, CounterAndOrder) {
  TUserList list;
  auto a = std::make_shared<TUser>();
  a->SetPlainName(u"a");
  auto b = std::make_shared<TUser>();
  b->SetPlainName(u"b");
  list.Add(a);
  // Ids follow the order of insertion, not the position: b goes to the front but still gets 2,
  // after a's 1.
  list.Insert(0, b);
  EXPECT_EQ(list.Get(0), b);
  EXPECT_EQ(b->Id(), 2);
  // Removes b from the list only; the local shared pointer keeps the object alive for the
  // GroupName check further down.
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1u);
  list.Delete(7);  // out of range: nothing
  EXPECT_EQ(list.Get(5), nullptr);
  int fired = 0;
  // No handler is set yet, so this call does nothing. The handler's x * 10 + y then gives 12 for
  // (1, 2) and would give 21 if the arguments were swapped.
  list.Fire(1, 2);
  list.SetEvent([&](int x, int y) { fired = x * 10 + y; });
  list.Fire(1, 2);
  EXPECT_EQ(fired, 12);
  EXPECT_EQ(b->GroupName(), u"");
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  // Clear leaves the counter alone, so ids of removed users are not given out again.
  EXPECT_EQ(list.IdCounter(), 3);
}

}  // namespace
}  // namespace qv::ui
