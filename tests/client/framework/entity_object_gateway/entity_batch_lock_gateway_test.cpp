// An entity's part in a lock its factory takes for a whole list, against
// the gateway's lock table: the request the entity hands over, the answer
// it reads back (another user's lock, fresh values), and a list of real
// entities locked with one request.
#include <gtest/gtest.h>


#include "client/framework/entity_object/entity_batch_lock.h"
#include "client/framework/factory/batch_lock.h"
#include "client/idl/zeph.h"
#include "tests/client/framework/entity_object_gateway/entity_gateway_fixture.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

constexpr HRESULT kLockedByOther = static_cast<HRESULT>(0x80040000u | 10720u);

// An entity's automation object as far as the batch-lock face goes.
class BatchLockItem final : public CountedObject<CEntitySupportBatchLockFace<BatchLockItem>> {
 public:
  static constexpr HRESULT kNotAttached = E_UNEXPECTED;
  explicit BatchLockItem(CQvBaseField* entity) : entity_(entity) {}
  CQvBaseField* InnerEntity() const { return entity_; }


 private:
  ~BatchLockItem() override = default;
  CQvBaseField* entity_;
};

class EntityBatchLock : public EntityAtTheGateway {
 protected:
  static CComPtr<_IEntitySupportBatchLock> Item(CQvBaseField* entity) {
    return CComPtr<_IEntitySupportBatchLock>(new BatchLockItem(entity));
  }
  static CComPtr<IList> ListOf(const std::vector<CQvBaseField*>& entities) {
    CComPtr<IList> list;
    EXPECT_EQ(CVariantList::CreateList(&list), S_OK);
    for (CQvBaseField* entity : entities) {
      const CComPtr<_IEntitySupportBatchLock> item = Item(entity);
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_UNKNOWN;
      value.punkVal = item.get();
      EXPECT_EQ(list->Add(value), S_OK);
    }
    return list;
  }
  // The factory's lock call over the fixture's server link.
  HRESULT LockAll(const CComPtr<IList>& list) {
    return LockEntitiesOfList(u"BUG", list.get(), [this](const CBstr& request, CBstr& answer) -> HRESULT {
      try {
        server_->Lock(LockCall::kLock, request, answer);
        return S_OK;
      } catch (const qv::ComError& error) {
        return error.Error();
      }
    });
  }
  void LockByBob(long id) {
    requests_->Update([&](gateway::ProjectStore& store) {
      ASSERT_TRUE(store.Lock(u"BUG", id, {u"bob", u"bob-pc"}, std::nullopt, {}).locked);
    });
  }
};

TEST_F(EntityBatchLock, TheEntityHandsOverItsRequestAndReadsItsAnswer) {
  auto entity = Bug(2);
  ASSERT_EQ(Read(*entity, u"BG_STATUS"), u"Fixed");
  ChangeOnServer(2, u"BG_STATUS", u"Closed");
  const CComPtr<_IEntitySupportBatchLock> item = Item(entity.get());

  BSTR text = nullptr;
  ASSERT_EQ(item->GetBatchLockRequest(&text), S_OK);
  const CBstr request(text, false);
  EXPECT_EQ(ItemOf(request.Str(), u"TYPE"), u"BUG");
  EXPECT_EQ(ItemOf(request.Str(), u"KEY"), u"2");
  EXPECT_EQ(ItemOf(request.Str(), u"VERSION"), u"1");
  EXPECT_EQ(ItemOf(request.Str(), u"FIELDS"), u"BG_STATUS,BG_SUMMARY,BG_VTS,BG_USER_01");
  EXPECT_EQ(Count(u"ObjectLock"), 0u);

  CBstr answer;
  server_->Lock(LockCall::kLock, request, answer);
  VARIANT_BOOL refreshed = VARIANT_FALSE;
  ASSERT_EQ(item->ApplyBatchLockAnswer(answer, &refreshed), S_OK);
  // The server's newer values replaced what the entity had read.
  EXPECT_EQ(refreshed, VARIANT_TRUE);
  EXPECT_EQ(Read(*entity, u"BG_STATUS"), u"Closed");
  EXPECT_TRUE(fetchAndLock_->IsLockedByMe(*entity));

  // Its own lock still in time: nothing to hand over.
  text = reinterpret_cast<BSTR>(&refreshed);
  EXPECT_EQ(item->GetBatchLockRequest(&text), S_FALSE);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(item->GetBatchLockRequest(nullptr), E_POINTER);
}

TEST_F(EntityBatchLock, AListOfEntitiesIsLockedWithOneRequest) {
  auto first = Bug(1, {1, 2, 3});
  auto second = Bug(2, {1, 2, 3});
  auto held = Bug(3, {1, 2, 3});
  auto fresh = NewBug();
  ASSERT_EQ(fetchAndLock_->LockEntity(*held), S_OK);
  ASSERT_EQ(Count(u"ObjectLock"), 1u);

  // The new entity and the one already locked need no lock.
  ASSERT_EQ(LockAll(ListOf({first.get(), fresh.get(), second.get(), held.get()})), S_OK);
  const auto calls = CallsOf(u"ObjectLock");
  ASSERT_EQ(calls.size(), 2u);
  CFrec sent{CBstr(calls[1].TextInput(0))};
  ASSERT_EQ(sent.ReadRecord(), 1);
  EXPECT_EQ(sent.Get(u"TYPE").Str(), u"BUG");
  EXPECT_EQ(sent.Get(u"FIELDS").Str(), u"BG_STATUS,BG_SUMMARY,BG_VTS,BG_USER_01");
  for (const char16_t* key : {u"1", u"2"}) {
    ASSERT_EQ(sent.ReadRecord(), 1);
    EXPECT_EQ(sent.Get(u"KEY").Str(), key);
    EXPECT_EQ(sent.Get(u"VERSION").Str(), u"1");
  }
  EXPECT_EQ(sent.ReadRecord(), 0);

  EXPECT_TRUE(fetchAndLock_->IsLockedByMe(*first));
  EXPECT_TRUE(fetchAndLock_->IsLockedByMe(*second));
  requests_->Update([](gateway::ProjectStore& store) {
    for (long id : {1L, 2L, 3L}) {
      const auto lock = store.LockOf(u"BUG", id);
      ASSERT_TRUE(lock.has_value());
      EXPECT_EQ(lock->user, u"alice");
    }
  });
}

TEST_F(EntityBatchLock, AnotherUsersLockIsOnlyThatEntitysFailure) {
  LockByBob(1);
  auto first = Bug(1, {1, 2});
  auto second = Bug(2, {1, 2});
  EXPECT_EQ(LockAll(ListOf({first.get(), second.get()})), kLockedByOther);
  EXPECT_EQ(Count(u"ObjectLock"), 1u);
  EXPECT_TRUE(first->LockState().LockedByOther());
  EXPECT_EQ(first->LockState().User(), u"bob");
  EXPECT_TRUE(fetchAndLock_->IsLockedByMe(*second));
}

}  // namespace
}  // namespace qv::testing
