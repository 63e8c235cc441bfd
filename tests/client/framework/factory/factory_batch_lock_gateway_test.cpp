// A factory's lock of a whole list of entities with one ObjectLock through
// the real transport, answered by the gateway's lock table: what the one
// request holds, which entity reads which answer, and what stops the call
// before anything is sent. The entities are scripted, so that each test
// says exactly what every entity hands over and is handed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/framework/entity_object/entity_batch_lock.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Serves one fixed request and keeps each answer it is handed, so a test can tell an entity that
// was never given an answer (applied is empty) from one that got its answer and failed on it
// (applied has one entry and applyResult is a failure).
class ScriptedLockEntity final : public CountedObject<_IEntitySupportBatchLock> {
 public:
  ScriptedLockEntity(HRESULT requestResult, std::u16string request, HRESULT applyResult)
      : requestResult_(requestResult), request_(std::move(request)), applyResult_(applyResult) {}

  // Only S_OK comes with text, which the caller then owns and frees. S_FALSE, meaning no lock is
  // needed, and failures set the pointer to null.
  HRESULT GetBatchLockRequest(BSTR* request) override {
    *request = requestResult_ == S_OK ? CBstr(request_).AllocSysString() : nullptr;
    return requestResult_;
  }
  HRESULT ApplyBatchLockAnswer(BSTR answer, VARIANT_BOOL*) override {
    // Recorded before the result is returned, so an answer counts as applied even when the entity
    // reports a failure for it.
    applied.push_back(CBstr(answer).Str());
    return applyResult_;
  }

  std::vector<std::u16string> applied;

 private:
  // Private, so a test cannot put an entity on the stack or delete it; it lives by its reference
  // count.
  ~ScriptedLockEntity() override = default;
  const HRESULT requestResult_;
  const std::u16string request_;
  const HRESULT applyResult_;
};

// The server's number fills the low 16 bits of a failing FACILITY_ITF result: 10720 is 0x29E0,
// which gives 0x800429E0.
constexpr HRESULT kLockedByOther = static_cast<HRESULT>(0x80040000u | 10720u);
constexpr HRESULT kNoSuchObject = static_cast<HRESULT>(0x80040000u | 10750u);

// An entity's own lock request, as an entity writes it.
std::u16string LockRequest(const char16_t* table, long id) {
  CFrec record;
  record.Add(u"TYPE", table);
  record.Add(u"KEY", CBstr(static_cast<LONG>(id)));
  record.Add(u"VERSION", u"3");
  record.Add(u"FIELDS", u"BG_STATUS,BG_SUMMARY");
  return record.WriteText().Str();
}

// Splits a text into its records. One reader serves them all, so the entries of each are copied
// out by position before the next ReadRecord; the loop ends at the first result other than 1.
std::vector<CFrec> Records(const std::u16string& text) {
  std::vector<CFrec> records;
  CFrec reader{CBstr(text)};
  while (reader.ReadRecord() == 1) {
    CFrec copy;
    for (int i = 0; i < reader.GetCount(); ++i) copy.Add(reader.GetNameAt(i), reader.GetValueAt(i));
    records.push_back(std::move(copy));
  }
  return records;
}

// Entity() adds to entities_, List() turns that collection into the argument of LockList, and
// NoneApplied() looks at the same entities afterwards. A test therefore makes its entities first,
// in the order the list should have.
class BatchLockAtTheGateway : public FactoryAtTheGateway {
 public:
  // Public for the cases of a table to make their entities.
  CComPtr<ScriptedLockEntity> Entity(HRESULT requestResult, const char16_t* table = u"BUG", long id = 0,
                                     HRESULT applyResult = S_OK) {
    CComPtr<ScriptedLockEntity> entity(new ScriptedLockEntity(requestResult, LockRequest(table, id), applyResult));
    entities_.push_back(entity);
    return entity;
  }

 protected:
  // The list of the entities made so far, plus any other item.
  CComPtr<IList> List(const std::vector<IUnknown*>& others = {}) {
    CComPtr<IList> list;
    EXPECT_EQ(CVariantList::CreateList(&list), S_OK);
    std::vector<IUnknown*> items;
    for (const auto& entity : entities_) items.push_back(static_cast<_IEntitySupportBatchLock*>(entity.get()));
    // Other items come last, so the call meets a foreign item only after it has seen the valid
    // entities.
    items.insert(items.end(), others.begin(), others.end());
    for (IUnknown* item : items) {
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_UNKNOWN;
      // The VARIANT borrows the pointer without an AddRef, so it must not be passed to
      // VariantClear, which would release a reference it does not own.
      value.punkVal = item;
      EXPECT_EQ(list->Add(value), S_OK);
    }
    return list;
  }
  bool NoneApplied() const {
    for (const auto& entity : entities_) {
      if (!entity->applied.empty()) return false;
    }
    return true;
  }
  std::optional<gateway::RowLock> LockOf(long id) {
    std::optional<gateway::RowLock> held;
    // The lock is copied out inside the callback, so the caller never holds a pointer into the
    // store.
    requests_->Update([&](gateway::ProjectStore& store) { held = store.LockOf(u"BUG", id); });
    return held;
  }

  std::vector<CComPtr<ScriptedLockEntity>> entities_;
};

TEST_F(BatchLockAtTheGateway, TheLockedEntitiesGoInOneCallAndEachReadsItsOwnAnswer) {
  const auto first = Entity(S_OK, u"BUG", 1);
  const auto declining = Entity(S_FALSE);
  // The lower-case name checks that tables are compared without regard to case; an entity of a
  // different table would make the call fail with E_INVALIDARG.
  const auto second = Entity(S_OK, u"bug", 2);
  ASSERT_EQ(factory_->LockList(List().get()), S_OK);

  const auto sent = Sent(u"ObjectLock");
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<CFrec> records = Records(sent[0]);
  // One header and one record for each of the two entities that want a lock; the declining one
  // between them adds nothing.
  ASSERT_EQ(records.size(), 3u);
  // The header: the first locked entity's table and fields.
  EXPECT_EQ(records[0].GetCount(), 2);
  EXPECT_EQ(records[0].Get(u"TYPE").Str(), u"BUG");
  EXPECT_EQ(records[0].Get(u"FIELDS").Str(), u"BG_STATUS,BG_SUMMARY");
  // Then each entity's own entries but those two, in list order.
  for (int i = 1; i <= 2; ++i) {
    // Of the four entries LockRequest writes, TYPE and FIELDS have moved to the header, which
    // leaves KEY and VERSION.
    EXPECT_EQ(records[i].GetCount(), 2);
    EXPECT_EQ(records[i].Get(u"KEY").Str(), CBstr(static_cast<LONG>(i)).Str());
    EXPECT_EQ(records[i].Get(u"VERSION").Str(), u"3");
  }

  ASSERT_EQ(first->applied.size(), 1u);
  EXPECT_NE(first->applied[0].find(u"BUG_1"), std::u16string::npos);
  EXPECT_TRUE(declining->applied.empty());
  ASSERT_EQ(second->applied.size(), 1u);
  // The answer is found under the table's name and the id, BUG_2, although this entity wrote its
  // table as "bug".
  EXPECT_NE(second->applied[0].find(u"BUG_2"), std::u16string::npos);
  for (long id : {1L, 2L}) {
    const auto held = LockOf(id);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->user, u"alice");
  }
  // A row nobody asked for stays free, which shows that LockOf does not report a lock for just any
  // id.
  EXPECT_FALSE(LockOf(3).has_value());
}

TEST_F(BatchLockAtTheGateway, WhatStopsTheCallBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::function<void(BatchLockAtTheGateway&)> make;
    bool foreignItem;
    HRESULT expected;
  };
  const Case cases[] = {
      {"an empty list", [](BatchLockAtTheGateway&) {}, false, S_FALSE},
      {"no entity needs a lock",
       [](BatchLockAtTheGateway& t) {
         t.Entity(S_FALSE);
         t.Entity(S_FALSE);
       },
       false, S_FALSE},
      {"an entity of another table after one of the factory's",
       [](BatchLockAtTheGateway& t) {
         t.Entity(S_OK, u"BUG", 1);
         t.Entity(S_OK, u"TEST", 1);
       },
       false, E_INVALIDARG},
      {"an item that is no entity", [](BatchLockAtTheGateway& t) { t.Entity(S_OK, u"BUG", 1); }, true,
       E_NOINTERFACE},
      {"an entity that cannot make its request",
       [](BatchLockAtTheGateway& t) {
         t.Entity(S_OK, u"BUG", 1);
         t.Entity(E_OUTOFMEMORY);
       },
       false, E_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Entities of the previous case would otherwise get into this case's list and change its
    // result.
    entities_.clear();
    c.make(*this);
    CComPtr<IList> other;
    ASSERT_EQ(CVariantList::CreateList(&other), S_OK);
    // Built after make has run, because List() takes the entities present at that moment. The
    // foreign item is itself a list, which has no batch lock interface.
    const CComPtr<IList> list = c.foreignItem ? List({other.get()}) : List();
    EXPECT_EQ(factory_->LockList(list.get()), c.expected);
    EXPECT_TRUE(Sent(u"ObjectLock").empty());
    EXPECT_TRUE(NoneApplied());
  }
  // Three of the cases put a valid entity for row 1 ahead of the one that fails, and none of them
  // may leave that row locked.
  EXPECT_FALSE(LockOf(1).has_value());
  EXPECT_EQ(factory_->LockList(nullptr), E_POINTER);
}

// Unlike the cases above, the fault shows only at the server: one request goes out, yet the valid
// entity gets neither an answer nor a lock.
TEST_F(BatchLockAtTheGateway, AnEntityTheServerDoesNotKnowFailsTheWholeCall) {
  Entity(S_OK, u"BUG", 1);
  Entity(S_OK, u"BUG", 99);
  const HRESULT hr = factory_->LockList(List().get());
  EXPECT_EQ(hr, kNoSuchObject);
  EXPECT_EQ(TakeThreadErrorDescription(), u"The object does not exists.");
  EXPECT_EQ(Sent(u"ObjectLock").size(), 1u);
  EXPECT_TRUE(NoneApplied());
  EXPECT_FALSE(LockOf(1).has_value());
}

TEST_F(BatchLockAtTheGateway, AnAnswerThatFailsLeavesTheOthersToApplyTheirs) {
  // The failure is scripted into the entity and does not come from the server. It stands first in
  // the list, so a loop that stopped at the first failure would leave the second entity without
  // its answer.
  const auto refused = Entity(S_OK, u"BUG", 1, kLockedByOther);
  const auto taken = Entity(S_OK, u"BUG", 2);
  EXPECT_EQ(factory_->LockList(List().get()), kLockedByOther);
  EXPECT_EQ(refused->applied.size(), 1u);
  ASSERT_EQ(taken->applied.size(), 1u);
  EXPECT_NE(taken->applied[0].find(u"BUG_2"), std::u16string::npos);
}

TEST_F(BatchLockAtTheGateway, AnEntityTheAnswerLeavesOutLearnsNothing) {
  // A server that answers fewer records than it was sent entities.
  gateway_.Handle(u"ObjectLock", [](const gateway::GatewayRequest&) -> gateway::Reply {
    CFrec lock;
    lock.Add(u"LOCKED", u"Y");
    CFrec answer;
    // Each entry of an answer is named by table and id and holds a whole record as its text; there
    // is none for BUG_2.
    answer.Add(u"BUG_1", lock.WriteText());
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  const auto answered = Entity(S_OK, u"BUG", 1);
  const auto left = Entity(S_OK, u"BUG", 2);
  // The missing record decides the result, even though the first entity applied its own answer
  // with S_OK.
  EXPECT_EQ(factory_->LockList(List().get()), E_UNEXPECTED);
  EXPECT_EQ(answered->applied.size(), 1u);
  EXPECT_TRUE(left->applied.empty());
}

}  // namespace
}  // namespace qv::testing
