// Locks of entities against the gateway's lock table: what is sent and
// when, another user's lock, an object the server does not know, fresh
// values sent with a lock, and the lock state asked of the server.
#include <gtest/gtest.h>

#include "tests/client/framework/entity_object_gateway/entity_gateway_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

using EntityLock = EntityAtTheGateway;

void LockByBob(gateway::EntityRequests& requests, long id) {
  requests.Update([&](gateway::ProjectStore& store) {
    ASSERT_TRUE(store.Lock(u"BUG", id, {u"bob", u"bob-pc"}, std::nullopt, {}).locked);
  });
}

TEST_F(EntityLock, TheLockCarriesTheVersionAndTheFieldNames) {
  auto entity = Bug(1);
  bool changed = true;
  ASSERT_EQ(fetchAndLock_->LockEntityReportingChange(*entity, changed), S_OK);
  EXPECT_FALSE(changed);
  const auto calls = CallsOf(u"ObjectLock");
  ASSERT_EQ(calls.size(), 1u);
  const std::u16string request = calls[0].TextInput(0);
  EXPECT_EQ(ItemOf(request, u"TYPE"), u"BUG");
  EXPECT_EQ(ItemOf(request, u"KEY"), u"1");
  EXPECT_EQ(ItemOf(request, u"VERSION"), u"1");
  EXPECT_EQ(ItemOf(request, u"FIELDS"), u"BG_STATUS,BG_SUMMARY,BG_VTS,BG_USER_01");
  EXPECT_TRUE(fetchAndLock_->IsLockedByMe(*entity));
  EXPECT_EQ(entity->LockState().User(), u"alice");

  EXPECT_EQ(fetchAndLock_->UnlockEntity(*entity), S_OK);
  EXPECT_EQ(Count(u"ObjectUnlock"), 1u);
  requests_->Update([](gateway::ProjectStore& store) { EXPECT_FALSE(store.LockOf(u"BUG", 1).has_value()); });
  EXPECT_EQ(fetchAndLock_->UnlockEntity(*entity), S_FALSE);
  EXPECT_EQ(Count(u"ObjectUnlock"), 1u);
}

TEST_F(EntityLock, ARepeatedLockWithinTheTimeOutSendsNothing) {
  auto entity = Bug(1);
  ASSERT_EQ(fetchAndLock_->LockEntity(*entity), S_OK);
  PassTime(std::chrono::minutes(59));
  ASSERT_EQ(fetchAndLock_->LockEntity(*entity), S_FALSE);
  EXPECT_EQ(Count(u"ObjectLock"), 1u);
  // An hour after the answer the lock is asked for again.
  PassTime(std::chrono::minutes(1));
  ASSERT_EQ(fetchAndLock_->LockEntity(*entity), S_OK);
  EXPECT_EQ(Count(u"ObjectLock"), 2u);
}

TEST_F(EntityLock, NothingIsSentForConditionsNewEntitiesOrTypesWithoutAVersion) {
  type_.tableName = u"CONDITION";
  auto condition = Bug(1);
  EXPECT_EQ(fetchAndLock_->LockEntity(*condition), S_FALSE);
  CBstr data;
  EXPECT_EQ(condition->LockState().LockObject(*server_, u"CONDITION", u"1", data), S_OK);
  EXPECT_EQ(fetchAndLock_->UnlockEntity(*condition), S_OK);
  type_.tableName = u"BUG";
  auto fresh = NewBug();
  EXPECT_EQ(fetchAndLock_->LockEntity(*fresh), S_FALSE);
  type_.versionStampColumn = CBstr();
  auto unversioned = Bug(2);
  EXPECT_EQ(fetchAndLock_->LockEntity(*unversioned), S_FALSE);
  bool locked = true;
  EXPECT_EQ(fetchAndLock_->IsEntityLocked(*unversioned, locked), S_FALSE);
  EXPECT_FALSE(locked);
  EXPECT_EQ(Count(u"ObjectLock") + Count(u"ObjectUnlock") + Count(u"IsObjectLocked"), 0u);
}

TEST_F(EntityLock, AnotherUsersLockRefusesTheLockAndIsNotReleasedByUs) {
  LockByBob(*requests_, 2);
  auto entity = Bug(2);
  const HRESULT hr = fetchAndLock_->LockEntity(*entity);
  EXPECT_EQ(ProductErrorOf(hr), std::make_pair(10720u, std::u16string(u"The Object is locked by : bob")));
  EXPECT_TRUE(entity->LockState().Locked());
  EXPECT_TRUE(entity->LockState().LockedByOther());
  EXPECT_FALSE(fetchAndLock_->IsLockedByMe(*entity));
  CBstr user;
  CBstr machine;
  ASSERT_EQ(fetchAndLock_->GetLockParams(*entity, user, machine), S_OK);
  EXPECT_EQ(user, u"bob");
  EXPECT_EQ(machine, u"bob-pc");

  // Releasing it only forgets it here; bob keeps his lock.
  EXPECT_EQ(fetchAndLock_->UnlockEntity(*entity), S_OK);
  EXPECT_EQ(Count(u"ObjectUnlock"), 0u);
  EXPECT_FALSE(entity->LockState().Locked());
  requests_->Update([](gateway::ProjectStore& store) { EXPECT_EQ(store.LockOf(u"BUG", 2)->user, u"bob"); });
}

TEST_F(EntityLock, AnObjectGoneFromTheServer) {
  auto entity = Bug(2);
  ASSERT_EQ(Read(*entity, u"BG_STATUS"), u"Fixed");
  requests_->Update([](gateway::ProjectStore& store) { store.Delete(u"BUG", 2); });
  EXPECT_EQ(ProductErrorOf(fetchAndLock_->LockEntity(*entity)),
            std::make_pair(10750u, std::u16string(u"The object does not exists.")));
  EXPECT_FALSE(entity->LockState().Locked());
  // One the server never had fails its read of the version first.
  auto unknown = Bug(42);
  EXPECT_EQ(ProductErrorOf(fetchAndLock_->LockEntity(*unknown)), std::make_pair(1420u, std::u16string(u"Item does not exist.")));
  EXPECT_EQ(Count(u"ObjectLock"), 1u);
}

TEST_F(EntityLock, FreshValuesComeWithTheLockAndChangesAreDropped) {
  auto entity = Bug(3);
  ASSERT_EQ(Read(*entity, u"BG_STATUS"), u"Closed");
  ChangeOnServer(3, u"BG_STATUS", u"Reopen");
  // The put locks first; the server's values replace the loaded ones.
  ASSERT_EQ(Put(*entity, u"BG_SUMMARY", u"Mine"), S_OK);
  EXPECT_EQ(Read(*entity, u"BG_STATUS"), u"Reopen");
  EXPECT_EQ(Read(*entity, u"BG_VTS"), u"2");
  EXPECT_EQ(Read(*entity, u"BG_SUMMARY"), u"Mine");

  // Locked again while changed: what changed meanwhile wins, every change
  // of ours goes.
  ChangeOnServer(3, u"BG_SUMMARY", u"Theirs");
  ASSERT_EQ(Put(*entity, u"BG_USER_01", u"mine too"), S_OK);
  // Our lock has run out meanwhile.
  PassTime(std::chrono::hours(1));
  bool changed = false;
  ASSERT_EQ(fetchAndLock_->LockEntityReportingChange(*entity, changed), S_OK);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Read(*entity, u"BG_SUMMARY"), u"Theirs");
  EXPECT_EQ(Read(*entity, u"BG_USER_01"), u"u3");
  EXPECT_FALSE(entity->AnyModified());
}

TEST_F(EntityLock, TheLockStateAskedOfTheServer) {
  auto entity = Bug(4);
  bool locked = true;
  ASSERT_EQ(fetchAndLock_->IsEntityLocked(*entity, locked), S_OK);
  EXPECT_FALSE(locked);
  EXPECT_EQ(Count(u"IsObjectLocked"), 1u);

  // Another user's lock is another user's, not ours.
  LockByBob(*requests_, 4);
  ASSERT_EQ(fetchAndLock_->IsEntityLocked(*entity, locked), S_OK);
  EXPECT_TRUE(locked);
  EXPECT_TRUE(entity->LockState().LockedByOther());
  EXPECT_FALSE(fetchAndLock_->IsLockedByMe(*entity));

  // Our own lock in time is known without asking.
  auto mine = Bug(5);
  ASSERT_EQ(fetchAndLock_->LockEntity(*mine), S_OK);
  const std::size_t asked = Count(u"IsObjectLocked");
  ASSERT_EQ(fetchAndLock_->IsEntityLocked(*mine, locked), S_OK);
  EXPECT_TRUE(locked);
  EXPECT_EQ(Count(u"IsObjectLocked"), asked);
  // Past its time-out the server is asked, and says it is still ours.
  PassTime(std::chrono::hours(1));
  ASSERT_EQ(fetchAndLock_->IsEntityLocked(*mine, locked), S_OK);
  EXPECT_TRUE(locked);
  EXPECT_FALSE(mine->LockState().LockedByOther());
  EXPECT_EQ(Count(u"IsObjectLocked"), asked + 1);
}

class EntityLockWithoutTimeOut : public EntityAtTheGateway {
 protected:
  EntityLockWithoutTimeOut() : EntityAtTheGateway(0) {}
};

TEST_F(EntityLockWithoutTimeOut, EveryLockIsSent) {
  auto entity = Bug(1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(fetchAndLock_->LockEntity(*entity), S_OK);
  EXPECT_EQ(Count(u"ObjectLock"), 3u);
  EXPECT_FALSE(fetchAndLock_->IsLockedByMe(*entity));
}

}  // namespace
}  // namespace qv::testing
