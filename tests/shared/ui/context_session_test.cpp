// The global UI context over a real connection of the object model: the
// user lists it caches and the remembered mail recipients.
#include <gtest/gtest.h>

#include "shared/ui/global_context/global_nb_context.h"
#include "shared/ui/user_lists/build_lists.h"
#include "tests/client/connection_login/session_fixture.h"

namespace qv::ui {
namespace {

class ContextSession : public qv::testing::ConnectionSession {};

TEST_F(ContextSession, CachedUserListsAndMailedUsers) {
  CComPtr<IQvConnection13> connection = Opened();
  auto context = TUIGlobalNBContext::Create();
  context->SetConnection(static_cast<IDispatch*>(connection.get()));
  TUserList& users = context->GetUsers();
  ASSERT_EQ(users.Count(), 4u);
  EXPECT_EQ(users.Get(0)->LoginName(), kCurrentUserEntry);
  EXPECT_EQ(users.Get(1)->LoginName(), u"alice");
  EXPECT_EQ(&context->GetUsers(), &users);  // cached
  EXPECT_EQ(context->GetGroupUsers().Count(), 5u);  // each user once per group

  context->GetMailUsers().push_back({u"Lee, Ann", u"ann@example.test"});
  context->SaveMailUsers();
  context->DropUserCaches();
  ASSERT_EQ(context->GetMailUsers().size(), 1u);
  EXPECT_EQ(context->GetMailUsers()[0].Name, u"Lee, Ann");
  EXPECT_EQ(context->GetUsers().Count(), 4u);

  // Without a connection nothing is cached from the last one.
  context->Reset();
  EXPECT_EQ(context->GetUsers().Count(), 0u);
  EXPECT_TRUE(context->GetMailUsers().empty());
}

}  // namespace
}  // namespace qv::ui
