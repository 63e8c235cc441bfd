// A requirement's own coverage questions over real rows at the loopback
// gateway: the covering tests of the requirement or its sub-tree, the
// removal of tests from its coverage with the counts its answer carries,
// its coverage status counts and the covering tests of a requirement
// filter narrowed to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/idl/requirement_faces.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "tests/client/entities/requirements/coverage/coverage_fixture.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::testing {
namespace {

// Builds a zero-based safe array of VARIANTs. SafeArrayPutElement stores a copy of each element
// and takes its own reference on objects, so VariantClear on the returned array frees only the
// copies and leaves the caller's values as they were.
VARIANT Array(const std::vector<VARIANT>& values) {
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    SafeArrayPutElement(array.parray, &i, const_cast<VARIANT*>(&values[static_cast<std::size_t>(i)]));
  }
  return array;
}

// Wraps the pointer without AddRef, so the result borrows the caller's reference. It must not be
// passed to VariantClear on its own; the tests put it straight into Array, whose copy holds a
// counted reference.
VARIANT Object(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  return value;
}

// Reads each item's ID through IBaseField and returns the IDs sorted as text, so comparisons do
// not depend on the order of the list. A null list or a failing count gives an empty vector.
// Duplicates are kept, and an item that is no entity still adds an entry, so either one makes a
// comparison fail.
std::vector<std::u16string> IdsOf(IList* list) {
  std::vector<std::u16string> ids;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return ids;
  // Items of the list are numbered from 1, so the last index is the count itself.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    CComPtr<IBaseField> entity;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    }
    VARIANT id;
    VariantInit(&id);
    if (entity) entity->get_ID(&id);
    ids.push_back(CBstr::FromVariant(id));
    VariantClear(&id);
    VariantClear(&item);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

class ReqCoverageQueries : public CoverageAtTheGateway {
 protected:
  // Fetches the entity with type number 7 and asks it for IReq3. The result is null when there is
  // no entity or it lacks the interface, which is why each test asserts the pointer before using
  // it.
  CComPtr<IReq3> Req(LONG id) {
    CComPtr<IReq3> face;
    CComPtr<IDispatch> entity = Entity(7, id);
    if (entity) entity->QueryInterface(IReq3::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
};

TEST_F(ReqCoverageQueries, TheCoverListSelectsTheSubTreeOnlyForVariantTrue) {
  // Login 2 (path AAAAAB) is covered by 12; Password 3 below it by 13.
  Cover(2, 12, u"TEST");
  // Test 13 covers both 3 and 4, but only 3 lies below Login. The recursive list must therefore
  // hold 13 exactly once.
  Cover(3, 13, u"TEST");
  Cover(4, 13, u"TEST");
  CComPtr<IReq3> login = Req(2);
  ASSERT_TRUE(login);
  const struct {
    VARIANT_BOOL recursive;
    std::vector<std::u16string> tests;
    const char16_t* selection;
  } cases[] = {{VARIANT_TRUE, {u"12", u"13"}, u"AAAAAB*"},
               {VARIANT_FALSE, {u"12"}, u"RQ_REQ_ID"},
               // Only VARIANT_TRUE itself asks for the sub-tree.
               {1, {u"12"}, u"RQ_REQ_ID"}};
  // VARIANT_TRUE is -1, so the last case passes a nonzero value that differs from it and must
  // behave like VARIANT_FALSE. The selection text shows which question was sent: a path pattern
  // for the sub-tree, or the ID column for the requirement alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recursive);
    CComPtr<IList> list;
    ASSERT_EQ(login->GetCoverList(c.recursive, &list), S_OK) << qv::text::Utf16ToUtf8(Description());
    EXPECT_EQ(IdsOf(list.get()), c.tests);
    // Stops the test here when nothing was sent, because back() on an empty vector is undefined.
    ASSERT_FALSE(Sent(u"GetTestValue").empty());
    const std::u16string sent = Sent(u"GetTestValue").back();
    EXPECT_NE(sent.find(u"TEST-REQ"), std::u16string::npos);
    EXPECT_NE(sent.find(c.selection), std::u16string::npos);
    // The cached requirement takes its cover count from the list just read, so it follows the
    // cases: 2 after the recursive one, then 1 and 1.
    EXPECT_EQ(Requirement(2)->CoverCount(), static_cast<LONG>(c.tests.size()));
  }
  // The same list by an empty test filter is read afresh, not cached.
  const std::size_t before = Sent(u"GetTestValue").size();
  BSTR filter = qv::AllocBstr(u"");
  CComPtr<IList> list;
  const HRESULT hr = login->GetCoverListByFilter(filter, VARIANT_TRUE, &list);
  // Freed before the assertion, since a failing ASSERT leaves the function at once and would leak
  // the string.
  SysFreeString(filter);
  ASSERT_EQ(hr, S_OK) << qv::text::Utf16ToUtf8(Description());
  EXPECT_EQ(IdsOf(list.get()), (std::vector<std::u16string>{u"12", u"13"}));
  EXPECT_EQ(Sent(u"GetTestValue").size(), before + 1);
}

TEST_F(ReqCoverageQueries, ARemovalSendsTheTestsInOneRequestAndTellsTheCounts) {
  Cover(2, 12, u"TEST");
  Cover(2, 13, u"TEST");
  Cover(3, 13, u"TEST");
  CComPtr<IReq3> login = Req(2);
  CComPtr<IBaseField> loginFields = Item(2);
  CComPtr<IDispatch> test12 = Entity(10, 12);
  ASSERT_TRUE(login && loginFields && test12);
  // Both are read once before, so a refetch would show as a request.
  Read(loginFields.get(), u"COVER_COUNT");
  FieldOf(test12.get(), u"TEST_COVER_COUNT");
  // Taken after both reads above, so the totals already include the first fetches and any later
  // increase means a refetch.
  const std::size_t reqFetches = Sent(u"GetReqValue").size();
  const std::size_t testFetches = Sent(u"GetTestValue").size();
  // One test as an object, the other as a number.
  VARIANT tests = Array({Object(test12.get()), Long(13)});
  ASSERT_EQ(login->RemoveCoverage(tests, VARIANT_FALSE), S_OK) << qv::text::Utf16ToUtf8(Description());
  VariantClear(&tests);
  const CFrec sent = LastSent(u"RemoveReqCover");
  EXPECT_EQ(sent.Get(u"REQ").Str(), u"Y");
  EXPECT_EQ(sent.Get(u"ID").Str(), u"2");
  // The object is resolved to its ID and joined with the number into one comma-separated list, in
  // the order of the array.
  EXPECT_EQ(sent.Get(u"TESTID").Str(), u"12,13");
  // For VARIANT_FALSE the field is left out altogether rather than sent with a negative value.
  EXPECT_FALSE(sent.Exists(u"RECURSIVE"));
  // Event 11 reached the cached requirement and test; no object read again.
  EXPECT_EQ(Read(loginFields.get(), u"COVER_COUNT"), u"0");
  EXPECT_EQ(Read(loginFields.get(), u"RQ_REQ_STATUS"), u"Not Covered");
  EXPECT_EQ(FieldOf(test12.get(), u"TEST_COVER_COUNT"), u"0");
  // Unchanged totals prove that the new counts and status were applied to the cached objects from
  // the removal itself.
  EXPECT_EQ(Sent(u"GetReqValue").size(), reqFetches);
  EXPECT_EQ(Sent(u"GetTestValue").size(), testFetches);
  // Password 3 below Login keeps its coverage by 13.
  EXPECT_EQ(Read(Item(3).get(), u"COVER_COUNT"), u"1");
}

TEST_F(ReqCoverageQueries, ARecursiveRemovalNamesThePathOfTheSubTree) {
  Cover(2, 13, u"TEST");
  Cover(3, 13, u"TEST");
  CComPtr<IReq3> login = Req(2);
  ASSERT_TRUE(login);
  // A single value is accepted without an array around it, and text serves as an ID just as a
  // number does.
  VARIANT test = Text(u"13");
  // Any value but VARIANT_FALSE removes below as well.
  ASSERT_EQ(login->RemoveCoverage(test, 1), S_OK) << qv::text::Utf16ToUtf8(Description());
  VariantClear(&test);
  // The path goes out bare here, without the trailing star that the cover list puts in its
  // selection.
  EXPECT_EQ(LastSent(u"RemoveReqCover").Get(u"RECURSIVE").Str(), u"AAAAAB");
  EXPECT_EQ(Read(Item(3).get(), u"COVER_COUNT"), u"0");
}

TEST_F(ReqCoverageQueries, ARemovalOfWhatIsNoEntityOrNothingSendsNothing) {
  Cover(2, 12, u"TEST");
  CComPtr<IReq3> login = Req(2);
  ASSERT_TRUE(login);
  // The factory is an object, but no entity.
  CComPtr<IBaseFactory> factory = CoverageOf(7, 2);
  ASSERT_TRUE(factory);
  // The valid 12 comes first on purpose: one bad element refuses the whole call, so 12 must not be
  // removed on its own.
  VARIANT notAnEntity = Array({Long(12), Object(factory.get())});
  EXPECT_EQ(login->RemoveCoverage(notAnEntity, VARIANT_FALSE), ReqError(1283));
  EXPECT_EQ(Description(), u"Invalid object has been passed.");
  VariantClear(&notAnEntity);
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(login->RemoveCoverage(empty, VARIANT_FALSE), E_INVALIDARG);
  VARIANT refersToEmpty;
  VariantInit(&refersToEmpty);
  // A reference to an empty value must be followed and refused like the empty value itself. It
  // points at a local and owns nothing, so it needs no VariantClear.
  refersToEmpty.vt = VT_BYREF | VT_VARIANT;
  refersToEmpty.pvarVal = &empty;
  EXPECT_EQ(login->RemoveCoverage(refersToEmpty, VARIANT_FALSE), E_INVALIDARG);
  // The client's permission check refuses before anything is sent.
  customization_->failing = "CheckCanRemoveItem";
  // Set only now, so that the calls above fail for their arguments and not for the permission.
  customization_->failOn = ReqError(1421);
  VARIANT one = Long(12);
  EXPECT_EQ(login->RemoveCoverage(one, VARIANT_FALSE), ReqError(1421));
  // Checked once at the end, so it covers all four refused calls.
  EXPECT_TRUE(Sent(u"RemoveReqCover").empty());
}

TEST_F(ReqCoverageQueries, TheGatewayRefusesARemovalTheClientLetThrough) {
  // Keeps the ID of the stored row, so the end of the test can look up that very row.
  const long long kept = Cover(2, 12, u"TEST");
  requests_->SetCoverRemovalPermitted(false);
  CComPtr<IReq3> login = Req(2);
  ASSERT_TRUE(login);
  VARIANT one = Long(12);
  EXPECT_TRUE(FAILED(login->RemoveCoverage(one, VARIANT_FALSE)));
  EXPECT_EQ(Sent(u"RemoveReqCover").size(), 1u);
  // The request did go out, yet the row still names requirement 2, so the refusal left the stored
  // coverage in place.
  EXPECT_EQ(requests_->Stored(u"REQ_COVER", kept, u"RC_REQ_ID"), u"2");
}

TEST_F(ReqCoverageQueries, TheCoverageStatusCountsTheSubTreesRows) {
  Cover(2, 12, u"TEST");
  Cover(3, 13, u"TEST");
  Cover(3, 12, u"TEST");
  // The only row given another status. It belongs to requirement 4, so it would show up in the
  // counts if the summary reached beyond the path AAAAAB.
  const long long failed = Cover(4, 13, u"TEST");
  requests_->Update([&](gateway::ProjectStore& store) {
    store.Update(u"REQ_COVER", failed, u"RC_ENTITY_STATUS", u"Failed");
  });
  CComPtr<IReq3> login = Req(2);
  ASSERT_TRUE(login);
  CComPtr<IDispatch> object;
  ASSERT_EQ(login->get_ReqCoverageStatus(&object), S_OK) << qv::text::Utf16ToUtf8(Description());
  CComPtr<IReqCoverageStatus> status;
  ASSERT_EQ(object->QueryInterface(IReqCoverageStatus::kIid, reinterpret_cast<void**>(&status)), S_OK);
  const CFrec sent = LastSent(u"GetReqValue");
  EXPECT_EQ(sent.Get(u"COVERAGE_SUMMARY").Str(), u"Y");
  EXPECT_EQ(sent.Get(u"RQ_REQ_PATH").Str(), u"AAAAAB");
  // Logout 4's failed row lies outside Login's sub-tree.
  LONG count = -1;
  BSTR passed = qv::AllocBstr(u"Passed");
  BSTR failedName = qv::AllocBstr(u"Failed");
  // Rows are counted, not distinct tests: 2 with 12, 3 with 13 and 3 with 12 make 3, although only
  // two tests are involved. Each expected count also differs from the value left in the variable
  // before the call, so a call that wrote nothing would be noticed.
  EXPECT_EQ(status->get_SummaryStatus(passed, &count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(status->get_SummaryStatus(failedName, &count), S_OK);
  EXPECT_EQ(count, 0);
  SysFreeString(passed);
  SysFreeString(failedName);
  EXPECT_EQ(status->get_TotalSummaryNodes(&count), S_OK);
  EXPECT_EQ(count, 3);
}

TEST_F(ReqCoverageQueries, TheCoveringTestsOfAFilterAreNarrowedToTheRequirement) {
  // Both requests get an empty canned answer, since this test looks at what is sent and not at the
  // lists that come back.
  gateway_.Serve(u"GetCovarTestsByReqFilter", gateway::Answer().Text(u""));
  gateway_.Serve(u"GetCoverTestConfigsByReqFilter", gateway::Answer().Text(u""));
  CComPtr<IReq3> login = Req(2);
  ASSERT_TRUE(login);
  BSTR filter = qv::AllocBstr(u"");
  BSTR ids = qv::AllocBstr(u"12,13");
  CComPtr<IList> tests;
  EXPECT_EQ(login->GetCoverageTestsByReqFilter(filter, VARIANT_TRUE, &tests), S_OK)
      << qv::text::Utf16ToUtf8(Description());
  ASSERT_FALSE(Sent(u"GetCovarTestsByReqFilter").empty());
  // VARIANT_TRUE narrows the filter by the path pattern of the sub-tree, even though the caller's
  // own filter is empty.
  EXPECT_NE(Sent(u"GetCovarTestsByReqFilter").back().find(u"AAAAAB*"), std::u16string::npos);
  CComPtr<IList> configs;
  EXPECT_EQ(login->GetCoverageTestConfigsByTestIds(ids, VARIANT_FALSE, &configs), S_OK)
      << qv::text::Utf16ToUtf8(Description());
  const CFrec sent = LastSent(u"GetCoverTestConfigsByReqFilter");
  EXPECT_EQ(sent.Get(u"TEST_IDS").Str(), u"12,13");
  // With VARIANT_FALSE the narrowing names the requirement's ID column instead. It travels in IDS,
  // while the caller's test IDs pass unchanged in TEST_IDS.
  EXPECT_NE(sent.Get(u"IDS").Str().find(u"RQ_REQ_ID"), std::u16string::npos);
  SysFreeString(filter);
  SysFreeString(ids);
}

}  // namespace
}  // namespace qv::testing
