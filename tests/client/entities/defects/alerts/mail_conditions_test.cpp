// The connection's mail conditions against the gateway: who reaches them,
// the edits and their marks, what Close sends, the failures, and the
// MAILCOND/0 lock.
#include <gtest/gtest.h>

#include "platform/automation/bstr.h"
#include "tests/client/entities/defects/alerts/alerts_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Tests open the connection as a user, fetch the conditions object with Conditions() and drive it
// through these helpers, which own the BSTRs they pass in. The object must be loaded before it
// answers or takes edits, and Close unloads it once it succeeds.
class MailConditions : public AlertsAtTheGateway {
 protected:
  CComPtr<IQvMailConditions> Conditions() {
    return Object<IQvMailConditions>(&IQvConnection13::get_MailConditions, IID_IQvMailConditions);
  }
  // The condition of a name, "(none)" when there is none.
  std::u16string Condition(IQvMailConditions* conditions, std::u16string_view name, bool user) {
    BSTR asked = qv::AllocBstr(name);
    BSTR text = nullptr;
    // A name without a condition is still answered with S_OK, so the null text is what tells it
    // from a condition whose text is empty.
    EXPECT_EQ(conditions->get_Condition(asked, user ? VARIANT_TRUE : VARIANT_FALSE, &text), S_OK);
    SysFreeString(asked);
    std::u16string found = text ? std::u16string(qv::BstrView(text)) : u"(none)";
    SysFreeString(text);
    return found;
  }
  // Hands back the result unchecked, so that tests can also use it for calls that must fail and
  // then read the error with ProductErrorOf.
  HRESULT Set(IQvMailConditions* conditions, std::u16string_view name, bool user, std::u16string_view text) {
    BSTR asked = qv::AllocBstr(name);
    BSTR value = qv::AllocBstr(text);
    const HRESULT hr = conditions->put_Condition(asked, user ? VARIANT_TRUE : VARIANT_FALSE, value);
    SysFreeString(asked);
    SysFreeString(value);
    return hr;
  }
  HRESULT Delete(IQvMailConditions* conditions, std::u16string_view name, bool user) {
    BSTR asked = qv::AllocBstr(name);
    const HRESULT hr = conditions->DeleteCondition(asked, user ? VARIANT_TRUE : VARIANT_FALSE);
    SysFreeString(asked);
    return hr;
  }
  // With real false a group is listed by its plain name, as Dev; with real true it carries the
  // mark the server uses, as @Dev.
  std::vector<std::u16string> Names(IQvMailConditions* conditions, VARIANT_BOOL real) {
    CComPtr<IList> list;
    EXPECT_EQ(conditions->get_ItemList(real, &list), S_OK);
    std::vector<std::u16string> names;
    LONG count = 0;
    if (list) list->get_Count(&count);
    // The list counts from 1, so the last index is the count itself. A missing list leaves the
    // count at 0 and gives no names.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      // An item that is no text becomes a question mark instead of being skipped, so the
      // comparison of names fails visibly.
      names.push_back(item.vt == VT_BSTR ? std::u16string(qv::BstrView(item.bstrVal)) : u"?");
      VariantClear(&item);
    }
    return names;
  }
};

TEST_F(MailConditions, OnlyAdministratorsReachThem) {
  ASSERT_NO_FATAL_FAILURE(Open(u"1"));
  CComPtr<IDispatch> object;
  // HRESULT_CODE keeps the low 16 bits, so just the product's code 1300 is compared, not the
  // facility.
  EXPECT_EQ(HRESULT_CODE(connection_->get_MailConditions(&object)), 1300);
  EXPECT_EQ(object.get(), nullptr);
  // The refusal comes from the client: no request for the conditions reaches the gateway.
  EXPECT_TRUE(Sent(u"GetMailCondition").empty());
}

TEST_F(MailConditions, EditsAreMarkedAndSavedInOneCall) {
  ASSERT_NO_FATAL_FAILURE(Open(u"8"));
  auto conditions = Conditions();
  ASSERT_TRUE(conditions);
  const std::pair<unsigned, std::u16string> notLoaded{0x57, u"The mail conditions data is not loaded."};
  BSTR name = qv::AllocBstr(u"alice");
  BSTR text = nullptr;
  // Called directly because the Condition helper expects S_OK. The full result is checked once
  // here; the later checks compare the code 0x57 together with its text.
  const HRESULT unloaded = conditions->get_Condition(name, VARIANT_TRUE, &text);
  EXPECT_EQ(unloaded, static_cast<HRESULT>(0x80040057));
  EXPECT_EQ(ProductErrorOf(unloaded).second, notLoaded.second);
  SysFreeString(name);
  EXPECT_EQ(ProductErrorOf(Set(conditions.get(), u"alice", true, u"x")), notLoaded);
  EXPECT_EQ(ProductErrorOf(conditions->Close(VARIANT_TRUE)), notLoaded);

  ASSERT_EQ(conditions->Load(), S_OK);
  // The server's name is alice: a lookup does not depend on case.
  EXPECT_EQ(Condition(conditions.get(), u"ALICE", true), u"[Filter]{BG_STATUS:Open}");
  EXPECT_EQ(Condition(conditions.get(), u"QA", false), u"[Filter]{BG_SEVERITY:High}");
  // User and group names are kept apart, so the group QA is not found when a user QA is asked for.
  EXPECT_EQ(Condition(conditions.get(), u"QA", true), u"(none)");
  // A new group condition, a changed user condition, a deleted group one
  // and the deletion of a name that has none.
  ASSERT_EQ(Set(conditions.get(), u"Dev", false, u"[Filter]{BG_PRIORITY:1}"), S_OK);
  // Setting a condition that was added since the load keeps it an addition; the later text
  // replaces the first one. Close therefore sends one record for Dev, marked A, with priority 2.
  ASSERT_EQ(Set(conditions.get(), u"Dev", false, u"[Filter]{BG_PRIORITY:2}"), S_OK);
  ASSERT_EQ(Set(conditions.get(), u"alice", true, u"[Filter]{BG_STATUS:New}"), S_OK);
  ASSERT_EQ(Delete(conditions.get(), u"QA", false), S_OK);
  // Deleting an unknown name succeeds and is remembered, so it is sent to the server too.
  ASSERT_EQ(Delete(conditions.get(), u"zoe", true), S_OK);
  EXPECT_EQ(Condition(conditions.get(), u"QA", false), u"(none)");
  // Neither deleted name is listed: QA is gone although its deletion is still to be sent, and zoe
  // does not appear.
  EXPECT_EQ(Names(conditions.get(), VARIANT_FALSE), (std::vector<std::u16string>{u"alice", u"Dev"}));
  EXPECT_EQ(Names(conditions.get(), VARIANT_TRUE), (std::vector<std::u16string>{u"alice", u"@Dev"}));

  ASSERT_EQ(conditions->Close(VARIANT_TRUE), S_OK);
  const auto saved = Sent(u"PutMailCondition");
  ASSERT_EQ(saved.size(), 1u);
  // Builds the expected text with the same CFrec writer, so the test fixes the fields and their
  // order without spelling out the record syntax.
  const auto record = [](const Entries& entries) {
    CFrec written;
    for (const auto& [entry, value] : entries) written.Add(entry, value);
    return written.WriteText().Str();
  };
  // The edits travel in one request, sorted by their mark: A under AddValue, Y under Value, D
  // under DelValue. The two deletions are joined into one value; QA brings the condition it had,
  // while zoe has none to bring.
  EXPECT_EQ(saved[0],
            (Entries{{u"AddValue", record({{u"MC_USER", u"@Dev"}, {u"MC_CONDITION", u"[Filter]{BG_PRIORITY:2}"},
                                           {u"Changed", u"A"}})},
                     {u"Value", record({{u"MC_USER", u"alice"}, {u"MC_CONDITION", u"[Filter]{BG_STATUS:New}"},
                                        {u"Changed", u"Y"}})},
                     {u"DelValue", record({{u"MC_USER", u"@QA"}, {u"MC_CONDITION", u"[Filter]{BG_SEVERITY:High}"},
                                           {u"Changed", u"D"}}) +
                                       record({{u"MC_USER", u"zoe"}, {u"Changed", u"D"}})}}));
  // Closed: unloaded again; the server holds the edits.
  EXPECT_EQ(HRESULT_CODE(Delete(conditions.get(), u"x", true)), 0x57);
  // Loading again reads from the server, so the names and texts below prove that the edits were
  // stored and not just kept in memory.
  ASSERT_EQ(conditions->Load(), S_OK);
  EXPECT_EQ(Names(conditions.get(), VARIANT_TRUE), (std::vector<std::u16string>{u"alice", u"@Dev"}));
  EXPECT_EQ(Condition(conditions.get(), u"alice", true), u"[Filter]{BG_STATUS:New}");
}

TEST_F(MailConditions, ClosingWithoutSavingSendsNothingAndSavingNoEditsSendsAnEmptyRecord) {
  ASSERT_NO_FATAL_FAILURE(Open(u"8"));
  auto conditions = Conditions();
  ASSERT_EQ(conditions->Load(), S_OK);
  ASSERT_EQ(Set(conditions.get(), u"bob", true, u"[Filter]{}"), S_OK);
  // Closing without saving drops the edit and unloads, which is why bob has no condition after the
  // next load.
  ASSERT_EQ(conditions->Close(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(Sent(u"PutMailCondition").empty());
  ASSERT_EQ(conditions->Load(), S_OK);
  EXPECT_EQ(Condition(conditions.get(), u"bob", true), u"(none)");
  ASSERT_EQ(conditions->Close(VARIANT_TRUE), S_OK);
  // One request with no entries is expected, which differs from an empty vector: that would mean
  // no request at all.
  EXPECT_EQ(Sent(u"PutMailCondition"), (std::vector<Entries>{Entries{}}));
}

TEST_F(MailConditions, FailuresKeepTheServersErrorAndAFailedSaveKeepsTheEdits) {
  ASSERT_NO_FATAL_FAILURE(Open(u"8"));
  auto conditions = Conditions();
  // The sum lies above the range of int, so the cast to int makes it negative and the widening
  // keeps the sign. 1002 gives 0x800403EA, from which the client reads the code 1002 again.
  const auto busy = static_cast<long long>(static_cast<int>(0x80040000u + 1002));
  alerts_->FailNext(u"GetMailCondition", busy, u"The table is busy.");
  EXPECT_EQ(ProductErrorOf(conditions->Load()), (std::pair<unsigned, std::u16string>{1002, u"The table is busy."}));
  // A failed load leaves the object unloaded, so Close is refused just as it is before the first
  // load.
  EXPECT_EQ(HRESULT_CODE(conditions->Close(VARIANT_TRUE)), 0x57);
  ASSERT_EQ(conditions->Load(), S_OK);
  ASSERT_EQ(Set(conditions.get(), u"bob", true, u"[Filter]{BG_STATUS:Open}"), S_OK);
  alerts_->FailNext(u"PutMailCondition", busy, u"The table is busy.");
  EXPECT_EQ(ProductErrorOf(conditions->Close(VARIANT_TRUE)),
            (std::pair<unsigned, std::u16string>{1002, u"The table is busy."}));
  // After a failed save the object is still loaded and still holds bob's edit, so the next Close
  // can send it again. That makes two requests in the end, the refused one and the accepted one.
  EXPECT_EQ(Condition(conditions.get(), u"bob", true), u"[Filter]{BG_STATUS:Open}");
  ASSERT_EQ(conditions->Close(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Sent(u"PutMailCondition").size(), 2u);
}

TEST_F(MailConditions, TheLockIsTheRowZeroOfMailcond) {
  ASSERT_NO_FATAL_FAILURE(Open(u"8"));
  auto conditions = Conditions();
  // Starts as true so that the false expected below must have been written by LockObject.
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(conditions->LockObject(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  const auto locks = Sent(u"ObjectLock");
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0], (Entries{{u"TYPE", u"MAILCOND"}, {u"KEY", u"0"}}));
  VARIANT_BOOL locked = VARIANT_FALSE;
  EXPECT_EQ(conditions->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  EXPECT_EQ(conditions->UnLockObject(), S_OK);
  bool stillLocked = true;
  // The lock is looked up in the gateway's own store, not asked of the client. stillLocked starts
  // as true, so the check fails if the lookup does not run.
  requests_->Update([&](gateway::ProjectStore& store) { stillLocked = store.LockOf(u"MAILCOND", 0).has_value(); });
  EXPECT_FALSE(stillLocked);
}

}  // namespace
}  // namespace qv::testing
