// The item events of field reads and puts reach the connection's sinks,
// which may refuse them.
#include <gtest/gtest.h>

#include "client/core/connection/connection.h"
#include "platform/com/activation.h"
#include "client/framework/entity_object/item_events.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/client/framework/entity_object/entity_fixture.h"

namespace qv::testing {
namespace {

class ItemEventsTest : public EntityTest {
 protected:
  // COM is initialised before the connection is created, and the sink is advised before any event
  // can be raised. The services get a plain pointer to the event source, which the fixture owns.
  ItemEventsTest() {
    CoInitializeEx(nullptr, 0);
    CComObject<CQvConnection>* object = nullptr;
    EXPECT_EQ(CComObject<CQvConnection>::CreateInstance(&object), S_OK);
    connection_ = CComPtr<IQvConnection13>(object);
    sink.AdviseOn(connection_.get());
    events_ = std::make_unique<CConnectionItemEvents>(*object);
    services.connectionEvents = events_.get();
  }
  // The event source was built on the connection, so it goes first, and the connection is released
  // before COM is shut down. Left to the members' own destructors, both would go only after
  // CoUninitialize.
  ~ItemEventsTest() override {
    events_.reset();
    connection_.Release();
    CoUninitialize();
  }

  EventSink sink{DIID__DIZephEvents};
  // Any automation object stands for the item.
  EventSink item{IID_IDispatch};

 private:
  CComPtr<IQvConnection13> connection_;
  std::unique_ptr<CConnectionItemEvents> events_;
};

constexpr DISPID kSetting = 13, kSet = 14, kGetting = 15, kGet = 16;

TEST_F(ItemEventsTest, AReadAndAPutRaiseTheirEventsWithTheItemsTableAndField) {
  auto entity = Make();
  VARIANT value;
  ASSERT_EQ(entity->get_Field(u"BG_STATUS", &value, &item), S_OK);
  VariantClear(&value);
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Open", &item), S_OK);
  // Each operation raises a pair, the asking event before the telling one. Entries 1 and 3 are
  // therefore the Get and the Set, whose last argument is the value read or stored.
  EXPECT_EQ(sink.Ids(), (std::vector<DISPID>{kGetting, kGet, kSetting, kSet}));
  const std::vector<ReceivedEvent> events = sink.Events();
  EXPECT_EQ(events[1].args, (std::vector<std::u16string>{u"BUG", u"<object>", u"BG_STATUS", u"New"}));
  EXPECT_EQ(events[3].args, (std::vector<std::u16string>{u"BUG", u"<object>", u"BG_STATUS", u"Open"}));
}

TEST_F(ItemEventsTest, ASinkRefusingAPutOrAReadDisablesIt) {
  auto entity = Make();
  sink.Veto(kSetting);
  EXPECT_EQ(Error(Put(*entity, u"BG_STATUS", u"Open", &item)),
            std::make_pair(1800u, std::u16string(u"This method is disabled by event handler.")));
  // The refusal comes before the entity is locked on the server, so there is no lock to give back.
  EXPECT_EQ(services.locks, 0);
  VARIANT value;
  ASSERT_EQ(entity->get_Field(u"BG_STATUS", &value, &item), S_OK);
  EXPECT_EQ(CBstr::FromVariant(value), u"New");
  VariantClear(&value);

  sink.Veto(kGetting);
  EXPECT_EQ(Error(entity->get_Field(u"BG_STATUS", &value, &item)).first, 1800u);
  // A refused operation leaves only its asking event: kSetting without kSet, then the full pair of
  // the read that passed, then kGetting alone.
  EXPECT_EQ(sink.Ids(), (std::vector<DISPID>{kSetting, kGetting, kGet, kGetting}));
}

}  // namespace
}  // namespace qv::testing
