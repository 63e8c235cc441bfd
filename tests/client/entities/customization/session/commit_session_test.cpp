// A full commit of the module's own sections while a script goes on
// changing them: the request is on the wire with no lock held, so what is
// changed in that window (here by the server's handler, before it
// answers) was not sent and must go with the next commit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/idl/customization_named.h"
#include "tests/client/entities/customization/session/session_fixture.h"

namespace qv::testing {
namespace {

// The record of a user in a commit request's "Users" entry; empty when
// the request has none for him.
CFrec UserRecord(const std::u16string& request, std::u16string_view user) {
  CFrec record{CBstr(request)};
  if (record.ReadRecord() != 1) return CFrec();
  CFrec users{record.Get(u"Users")};
  while (users.ReadRecord() == 1) {
    if (users.Get(u"US_USERNAME").Str() == user) return users;
  }
  return CFrec();
}

// The names of a commit request's entries, in order.
std::vector<std::u16string> EntriesOf(const std::u16string& request) {
  std::vector<std::u16string> names;
  CFrec record{CBstr(request)};
  if (record.ReadRecord() != 1) return names;
  for (int i = 0; i < record.GetCount(); ++i) names.push_back(record.GetNameAt(i).Str());
  return names;
}

// The first record of a request's entry.
CFrec EntryRecord(const std::u16string& request, std::u16string_view entry) {
  CFrec record{CBstr(request)};
  if (record.ReadRecord() != 1) return CFrec();
  CFrec first{record.Get(entry)};
  first.ReadRecord();
  return first;
}

using CommitSession = CustomizationSession;

TEST_F(CommitSession, AFullCommitSendsEverySectionsChangeInTheServersOrder) {
  const auto customization = Customization();
  ASSERT_TRUE(customization);
  // Changed through each section's own face, in no particular order.
  const auto mail =
      Section<ICustomizationMailConditions>(&ICustomization::get_MailConditions, IID_ICustomizationMailConditions);
  ASSERT_TRUE(mail);
  CComPtr<IDispatch> condition;
  ASSERT_EQ(mail->AddCondition(Bstr(u"Urgent"), 1, Bstr(u"[BG_PRIORITY] = \"5-Urgent\""), &condition), S_OK);
  const auto list = BugStatus();
  ASSERT_TRUE(list);
  const auto openNode = NodeNamed(list.get(), u"Open");
  ASSERT_TRUE(openNode);
  ASSERT_EQ(openNode->put_Name(Bstr(u"Opened")), S_OK);
  const auto modules = Section<ICustomizationModules3>(&ICustomization::get_Modules, IID_ICustomizationModules3);
  ASSERT_TRUE(modules);
  ASSERT_EQ(modules->put_Name(1, Bstr(u"Defect tracking")), S_OK);
  const auto alice = User(u"alice");
  ASSERT_TRUE(alice);
  ASSERT_EQ(alice->put_Email(Bstr(u"alice@new.test")), S_OK);
  EXPECT_TRUE(IsChanged());

  ASSERT_EQ(customization->Commit(), S_OK);
  const auto sent = project_.CustomizationCommits().Commits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(EntriesOf(sent[0]),
            (std::vector<std::u16string>{u"Users", u"Modules", u"Lists", u"MailConditions"}));
  EXPECT_EQ(EntryRecord(sent[0], u"Users").Get(u"US_MAIL_ADDRESS").Str(), u"alice@new.test");
  EXPECT_EQ(EntryRecord(sent[0], u"Modules").Get(u"MD_NAME").Str(), u"Defect tracking");
  EXPECT_NE(sent[0].find(u"Opened"), std::u16string::npos);
  EXPECT_NE(sent[0].find(u"Urgent"), std::u16string::npos);
}

TEST_F(CommitSession, APasswordPutWhileTheCommitIsOnTheWireGoesWithTheNextCommit) {
  const auto customization = Customization();
  ASSERT_TRUE(customization);
  const auto alice = User(u"alice");
  ASSERT_TRUE(alice);
  const auto modules = Section<ICustomizationModules3>(&ICustomization::get_Modules, IID_ICustomizationModules3);
  ASSERT_TRUE(modules);
  ASSERT_EQ(modules->put_Name(1, Bstr(u"Defect tracking")), S_OK);

  // The server applies the module's change; before it answers, the
  // session's user puts a new password.
  auto& commits = project_.CustomizationCommits();
  bool put = false;
  commits.SetApplier(u"Modules", [&](const std::u16string&) {
    if (!put) {
      put = true;
      EXPECT_EQ(alice->put_Password(Bstr(u"n3w-Secret")), S_OK);
    }
    return gateway::ModulesData(ModuleRows());
  });
  ASSERT_EQ(customization->Commit(), S_OK);
  ASSERT_TRUE(put);
  EXPECT_TRUE(IsChanged());

  ASSERT_EQ(customization->Commit(), S_OK);
  const auto sent = commits.Commits();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(UserRecord(sent[0], u"alice").GetCount(), 0);
  const CFrec second = UserRecord(sent[1], u"alice");
  ASSERT_GT(second.GetCount(), 0) << std::string(sent[1].begin(), sent[1].end());
  EXPECT_TRUE(second.Exists(u"US_PASSWORD"));
  EXPECT_FALSE(second.Get(u"US_PASSWORD").IsEmpty());
}

}  // namespace
}  // namespace qv::testing
