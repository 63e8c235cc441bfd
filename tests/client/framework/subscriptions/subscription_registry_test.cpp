// The subscriptions of one project's objects: who hears of a change to a
// key and to the keys under a parent, and how registrations follow a key
// that changes.
#include "client/framework/subscriptions/subscription_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/hresult.h"

namespace {

constexpr LONG kOwnerBit = CKeyedText::kPatternBit;
const CKeyedText kNoParent{-1, CBstr()};

std::string Narrow(const CBstr& text) { return {text.View().begin(), text.View().end()}; }

// Writes "<name>:<event>:<text>" into the shared log for each notification
// and answers as told, after running its hook.
class Listener : public ISubscriber {
 public:
  Listener(std::string name, std::vector<std::string>& log, LONG answer = 0)
      : name_(std::move(name)), log_(log), answer_(answer) {}
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override {
    log_.push_back(name_ + ":" + std::to_string(eventValue) + ":" + Narrow(text));
    lastArgument = argument;
    if (hook) hook(eventValue, text);
    return answer_;
  }
  std::function<void(LONG&, CBstr&)> hook;
  void* lastArgument = nullptr;

 private:
  std::string name_;
  std::vector<std::string>& log_;
  LONG answer_;
};

// Tells each subscriber on the spot, as a registry used on its own would.
class DirectTeller final : public ISubscriberTeller {
 public:
  bool Tell(const std::weak_ptr<ISubscriber>& subscriber, LONG& eventValue, CBstr& text, void* argument,
            LONG& answer) override {
    const std::shared_ptr<ISubscriber> alive = subscriber.lock();
    if (!alive) return false;
    answer = alive->OnNotify(eventValue, text, argument);
    return true;
  }
};

class Subscriptions : public ::testing::Test {
 protected:
  LONG Query(const CKeyedText& key, LONG event = 13, const char16_t* sent = u"0") {
    text = sent;
    eventValue = event;
    return registry.Query(key, eventValue, text, &argument, teller);
  }
  LONG Notify(const CKeyedText& parent, LONG kind, LONG event = 13) {
    text = u"0";
    return registry.Notify(parent, event, kind, text, &argument, teller);
  }

  CSubscriptionRegistry registry;
  DirectTeller teller;
  std::vector<std::string> log;
  LONG eventValue = 0;
  CBstr text;
  int argument = 0;
};

const CKeyedText kBug5{2, CBstr(u"5")};
const CKeyedText kBug6{2, CBstr(u"6")};
const CKeyedText kTest1{10, CBstr(u"1")};
const CKeyedText kStepsOfTest1{4 | kOwnerBit, CBstr(u"1")};
const CKeyedText kStepsOfTest2{4 | kOwnerBit, CBstr(u"2")};

TEST_F(Subscriptions, KeysNobodySubscribed) {
  EXPECT_EQ(Query(kBug5), 1);
  EXPECT_EQ(Query(kStepsOfTest1), 0);
  EXPECT_EQ(Notify(kTest1, -1), 1);
  auto a = std::make_shared<Listener>("a", log);
  registry.Subscribe(a, kBug6, kNoParent);
  EXPECT_EQ(Query(kBug5), 1);
  EXPECT_TRUE(log.empty());
}

TEST_F(Subscriptions, AnItemKeyTellsItsSubscriberAndGivesItsAnswer) {
  auto a = std::make_shared<Listener>("a", log, 7);
  a->hook = [](LONG& event, CBstr& answer) {
    event = 99;
    answer = u"1";
  };
  registry.Subscribe(a, kBug5, kNoParent);
  EXPECT_EQ(Query(kBug5, 6, u"q"), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"a:6:q"}));
  EXPECT_EQ(eventValue, 99);
  EXPECT_EQ(text.Str(), u"1");
  EXPECT_EQ(a->lastArgument, &argument);
}

// Two live objects of one entity both hear of it, and one leaving does not
// take the other's registration with it.
TEST_F(Subscriptions, EverySubscriberOfAnItemKeyStays) {
  auto first = std::make_shared<Listener>("first", log, 3);
  auto second = std::make_shared<Listener>("second", log, 4);
  auto stranger = std::make_shared<Listener>("stranger", log);
  registry.Subscribe(first, kBug5, kTest1);
  registry.Subscribe(second, kBug5, kTest1);
  registry.Subscribe(second, kBug5, kTest1);
  EXPECT_EQ(Query(kBug5), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"first:13:0", "second:13:0"}));

  registry.Unsubscribe(stranger.get(), kBug5);
  registry.Unsubscribe(first.get(), kBug5);
  EXPECT_FALSE(registry.IsSubscribed(kBug5, first.get()));
  log.clear();
  EXPECT_EQ(Query(kBug5), 4);
  EXPECT_EQ(log, (std::vector<std::string>{"second:13:0"}));
  EXPECT_EQ(registry.ChildrenOf(kTest1), (std::vector<CKeyedText>{kBug5}));

  registry.RemoveSubscription(kBug5, second.get());
  EXPECT_EQ(Query(kBug5), 1);
  EXPECT_TRUE(registry.ChildrenOf(kTest1).empty());
}

// Each subscriber of an item key reads the question as it was asked; the
// caller gets the first answer, or the failure that stopped the round.
TEST_F(Subscriptions, SubscribersOfAnItemKeyAnswerOneByOne) {
  auto first = std::make_shared<Listener>("first", log, 0);
  first->hook = [](LONG&, CBstr& answer) { answer = u"first answer"; };
  auto failing = std::make_shared<Listener>("failing", log, E_ACCESSDENIED);
  failing->hook = [](LONG&, CBstr& answer) { answer = u"refused"; };
  auto last = std::make_shared<Listener>("last", log, 0);
  registry.Subscribe(first, kBug5, kNoParent);
  registry.Subscribe(failing, kBug5, kNoParent);
  registry.Subscribe(last, kBug5, kNoParent);
  EXPECT_EQ(Query(kBug5, 18, u"BG_STATUS"), E_ACCESSDENIED);
  EXPECT_EQ(log, (std::vector<std::string>{"first:18:BG_STATUS", "failing:18:BG_STATUS"}));
  EXPECT_EQ(text.Str(), u"refused");

  registry.Unsubscribe(failing.get(), kBug5);
  log.clear();
  EXPECT_EQ(Query(kBug5, 18, u"BG_STATUS"), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"first:18:BG_STATUS", "last:18:BG_STATUS"}));
  EXPECT_EQ(text.Str(), u"first answer");
}

TEST_F(Subscriptions, AnOwnerKeyTellsItsSubscribersUntilOneFails) {
  auto a = std::make_shared<Listener>("a", log, 0);
  auto b = std::make_shared<Listener>("b", log, E_FAIL);
  auto c = std::make_shared<Listener>("c", log, 0);
  for (const auto& listener : {a, b, c}) registry.Subscribe(listener, kStepsOfTest1, kTest1);
  EXPECT_EQ(Query(kStepsOfTest1), E_FAIL);
  EXPECT_EQ(log, (std::vector<std::string>{"a:13:0", "b:13:0"}));
  registry.Unsubscribe(b.get(), kStepsOfTest1);
  log.clear();
  EXPECT_EQ(Query(kStepsOfTest1), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:13:0", "c:13:0"}));
}

// Owner keys under a parent are told as they come in key order; the items
// under it are told afterwards, and only an owner key's failure counts.
TEST_F(Subscriptions, TheChildrenOfAParent) {
  auto bug5 = std::make_shared<Listener>("bug5", log, E_FAIL);
  auto bug6 = std::make_shared<Listener>("bug6", log);
  auto steps = std::make_shared<Listener>("steps", log, E_ABORT);
  auto elsewhere = std::make_shared<Listener>("elsewhere", log);
  registry.Subscribe(bug6, kBug6, kTest1);
  registry.Subscribe(bug5, kBug5, kTest1);
  registry.Subscribe(steps, kStepsOfTest1, kTest1);
  registry.Subscribe(elsewhere, kStepsOfTest2, CKeyedText{10, CBstr(u"2")});

  struct Case {
    LONG kind;
    LONG result;
    std::vector<std::string> told;
  } cases[] = {
      {-1, E_ABORT, {"steps:13:0", "bug5:13:0", "bug6:13:0"}},
      {2, 1, {"bug5:13:0", "bug6:13:0"}},
      {4 | kOwnerBit, E_ABORT, {"steps:13:0"}},
      {4, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    log.clear();
    EXPECT_EQ(Notify(kTest1, c.kind), c.result);
    EXPECT_EQ(log, c.told);
  }
}

TEST_F(Subscriptions, AKeyWithoutAParentIsNoChild) {
  auto a = std::make_shared<Listener>("a", log);
  registry.Subscribe(a, kBug5, kNoParent);
  EXPECT_EQ(Query(kBug5), 0);
  EXPECT_TRUE(registry.ChildrenOf(kNoParent).empty());
  EXPECT_EQ(Notify(kNoParent, -1), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a:13:0"}));
}

TEST_F(Subscriptions, TheLastSubscriberOfAnOwnerKeyTakesItFromItsParent) {
  auto a = std::make_shared<Listener>("a", log);
  auto b = std::make_shared<Listener>("b", log);
  registry.Subscribe(a, kStepsOfTest1, kTest1);
  registry.Subscribe(b, kStepsOfTest1, kTest1);
  registry.Unsubscribe(a.get(), kStepsOfTest1);
  EXPECT_EQ(registry.ChildrenOf(kTest1), (std::vector<CKeyedText>{kStepsOfTest1}));
  registry.Unsubscribe(b.get(), kStepsOfTest1);
  EXPECT_TRUE(registry.ChildrenOf(kTest1).empty());
  EXPECT_EQ(Notify(kTest1, -1), 1);
  EXPECT_TRUE(log.empty());
}

// A test made on the server gets its id: its registration, and the
// registrations of what was made under it, follow it to the new key.
TEST_F(Subscriptions, MovingAKeyTakesItsChildrenAlong) {
  const CKeyedText folder{1, CBstr(u"3")};
  const CKeyedText newTest{10, CBstr(u"-1")};
  const CKeyedText stepsOfNewTest{4 | kOwnerBit, CBstr(u"-1")};
  const CKeyedText step{4, CBstr(u"s")};
  auto test = std::make_shared<Listener>("test", log);
  auto steps = std::make_shared<Listener>("steps", log);
  auto stepItem = std::make_shared<Listener>("step", log);
  registry.Subscribe(test, newTest, folder);
  registry.Subscribe(steps, stepsOfNewTest, newTest);
  registry.Subscribe(stepItem, step, newTest);

  registry.MoveSubscriptions(newTest, kTest1);
  EXPECT_EQ(registry.ChildrenOf(folder), (std::vector<CKeyedText>{kTest1}));
  EXPECT_TRUE(registry.ChildrenOf(newTest).empty());
  EXPECT_EQ(registry.ChildrenOf(kTest1), (std::vector<CKeyedText>{step, stepsOfNewTest}));
  EXPECT_EQ(Query(newTest), 1);
  EXPECT_EQ(Query(kTest1), 0);
  EXPECT_EQ(Notify(kTest1, -1), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"test:13:0", "steps:13:0", "step:13:0"}));

  // The children leave the new key's set when they go.
  registry.Unsubscribe(stepItem.get(), step);
  registry.Unsubscribe(steps.get(), stepsOfNewTest);
  EXPECT_TRUE(registry.ChildrenOf(kTest1).empty());
}

// A factory registered below the key of a new test that never registered
// itself: the keys below follow the move all the same, and nothing is
// registered under either key.
TEST_F(Subscriptions, MovingAKeyNobodyRegisteredTakesItsChildrenAlong) {
  const CKeyedText newTest{10, CBstr(u"-1")};
  const CKeyedText stepsOfNewTest{4 | kOwnerBit, CBstr(u"-1")};
  auto steps = std::make_shared<Listener>("steps", log);
  registry.Subscribe(steps, stepsOfNewTest, newTest);

  registry.MoveSubscriptions(newTest, kTest1);
  EXPECT_TRUE(registry.ChildrenOf(newTest).empty());
  EXPECT_EQ(registry.ChildrenOf(kTest1), (std::vector<CKeyedText>{stepsOfNewTest}));
  EXPECT_EQ(Query(kTest1), 1);
  EXPECT_EQ(Notify(kTest1, -1), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"steps:13:0"}));
  registry.Unsubscribe(steps.get(), stepsOfNewTest);
  EXPECT_TRUE(registry.ChildrenOf(kTest1).empty()) << "the factory left the new key's children";
}

TEST_F(Subscriptions, MovingAnOwnerKeyTakesItsSubscribers) {
  auto a = std::make_shared<Listener>("a", log);
  auto b = std::make_shared<Listener>("b", log);
  registry.Subscribe(a, kStepsOfTest2, kNoParent);
  registry.Subscribe(b, kStepsOfTest2, kNoParent);
  registry.MoveSubscriptions(kStepsOfTest2, kStepsOfTest1);
  EXPECT_FALSE(registry.IsSubscribed(kStepsOfTest2, a.get()));
  EXPECT_TRUE(registry.IsSubscribed(kStepsOfTest1, a.get()));
  EXPECT_TRUE(registry.IsSubscribed(kStepsOfTest1, b.get()));
}

TEST_F(Subscriptions, MovesThatChangeNothing) {
  auto a = std::make_shared<Listener>("a", log);
  registry.Subscribe(a, kBug5, kTest1);
  registry.MoveSubscriptions(kBug5, CKeyedText{2, CBstr(u"5")});
  registry.MoveSubscriptions(kBug6, CKeyedText{2, CBstr(u"7")});
  EXPECT_TRUE(registry.IsSubscribed(kBug5, a.get()));
  EXPECT_EQ(registry.ChildrenOf(kTest1), (std::vector<CKeyedText>{kBug5}));
  EXPECT_FALSE(registry.IsSubscribed(CKeyedText{2, CBstr(u"7")}, a.get()));
}

// An object that goes away while others are told (an earlier subscriber
// dropped its last reference) is not told afterwards.
TEST_F(Subscriptions, ASubscriberThatLeavesMeanwhileIsNotTold) {
  auto doomedItem = std::make_shared<Listener>("doomed item", log);
  auto doomedOwner = std::make_shared<Listener>("doomed owner", log);
  auto first = std::make_shared<Listener>("first", log);
  first->hook = [&](LONG&, CBstr&) {
    if (doomedItem) registry.Unsubscribe(doomedItem.get(), kBug5);
    if (doomedOwner) registry.Unsubscribe(doomedOwner.get(), kStepsOfTest1);
    doomedItem.reset();
    doomedOwner.reset();
  };
  registry.Subscribe(first, kBug5, kNoParent);
  registry.Subscribe(doomedItem, kBug5, kNoParent);
  EXPECT_EQ(Query(kBug5), 0);
  registry.Subscribe(first, kStepsOfTest1, kNoParent);
  registry.Subscribe(doomedOwner, kStepsOfTest1, kNoParent);
  EXPECT_EQ(Query(kStepsOfTest1), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"first:13:0", "first:13:0"}));
}

// The items under a parent are gathered before the owner keys are told;
// one that an owner key's subscriber took away is passed over.
TEST_F(Subscriptions, AChildThatLeavesMeanwhileIsNotTold) {
  auto doomed = std::make_shared<Listener>("doomed", log);
  auto killer = std::make_shared<Listener>("killer", log);
  killer->hook = [&](LONG&, CBstr&) {
    registry.Unsubscribe(doomed.get(), kBug5);
    doomed.reset();
  };
  auto other = std::make_shared<Listener>("other", log);
  registry.Subscribe(doomed, kBug5, kTest1);
  registry.Subscribe(other, kBug6, kTest1);
  registry.Subscribe(killer, kStepsOfTest1, kTest1);
  EXPECT_EQ(Notify(kTest1, -1), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"killer:13:0", "other:13:0"}));
}

TEST_F(Subscriptions, ClearForgetsEverything) {
  auto a = std::make_shared<Listener>("a", log);
  registry.Subscribe(a, kBug5, kTest1);
  registry.Subscribe(a, kStepsOfTest1, kTest1);
  registry.Clear();
  EXPECT_EQ(Query(kBug5), 1);
  EXPECT_EQ(Query(kStepsOfTest1), 0);
  EXPECT_EQ(Notify(kTest1, -1), 1);
  EXPECT_TRUE(log.empty());
}

}  // namespace
