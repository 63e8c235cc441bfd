// The version control of any versioned entity (its VC and VersionData
// objects), shown on tests at the gateway: the requests, the data cache the
// answers fill, the versions as historical entities, and the check before
// undoing another user's check-out.
#include <gtest/gtest.h>

#include "client/idl/entity_shared_faces.h"
#include "client/idl/factory_faces.h"
#include "client/core/link/server_call_text.h"
#include "tests/client/entities/libraries/version_control/version_control_fixture.h"

namespace qv::testing {
namespace {

// Exercises the version control that any versioned entity offers, using tests as the entities.
// Versioned finds the entity, and ControlOf and DataOf take from it the object that acts and the
// object that reports. The two are separate, so a change made through the first and seen through
// the second has passed through what they share. Versioned does not refresh the test as VcsOf
// does, so tests that alter the store do it before calling it.
class EntityVersionControl : public VersionControlAtTheGateway {
 protected:
  CComPtr<IVersionedEntity> Versioned(LONG id) {
    CComPtr<ITest3> test = TestOf(Tests(-1).get(), id);
    CComPtr<IVersionedEntity> versioned;
    if (test) test->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&versioned));
    return versioned;
  }
  // The entity must not be null. The result is null when there is no object or it lacks the
  // interface, so callers assert it before use.
  static CComPtr<IVersionControl> ControlOf(IVersionedEntity* entity) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(entity->get_VC(&object), S_OK);
    CComPtr<IVersionControl> vc;
    if (object) object->QueryInterface(IVersionControl::kIid, reinterpret_cast<void**>(&vc));
    return vc;
  }
  // Takes IUnknown because list items arrive as plain IDispatch pointers; an object that is not a
  // versioned entity gives null.
  static CComPtr<IVersionData> DataOf(IUnknown* entity) {
    CComPtr<IVersionedEntity> versioned;
    entity->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&versioned));
    CComPtr<IDispatch> object;
    if (versioned) {
      EXPECT_EQ(versioned->get_VersionData(&object), S_OK);
    }
    CComPtr<IVersionData> data;
    if (object) object->QueryInterface(IVersionData::kIid, reinterpret_cast<void**>(&data));
    return data;
  }
};

TEST_F(EntityVersionControl, CheckOutAndInKeepTheDataCacheInStepWithTheServer) {
  CComPtr<IVersionedEntity> test = Versioned(2);
  ASSERT_TRUE(test);
  CComPtr<IVersionControl> vc = ControlOf(test.get());
  ASSERT_TRUE(vc);
  // Taken before the check-out on purpose: the same object must report the new state later without
  // being fetched again.
  CComPtr<IVersionData> data = DataOf(test.get());
  ASSERT_TRUE(data);

  ASSERT_EQ(vc->CheckOut(Text(u"to rename")), S_OK);
  const CFrec out = LastSent(u"CheckOut");
  std::vector<std::u16string> names;
  for (int i = 0; i < out.GetCount(); ++i) names.push_back(out.GetNameAt(i).Str());
  // Four fields in this order, against the seven that the test's own IVCS2 object sends. No
  // version was named, and VERSION then goes out as -1.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"TABLE_NAME", u"OBJKEY", u"VERSION", u"COMMENTS"}));
  EXPECT_EQ(out.Get(u"TABLE_NAME").Str(), u"TEST");
  EXPECT_EQ(out.Get(u"OBJKEY").Str(), u"2");
  EXPECT_EQ(out.Get(u"VERSION").Str(), u"-1");
  // The entity reads the answer's fields from the cache.
  VARIANT_BOOL checkedOut = VARIANT_FALSE;
  ASSERT_EQ(data->get_IsCheckedOut(&checkedOut), S_OK);
  EXPECT_EQ(checkedOut, VARIANT_TRUE);
  BSTR by = nullptr;
  ASSERT_EQ(data->get_CheckedOutBy(&by), S_OK);
  EXPECT_EQ(Taken(by), u"alice");

  ASSERT_EQ(vc->CheckIn(Text(u"renamed")), S_OK);
  EXPECT_EQ(LastSent(u"CheckIn").Get(u"COMMENTS").Str(), u"renamed");
  LONG number = 0;
  ASSERT_EQ(data->get_VersionNumber(&number), S_OK);
  EXPECT_EQ(number, 2);
  ASSERT_EQ(data->get_IsCheckedOut(&checkedOut), S_OK);
  EXPECT_EQ(checkedOut, VARIANT_FALSE);
  VARIANT_BOOL current = VARIANT_FALSE;
  ASSERT_EQ(data->get_IsCurrent(&current), S_OK);
  EXPECT_EQ(current, VARIANT_TRUE);

  // The versions come back as historical entities, each with its number.
  CComPtr<IList> versions;
  ASSERT_EQ(vc->get_Versions(&versions), S_OK);
  EXPECT_EQ(LastSent(u"GetVersions").Get(u"VERSION_NUMBER").Str(), u"");
  LONG count = 0;
  ASSERT_EQ(versions->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(versions->get_Item(i, &item), S_OK);
    // The data object is all that is kept of the item, whose own reference is released on the next
    // line.
    CComPtr<IVersionData> old = DataOf(item.pdispVal);
    VariantClear(&item);
    ASSERT_TRUE(old);
    ASSERT_EQ(old->get_IsCurrent(&current), S_OK);
    // Holds for item 2 as well, although 2 is also the current number: a historical entity is
    // never current here, whatever its version.
    EXPECT_EQ(current, VARIANT_FALSE);
    ASSERT_EQ(old->get_VersionNumber(&number), S_OK);
    // Position and number agree, so the list runs from the oldest version to the newest.
    EXPECT_EQ(number, i);
  }
}

TEST_F(EntityVersionControl, AnotherUsersCheckOutIsUndoneOnlyWithTheRight) {
  requests_->SetCheckedOutBy(u"TEST", 3, u"bob");
  CComPtr<IVersionedEntity> test = Versioned(3);
  ASSERT_TRUE(test);
  CComPtr<IVersionControl> vc = ControlOf(test.get());
  ASSERT_TRUE(vc);
  // Refused by the client, as the empty request list shows. The refusal after the grant carries
  // the same code, so only the count of requests tells the two apart.
  EXPECT_EQ(vc->UndoCheckout(), static_cast<HRESULT>(0x80040000 + 1002));
  EXPECT_EQ(ErrorText(), u"Can't undo object that is checked out by other user");
  EXPECT_TRUE(Sent(u"UndoCheckout").empty());

  // The control object was made before the grant and is not fetched again, so the right has to be
  // looked up at the time of the call.
  GrantForceUndo();
  // The gateway still refuses an undo of a check-out the user does not
  // hold: the right only lets the request go.
  EXPECT_EQ(vc->UndoCheckout(), static_cast<HRESULT>(0x80040000 + 1002));
  EXPECT_EQ(Sent(u"UndoCheckout").size(), 1u);
}

TEST_F(EntityVersionControl, RelationsToBaselinesComeBackAsTheServerWroteThem) {
  requests_->AddVersion({u"TEST", 1, 2, u"Released", u"alice", {}, {}, u"7,8"});
  // The entity pointer is a temporary that is released at the end of this statement, so the
  // control must itself hold what it needs for the call below.
  CComPtr<IVersionControl> vc = ControlOf(Versioned(1).get());
  ASSERT_TRUE(vc);
  BSTR text = nullptr;
  ASSERT_EQ(vc->VersionsRelationsToBaselines(&text), S_OK);
  CFrec read{CBstr(Taken(text))};
  // The first record is already version 2: version 1 from SetUp belongs to no baseline and does
  // not come before it.
  ASSERT_EQ(read.ReadRecord(), 1);
  EXPECT_EQ(read.Get(u"VERSION_NUMBER").Str(), u"2");
  EXPECT_EQ(read.Get(u"BASELINES_IDS").Str(), u"7,8");
}

TEST_F(EntityVersionControl, StatusAndDatesAreReadAsTheColumnsHoldThem) {
  requests_->Update([](gateway::ProjectStore& store) {
    store.Update(u"TEST", 1, u"TS_VC_STATUS", u"checked_out");
    store.Update(u"TEST", 1, u"TS_VC_CHECKIN_DATE", u"2026-12-14 00:00:00");
    store.Update(u"TEST", 1, u"TS_VC_CHECKIN_TIME", u"10:30:00");
  });
  CComPtr<IVersionedEntity> test = Versioned(1);
  ASSERT_TRUE(test);
  CComPtr<IVersionData> data = DataOf(test.get());
  ASSERT_TRUE(data);
  // Starts as true so that a getter that wrote nothing would fail the check. The lower-case status
  // does not count as checked out, and SetUp left the test without a holder.
  VARIANT_BOOL checkedOut = VARIANT_TRUE;
  ASSERT_EQ(data->get_IsCheckedOut(&checkedOut), S_OK);
  EXPECT_EQ(checkedOut, VARIANT_FALSE);
  VARIANT date;
  VariantInit(&date);
  ASSERT_EQ(data->get_CheckInDate(&date), S_OK);
  ASSERT_EQ(date.vt, VT_DATE);
  // The time comes from the time column, not from the date column's tail.
  const double day = date.date - static_cast<double>(static_cast<long long>(date.date));
  // A VT_DATE counts days, with the time as the fraction: 10:30 is 10.5 / 24 = 0.4375, while the
  // midnight in the date column would give 0. The tolerance is under a tenth of a second.
  EXPECT_NEAR(day, 10.5 / 24, 1e-6);
}

// The gateway counts a parent's rows when the request names the parent, as
// the factory of an entity's children asks.
TEST_F(EntityVersionControl, TheGatewayCountsCheckOutsPerParent) {
  requests_->SetCheckedOutBy(u"TEST", 1, u"alice");
  requests_->SetCheckedOutBy(u"TEST", 2, u"bob");
  requests_->SetCheckedOutBy(u"TEST", 3, u"alice");
  // Three tests are checked out but the total is 2, because bob's is not counted for alice's
  // session. Her two split as one under parent 5 and one under 6; parent 7 has none and still
  // answers 0. The first pair spells out its type because the list's type cannot be deduced from
  // bare braces.
  for (const auto& [parent, expected] : {std::pair<LONG, LONG>{-1, 2}, {5, 1}, {6, 1}, {7, 0}}) {
    CFrec request;
    request.Add(u"TABLE_NAME", u"TEST");
    // -1 stands for no parent: the field is left out, not sent as -1.
    if (parent != -1) request.AddLong(u"PARENT_ID", parent);
    const qv::core::InText name{CBstr(u"GetCheckedOutCount")};
    const qv::core::InText sent(request.WriteText());
    qv::core::OutText received;
    ASSERT_EQ(connectionObject_->Link()->GenericFRecCall(name, sent, received.Out()), S_OK);
    CBstr answer;
    received.MoveTo(answer);
    CFrec read(answer);
    read.ReadRecord();
    EXPECT_EQ(read.GetLong(u"VC_CHECKED_OUT_COUNT"), expected) << "parent " << parent;
  }
}

}  // namespace
}  // namespace qv::testing
