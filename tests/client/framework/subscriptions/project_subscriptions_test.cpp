// A project store with the framework's registry and entity types: what an
// entity subscribes through the store reaches it, and dropping a cached
// entity tells its subscriber.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/factories/object_type_table.h"
#include "client/core/project/project_data.h"
#include "client/framework/subscriptions/subscription_service.h"
#include "client/framework/types/object_type_manager.h"

namespace {

// A subscriber that records each event value it gets, in order, and overwrites the text, so a test
// can see that the text travels back to the sender.
class Entity : public ISubscriber {
 public:
  LONG OnNotify(LONG& eventValue, CBstr& text, void*) override {
    events.push_back(eventValue);
    text = u"seen";
    return 0;
  }
  std::vector<LONG> events;
};

// What the object cache holds of an entity: its automation object.
class CachedItem : public ICachedEntity {
 public:
  bool IsAnyFieldModified() const override { return false; }
};

// The service maker and the type table are global to the process. The earlier ones are saved in
// the initializer list, before the constructor body installs the framework's, and put back at the
// end so other tests are not affected.
class ProjectSubscriptions : public ::testing::Test {
 protected:
  ProjectSubscriptions() : earlierMaker_(ProjectServiceMaker()), earlierTypes_(ObjectTypeTable()) {
    InstallSubscriptionRegistry();
    InstallObjectTypeManager();
  }
  ~ProjectSubscriptions() override {
    InstallProjectServiceMaker(earlierMaker_);
    SetObjectTypeTable(earlierTypes_);
  }

 private:
  std::shared_ptr<IProjectServiceMaker> earlierMaker_;
  IObjectTypeTable* earlierTypes_;
};

TEST_F(ProjectSubscriptions, TheStoreTellsWhatItsRegistryHolds) {
  CProjectData data(CBstr(u""));
  const auto first = std::make_shared<Entity>();
  const auto second = std::make_shared<Entity>();
  const CKeyedText key{2, CBstr(u"12")};
  const CKeyedText owner{10, CBstr(u"1")};
  data.Subscribe(first, key, owner);
  data.Subscribe(second, key, owner);
  LONG eventValue = 13;
  CBstr text(u"0");
  EXPECT_EQ(data.QuerySubscriberOf(key, eventValue, text, nullptr), 0);
  EXPECT_EQ(text.Str(), u"seen");
  EXPECT_EQ(data.NotifyKind(owner, 13, 2, text, nullptr), 1);
  // Each subscriber has 13 twice: once from the query by key and once from the notification by
  // owner.
  EXPECT_EQ(first->events, (std::vector<LONG>{13, 13}));
  EXPECT_EQ(second->events, (std::vector<LONG>{13, 13}));

  data.MoveSubscriptions(key, CKeyedText{2, CBstr(u"14")});
  // After the move nobody is left under "12", so the query gives 1 where a reached subscriber gave
  // 0.
  EXPECT_EQ(data.QuerySubscriber(2, CBstr(u"12"), eventValue, text, nullptr), 1);
  data.Unsubscribe(first.get(), CKeyedText{2, CBstr(u"14")});
  data.Unsubscribe(second.get(), CKeyedText{2, CBstr(u"14")});
  EXPECT_EQ(data.QuerySubscriber(2, CBstr(u"14"), eventValue, text, nullptr), 1);
  // Still two events, so neither of the later queries reached the first subscriber.
  EXPECT_EQ(first->events.size(), 2u);
}

TEST_F(ProjectSubscriptions, DroppingACachedEntityTellsItsSubscriber) {
  CProjectData data(CBstr(u""));
  const auto bug = std::make_shared<Entity>();
  CDispCache& bugs = data.GetObjectCacheForTable(CBstr(u"BUG"));
  {
    // The cache is filled under the store's lock. The inner block releases it before the store is
    // called again below.
    const auto lock = data.Lock();
    bugs.Insert(CBstr(u"12"), RefPtr<ICachedEntity>(new CachedItem()));
  }
  data.Subscribe(bug, CKeyedText{2, CBstr(u"12")}, CKeyedText{-1, CBstr()});
  // Type 2 here and the table "BUG" above lead to the same cache: dropping key "12" removes the
  // item and sends its subscriber event 16.
  EXPECT_EQ(data.DropCachedObject(2, CBstr(u"12"), nullptr), 0);
  EXPECT_FALSE(bugs.Contains(CBstr(u"12")));
  EXPECT_EQ(bug->events, (std::vector<LONG>{16}));
  data.Unsubscribe(bug.get(), CKeyedText{2, CBstr(u"12")});
  // Nobody left to tell.
  EXPECT_EQ(data.DropCachedObject(2, CBstr(u"12"), nullptr), 1);
}

}  // namespace
