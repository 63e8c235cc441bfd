// The grouping manager as scripts use it, through IDispatch: the grouping
// text, the columns, the grouped request it sends through its factory, the
// groups the answer gives and when its lists are dropped.
#include "client/framework/grouping/grouping_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/framework/filter_objects/filter_fixture.h"
#include "tests/client/framework/grouping/grouping_fakes.h"

namespace qv::testing {
namespace {

// A failure HRESULT of the interface facility with the client's error number in the low 16 bits:
// 5100 is 0x13EC, so the whole is 0x800413EC.
constexpr HRESULT kBadFormat = static_cast<HRESULT>(0x80040000u | 5100u);

// The tests reach the manager through IDispatch and ask for a typed interface where the exact
// HRESULT counts or the member belongs to another interface. The factory is shared with the
// manager, so what was sent, cached and removed can still be read after the manager is gone.
class GroupingManagerTest : public FilterObjectTest {
 protected:
  GroupingManagerTest() { EXPECT_EQ(CreateGroupingManager(groupingFactory, &manager), S_OK); }

  HRESULT PutText(const char16_t* text) {
    // Cleared first, so that a case cannot pass on the error left by the one before it. A failing
    // put returns DISP_E_EXCEPTION, and the manager's own code is in dispError.scode.
    dispError = {};
    return com::PutProperty(manager.get(), u"Text", Var(text).v, {}, &dispError);
  }
  std::u16string GetText() {
    Var text;
    EXPECT_EQ(com::GetProperty(manager.get(), u"Text", &text.v), S_OK);
    return CBstr::FromVariant(text.v);
  }
  // Group is an indexed property: the column name goes in as the argument and the order as the
  // value.
  HRESULT PutGroup(const char16_t* name, LONG order) {
    Var key(name);
    return com::PutProperty(manager.get(), u"Group", Var(order).v, std::span<const VARIANT>(&key.v, 1));
  }
  // The order of a column read through the manager's own face, which tells
  // S_FALSE for a column that is not there.
  HRESULT GetGroup(const char16_t* name, LONG* order) {
    CComPtr<IGroupingManager> face;
    EXPECT_EQ(manager->QueryInterface(IID_IGroupingManager, reinterpret_cast<void**>(&face)), S_OK);
    return face->get_Group(CBstr(name), order);
  }
  LONG Group(const char16_t* name) {
    // Starts at a value no test expects, so a getter that succeeds without writing the order is
    // caught. The -9 in TotalCount and FirstItemIndex serves the same end.
    LONG order = -7;
    EXPECT_EQ(GetGroup(name, &order), S_OK) << std::string(name, name + std::char_traits<char16_t>::length(name));
    return order;
  }
  bool IsClear() {
    Var clear;
    EXPECT_EQ(com::CallMethod(manager.get(), u"IsClear", {}, &clear.v), S_OK);
    // An answer of another type than VT_BOOL counts as not clear.
    return clear.v.vt == VT_BOOL && clear.v.boolVal == VARIANT_TRUE;
  }
  // A list member of the manager or of an item; null when it answers none.
  static CComPtr<IDispatch> ListOf(IDispatch* object, const char16_t* member, bool method, HRESULT* hr = nullptr) {
    Var list;
    // GroupList and ItemList are methods on the manager but properties on a group item, so the
    // caller has to say which kind it asks for.
    const HRESULT got = method ? com::CallMethod(object, member, {}, &list.v) : com::GetProperty(object, member, &list.v);
    if (hr) *hr = got;
    CComPtr<IDispatch> result;
    // The smart pointer takes a reference of its own, which keeps the object alive once the local
    // variant is gone.
    if (list.v.vt == VT_DISPATCH) result = list.v.pdispVal;
    return result;
  }
  static LONG Count(IDispatch* list) {
    Var count;
    EXPECT_EQ(com::GetProperty(list, u"Count", &count.v), S_OK);
    return count.v.lVal;
  }
  // Items are numbered from 1. An item that is not an object gives null, so this is for lists of
  // groups; Keys reads lists of entities.
  static CComPtr<IDispatch> At(IDispatch* list, LONG index) {
    Var at(index);
    Var item;
    EXPECT_EQ(com::GetProperty(list, u"Item", &item.v, std::span<const VARIANT>(&at.v, 1)), S_OK);
    CComPtr<IDispatch> result;
    if (item.v.vt == VT_DISPATCH) result = item.v.pdispVal;
    return result;
  }
  static std::vector<LONG> Keys(IDispatch* list) {
    std::vector<LONG> keys;
    for (LONG i = 1; i <= Count(list); ++i) {
      Var at(i);
      Var item;
      EXPECT_EQ(com::GetProperty(list, u"Item", &item.v, std::span<const VARIANT>(&at.v, 1)), S_OK);
      keys.push_back(item.v.lVal);
    }
    return keys;
  }
  static std::u16string Text(IDispatch* item, const char16_t* member) {
    Var value;
    EXPECT_EQ(com::GetProperty(item, member, &value.v), S_OK);
    return CBstr::FromVariant(value.v);
  }
  static LONG Number(IDispatch* item, const char16_t* member) {
    Var value;
    EXPECT_EQ(com::GetProperty(item, member, &value.v), S_OK);
    return value.v.lVal;
  }
  template <class I>
  static CComPtr<I> FaceOf(IUnknown* object) {
    CComPtr<I> face;
    EXPECT_EQ(object->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&face)), S_OK);
    return face;
  }
  static LONG TotalCount(IDispatch* object) {
    LONG total = -9;
    EXPECT_EQ(FaceOf<ISupportTotalCount>(object)->get_TotalCount(&total), S_OK);
    return total;
  }
  // The first item index is the place, counted from 1, of the group's first entity in the whole
  // entity list of the answer.
  static LONG FirstItemIndex(IDispatch* item) {
    LONG first = -9;
    EXPECT_EQ(FaceOf<_IGroupingItemInternal>(item)->get_FirstItemIndex(&first), S_OK);
    return first;
  }
  HRESULT Call(const char16_t* member) { return com::CallMethod(manager.get(), member, {}, nullptr); }

  std::shared_ptr<FakeGroupingFactory> groupingFactory = std::make_shared<FakeGroupingFactory>();
  CComPtr<IDispatch> manager;
  com::DispatchError dispError;
};

// ---- the grouping text -------------------------------------------------------

TEST_F(GroupingManagerTest, TheGroupingTextSetsTheColumnsWithConsecutiveOrders) {
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<std::pair<const char16_t*, LONG>> groups;  // order 0: no such column
  };
  // In the first case A and B share order 5 and C has 9. B comes later in the text and goes first,
  // so B gets 1, A gets 2 and C closes the gap at 3. In the case with a repeated column, A ends
  // with 3 and B with 2, so B becomes 1 and A becomes 2.
  const Case cases[] = {
      {"shared and gapped orders",
       u"[Grouping]" + Records({{{u"ColumnName", u"A"}, {u"GroupOrder", u"5"}},
                                {{u"ColumnName", u"B"}, {u"GroupOrder", u"5"}},
                                {{u"ColumnName", u"C"}, {u"GroupOrder", u"9"}}}),
       {{u"A", 2}, {u"B", 1}, {u"C", 3}}},
      {"orders that already run stay",
       u"[Grouping]" + Records({{{u"ColumnName", u"B"}, {u"GroupOrder", u"2"}},
                                {{u"ColumnName", u"A"}, {u"GroupOrder", u"1"}}}),
       {{u"A", 1}, {u"B", 2}}},
      {"order 0, no order, no name and an empty record are skipped",
       u"[Grouping]" + Records({{{u"ColumnName", u"A"}, {u"GroupOrder", u"0"}},
                                {{u"ColumnName", u"B"}},
                                {{u"ColumnName", u"  "}, {u"GroupOrder", u"1"}},
                                {},
                                {{u"ColumnName", u"C"}, {u"GroupOrder", u"4"}}}),
       {{u"A", 0}, {u"B", 0}, {u"C", 1}}},
      {"a column given twice keeps its last order, letter case ignored (3 and 2 then run 2 and 1)",
       u"[Grouping]" + Records({{{u"ColumnName", u"A"}, {u"GroupOrder", u"1"}},
                                {{u"ColumnName", u"B"}, {u"GroupOrder", u"2"}},
                                {{u"ColumnName", u"a"}, {u"GroupOrder", u"3"}}}),
       {{u"A", 2}, {u"B", 1}}},
      {"what comes before the marker is dropped",
       u"{ColumnName:X,GroupOrder:1}[Grouping]" + Records({{{u"ColumnName", u"A"}, {u"GroupOrder", u"1"}}}),
       {{u"A", 1}, {u"X", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(PutGroup(u"OLD", 1), S_OK);  // replaced by every text
    ASSERT_EQ(PutText(c.text.c_str()), S_OK);
    // Set to -1 so that the check for 0 below proves the getter writes the order even when it
    // answers S_FALSE.
    LONG order = -1;
    EXPECT_EQ(GetGroup(u"OLD", &order), S_FALSE);
    EXPECT_EQ(order, 0);
    for (const auto& [name, expected] : c.groups) {
      if (expected == 0) {
        EXPECT_EQ(GetGroup(name, &order), S_FALSE);
      } else {
        EXPECT_EQ(Group(name), expected);
      }
    }
  }
}

TEST_F(GroupingManagerTest, TheTextWritesTheGroupedColumnsInNameOrder) {
  ASSERT_EQ(PutText((u"[Grouping]" + Records({{{u"ColumnName", u"B"}, {u"GroupOrder", u"2"}},
                                              {{u"ColumnName", u"A"}, {u"GroupOrder", u"1"}}}))
                        .c_str()),
            S_OK);
  // Z becomes a column but is not grouped by, so the written text has to leave it out. B was given
  // before A, and the text must still list A first.
  ASSERT_EQ(PutGroup(u"Z", 0), S_OK);
  const std::u16string written = u"[Grouping]" + Records({{{u"ColumnName", u"A"}, {u"GroupOrder", u"1"}},
                                                          {{u"ColumnName", u"B"}, {u"GroupOrder", u"2"}}});
  EXPECT_EQ(GetText(), written);
  // What it writes reads back to the same columns.
  ASSERT_EQ(PutText(written.c_str()), S_OK);
  EXPECT_EQ(GetText(), written);
}

TEST_F(GroupingManagerTest, ATextWithoutTheMarkerOrGarbledAfterItChangesNothing) {
  ASSERT_EQ(PutGroup(u"A", 1), S_OK);
  // The first text has no marker and the second has it in the wrong letter case. The third holds a
  // good record for B before one whose quote never closes; B must not appear afterwards, so a text
  // is applied as a whole or not at all.
  const std::u16string bad[] = {
      Records({{{u"ColumnName", u"B"}, {u"GroupOrder", u"1"}}}),
      u"[grouping]" + Records({{{u"ColumnName", u"B"}, {u"GroupOrder", u"1"}}}),
      u"[Grouping]{ColumnName:B,GroupOrder:1}{ColumnName:\"C",
  };
  for (const std::u16string& text : bad) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(PutText(text.c_str()), DISP_E_EXCEPTION);
    EXPECT_EQ(dispError.scode, kBadFormat);
    EXPECT_EQ(dispError.description, u"Bad filter format.");
    EXPECT_EQ(Group(u"A"), 1);
    LONG order = 0;
    EXPECT_EQ(GetGroup(u"B", &order), S_FALSE);
  }
}

TEST_F(GroupingManagerTest, AnEmptyTextClearsTheColumns) {
  ASSERT_EQ(PutGroup(u"A", 1), S_OK);
  // An empty text has no marker either, but it is accepted and stands for no columns.
  ASSERT_EQ(PutText(u""), S_OK);
  EXPECT_TRUE(IsClear());
  EXPECT_EQ(GetText(), u"[Grouping]");
}

TEST_F(GroupingManagerTest, AColumnOfOrderZeroStaysButIsNotGroupedBy) {
  EXPECT_TRUE(IsClear());
  ASSERT_EQ(PutGroup(u"A", 0), S_OK);
  // IsClear asks whether there are columns at all, not whether one of them is grouped by.
  EXPECT_FALSE(IsClear());
  EXPECT_EQ(Group(u"A"), 0);
  EXPECT_EQ(GetText(), u"[Grouping]");
  ASSERT_EQ(Call(u"Refresh"), S_OK);
  ASSERT_EQ(groupingFactory->sent.size(), 1u);
  // Refresh puts [force_refresh], 15 characters, before the request. It has to be cut off here,
  // because Columns answers an empty vector for any text that does not start with GROUPING.
  EXPECT_TRUE(FakeGroupingFactory::Columns(groupingFactory->sent[0].substr(15)).empty());
  ASSERT_EQ(Call(u"Clear"), S_OK);
  EXPECT_TRUE(IsClear());
}

// ---- the grouped request and its groups --------------------------------------

TEST_F(GroupingManagerTest, WithoutColumnsThereAreNoGroupsAndNothingIsSent) {
  // Starts as a failure, so the S_OK checked below must come from the call: having no groups is a
  // success without a list.
  HRESULT hr = E_FAIL;
  EXPECT_FALSE(ListOf(manager.get(), u"GroupList", true, &hr));
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(groupingFactory->sent.empty());
}

TEST_F(GroupingManagerTest, TheRequestCarriesTheFilterAndTheColumnsByOrder) {
  ASSERT_EQ(Put(u"Filter", Var(u"Open"), u"BG_STATUS"), S_OK);
  ASSERT_EQ(com::PutProperty(manager.get(), u"Filter", [&] {
              VARIANT v;
              VariantInit(&v);
              v.vt = VT_DISPATCH;
              // The pointer is borrowed: no reference is added and the variant is not cleared
              // afterwards, as the fixture's filter keeps the object alive during the call.
              v.pdispVal = filter.get();
              return v;
            }()),
            S_OK);
  // The column of order 2 is put before the one of order 1, so the request can match only if it is
  // sorted by order. BG_SUMMARY with order 0 has to stay out of it.
  ASSERT_EQ(PutGroup(u"BG_STATUS", 2), S_OK);
  ASSERT_EQ(PutGroup(u"BG_PRIORITY", 1), S_OK);
  ASSERT_EQ(PutGroup(u"BG_SUMMARY", 0), S_OK);
  ASSERT_TRUE(ListOf(manager.get(), u"GroupList", true));

  BSTR filterText = nullptr;
  ASSERT_EQ(Face<IQvFilter2>()->get__Text(&filterText), S_OK);
  // The expected column records are built with the record writer, so that the quoting of one
  // record text nested inside another is the writer's and not typed by hand.
  CFrec columns;
  columns.Add(u"FIELD", u"BG_PRIORITY");
  columns.Add(u"ORDER", u"1");
  columns.Add(u"DIRECTION", u"0");
  columns.EndRecord();
  columns.Add(u"FIELD", u"BG_STATUS");
  columns.Add(u"ORDER", u"2");
  columns.Add(u"DIRECTION", u"0");
  columns.EndRecord();
  CFrec request;
  request.Add(u"FILTER", CBstr(filterText, false));
  request.Add(u"GROUPING", columns.GetText());
  ASSERT_EQ(groupingFactory->sent.size(), 1u);
  EXPECT_EQ(groupingFactory->sent[0], u"GROUPING" + request.WriteText().Str());

  // The filter is handed back as the filter itself.
  const CComPtr<IDispatch> kept = ListOf(manager.get(), u"Filter", false);
  ASSERT_TRUE(kept);
  // Both sides are asked for the same interface before comparing, since one COM object may have
  // different pointers for different interfaces.
  EXPECT_EQ(FaceOf<IQvFilter2>(kept.get()).get(), Face<IQvFilter2>().get());
}

TEST_F(GroupingManagerTest, OnlyAFilterObjectIsTakenAsTheFilter) {
  VARIANT notAFilter;
  VariantInit(&notAFilter);
  notAFilter.vt = VT_DISPATCH;
  notAFilter.pdispVal = manager.get();
  // The manager itself serves as an object that is not a filter. Calling the typed interface shows
  // E_INVALIDARG directly, and a null filter is refused in the same way.
  EXPECT_EQ(FaceOf<IGroupingManager>(manager.get())->put_Filter(manager.get()), E_INVALIDARG);
  EXPECT_EQ(FaceOf<IGroupingManager>(manager.get())->put_Filter(nullptr), E_INVALIDARG);
  EXPECT_FALSE(ListOf(manager.get(), u"Filter", false));
}

TEST_F(GroupingManagerTest, TheDeepestGroupsCountTheirEntitiesAndFollowEachOther) {
  ASSERT_EQ(PutGroup(u"BG_STATUS", 1), S_OK);
  // The group records come first and the entities follow in the order of the groups. Open takes
  // the first 3 entities, so Closed starts at 1 + 3 = 4 and takes 2. Closed states a total of 40
  // although just 2 entities came; Open states none, so its total is its count, 3.
  groupingFactory->answer = Records({{{u"BG_STATUS", u"Open"}, {u"COUNT", u"3"}},
                                     {{u"BG_STATUS", u"Closed"}, {u"COUNT", u"2"}, {u"TOTAL_RESULTS_COUNT", u"40"}},
                                     {{u"ID", u"11"}}, {{u"ID", u"12"}}, {{u"ID", u"13"}},
                                     {{u"ID", u"21"}}, {{u"ID", u"22"}}});
  const CComPtr<IDispatch> groups = ListOf(manager.get(), u"GroupList", true);
  ASSERT_TRUE(groups);
  ASSERT_EQ(Count(groups.get()), 2);
  const CComPtr<IDispatch> open = At(groups.get(), 1);
  const CComPtr<IDispatch> closed = At(groups.get(), 2);
  EXPECT_EQ(Text(open.get(), u"FieldName"), u"BG_STATUS");
  EXPECT_EQ(Text(open.get(), u"FieldValue"), u"Open");
  EXPECT_EQ(Number(open.get(), u"ItemCount"), 3);
  EXPECT_EQ(TotalCount(open.get()), 3);
  EXPECT_EQ(FirstItemIndex(open.get()), 1);
  EXPECT_EQ(Number(closed.get(), u"ItemCount"), 2);
  EXPECT_EQ(TotalCount(closed.get()), 40);
  EXPECT_EQ(FirstItemIndex(closed.get()), 4);
  // A group of the last column has no groups below it, which is again S_OK without a list.
  HRESULT hr = E_FAIL;
  EXPECT_FALSE(ListOf(open.get(), u"GroupList", false, &hr));
  EXPECT_EQ(hr, S_OK);

  const CComPtr<IDispatch> openItems = ListOf(open.get(), u"ItemList", false);
  ASSERT_TRUE(openItems);
  EXPECT_EQ(Keys(openItems.get()), (std::vector<LONG>{11, 12, 13}));
  EXPECT_EQ(TotalCount(openItems.get()), 3);
  const CComPtr<IDispatch> closedItems = ListOf(closed.get(), u"ItemList", false);
  EXPECT_EQ(Keys(closedItems.get()), (std::vector<LONG>{21, 22}));
  EXPECT_EQ(TotalCount(closedItems.get()), 40);
  // Built once: the same list again.
  EXPECT_EQ(ListOf(open.get(), u"ItemList", false).get(), openItems.get());
  // The entities of both groups were cut from the answer already received, so reading them must
  // not send another request.
  EXPECT_EQ(groupingFactory->sent.size(), 1u);
}

TEST_F(GroupingManagerTest, UpperGroupsHoldTheGroupsOfTheNextColumn) {
  ASSERT_EQ(PutGroup(u"BG_STATUS", 1), S_OK);
  ASSERT_EQ(PutGroup(u"BG_PRIORITY", 2), S_OK);
  // "Open" and "open" differ in letter case alone and form one group. It holds 3 + 2 = 5 entities,
  // and its total is 3 + 5 = 8, as the first record has no total and counts its 3. Low starts at 1
  // + 3 = 4 and the High group under Closed at 1 + 5 = 6.
  groupingFactory->answer =
      Records({{{u"BG_STATUS", u"Open"}, {u"BG_PRIORITY", u"High"}, {u"COUNT", u"3"}},
               {{u"BG_STATUS", u"open"}, {u"BG_PRIORITY", u"Low"}, {u"COUNT", u"2"}, {u"TOTAL_RESULTS_COUNT", u"5"}},
               {{u"BG_STATUS", u"Closed"}, {u"BG_PRIORITY", u"High"}, {u"COUNT", u"1"}},
               {{u"ID", u"1"}}, {{u"ID", u"2"}}, {{u"ID", u"3"}}, {{u"ID", u"4"}}, {{u"ID", u"5"}}, {{u"ID", u"6"}}});
  const CComPtr<IDispatch> groups = ListOf(manager.get(), u"GroupList", true);
  ASSERT_TRUE(groups);
  ASSERT_EQ(Count(groups.get()), 2);
  const CComPtr<IDispatch> open = At(groups.get(), 1);
  EXPECT_EQ(Number(open.get(), u"ItemCount"), 5);
  EXPECT_EQ(TotalCount(open.get()), 8);
  const CComPtr<IDispatch> openGroups = ListOf(open.get(), u"GroupList", false);
  ASSERT_TRUE(openGroups);
  ASSERT_EQ(Count(openGroups.get()), 2);
  EXPECT_NE(ListOf(open.get(), u"GroupList", false).get(), openGroups.get());  // a fresh copy each time
  const CComPtr<IDispatch> low = At(openGroups.get(), 2);
  EXPECT_EQ(Text(low.get(), u"FieldName"), u"BG_PRIORITY");
  EXPECT_EQ(Text(low.get(), u"FieldValue"), u"Low");
  EXPECT_EQ(FirstItemIndex(low.get()), 4);
  EXPECT_EQ(Keys(ListOf(low.get(), u"ItemList", false).get()), (std::vector<LONG>{4, 5}));
  // The temporary smart pointers live to the end of the statement, so the raw pointers passed
  // along stay valid, and At returns a reference of its own.
  const CComPtr<IDispatch> closedHigh = At(ListOf(At(groups.get(), 2).get(), u"GroupList", false).get(), 1);
  EXPECT_EQ(FirstItemIndex(closedHigh.get()), 6);
  EXPECT_EQ(Keys(ListOf(closedHigh.get(), u"ItemList", false).get()), (std::vector<LONG>{6}));
}

TEST_F(GroupingManagerTest, AGroupEndsWhereAnyEnclosingValueChanges) {
  // Below the top value everything repeats, and the answer ends with the
  // last group record.
  const char16_t* columns[] = {u"A", u"B", u"C", u"D"};
  for (LONG i = 0; i < 4; ++i) ASSERT_EQ(PutGroup(columns[i], i + 1), S_OK);
  // Only A changes from the first record to the second, while B, C and D repeat. Comparing a
  // column with its own last value alone would put the second record's lower groups into the first
  // record's tree.
  groupingFactory->answer = Records({{{u"A", u"1"}, {u"B", u"x"}, {u"C", u"p"}, {u"D", u"d"}, {u"COUNT", u"2"}},
                                     {{u"A", u"2"}, {u"B", u"x"}, {u"C", u"p"}, {u"D", u"d"}, {u"COUNT", u"4"}}});
  const CComPtr<IDispatch> groups = ListOf(manager.get(), u"GroupList", true);
  ASSERT_TRUE(groups);
  ASSERT_EQ(Count(groups.get()), 2);
  for (LONG i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    CComPtr<IDispatch> group = At(groups.get(), i);
    // Goes down from A to D. Each level holds a single group, so the count from the record has to
    // show up unchanged at all four levels.
    for (int level = 0; level < 3; ++level) {
      EXPECT_EQ(Number(group.get(), u"ItemCount"), i == 1 ? 2 : 4);
      const CComPtr<IDispatch> below = ListOf(group.get(), u"GroupList", false);
      ASSERT_TRUE(below);
      ASSERT_EQ(Count(below.get()), 1);
      group = At(below.get(), 1);
    }
    EXPECT_EQ(Number(group.get(), u"ItemCount"), i == 1 ? 2 : 4);
    // The second D group starts after the 2 entities of the first, at 1 + 2 = 3. The index comes
    // from the counts, as this answer has no entity records.
    EXPECT_EQ(FirstItemIndex(group.get()), i == 1 ? 1 : 3);
  }
}

TEST_F(GroupingManagerTest, CountsOutOfRangeNeitherWrapNorMoveBack) {
  ASSERT_EQ(PutGroup(u"A", 1), S_OK);
  ASSERT_EQ(PutGroup(u"B", 2), S_OK);
  // A count of -4 is taken as 0, so the next group still starts at 1. Under A = 2 the counts add
  // up to more than a LONG can hold and stop at 2147483647, as does the total. The start of the
  // group under A = 3 stops there too instead of turning negative.
  groupingFactory->answer = Records({{{u"A", u"1"}, {u"B", u"x"}, {u"COUNT", u"-4"}},
                                     {{u"A", u"1"}, {u"B", u"y"}, {u"COUNT", u"2"}},
                                     {{u"A", u"2"}, {u"B", u"x"}, {u"COUNT", u"2147483647"}},
                                     {{u"A", u"2"}, {u"B", u"y"}, {u"COUNT", u"5"}, {u"TOTAL_RESULTS_COUNT", u"2147483647"}},
                                     {{u"A", u"3"}, {u"B", u"x"}, {u"COUNT", u"1"}}});
  const CComPtr<IDispatch> groups = ListOf(manager.get(), u"GroupList", true);
  ASSERT_TRUE(groups);
  ASSERT_EQ(Count(groups.get()), 3);
  const CComPtr<IDispatch> first = ListOf(At(groups.get(), 1).get(), u"GroupList", false);
  EXPECT_EQ(Number(At(first.get(), 1).get(), u"ItemCount"), 0);
  EXPECT_EQ(FirstItemIndex(At(first.get(), 2).get()), 1);
  const CComPtr<IDispatch> second = At(groups.get(), 2);
  EXPECT_EQ(Number(second.get(), u"ItemCount"), 2147483647);
  EXPECT_EQ(TotalCount(second.get()), 2147483647);
  const CComPtr<IDispatch> third = At(ListOf(At(groups.get(), 3).get(), u"GroupList", false).get(), 1);
  EXPECT_EQ(FirstItemIndex(third.get()), 2147483647);
}

// ---- when the lists are asked again -------------------------------------------

TEST_F(GroupingManagerTest, ListsAreKeptUntilTheirInputsChange) {
  ASSERT_EQ(PutGroup(u"BG_STATUS", 1), S_OK);
  groupingFactory->answer = Records({{{u"BG_STATUS", u"Open"}, {u"COUNT", u"1"}}, {{u"ID", u"1"}}});
  // A reference, so the sizes checked below include requests sent later on.
  auto& sent = groupingFactory->sent;
  ASSERT_TRUE(ListOf(manager.get(), u"GroupList", true));
  ASSERT_TRUE(ListOf(manager.get(), u"ItemList", true));
  ASSERT_TRUE(ListOf(manager.get(), u"GroupList", true));
  // The grouped answer brings groups and entities together, so three reads cost one request.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].starts_with(u"GROUPING"));  // not forced

  ASSERT_EQ(Call(u"Refresh"), S_OK);
  ASSERT_EQ(sent.size(), 2u);
  // Refresh sends the same request again even though both lists are at hand; the prefix is the one
  // difference.
  EXPECT_EQ(sent[1], u"[force_refresh]" + sent[0]);

  // A column drops the groups only; the entities stay.
  ASSERT_EQ(PutGroup(u"BG_PRIORITY", 0), S_OK);
  // The entities are read first to show that they cost no request; the third one is sent when the
  // groups are asked for.
  ASSERT_TRUE(ListOf(manager.get(), u"ItemList", true));
  EXPECT_EQ(sent.size(), 2u);
  ASSERT_TRUE(ListOf(manager.get(), u"GroupList", true));
  EXPECT_EQ(sent.size(), 3u);

  // A grouping text of the columns already grouped by keeps both.
  ASSERT_EQ(PutText((u"[Grouping]" + Records({{{u"ColumnName", u"BG_STATUS"}, {u"GroupOrder", u"1"}}})).c_str()),
            S_OK);
  // The text takes BG_PRIORITY away, but with order 0 it was not grouped by. The grouped columns
  // are the same as before, so the count stays at 3.
  ASSERT_TRUE(ListOf(manager.get(), u"GroupList", true));
  EXPECT_EQ(sent.size(), 3u);

  // One of other columns drops the groups, which were made for the old
  // ones, and keeps the entities.
  groupingFactory->answer = Records({{{u"BG_PRIORITY", u"High"}, {u"COUNT", u"1"}}, {{u"ID", u"1"}}});
  ASSERT_EQ(PutText((u"[Grouping]" + Records({{{u"ColumnName", u"BG_PRIORITY"}, {u"GroupOrder", u"1"}}})).c_str()),
            S_OK);
  ASSERT_TRUE(ListOf(manager.get(), u"ItemList", true));
  EXPECT_EQ(sent.size(), 3u);
  const CComPtr<IDispatch> regrouped = ListOf(manager.get(), u"GroupList", true);
  ASSERT_TRUE(regrouped);
  ASSERT_EQ(sent.size(), 4u);
  // The new request has to name the new column, and the groups read from its answer have to carry
  // it as well.
  EXPECT_NE(sent[3].find(u"BG_PRIORITY"), std::u16string::npos);
  EXPECT_EQ(Text(At(regrouped.get(), 1).get(), u"FieldName"), u"BG_PRIORITY");

  // A filter drops both.
  VARIANT given;
  VariantInit(&given);
  given.vt = VT_DISPATCH;
  // Borrowed from the fixture without adding a reference, so this variant must not be cleared.
  given.pdispVal = filter.get();
  ASSERT_EQ(com::PutProperty(manager.get(), u"Filter", given), S_OK);
  ASSERT_TRUE(ListOf(manager.get(), u"ItemList", true));
  EXPECT_EQ(sent.size(), 5u);

  // Clear drops both, and without columns there are no groups to ask for.
  ASSERT_EQ(Call(u"Clear"), S_OK);
  // With no columns left the request is for entities alone, so the canned answer must hold no
  // group records.
  groupingFactory->answer = Records({{{u"ID", u"1"}}});
  // This call sends nothing. The sixth request counted below comes from ItemList.
  EXPECT_FALSE(ListOf(manager.get(), u"GroupList", true));
  ASSERT_TRUE(ListOf(manager.get(), u"ItemList", true));
  EXPECT_EQ(sent.size(), 6u);
}

TEST_F(GroupingManagerTest, AFailingFactoryIsAnsweredUnchanged) {
  ASSERT_EQ(PutGroup(u"BG_STATUS", 1), S_OK);
  // An error number that differs from the manager's own 5000 and 5100, so a replaced code would be
  // noticed.
  groupingFactory->listResult = static_cast<HRESULT>(0x80040000u | 10750u);
  CComPtr<IList> list;
  // The typed interface is used because a failure through IDispatch arrives as DISP_E_EXCEPTION.
  // All three calls have to return the factory's code, and list must still be null after the first
  // two.
  EXPECT_EQ(FaceOf<IGroupingManager>(manager.get())->GroupList(&list), groupingFactory->listResult);
  EXPECT_EQ(FaceOf<IGroupingManager>(manager.get())->ItemList(&list), groupingFactory->listResult);
  EXPECT_EQ(FaceOf<IGroupingManager>(manager.get())->Refresh(), groupingFactory->listResult);
  EXPECT_FALSE(list);
}

// ---- the manager's end --------------------------------------------------------

TEST_F(GroupingManagerTest, TheLastReleaseDropsWhatTheCacheHoldsOfTheRequest) {
  ASSERT_EQ(PutGroup(u"BG_STATUS", 1), S_OK);
  groupingFactory->answer = Records({{{u"BG_STATUS", u"Open"}, {u"COUNT", u"1"}}, {{u"ID", u"1"}}});
  // Holds a group beyond the life of its manager, for the last check of this test.
  const CComPtr<IDispatch> open = At(ListOf(manager.get(), u"GroupList", true).get(), 1);
  const std::u16string request = groupingFactory->sent.at(0);
  // The factory keeps two lists per request: the entities under the request text and the groups
  // under that text with GROUPING before it.
  ASSERT_EQ(groupingFactory->cache.size(), 2u);
  // Gives up the last reference, so the manager ends here. The group held in open must not keep it
  // alive, or nothing would be removed.
  manager.Release();
  EXPECT_EQ(groupingFactory->removed, (std::vector<std::u16string>{request, u"GROUPING" + request}));
  EXPECT_TRUE(groupingFactory->cache.empty());

  // A group kept past its manager has no entities to take.
  Var items;
  com::DispatchError error;
  // The group itself is still valid, but its entities are taken from the manager's list. With the
  // manager gone the read fails with 5000 instead of giving an empty list.
  EXPECT_EQ(com::GetProperty(open.get(), u"ItemList", &items.v, {}, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.scode, static_cast<HRESULT>(0x80040000u | 5000u));
}

TEST_F(GroupingManagerTest, AManagerThatNeverAskedDropsNothing) {
  // Setting a column sends no request, so the manager has no request text whose lists it could
  // remove at its end.
  ASSERT_EQ(PutGroup(u"BG_STATUS", 1), S_OK);
  manager.Release();
  EXPECT_TRUE(groupingFactory->removed.empty());
}

}  // namespace
}  // namespace qv::testing
