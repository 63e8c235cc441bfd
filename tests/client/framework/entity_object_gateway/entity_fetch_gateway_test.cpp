// Fetch and refresh of entities against the gateway's project store: one
// request per page of a list, the neighbours' records waiting in the
// project's data cache, the entity missing from its own answer, and the
// server's values read again after a refresh.
#include <gtest/gtest.h>

#include "client/core/module/module_settings.h"
#include "platform/text/utf.h"
#include "tests/client/framework/entity_object_gateway/entity_gateway_fixture.h"

namespace qv::testing {
namespace {

using EntityFetch = EntityAtTheGateway;

TEST_F(EntityFetch, AVirtualEntityIsNeverFetched) {
  auto entity = NewBug();
  EXPECT_EQ(Read(*entity, u"BG_STATUS"), u"");
  EXPECT_EQ(Read(*entity, u"BG_USER_01"), u"");
  EXPECT_EQ(Count(u"GetBugValue"), 0u);
}

TEST_F(EntityFetch, OneRequestServesAPageOfTheList) {
  const std::vector<long> list{1, 2, 3, 4, 5};
  auto first = Bug(1, list);
  EXPECT_EQ(Read(*first, u"BG_STATUS"), u"Open");
  auto calls = CallsOf(u"GetBugValue");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ItemOf(calls[0].TextInput(0), u"IDS"), u"1,2,3");
  EXPECT_EQ(ItemOf(calls[0].TextInput(0), u"FIELDS"), u"BG_STATUS,BG_SUMMARY,BG_VTS");
  EXPECT_EQ(ItemOf(calls[0].TextInput(0), u"NEW"), u"0");

  // The rest of the page reads what the first read cached.
  for (const long id : {2L, 3L}) {
    auto neighbour = Bug(id, list);
    EXPECT_EQ(Read(*neighbour, u"BG_SUMMARY"), u"Defect " + std::u16string(1, char16_t(u'0' + id)));
  }
  EXPECT_EQ(Count(u"GetBugValue"), 1u);

  // The next page is the next request; a lone entity asks for itself.
  auto fourth = Bug(4, list);
  EXPECT_EQ(Read(*fourth, u"BG_STATUS"), u"Reopen");
  auto lone = Bug(2);
  EXPECT_EQ(Read(*lone, u"BG_STATUS"), u"Fixed");
  calls = CallsOf(u"GetBugValue");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(ItemOf(calls[1].TextInput(0), u"IDS"), u"4,5");
  EXPECT_EQ(ItemOf(calls[2].TextInput(0), u"IDS"), u"2");
}

// An item seen in a version or a baseline names it in its fetch, by its
// number; its neighbours' records wait under keys of the same version or
// baseline, for the items seen there.
TEST_F(EntityFetch, TheKeysVersionOrBaselineTravelsWithTheFetch) {
  struct Case {
    const char16_t* suffix;
    const char16_t* named;
    const char16_t* number;
    const char16_t* absent;
  };
  const Case cases[] = {
      {u"~VERSION:3", u"VERSION_NUMBER", u"3", u"BASELINE_ID"},
      {u"~BASELINE:5", u"BASELINE_ID", u"5", u"VERSION_NUMBER"},
      {u"~VERSION:3~BASELINE:6", u"BASELINE_ID", u"6", u"VERSION_NUMBER"},
  };
  const std::u16string base = u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:";
  const std::vector<long> list{1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.suffix));
    auto first = Bug(base + u"1" + c.suffix, 1, list);
    EXPECT_EQ(Read(*first, u"BG_STATUS"), u"Open");
    const auto calls = CallsOf(u"GetBugValue");
    ASSERT_FALSE(calls.empty());
    const std::u16string request = calls.back().TextInput(0);
    EXPECT_EQ(ItemOf(request, u"IDS"), u"1,2,3");
    EXPECT_EQ(ItemOf(request, c.named), c.number);
    EXPECT_TRUE(Has(request, c.named));
    EXPECT_FALSE(Has(request, c.absent));

    auto second = Bug(base + u"2" + c.suffix, 2, list);
    EXPECT_EQ(Read(*second, u"BG_STATUS"), u"Fixed");
    EXPECT_EQ(CallsOf(u"GetBugValue").size(), calls.size());
  }

  // A lone item asks for its number; a plain id names no version, and the
  // records kept for a version are not its own.
  auto lone = Bug(base + u"2~VERSION:4", 2);
  EXPECT_EQ(Read(*lone, u"BG_STATUS"), u"Fixed");
  EXPECT_EQ(ItemOf(CallsOf(u"GetBugValue").back().TextInput(0), u"IDS"), u"2");
  const std::size_t before = Count(u"GetBugValue");
  auto plain = Bug(3);
  EXPECT_EQ(Read(*plain, u"BG_STATUS"), u"Closed");
  ASSERT_EQ(Count(u"GetBugValue"), before + 1);
  const std::u16string request = CallsOf(u"GetBugValue").back().TextInput(0);
  EXPECT_FALSE(Has(request, u"VERSION_NUMBER"));
  EXPECT_FALSE(Has(request, u"BASELINE_ID"));
}

TEST_F(EntityFetch, AnotherGroupOfACachedRecordAsksOnlyForThatGroup) {
  const std::vector<long> list{1, 2, 3};
  auto first = Bug(1, list);
  ASSERT_EQ(Read(*first, u"BG_STATUS"), u"Open");
  // The second entity's record waits with group 0 only: its group 1 field
  // is asked for alone, for the page.
  auto second = Bug(2, list);
  EXPECT_EQ(Read(*second, u"BG_USER_01"), u"u2");
  EXPECT_EQ(Read(*second, u"BG_STATUS"), u"Fixed");
  const auto calls = CallsOf(u"GetBugValue");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(ItemOf(calls[1].TextInput(0), u"FIELDS"), u"BG_USER_01");
  EXPECT_EQ(ItemOf(calls[1].TextInput(0), u"IDS"), u"1,2,3");
}

TEST_F(EntityFetch, AnAnswerWithoutTheEntityFailsAndKeepsItsNeighbours) {
  const std::vector<long> list{1, 9, 2};
  auto missing = Bug(9, list);
  EXPECT_EQ(Read(*missing, u"BG_STATUS"), u"1420: Item does not exist.");
  ASSERT_EQ(Count(u"GetBugValue"), 1u);
  EXPECT_FALSE(missing->IsFieldLoaded(u"BG_STATUS"));
  auto neighbour = Bug(2, list);
  EXPECT_EQ(Read(*neighbour, u"BG_STATUS"), u"Fixed");
  EXPECT_EQ(Count(u"GetBugValue"), 1u);
  // A failed read is tried again.
  EXPECT_EQ(Read(*missing, u"BG_STATUS"), u"1420: Item does not exist.");
  EXPECT_EQ(Count(u"GetBugValue"), 2u);
}

TEST_F(EntityFetch, AServerFailureIsTheReadsError) {
  gateway_.Serve(u"GetBugValue", gateway::Answer::Error(static_cast<int>(0x80040000u + 1002), u"Server busy"));
  auto entity = Bug(1);
  EXPECT_EQ(Read(*entity, u"BG_STATUS"), u"1002: Server busy");
  EXPECT_FALSE(entity->IsFieldLoaded(u"BG_STATUS"));
}

TEST_F(EntityFetch, AfterRefreshAReadGivesTheServersValue) {
  auto entity = Bug(1);
  ASSERT_EQ(Read(*entity, u"BG_STATUS"), u"Open");
  ASSERT_EQ(Put(*entity, u"BG_STATUS", u"Closed"), S_OK);
  ASSERT_TRUE(entity->IsFieldModified(u"BG_STATUS"));
  ChangeOnServer(1, u"BG_STATUS", u"Fixed");

  // The refresh lets go of the lock the change took.
  ASSERT_EQ(Count(u"ObjectLock"), 1u);
  EXPECT_EQ(fetchAndLock_->RefreshEntity(*entity, true, true), S_OK);
  EXPECT_EQ(Count(u"ObjectUnlock"), 1u);
  EXPECT_FALSE(entity->LockState().Locked());
  EXPECT_FALSE(entity->AnyModified());
  EXPECT_EQ(Read(*entity, u"BG_STATUS"), u"Fixed");
  EXPECT_EQ(Count(u"GetBugValue"), 2u);
}

TEST_F(EntityFetch, RefreshDropsOnlyARecordOlderThanTheRefreshRate) {
  const std::vector<long> list{1, 2};
  auto first = Bug(1, list);
  auto second = Bug(2, list);
  ASSERT_EQ(Read(*first, u"BG_STATUS"), u"Open");
  ChangeOnServer(2, u"BG_STATUS", u"Rejected");
  // Younger than the rate: the record that waits is still good.
  EXPECT_EQ(fetchAndLock_->RefreshEntity(*second, true, false), S_OK);
  EXPECT_EQ(Read(*second, u"BG_STATUS"), u"Fixed");
  EXPECT_EQ(Count(u"GetBugValue"), 1u);

  // The page read again leaves a record for the second entity, which then
  // grows older than the rate.
  ASSERT_EQ(fetchAndLock_->RefreshEntity(*first, false, false), S_OK);
  ASSERT_EQ(Read(*first, u"BG_STATUS"), u"Open");
  ASSERT_EQ(Count(u"GetBugValue"), 2u);
  clock_.Advance(std::chrono::seconds(qv::core::Settings().refreshRate + 1));
  EXPECT_EQ(fetchAndLock_->RefreshEntity(*second, true, false), S_OK);
  EXPECT_EQ(Read(*second, u"BG_STATUS"), u"Rejected");
  EXPECT_EQ(Count(u"GetBugValue"), 3u);
}

TEST_F(EntityFetch, RefreshingAFieldReadsItsGroupAgain) {
  auto entity = Bug(1);
  ASSERT_EQ(Read(*entity, u"BG_STATUS"), u"Open");
  ChangeOnServer(1, u"BG_SUMMARY", u"Changed");
  ASSERT_EQ(fetchAndLock_->RefreshEntityField(*entity, u"BG_SUMMARY"), S_OK);
  EXPECT_TRUE(entity->IsFieldLoaded(u"BG_STATUS"));
  EXPECT_EQ(Read(*entity, u"BG_SUMMARY"), u"Changed");
  EXPECT_EQ(Count(u"GetBugValue"), 2u);
}

}  // namespace
}  // namespace qv::testing
