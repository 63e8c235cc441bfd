// A full commit of the module's own sections while a script goes on
// changing them: the request is on the wire with no lock held, so what is
// changed in that window (here by the server's handler, before it
// answers) was not sent and must go with the next commit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/records/frec.h"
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

using CommitSession = CustomizationSession;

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
