/*
 * Checks the status count objects by filling them directly through their setters and reading them
 * back through their COM getters, with no gateway or project involved. One template fills both
 * kinds of object, so each test starts from the same numbers: 4 passed, 2 not covered, 6 nodes in
 * total and requirement 12. A test owns the one reference the filler hands out and gives it up
 * with Release at its end.
 */
#include "client/entities/requirements/summary/status_objects.h"

#include <gtest/gtest.h>

#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"

namespace {

template <class Class>
CComObject<Class>* Filled() {
  CComObject<Class>* made = nullptr;
  EXPECT_EQ(CComObject<Class>::CreateInstance(&made), S_OK);
  // CreateInstance leaves the reference count at zero; without this reference, the first Release
  // after a QueryInterface would destroy the object under the test.
  made->AddRef();
  made->SetStatusCount(CBstr(u"Passed"), 4);
  made->SetStatusCount(CBstr(u"Not Covered"), 2);
  made->SetTotalSummaryNodes(6);
  made->SetReqId(12);
  return made;
}

LONG CountOf(IReqSummaryStatus* summary, const char16_t* name, HRESULT expected = S_OK) {
  BSTR text = qv::AllocBstr(name);
  // Starts at -1 so that a getter which reports success without writing cannot pass for a count of
  // zero.
  LONG count = -1;
  EXPECT_EQ(summary->get_SummaryStatus(text, &count), expected);
  SysFreeString(text);
  return count;
}

TEST(ReqStatusCounts, NamesAreMatchedExactlyAndAMissIsZeroWithSuccess) {
  CComObject<CQvReqSummaryStatus>* summary = Filled<CQvReqSummaryStatus>();
  const struct {
    const char16_t* name;
    LONG count;
  } cases[] = {{u"Passed", 4}, {u"Not Covered", 2}, {u"passed", 0}, {u"NOT COVERED", 0},
               {u"Failed", 0}, {u"Pass", 0},       {u"", 0}};
  for (const auto& c : cases) EXPECT_EQ(CountOf(summary, c.name), c.count);
  // A null name is the empty name.
  LONG count = -1;
  EXPECT_EQ(summary->get_SummaryStatus(nullptr, &count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(summary->get_TotalSummaryNodes(&count), S_OK);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(summary->get_ReqID(&count), S_OK);
  EXPECT_EQ(count, 12);
  // A null out slot is refused, not written.
  EXPECT_EQ(summary->get_SummaryStatus(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(summary->get_TotalSummaryNodes(nullptr), E_POINTER);
  EXPECT_EQ(summary->get_ReqID(nullptr), E_POINTER);
  summary->Release();
}

TEST(ReqStatusCounts, PossibleStatusesAreTheFillersAnswerAndFailWithoutOne) {
  CComObject<CQvReqCoverageStatus>* coverage = Filled<CQvReqCoverageStatus>();
  // A junk pointer, so the null check after the failed call shows that the getter cleared the slot
  // rather than left it alone.
  IList* list = reinterpret_cast<IList*>(0x1);
  EXPECT_EQ(coverage->get_PossibleStatuses(&list), E_FAIL);
  EXPECT_EQ(list, nullptr);
  // Counts the calls of the filler: one read of the list must ask it once.
  int asked = 0;
  coverage->SetPossibleStatuses([&asked](IList** out) {
    ++asked;
    return CVariantList::CreateList(out);
  });
  EXPECT_EQ(coverage->get_PossibleStatuses(&list), S_OK);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(asked, 1);
  list->Release();
  EXPECT_EQ(coverage->get_PossibleStatuses(nullptr), E_POINTER);
  LONG total = 0;
  EXPECT_EQ(coverage->get_TotalSummaryNodes(&total), S_OK);
  EXPECT_EQ(total, 6);
  // The coverage status has no requirement id.
  CComPtr<IReqSummaryStatus> summary;
  EXPECT_EQ(coverage->QueryInterface(IReqSummaryStatus::kIid, reinterpret_cast<void**>(&summary)), E_NOINTERFACE);
  coverage->Release();
}

}  // namespace
