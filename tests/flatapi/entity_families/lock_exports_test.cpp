// The edit lock exports against the real object model: a test's lock as
// the store keeps it, another user's lock met, and an attachment's lock on
// both roads (by its CROS_REF row up to 920, through the owner a find kept
// above).
#include <cstring>
#include <string>

#include "flatapi/late_binding/late_call.h"
#include "flatapi/module/attach_lock_owner.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "tests/flatapi/entity_families/attachments_fixture.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::flatapi {
namespace {

using gateway::RowLock;
using gateway::SampleProject;

class LockExports : public AttachmentExports {
 protected:
  void TearDown() override {
    AttachLockOwner::Instance().Forget();
    AttachmentExports::TearDown();
  }
  std::u16string Holder(const char16_t* table, long long id) {
    const auto lock = store_.LockOf(table, id);
    return lock ? lock->user : u"<none>";
  }
  void LockAsOther(const char16_t* table, long long id) {
    store_.Lock(table, id, RowLock{u"maria", u"maria-pc"}, std::nullopt, {});
  }
  // The owner of attachment 301 kept by a find, as a host does first.
  void FindNotes() {
    char path[64];
    int32_t size = sizeof path;
    int32_t key = 0;
    ASSERT_EQ(QvAPI_FindAttachEx("Subject\\Login", "notes.txt", 2, path, &size, nullptr, &key), 0) << LastError();
    ASSERT_EQ(key, 301);
  }
};

TEST_F(LockExports, BeforeTheirVersionOrAConnection) {
  // No connection: 1 wherever a version lets the export try.
  ProcessState::Instance().SetServerVersion(1000);
  EXPECT_EQ(QvAPI_LockTest(7), 1);
  EXPECT_EQ(QvAPI_LockTestEx(7), 1);
  EXPECT_EQ(QvAPI_IsTestLocked(7), 1);
  EXPECT_EQ(QvAPI_TestUnlock(7), 1);
  EXPECT_EQ(QvAPI_LockAttachment(301), 1);
  EXPECT_EQ(QvAPI_IsAttachmentLocked(301, nullptr, nullptr), 1);
  EXPECT_EQ(QvAPI_AttachmentUnlock(301), 1);

  Hold(7, 1);
  const struct {
    int32_t (*call)();
    int32_t result;
    const char* text;
  } cases[] = {
      {[] { return QvAPI_LockTest(7); }, 2, "QvAPI_LockTest is not supported"},
      {[] { return QvAPI_LockTestEx(7); }, 2, "QvAPI_LockTestEx is not supported"},
      {[] { return QvAPI_IsTestLocked(7); }, 2, "QvAPI_IsTestLocked is not supported"},
      {[] { return QvAPI_TestUnlock(7); }, 2, "QvAPI_TestUnlock is not supported"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.text;
    EXPECT_EQ(LastError(), c.text);
  }
  EXPECT_EQ(Holder(u"TEST", 7), u"<none>");

  // Attachments need 800: at 750 each answers 556 with its own text.
  Hold(7, 5);
  const struct {
    int32_t (*call)();
    const char* text;
  } attachment_cases[] = {
      {[] { return QvAPI_LockAttachment(301); }, "QvAPI_LockAttachment is not supported"},
      {[] { return QvAPI_AttachmentUnlock(301); }, "QvAPI_UnlockAttachment is not supported"},
      {[] { return QvAPI_IsAttachmentLocked(301, nullptr, nullptr); }, "QvAPI_IsAttachmentLocked is not supported"},
  };
  for (const auto& c : attachment_cases) {
    EXPECT_EQ(c.call(), 556) << c.text;
    EXPECT_EQ(LastError(), c.text);
  }
  EXPECT_EQ(Holder(u"CROS_REF", 301), u"<none>");
  // The tests' locks work from 720.
  EXPECT_EQ(QvAPI_IsTestLocked(7), -1) << LastError();
}

// Locked, asked, unlocked: the store holds this user's lock in between,
// and the lock outlives a refresh and a post of the test.
TEST_F(LockExports, ATestIsLockedAskedAndUnlocked) {
  Hold(10, 0);
  EXPECT_EQ(QvAPI_IsTestLocked(7), -1) << LastError();
  ASSERT_EQ(QvAPI_LockTestEx(7), 0) << LastError();
  EXPECT_EQ(Holder(u"TEST", 7), SampleProject::Account().user);
  EXPECT_EQ(QvAPI_IsTestLocked(7), 0) << LastError();

  const Variant tests = GetObjectProperty(ProcessState::Instance().HeldConnection().get(), u"TestFactory");
  const Variant test = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(7)});
  EXPECT_FALSE(GetProperty(test.AsObject(), u"AutoUnlock").AsBool());
  CallMethod(test.AsObject(), u"Refresh");
  PutProperty(test.AsObject(), u"Field", Variant::Text("Changed"), {Variant::Text("TS_STATUS")});
  CallMethod(test.AsObject(), u"Post");
  EXPECT_EQ(Stored(u"TEST", u"TS_TEST_ID", 7, u"TS_STATUS"), u"Changed");
  EXPECT_EQ(Holder(u"TEST", 7), SampleProject::Account().user);

  ASSERT_EQ(QvAPI_TestUnlock(7), 0) << LastError();
  EXPECT_EQ(Holder(u"TEST", 7), u"<none>");
  EXPECT_EQ(QvAPI_IsTestLocked(7), -1) << LastError();
  ASSERT_EQ(QvAPI_LockTest(8), 0) << LastError();
  EXPECT_EQ(Holder(u"TEST", 8), SampleProject::Account().user);
}

// Another user's lock: 72 from the Ex form, 2 from the other, each with
// the holder's message; the lock stays the other user's.
TEST_F(LockExports, AnotherUsersLockIsReportedWithItsHolder) {
  LockAsOther(u"TEST", 7);
  Hold(10, 0);
  EXPECT_EQ(QvAPI_IsTestLocked(7), 0) << LastError();
  EXPECT_EQ(QvAPI_LockTestEx(7), 72);
  const std::string ex_text = LastError();
  EXPECT_NE(ex_text.find("maria"), std::string::npos) << ex_text;
  EXPECT_EQ(QvAPI_LockTest(7), 2);
  EXPECT_EQ(LastError(), ex_text);
  EXPECT_EQ(Holder(u"TEST", 7), u"maria");
  // A test that does not exist is no lock conflict: 2 with the reason.
  EXPECT_EQ(QvAPI_LockTestEx(999), 2);
  EXPECT_FALSE(LastError().empty());
}

// Up to 920 the attachment comes from its CROS_REF row, a number in the
// statement. This object model keeps no server lock on an attachment (it
// has no version stamp to lock by): a lock succeeds without a request and
// the attachment reads as not locked, its holder buffers untouched.
TEST_F(LockExports, AnAttachmentsLockUpTo920GoesThroughItsRow) {
  for (const long minor : {0l, 1l, 2l}) {
    Hold(9, minor);
    const std::size_t queries = Requests(u"RunQuery");
    ASSERT_EQ(QvAPI_LockAttachment(301), 0) << LastError();
    const auto asked = CallsOf(u"RunQuery");
    ASSERT_EQ(asked.size(), queries + 1);
    EXPECT_NE(asked.back().recordText.find(u"SELECT CR_ENTITY,CR_KEY_1 FROM CROS_REF WHERE CR_REF_ID = 301"),
              std::u16string::npos);
    Buffer user, machine;
    EXPECT_EQ(QvAPI_IsAttachmentLocked(301, user, machine), -1) << LastError();
    EXPECT_TRUE(user.Untouched());
    EXPECT_TRUE(machine.Untouched());
    EXPECT_EQ(QvAPI_AttachmentUnlock(301), 0) << LastError();
    EXPECT_EQ(Holder(u"CROS_REF", 301), u"<none>");
  }
  // An identifier without a row fails with a reason, on each export.
  EXPECT_EQ(QvAPI_LockAttachment(999), 2);
  EXPECT_FALSE(LastError().empty());
  EXPECT_EQ(QvAPI_AttachmentUnlock(999), 2);
  EXPECT_FALSE(LastError().empty());
  EXPECT_EQ(QvAPI_IsAttachmentLocked(999, nullptr, nullptr), 2);
  EXPECT_FALSE(LastError().empty());
}

// Above 920 only through the owner the last find kept: one find serves
// one lock or unlock and one query; without it each answers 1.
TEST_F(LockExports, AnAttachmentsLockAbove920NeedsAFindFirst) {
  Hold(10, 0);
  EXPECT_EQ(QvAPI_LockAttachment(301), 1);
  EXPECT_EQ(QvAPI_AttachmentUnlock(301), 1);
  EXPECT_EQ(QvAPI_IsAttachmentLocked(301, nullptr, nullptr), 1);
  ASSERT_NO_FATAL_FAILURE(FindNotes());
  EXPECT_EQ(QvAPI_LockAttachment(301), 0) << LastError();
  EXPECT_EQ(QvAPI_LockAttachment(301), 1);
  EXPECT_EQ(QvAPI_AttachmentUnlock(301), 1);
  // The query's own reference is still there, once: not locked, both
  // texts emptied (a null buffer skipped).
  char user[255] = "?";
  EXPECT_EQ(QvAPI_IsAttachmentLocked(301, user, nullptr), -1) << LastError();
  EXPECT_STREQ(user, "");
  EXPECT_EQ(QvAPI_IsAttachmentLocked(301, user, nullptr), 1);

  ASSERT_NO_FATAL_FAILURE(FindNotes());
  EXPECT_EQ(QvAPI_AttachmentUnlock(301), 0) << LastError();
  EXPECT_EQ(QvAPI_AttachmentUnlock(301), 1);
}

}  // namespace
}  // namespace qv::flatapi
