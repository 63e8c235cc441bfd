// The lock state's own decisions: what its requests name, and a session
// that cannot be asked.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/framework/entity_object/lockable.h"
#include "tests/client/framework/entity_fetch_lock/stub_server.h"

namespace qv::testing {
namespace {

// These tests drive CLockable and its two request builders against a StubServer, which records
// each lock call and replies with lockAnswer. ItemOf parses a request and returns one named item,
// so an assertion holds whatever else the request carries.
std::u16string ItemOf(const CBstr& record, std::u16string_view name) {
  CFrec reader(record);
  reader.ReadRecord();
  return reader.Get(name).Str();
}

TEST(Lockable, AKeyTextIsSentAsItsNumber) {
  const CBstr key = u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:42";
  EXPECT_EQ(ItemOf(LockRequestOf(u"BUG", key), u"KEY"), u"42");
  EXPECT_EQ(LockEntryOf(u"BUG", key), u"BUG_42");
  EXPECT_EQ(ItemOf(LockRequestOf(u"REQ_TRACE", u"abc"), u"KEY"), u"abc");
}

TEST(Lockable, OurLockIsNotOursWhenTheSessionCannotBeAsked) {
  StubServer server;
  server.lockAnswer = u"{BUG_7:\"{LOCKED:Y,LK_USER:alice,LK_LOCK_TIME_OUT:1}\"}";
  CLockable lock(GUID{});
  CBstr data;
  ASSERT_EQ(lock.LockObject(server, u"BUG", u"7", data), S_OK);
  EXPECT_TRUE(lock.IsLockedByMe(server));
  // From here UserName throws. IsLockedByMe must answer false and not let the exception out, even
  // though the same lock counted as alice's a moment ago.
  server.session = false;
  EXPECT_FALSE(lock.IsLockedByMe(server));
}

TEST(Lockable, ConditionsAreNeverLocked) {
  StubServer server;
  CLockable lock(GUID{});
  CBstr data;
  EXPECT_FALSE(lock.NeedsLock(u"CONDITION", u"alice"));
  // Both calls report success without reaching the server, so S_OK does not mean a lock was taken.
  EXPECT_EQ(lock.LockObject(server, u"CONDITION", u"3", data), S_OK);
  EXPECT_EQ(lock.UnLockObject(server, u"CONDITION", u"3"), S_OK);
  EXPECT_TRUE(server.calls.empty());
}

}  // namespace
}  // namespace qv::testing
