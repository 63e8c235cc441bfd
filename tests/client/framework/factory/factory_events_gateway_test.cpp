// The connection's item events of a factory's removal and of the post of
// its items, through the real transport: a sink that refuses stops the
// removal or the post before anything is sent; the sinks learn afterwards
// what was removed, created or changed.
#include <gtest/gtest.h>

#include "client/idl/entity_base.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

constexpr DISPID kAddItem = 10, kDeletingItem = 11, kDeleteItem = 12, kUpdatingItem = 17, kUpdateItem = 18;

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

}  // namespace
}  // namespace qv::testing
