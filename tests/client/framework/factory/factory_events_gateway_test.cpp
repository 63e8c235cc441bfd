// The connection's item events of a factory's removal and of the post of
// its items, through the real transport: a sink that refuses stops the
// removal or the post before anything is sent; the sinks learn afterwards
// what was removed, created or changed.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>

#include "client/framework/entity_object/base_field_object.h"
#include "client/idl/entity_base.h"
#include "platform/text/utf.h"
#include "tests/client/support/zeph_events_sink.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

constexpr DISPID kAddItem = 10, kDeletingItem = 11, kDeleteItem = 12, kUpdatingItem = 17, kUpdateItem = 18;
constexpr DISPID kSettingItemValue = 13, kSetItemValue = 14, kGettingItemValue = 15, kGetItemValue = 16;

class ItemEventsAtTheGateway : public FactoryAtTheGateway {
 protected:
  void SetUp() override {
    FactoryAtTheGateway::SetUp();
    sink.AdviseOn(connection_.get());
  }
  // The events the sink received of the item events above.
  std::vector<DISPID> ItemEvents() {
    std::vector<DISPID> ids;
    for (const DISPID id : sink.Ids()) {
      if (id == kAddItem || id == kDeletingItem || id == kDeleteItem || id == kUpdatingItem || id == kUpdateItem) {
        ids.push_back(id);
      }
    }
    return ids;
  }
  static std::pair<unsigned, std::u16string> Error(HRESULT hr) {
    return {HRESULT_CODE(hr), TakeThreadErrorDescription()};
  }

  EventSink sink{DIID__DIZephEvents};
};

TEST_F(ItemEventsAtTheGateway, ASinkRefusingARemovalStopsIt) {
  sink.Veto(kDeletingItem);
  EXPECT_EQ(Error(factory_->RemoveItems(Key(3), true)),
            std::make_pair(1800u, std::u16string(u"This method is disabled by event handler.")));
  EXPECT_TRUE(factory_->removed.empty());
  EXPECT_EQ(ItemEvents(), (std::vector<DISPID>{kDeletingItem}));
}

TEST_F(ItemEventsAtTheGateway, ARemovalIsAnnouncedAndReported) {
  ASSERT_EQ(factory_->RemoveItems(Key(3), true), S_OK);
  EXPECT_EQ(factory_->removed, (std::vector<std::u16string>{u"3"}));
  EXPECT_EQ(ItemEvents(), (std::vector<DISPID>{kDeletingItem, kDeleteItem}));
  const std::vector<ReceivedEvent> events = sink.Events();
  EXPECT_EQ(events.back().args, std::vector<std::u16string>{u"BUG"});
}

TEST_F(ItemEventsAtTheGateway, ASinkRefusingThePostOfAPostedItemStopsIt) {
  CComPtr<IDispatch> wrapper;
  ASSERT_EQ(factory_->get_Item(Key(3), &wrapper), S_OK);
  CQvBaseField* item = nullptr;
  ASSERT_EQ(factory_->GetItem(Key(3), &item), S_OK);
  item->SetFieldValueKeepOriginal(u"BG_STATUS", u"Closed");
  sink.Veto(kUpdatingItem);
  EXPECT_EQ(Error(item->PostEx(wrapper.get(), false, 0)).first, 1800u);
  EXPECT_EQ(Sent(u"PostBug").size(), 0u);
}

TEST_F(ItemEventsAtTheGateway, ThePostOfAPostedItemIsAnnouncedAndReported) {
  CComPtr<IDispatch> wrapper;
  ASSERT_EQ(factory_->get_Item(Key(3), &wrapper), S_OK);
  CQvBaseField* item = nullptr;
  ASSERT_EQ(factory_->GetItem(Key(3), &item), S_OK);
  item->SetFieldValueKeepOriginal(u"BG_STATUS", u"Closed");
  ASSERT_EQ(item->PostEx(wrapper.get(), false, 0), S_OK);
  EXPECT_EQ(Sent(u"PostBug").size(), 1u);
  EXPECT_EQ(ItemEvents(), (std::vector<DISPID>{kUpdatingItem, kUpdateItem}));
}

TEST_F(ItemEventsAtTheGateway, ANewItemsPostIsReportedAsAnAddition) {
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> wrapper;
  ASSERT_EQ(factory_->get_Item(none, &wrapper), S_OK);
  CComPtr<IBaseField> item;
  ASSERT_EQ(wrapper->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&item)), S_OK);
  VARIANT status;
  VariantInit(&status);
  CBstr(u"New").CopyToVariant(&status);
  BSTR name = CBstr(u"BG_STATUS").AllocSysString();
  ASSERT_EQ(item->put_Field(name, status), S_OK);
  SysFreeString(name);
  VariantClear(&status);
  ASSERT_EQ(item->Post(), S_OK);
  const auto posts = Sent(u"PostBug");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(EntryOf(posts[0], u"METHOD"), u"CREATE");
  EXPECT_EQ(ItemEvents(), (std::vector<DISPID>{kAddItem}));
}

// With AutoPost a put ends in the post of the item it named: the sinks
// hear of the change first, may refuse the post of a posted item (nothing
// is sent and the refusal is the put's result) and learn of the item
// changed or added.
TEST_F(ItemEventsAtTheGateway, AnAutoPostIsThePostOfTheItemThePutNamed) {
  struct Case {
    const char* what;
    LONG id;  // 0: a new item
    bool veto;
    unsigned code;  // of the put's result
    std::size_t posts;
    std::vector<DISPID> events;
  };
  // The veto stays with the sink: the refused case comes last.
  const Case cases[] = {
      {"a new item", 0, false, 0, 1, {kSetItemValue, kAddItem}},
      {"a posted item", 3, false, 0, 1, {kSetItemValue, kUpdatingItem, kUpdateItem}},
      {"a refused post", 4, true, 1800, 0, {kSetItemValue, kUpdatingItem}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT key = Key(c.id);
    if (c.id == 0) key.vt = VT_NULL;
    CComPtr<IDispatch> wrapper;
    ASSERT_EQ(factory_->get_Item(key, &wrapper), S_OK);
    CComPtr<IBaseField> item;
    ASSERT_EQ(wrapper->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&item)), S_OK);
    ASSERT_EQ(item->put_AutoPost(VARIANT_TRUE), S_OK);
    if (c.veto) sink.Veto(kUpdatingItem);
    const std::size_t heard = sink.Ids().size();
    const std::size_t posted = Sent(u"PostBug").size();
    VARIANT status;
    VariantInit(&status);
    CBstr(u"Reviewed").CopyToVariant(&status);
    const HRESULT hr = item->put_Field(CBstr(u"BG_STATUS"), status);
    VariantClear(&status);
    if (c.code == 0) {
      EXPECT_EQ(hr, S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    } else {
      EXPECT_EQ(Error(hr), std::make_pair(c.code, std::u16string(u"This method is disabled by event handler.")));
    }
    EXPECT_EQ(Sent(u"PostBug").size(), posted + c.posts);
    std::vector<DISPID> events;
    const std::vector<DISPID> ids = sink.Ids();
    for (std::size_t i = heard; i < ids.size(); ++i) {
      if (ids[i] == kSetItemValue || ids[i] == kAddItem || ids[i] == kUpdatingItem || ids[i] == kUpdateItem) {
        events.push_back(ids[i]);
      }
    }
    EXPECT_EQ(events, c.events);
  }
}

}  // namespace
}  // namespace qv::testing

namespace qv::testing {
namespace {

// A sink that stops in one event until the test lets it go on: while it
// waits, the test thread may use the item and the factory as a sink's
// helper thread would.
class HandOffSink final : public ZephEventsSink {
 public:
  explicit HandOffSink(DISPID stopAt) : stopAt_(stopAt) {}
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id != stopAt_) return S_OK;
    std::unique_lock hold(lock_);
    inside_ = true;
    changed_.notify_all();
    changed_.wait(hold, [&] { return letGo_; });
    return S_OK;
  }
  // Waits until the sink is in its event or the caller is done without
  // it; true in the first case.
  bool AwaitInside() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return inside_ || callerDone_; });
    return inside_;
  }
  void CallerDone() {
    const std::lock_guard hold(lock_);
    callerDone_ = true;
    changed_.notify_all();
  }
  void LetGo() {
    const std::lock_guard hold(lock_);
    letGo_ = true;
    changed_.notify_all();
  }

  // Advises or unadvises the sink on the connection's item events.
  DWORD AdviseOn(IUnknown* connection) {
    CComPtr<IConnectionPoint> point = Point(connection);
    DWORD cookie = 0;
    if (point) point->Advise(static_cast<IDispatch*>(this), &cookie);
    return cookie;
  }
  void Unadvise(IUnknown* connection, DWORD cookie) {
    if (CComPtr<IConnectionPoint> point = Point(connection)) point->Unadvise(cookie);
  }

 private:
  static CComPtr<IConnectionPoint> Point(IUnknown* connection) {
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(connection->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
      container->FindConnectionPoint(DIID__DIZephEvents, &point);
    }
    return point;
  }

  const DISPID stopAt_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool callerDone_ = false;
  bool letGo_ = false;
};

// Whether a lock is free for this thread now.
bool FreeHere(qv::locks::CriticalSection& lock) {
  if (!lock.TryEnter()) return false;
  lock.Leave();
  return true;
}

// Sinks are outside code: each item event of a post, a removal, a read or
// a put reaches them with neither the item's nor the factory's lock held,
// so a sink that waits for another thread using the item or the factory
// lets it through (it used to wait for ever). The veto and the order of the
// events are the tests' above and the entity's.
TEST_F(ItemEventsAtTheGateway, ASinkWaitingForAnotherThreadLetsItUseTheItemAndTheFactory) {
  enum class Act { kPost, kRemove, kRead, kPut };
  struct Round {
    const char* name;
    DISPID event;
    bool newItem;
    Act act;
    const char16_t* status;  // what a post or put changes
  } rounds[] = {
      {"the post of a posted item, asked", kUpdatingItem, false, Act::kPost, u"Closed"},
      {"the post of a posted item, reported", kUpdateItem, false, Act::kPost, u"Reopen"},
      {"the post of a new item, reported", kAddItem, true, Act::kPost, u"New"},
      {"a removal, asked", kDeletingItem, false, Act::kRemove, nullptr},
      {"a removal, reported", kDeleteItem, false, Act::kRemove, nullptr},
      {"a read, asked", kGettingItemValue, false, Act::kRead, nullptr},
      {"a read, reported", kGetItemValue, false, Act::kRead, nullptr},
      {"a put, asked", kSettingItemValue, true, Act::kPut, u"Open"},
      {"a put, reported", kSetItemValue, true, Act::kPut, u"Open"},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.name);
    VARIANT key = Key(3);
    if (round.newItem) key.vt = VT_NULL;
    CComPtr<IDispatch> wrapper;
    ASSERT_EQ(factory_->get_Item(key, &wrapper), S_OK);
    CComPtr<IBaseField> item;
    ASSERT_EQ(wrapper->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&item)), S_OK);
    const std::shared_ptr<CQvBaseField> entity = static_cast<CBaseFieldObject*>(item.get())->Entity();
    if (round.act == Act::kPost) entity->SetFieldValueKeepOriginal(u"BG_STATUS", round.status);

    HandOffSink sink(round.event);
    const DWORD cookie = sink.AdviseOn(connection_.get());
    HRESULT result = E_FAIL;
    std::thread caller([&] {
      switch (round.act) {
        case Act::kPost:
          result = entity->PostEx(wrapper.get(), false, 0);
          break;
        case Act::kRemove:
          result = factory_->RemoveItems(Key(3), true);
          break;
        case Act::kRead: {
          VARIANT value;
          result = item->get_Field(CBstr(u"BG_STATUS"), &value);
          VariantClear(&value);
          break;
        }
        case Act::kPut: {
          VARIANT value;
          VariantInit(&value);
          CBstr(round.status).CopyToVariant(&value);
          result = item->put_Field(CBstr(u"BG_STATUS"), value);
          VariantClear(&value);
          break;
        }
      }
      sink.CallerDone();
    });
    EXPECT_NE(cookie, 0u);
    EXPECT_TRUE(sink.AwaitInside());
    const bool itemFree = FreeHere(entity->EntityLock());
    const bool factoryFree = FreeHere(factory_->FactoryLock());
    EXPECT_TRUE(itemFree);
    EXPECT_TRUE(factoryFree);
    if (itemFree && factoryFree) {
      // What a sink's helper would do: read the item, ask the factory.
      CBstr status;
      EXPECT_TRUE(SUCCEEDED(entity->GetFieldString(u"BG_STATUS", status)));
      CComPtr<IDispatch> other;
      EXPECT_EQ(factory_->get_Item(Key(4), &other), S_OK);
    }
    sink.LetGo();
    caller.join();
    EXPECT_EQ(result, S_OK);
    sink.Unadvise(connection_.get(), cookie);
  }
}

}  // namespace
}  // namespace qv::testing
