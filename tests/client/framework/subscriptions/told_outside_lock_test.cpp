// A project store tells its subscribers with its lock let go: a subscriber
// may wait for an entity's lock whose holder is waiting for the store, may
// change the subscriptions while it is told, and one let go by its owner
// meanwhile lives until its call returns or, when its turn has not come
// yet, is not told at all.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/core/factories/object_type_table.h"
#include "client/core/module/module_settings.h"
#include "client/core/project/project_data.h"
#include "client/framework/subscriptions/subscription_service.h"
#include "client/framework/types/object_type_manager.h"

namespace told_outside_the_lock {

const CKeyedText kBug5{2, CBstr(u"5")};
const CKeyedText kNoParent{-1, CBstr()};
const CKeyedText kTest1{10, CBstr(u"1")};

// Counts its calls and runs its hook in each; runs onGone when it goes.
class Subscriber : public ISubscriber {
 public:
  ~Subscriber() override {
    if (onGone) onGone();
  }
  LONG OnNotify(LONG&, CBstr&, void*) override {
    ++told;
    if (hook) hook();
    return 0;
  }
  std::function<void()> hook;
  std::function<void()> onGone;
  int told = 0;
};

class Handler : public IKindHandler {
 public:
  LONG Handle(LONG, void*) override {
    if (hook) hook();
    return 0;
  }
  std::function<void()> hook;
};

class ToldOutsideTheLock : public ::testing::Test {
 protected:
  ToldOutsideTheLock() : earlierMaker_(ProjectServiceMaker()), earlierTypes_(ObjectTypeTable()) {
    // The store's cleaning threads take its lock on their own; with them
    // the test's look at the lock would depend on when they run.
    earlierObjectCache_ = qv::core::Settings().enableObjectCache;
    qv::core::Settings().enableObjectCache = 0;
    InstallSubscriptionRegistry();
    InstallObjectTypeManager();
    data_ = std::make_unique<CProjectData>(CBstr(u""));
  }
  ~ToldOutsideTheLock() override {
    data_.reset();
    qv::core::Settings().enableObjectCache = earlierObjectCache_;
    InstallProjectServiceMaker(earlierMaker_);
    SetObjectTypeTable(earlierTypes_);
  }

  // The answer of the subscribers of the key to event 13.
  LONG Query(const CKeyedText& key) {
    LONG event = 13;
    CBstr text(u"0");
    return data_->QuerySubscriberOf(key, event, text, nullptr);
  }

  std::unique_ptr<CProjectData> data_;

 private:
  std::shared_ptr<IProjectServiceMaker> earlierMaker_;
  IObjectTypeTable* earlierTypes_;
  LONG earlierObjectCache_ = 1;
};

// The deadlock of telling under the store's lock: the subscriber waits for
// an entity's lock, whose holder (an entity fetching, say) asks the store's
// data cache. Every way the store tells its subscribers and handlers.
TEST_F(ToldOutsideTheLock, ASubscriberWaitingForAnEntityLockLetsItsHolderReachTheStore) {
  struct Round {
    const char* name;
    std::function<void(CProjectData&)> tell;
  } rounds[] = {
      {"an item key",
       [](CProjectData& data) {
         LONG event = 13;
         CBstr text(u"0");
         data.QuerySubscriberOf(kBug5, event, text, nullptr);
       }},
      {"the children of a parent",
       [](CProjectData& data) {
         CBstr text(u"0");
         data.NotifyAll(kTest1, 13, text, nullptr);
       }},
      {"a dropped cached object", [](CProjectData& data) { data.DropCachedObject(2, CBstr(u"5"), nullptr); }},
      {"a kind handler", [](CProjectData& data) { data.NotifyHandlers(7, 13, nullptr); }},
  };
  CProjectLock* storeLock = nullptr;
  {
    auto lock = data_->Lock();
    storeLock = lock.mutex();
  }
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.name);
    std::mutex entityLock;
    std::promise<void> waiting;
    const std::function<void()> waitForTheEntity = [&] {
      waiting.set_value();
      const std::lock_guard entity(entityLock);
    };
    const auto subscriber = std::make_shared<Subscriber>();
    subscriber->hook = waitForTheEntity;
    const auto handler = std::make_shared<Handler>();
    handler->hook = waitForTheEntity;
    data_->Subscribe(subscriber, kBug5, kTest1);
    data_->AddKindHandler(7, handler);

    std::unique_lock entity(entityLock);
    std::thread teller([&] { round.tell(*data_); });
    waiting.get_future().wait();
    // The subscriber is in its call, waiting for the entity; the store's
    // lock must be free for the entity's holder.
    const bool storeFree = storeLock->try_lock();
    if (storeFree) storeLock->unlock();
    EXPECT_TRUE(storeFree);
    if (storeFree) {
      // A read, which starts no cleaning thread.
      CBstr cached;
      EXPECT_EQ(data_->GetDataCacheText(CBstr(u"BUG"), CBstr(u"5"), cached), S_FALSE);
    }
    entity.unlock();
    teller.join();

    data_->Unsubscribe(subscriber.get(), kBug5);
    data_->RemoveKindHandler(7, handler.get());
  }
}

// While it is told a subscriber may leave, send others away and let others
// in: who left is not told again, who came is told from the next round on.
TEST_F(ToldOutsideTheLock, WhileToldASubscriberMayChangeTheSubscriptions) {
  const auto first = std::make_shared<Subscriber>();
  const auto second = std::make_shared<Subscriber>();
  const auto newcomer = std::make_shared<Subscriber>();
  first->hook = [&] {
    data_->Unsubscribe(first.get(), kBug5);
    data_->Unsubscribe(second.get(), kBug5);
    data_->Subscribe(newcomer, kBug5, kNoParent);
    // A call back into the store answers from the store as it is now.
    EXPECT_EQ(Query(CKeyedText{2, CBstr(u"6")}), 1);
  };
  data_->Subscribe(first, kBug5, kNoParent);
  data_->Subscribe(second, kBug5, kNoParent);

  EXPECT_EQ(Query(kBug5), 0);
  EXPECT_EQ(first->told, 1);
  EXPECT_EQ(second->told, 0);
  EXPECT_EQ(newcomer->told, 0);

  EXPECT_EQ(Query(kBug5), 0);
  EXPECT_EQ(first->told, 1);
  EXPECT_EQ(newcomer->told, 1);
}

// A subscriber whose owner lets it go before its turn in the round is not
// told, whether or not it left the store on its way out.
TEST_F(ToldOutsideTheLock, ASubscriberThatGoesAwayBeforeItsTurnIsNotTold) {
  for (const bool leavesOnItsWay : {true, false}) {
    SCOPED_TRACE(leavesOnItsWay ? "leaves the store as it goes" : "goes without leaving");
    bool gone = false;
    auto doomed = std::make_shared<Subscriber>();
    Subscriber* const address = doomed.get();
    doomed->onGone = [&, address] {
      gone = true;
      if (leavesOnItsWay) data_->Unsubscribe(address, kBug5);
    };
    doomed->hook = [] { ADD_FAILURE() << "told after it went away"; };
    const auto killer = std::make_shared<Subscriber>();
    killer->hook = [&] { doomed.reset(); };
    data_->Subscribe(killer, kBug5, kTest1);
    data_->Subscribe(doomed, kBug5, kTest1);

    CBstr text(u"0");
    EXPECT_EQ(data_->NotifyAll(kTest1, 13, text, nullptr), 1);
    EXPECT_TRUE(gone);
    EXPECT_EQ(killer->told, 1);
    data_->Unsubscribe(killer.get(), kBug5);
    data_->Unsubscribe(address, kBug5);
  }
}

// The owner lets a subscriber go on another thread while it is told: it
// lives until its call returns, then goes on the telling thread, where its
// leaving the store finds the store's lock free.
TEST_F(ToldOutsideTheLock, ASubscriberLetGoWhileItIsToldLivesUntilItsCallReturns) {
  std::promise<void> entered;
  std::promise<void> released;
  std::shared_future<void> release = released.get_future().share();
  bool inCall = false;
  bool goneInCall = false;
  bool gone = false;
  auto subscriber = std::make_shared<Subscriber>();
  Subscriber* const address = subscriber.get();
  subscriber->hook = [&] {
    inCall = true;
    entered.set_value();
    release.wait();
    inCall = false;
  };
  subscriber->onGone = [&, address] {
    goneInCall = inCall;
    gone = true;
    data_->Unsubscribe(address, kBug5);
  };
  data_->Subscribe(subscriber, kBug5, kNoParent);

  std::thread teller([&] { EXPECT_EQ(Query(kBug5), 0); });
  entered.get_future().wait();
  subscriber.reset();
  EXPECT_FALSE(gone);
  released.set_value();
  teller.join();
  EXPECT_TRUE(gone);
  EXPECT_FALSE(goneInCall);
  EXPECT_EQ(Query(kBug5), 1);
}

}  // namespace told_outside_the_lock
