// The project store's neighbouring services: made once, bound to the
// caller's link, failures kept out; the subscription forwarders and the
// kind handlers, and the store's lock they are told outside of.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "client/core/project/customization_lookup.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/project/project_data.h"
#include "client/core/project/project_map.h"
#include "client/core/link/server_link.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/support/fake_project_services.h"

namespace {

using qv::testing::FakeServiceMaker;
using qv::testing::InstalledServices;

// The decimal number is what each code adds to 0x80040000: 0x3FE is 1022, 0x13EC is 5100 and
// 0x1388 is 5000.
constexpr HRESULT kInvalidListId = 0x800403FE;     // 1022
constexpr HRESULT kNoSuchSubtype = 0x800413EC;     // 5100
constexpr HRESULT kUnexpected = 0x80041388;        // 5000

// Tests steer the fake services through maker and read its counters afterwards. maker comes before
// installed, which is initialized from it. The link is left as constructed, since the services it
// is passed to are fakes.
class ProjectServices : public ::testing::Test {
 protected:
  std::shared_ptr<FakeServiceMaker> maker = std::make_shared<FakeServiceMaker>();
  InstalledServices installed{maker};
  CRemApiLinkXPtr link;
};

TEST_F(ProjectServices, CustomizationIsMadeOnceAndBoundOnEveryCall) {
  CProjectData data(CBstr(u""));
  std::shared_ptr<ICustomizationService> object;
  // This call only hands out what already exists. Until GetCustomization has made the service it
  // fails and makes nothing.
  EXPECT_EQ(data.GetCustomizationObject(&object), E_FAIL);
  EXPECT_EQ(data.GetCustomizationObject(nullptr), E_POINTER);
  EXPECT_EQ(data.GetCustomization(link, nullptr), E_POINTER);

  maker->createResult = E_OUTOFMEMORY;
  CComPtr<IDispatch> customization;
  // The maker's own error reaches the caller unchanged.
  EXPECT_EQ(data.GetCustomization(link, &customization), E_OUTOFMEMORY);
  EXPECT_EQ(data.GetCustomizationObject(&object), E_FAIL);  // nothing half-made is kept

  maker->createResult = S_OK;
  for (int call = 1; call <= 2; ++call) {
    // Emptied so that the check below proves that this very call filled it.
    customization = nullptr;
    ASSERT_EQ(data.GetCustomization(link, &customization), S_OK);
    EXPECT_TRUE(customization);
    // Grows with each call although the service is made once: the second call reuses the object
    // but initializes it again for the caller's link.
    EXPECT_EQ(maker->customization->initializeCount, call);
  }
  EXPECT_EQ(maker->customizationsMade, 1);
  EXPECT_EQ(data.GetCustomizationObject(&object), S_OK);
  EXPECT_EQ(object.get(), maker->customization.get());
}

TEST_F(ProjectServices, CustomizationFoundByProjectKey) {
  const CBstr key(u"h@@D@@LOOKUP");
  std::shared_ptr<ICustomizationService> found;
  EXPECT_EQ(GetCustomizationObjectByKey(key, CBstr(u"u"), &found), 0x80041392);  // no store
  RefPtr<CProjectData> data = AttachProjectData(key, CBstr(u"u"), CBstr());
  // A missing store and a store without a customization are told apart by their codes, and the
  // lookup does not make the service either.
  EXPECT_EQ(GetCustomizationObjectByKey(key, CBstr(u"u"), &found), E_FAIL);  // none made yet
  CComPtr<IDispatch> customization;
  ASSERT_EQ(data->GetCustomization(link, &customization), S_OK);
  // Attached as "u" and found as "U": user names are compared without regard to case.
  EXPECT_EQ(GetCustomizationObjectByKey(key, CBstr(u"U"), &found), S_OK);
  EXPECT_EQ(found.get(), maker->customization.get());
  EXPECT_EQ(GetCustomizationObjectByKey(key, CBstr(u"u"), nullptr), E_POINTER);
  // The map of stores outlives the test, so the store has to be taken out again or a later lookup
  // of this key would find it.
  DetachProjectData(key, CBstr(u"u"), 0);
}

TEST_F(ProjectServices, CustomizationListsAndSubtypes) {
  CProjectData data(CBstr(u""));
  auto& fake = *maker->customization;
  fake.lists[7] = fake.Entity(u"list 7");
  CComPtr<IDispatch> list;
  EXPECT_EQ(data.GetCustomizationList(link, 7, &list), S_OK);
  EXPECT_EQ(list.get(), fake.Entity(u"list 7"));
  list = nullptr;
  // A list that the service does not know becomes an error of its own, and the out pointer stays
  // empty.
  EXPECT_EQ(data.GetCustomizationList(link, 8, &list), kInvalidListId);
  EXPECT_FALSE(list);

  CComPtr<IDispatch> manualInfo;
  CComPtr<IDispatch> autoInfo;
  manualInfo = fake.Entity(u"manual info");
  autoInfo = fake.Entity(u"auto info");
  // The middle item has no object behind it and stands for a broken entry in the service's answer.
  fake.subtypes[u"TEST"] = {{u"Manual", manualInfo}, {nullptr, nullptr}, {u"Auto", autoInfo}};

  CComPtr<IList> subtypes;
  // The item that is no object fails the whole, yet the others are listed.
  EXPECT_EQ(data.GetSubtypeList(link, CBstr(u"TEST"), &subtypes), E_FAIL);
  ASSERT_TRUE(subtypes);
  LONG count = 0;
  subtypes->get_Count(&count);
  // Two of three items: the broken one is skipped, the items before and after it are kept.
  EXPECT_EQ(count, 2);

  struct Case {
    const char16_t* name;
    HRESULT result;
    IDispatch* info;
  } cases[] = {
      {u"auto", S_OK, autoInfo.get()},
      {u"MANUAL", S_OK, manualInfo.get()},
      {u"Scripted", kNoSuchSubtype, nullptr},
  };
  // Subtype names are matched in any case: "auto" finds "Auto". An unknown name gives an error and
  // leaves info null.
  for (const Case& c : cases) {
    CComPtr<IDispatch> info;
    EXPECT_EQ(data.GetSubtypeInfo(link, CBstr(u"TEST"), CBstr(c.name), &info), c.result);
    EXPECT_EQ(info.get(), c.info);
  }
  CComPtr<IErrorInfo> error;
  CComPtr<IDispatch> none;
  // Repeated so that the error object read next surely comes from this call; GetErrorInfo hands
  // that object over and clears it for the thread.
  data.GetSubtypeInfo(link, CBstr(u"TEST"), CBstr(u"Scripted"), &none);
  ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
  BSTR description = nullptr;
  error->GetDescription(&description);
  EXPECT_EQ(CBstr(description), CBstr(u"The specified subtype does not exist."));
  SysFreeString(description);

  fake.failing = "Subtypes";
  fake.throwOn = true;
  CComPtr<IDispatch> info;
  // The exception does not leave the store but is turned into a general error code.
  EXPECT_EQ(data.GetSubtypeInfo(link, CBstr(u"TEST"), CBstr(u"Auto"), &info), kUnexpected);
}

TEST_F(ProjectServices, FieldMetadataAndAlertManager) {
  CProjectData data(CBstr(u""));
  maker->systemFieldsThrow = true;
  // The exception becomes a null pointer, and the failure is not remembered: the next call loads
  // afresh.
  EXPECT_FALSE(data.SystemFields(link));  // a load that raises leaves none
  maker->systemFieldsThrow = false;
  const auto fields = data.SystemFields(link);
  ASSERT_TRUE(fields);
  // The same pointer comes back, so the metadata is loaded once and then kept.
  EXPECT_EQ(data.SystemFields(link), fields);
  // Metadata without a link gets the caller's.
  maker->systemFields->hasLink = false;
  data.SystemFields(link);
  EXPECT_TRUE(maker->systemFields->hasLink);

  maker->createResult = E_ACCESSDENIED;
  CComPtr<IDispatch> manager;
  EXPECT_EQ(data.GetAlertManager(link, &manager), E_ACCESSDENIED);
  EXPECT_FALSE(manager);
  maker->createResult = S_OK;
  ASSERT_EQ(data.GetAlertManager(link, &manager), S_OK);
  EXPECT_TRUE(manager);
  data.Shutdown();
  // Shutdown is what stops the manager.
  EXPECT_EQ(maker->alertManager->stops, 1);
  data.Shutdown();  // a stopped manager is not stopped again
  EXPECT_EQ(maker->alertManager->stops, 1);
}

// Records what the store forwards; throws when asked to.
struct Call {
  std::string what;
  CKeyedText key;
  // Its meaning depends on the call: the parent's kind for Subscribe, the new key's kind for Move,
  // the incoming event value for Query and the kind for Notify. The others store 0.
  LONG value;
};

class RecordingRegistry : public ISubscriptionRegistry {
 public:
  // Both references belong to the test, which can thus read the calls and switch the failure on
  // after the registry has been handed to the store. They must outlive that store.
  explicit RecordingRegistry(std::vector<Call>& calls, bool& throws) : calls_(calls), throws_(throws) {}
  void Subscribe(const std::shared_ptr<ISubscriber>&, const CKeyedText& key, const CKeyedText& parent) override {
    Record("Subscribe", key, parent.kind);
  }
  void Unsubscribe(const ISubscriber*, const CKeyedText& key) override { Record("Unsubscribe", key, 0); }
  void MoveSubscriptions(const CKeyedText& oldKey, const CKeyedText& newKey) override {
    Record("Move", oldKey, newKey.kind);
  }
  LONG Query(const CKeyedText& key, LONG& eventValue, CBstr& text, void*, ISubscriberTeller&) override {
    text = CBstr(u"answered");  // the caller's text changes only on success
    // Records the value that came in, before the next line replaces it with 99.
    Record("Query", key, eventValue);
    eventValue = 99;
    // A number that can be recognised when the store passes it on as its own result.
    return 7;
  }
  LONG Notify(const CKeyedText& key, LONG eventValue, LONG kind, CBstr& text, void*, ISubscriberTeller&) override {
    // Changed before Record can throw, so a failing Notify has already touched the text it was
    // given.
    text += CBstr(u"!");
    Record("Notify", key, kind);
    return eventValue;
  }
  void RemoveSubscription(const CKeyedText& key, const ISubscriber*) override { Record("Remove", key, 0); }
  void Clear() override { Record("Clear", CKeyedText{}, 0); }

 private:
  void Record(const char* what, const CKeyedText& key, LONG value) {
    // Throws before recording, so a failed call leaves no entry in the list.
    if (throws_) throw std::runtime_error("registry failed");
    calls_.push_back({what, key, value});
  }
  std::vector<Call>& calls_;
  bool& throws_;
};

TEST_F(ProjectServices, SubscriptionsAreForwardedUnderTheLock) {
  {
    CProjectData without(CBstr(u""));  // no registry: nobody answers
    LONG eventValue = 1;
    CBstr text(u"t");
    // Without a registry a query gives 1 and a notification gives 0; neither counts as an error.
    EXPECT_EQ(without.QuerySubscriber(3, CBstr(u"k"), eventValue, text, nullptr), 1);
    EXPECT_EQ(without.NotifyAll(CKeyedText{3, CBstr(u"k")}, 1, text, nullptr), 0);
  }
  std::vector<Call> calls;
  bool throws = false;
  maker->makeRegistry = [&] { return std::make_unique<RecordingRegistry>(calls, throws); };
  CProjectData data(CBstr(u""));
  const CKeyedText key{5, CBstr(u"12")};
  data.Subscribe(nullptr, key, CKeyedText{0x8001, CBstr(u"1")});
  data.MoveSubscriptions(key, CKeyedText{6, CBstr(u"13")});
  LONG eventValue = 4;
  CBstr text(u"in");
  EXPECT_EQ(data.QuerySubscriber(5, CBstr(u"12"), eventValue, text, nullptr), 7);
  EXPECT_EQ(eventValue, 99);
  EXPECT_EQ(text, CBstr(u"answered"));
  EXPECT_EQ(data.NotifyKind(key, 3, 0x8001, text, nullptr), 3);
  EXPECT_EQ(data.NotifyAll(key, 2, text, nullptr), 2);
  // Both notifications were given the same text and each added one "!".
  EXPECT_EQ(text, CBstr(u"answered!!"));
  data.RemoveSubscription(key, nullptr);
  data.Unsubscribe(nullptr, key);
  const std::vector<std::string> expected = {"Subscribe", "Move", "Query", "Notify", "Notify", "Remove", "Unsubscribe"};
  ASSERT_EQ(calls.size(), expected.size());
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].what, expected[i]);
  // The recorded values show the arguments arriving in their places: the parent's kind from
  // Subscribe, then the kind given to NotifyKind.
  EXPECT_EQ(calls[0].value, 0x8001);
  EXPECT_EQ(calls[3].value, 0x8001);
  EXPECT_EQ(calls[4].value, -1);  // every kind

  // A failing registry is no success and leaves the caller's text alone.
  throws = true;
  text = CBstr(u"kept");
  // Subscribe has no result to report a failure with, so the exception ends inside the store.
  EXPECT_NO_THROW(data.Subscribe(nullptr, key, key));
  EXPECT_EQ(data.QuerySubscriberOf(key, eventValue, text, nullptr), E_FAIL);
  EXPECT_EQ(data.NotifyAll(key, 1, text, nullptr), E_FAIL);
  // The registry had changed the text it was given before it threw, so what it works on must not
  // reach the caller unless the call succeeds.
  EXPECT_EQ(text, CBstr(u"kept"));
  throws = false;
  // Emptied so that the one call counted below can only come from Shutdown.
  calls.clear();
  data.Shutdown();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "Clear");
}

class Handler : public IKindHandler {
 public:
  Handler(std::vector<int>& order, int name, LONG answer) : order_(order), name_(name), answer_(answer) {}
  LONG Handle(LONG eventValue, void* argument) override {
    order_.push_back(name_);
    // Event value and argument must arrive unchanged; the address of order serves as an argument
    // that is easy to recognise.
    EXPECT_EQ(eventValue, 21);
    EXPECT_EQ(argument, &order_);
    return answer_;
  }

 private:
  std::vector<int>& order_;
  int name_;
  LONG answer_;
};

TEST_F(ProjectServices, KindHandlersAnswerTheirLastFailure) {
  CProjectData data(CBstr(u""));
  std::vector<int> order;
  const auto second = std::make_shared<Handler>(order, 2, -3);
  data.AddKindHandler(1, std::make_shared<Handler>(order, 1, -2));
  data.AddKindHandler(1, second);
  data.AddKindHandler(1, std::make_shared<Handler>(order, 3, 5));
  data.AddKindHandler(2, std::make_shared<Handler>(order, 4, -9));
  // The answers are -2, -3 and 5. A failure does not stop the round, a later one replaces an
  // earlier one, and the 5 is no failure and so does not hide the -3. The handler of kind 2 is not
  // asked.
  EXPECT_EQ(data.NotifyHandlers(1, 21, &order), -3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  data.RemoveKindHandler(1, second.get());
  order.clear();
  // Without the second handler the answers are -2 and 5, so the last failure is now -2.
  EXPECT_EQ(data.NotifyHandlers(1, 21, &order), -2);
  // A kind without handlers answers 0.
  EXPECT_EQ(data.NotifyHandlers(7, 21, &order), 0);
}

class Entity : public ICachedEntity {
 public:
  bool IsAnyFieldModified() const override { return false; }
};

// Knows one type: 1, the defects of "BUG".
class OneType final : public IObjectTypeTable {
 public:
  OneType() {
    bug_.typeNumber = 1;
    bug_.tableName = CBstr(u"BUG");
  }
  // The one lookup that finds anything: dropping an object starts from its type number and needs
  // the table name to reach the right cache.
  const EntityTypeInfo* FindByNumber(LONG typeNumber) const override { return typeNumber == 1 ? &bug_ : nullptr; }
  const EntityTypeInfo* FindByTable(const CBstr&) const override { return nullptr; }
  const EntityTypeInfo* FindByGuid(REFGUID) const override { return nullptr; }

 private:
  EntityTypeInfo bug_;
};

TEST_F(ProjectServices, DroppingACachedObjectTellsItsSubscriber) {
  std::vector<Call> calls;
  bool throws = false;
  maker->makeRegistry = [&] { return std::make_unique<RecordingRegistry>(calls, throws); };
  OneType types;
  // The table is global and types is a local, so the earlier table has to be put back before this
  // test returns.
  IObjectTypeTable* const earlier = SetObjectTypeTable(&types);
  CProjectData data(CBstr(u""));
  CDispCache& bugs = data.GetObjectCacheForTable(CBstr(u"BUG"));
  {
    const auto lock = data.Lock();
    bugs.Insert(CBstr(u"12"), RefPtr<ICachedEntity>(new Entity()));
    bugs.Insert(CBstr(u"13"), RefPtr<ICachedEntity>(new Entity()));
  }
  // Called after the block has let the lock go, because it tells a subscriber. The 7 is the
  // registry's answer to the query, passed through.
  EXPECT_EQ(data.DropCachedObject(1, CBstr(u"12"), nullptr), 7);
  EXPECT_FALSE(bugs.Contains(CBstr(u"12")));
  EXPECT_TRUE(bugs.Contains(CBstr(u"13")));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "Query");
  EXPECT_EQ(calls[0].key, (CKeyedText{1, CBstr(u"12")}));
  // The subscriber hears of the drop as a query with event value 16.
  EXPECT_EQ(calls[0].value, 16);
  // A type nobody knows has no cache to drop from; its subscriber still
  // hears of it.
  EXPECT_EQ(data.DropCachedObject(2, CBstr(u"13"), nullptr), 7);
  EXPECT_TRUE(bugs.Contains(CBstr(u"13")));
  SetObjectTypeTable(earlier);
}

TEST(ProjectLock, KnowsWhetherTheCallingThreadHoldsIt) {
  CProjectLock lock{qv::locks::Rank::kProjectStore, "project store"};
  EXPECT_FALSE(lock.HeldByThisThread());
  {
    std::unique_lock outer(lock);
    {
      // Taken a second time by the same thread without blocking; giving this level back must not
      // end the outer hold.
      std::unique_lock inner(lock);
      EXPECT_TRUE(lock.HeldByThisThread());
    }
    EXPECT_TRUE(lock.HeldByThisThread()) << "the outer level still holds it";
  }
  EXPECT_FALSE(lock.HeldByThisThread());

  // Another thread's hold is not this thread's.
  std::promise<void> held, done;
  std::thread holder([&] {
    std::unique_lock theirs(lock);
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();
  EXPECT_FALSE(lock.HeldByThisThread());
  // Fails at once instead of waiting, as another thread is the owner.
  EXPECT_FALSE(lock.try_lock());
  // Has to come before join, as the thread waits for it and would otherwise not end.
  done.set_value();
  holder.join();
  ASSERT_TRUE(lock.try_lock());
  EXPECT_TRUE(lock.HeldByThisThread());
  // try_lock was used without a guard, so the lock must be given back by hand.
  lock.unlock();
}

TEST_F(ProjectServices, TellingWhileTheCallerHoldsTheStoresLockStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is made in debug builds";
#else
  // This style runs the test afresh in a child process instead of going on from a bare fork, which
  // matters where other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<Call> calls;
  bool throws = false;
  maker->makeRegistry = [&] { return std::make_unique<RecordingRegistry>(calls, throws); };
  CProjectData data(CBstr(u""));
  const CKeyedText key{5, CBstr(u"12")};
  LONG eventValue = 1;
  CBstr text;
  const struct {
    const char* what;
    std::function<void()> tell;
  } cases[] = {
      {"QuerySubscriber", [&] { data.QuerySubscriber(5, CBstr(u"12"), eventValue, text, nullptr); }},
      {"QuerySubscriberOf", [&] { data.QuerySubscriberOf(key, eventValue, text, nullptr); }},
      {"NotifyAll", [&] { data.NotifyAll(key, 1, text, nullptr); }},
      {"NotifyKind", [&] { data.NotifyKind(key, 1, 5, text, nullptr); }},
      {"NotifyHandlers", [&] { data.NotifyHandlers(1, 1, nullptr); }},
      {"DropCachedObject", [&] { data.DropCachedObject(1, CBstr(u"12"), nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same call must pass without the lock, so that the death below can be put down to the
    // hold alone.
    EXPECT_NO_FATAL_FAILURE(c.tell());  // with the lock let go
    // The statement runs in a child process: the lock is taken and the process dies there, while
    // this process goes on with the next case.
    EXPECT_DEATH(
        {
          const auto lock = data.Lock();
          c.tell();
        },
        "never told under a hold of the project store's lock");
  }
#endif
}

}  // namespace
