// What the server link asks of the connection that opened its session:
// the item events for the connection's sinks, the client's version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/variant.h"
#include "tests/client/connection/session/session_fixture.h"

namespace qv::testing {
namespace {

constexpr DISPID kOnAddingItem = 9;
constexpr DISPID kOnAddItem = 10;
constexpr DISPID kOnUpdateItem = 18;

class Owner : public ConnectionSession {};

// Each notification enters through the link, goes to the connection and from there to its sinks,
// which record id and arguments.
TEST_F(Owner, ItemEventsReachTheSinksAndTheFirstVetoStopsTheRound) {
  ASSERT_EQ(Bind(), S_OK);
  EventSink& first = sinks_[0];
  EventSink& second = sinks_[1];
  // The order of advising matters: first has to be asked before second for its veto to keep the
  // event from second.
  first.AdviseOn(connection_.get());
  second.AdviseOn(connection_.get());
  VARIANT item;
  VariantInit(&item);
  // The sink keeps arguments as text, so this VT_I4 value 5 is compared as "5" below.
  item.vt = VT_I4;
  item.lVal = 5;

  EXPECT_EQ(object_->Link().NotifyAddingItem(CBstr(u"BUG"), item), VARIANT_TRUE);
  object_->Link().NotifyAddItem(CBstr(u"BUG"), item);
  object_->Link().NotifyUpdateItem(CBstr(u"BUG"), item);
  EXPECT_EQ(second.Ids(), (std::vector<DISPID>{kOnAddingItem, kOnAddItem, kOnUpdateItem}));
  const std::vector<ReceivedEvent> events = first.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, kOnAddingItem);
  EXPECT_EQ(events[0].args, (std::vector<std::u16string>{u"BUG", u"5"}));

  first.Veto(kOnAddingItem);
  EXPECT_EQ(object_->Link().NotifyAddingItem(CBstr(u"TEST"), item), VARIANT_FALSE);
  // The vetoing sink recorded the event as well: three from the first round plus this one make
  // four.
  EXPECT_EQ(first.Ids().size(), 4u);
  EXPECT_EQ(second.Ids().size(), 3u) << "the sink after the veto is not asked";
}

TEST_F(Owner, TheSessionOpensWithTheClientsVersion) {
  std::u16string sent;
  // Takes the place of the fixture's handler and has to be set before Bind, which sends the
  // request.
  QV_FAKE_SERVER_ON(fake_, QvapiInitEx, [&](BSTR request, BSTR* answer) {
    sent = std::u16string(qv::BstrView(request));
    *answer = qv::AllocBstr(u"{}");
    return S_OK;
  });
  ASSERT_EQ(Bind(), S_OK);
  LONG major = -1, minor = -1, sub = -1, build = -1;
  ASSERT_EQ(object_->GetProductVersion(&major, &minor, &sub, &build), S_OK);
  // Minor and sub are joined without a dot: 12, 5 and 3 would give "12.53".
  const std::string version = std::to_string(major) + "." + std::to_string(minor) + std::to_string(sub);
  CFrec record{CBstr(sent)};
  record.ReadRecord();
  EXPECT_EQ(record.Get(u"ZEPH_VERSION").Str(), std::u16string(version.begin(), version.end()));
  EXPECT_EQ(record.GetLong(u"ZEPH_BUILD_NUMBER"), build);
  CComPtr<IDispatch> connection;
  ASSERT_EQ(object_->GetConnectionObject(&connection), S_OK);
  // Both sides are IDispatch pointers, so equality means the link hands out the very connection
  // that opened it.
  EXPECT_EQ(connection.get(), static_cast<IDispatch*>(connection_.get()));
}

}  // namespace
}  // namespace qv::testing
