// The filter object as clients reach it: the list it keeps until a change
// drops it, the force-refresh marker of its list requests, the errors of
// its setters, the answers for columns it has no record of, the tree
// factories' keep-hierarchical switch, and what it hands to its factory or
// history.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/framework/filter_objects/filter.h"
#include "tests/client/framework/filter_objects/filter_fixture.h"
#include "tests/client/support/bstr_arg.h"

namespace qv::testing {
namespace {

constexpr HRESULT kOrderRange = static_cast<HRESULT>(0x800413EE);  // 5102
constexpr HRESULT kNotAValue = static_cast<HRESULT>(0x80040519);   // 1305, the project's value check

using FilterListTest = FilterObjectTest;

TEST_F(FilterListTest, NewListAnswersTheKeptListAndTheFirstRequestBypassesTheFactoryCache) {
  // Held for the whole test: while this reference lives, no new list can get the same address, so
  // the pointer comparisons below really compare lists.
  const CComPtr<IUnknown> first = NewListIdentity();
  ASSERT_TRUE(first);
  EXPECT_EQ(NewListIdentity().get(), first.get());
  EXPECT_EQ(Put(u"DataLimit", Var(LONG{5})), DISP_E_UNKNOWNNAME);  // a plain face: not late-bound
  EXPECT_EQ(Face<_ISupportDataLimit>()->put_DataLimit(5), S_OK);
  // The data limit is now 5 but does not drop the list; it reaches the factory only with the next
  // request, as the LIMIT record after the column's record.
  EXPECT_EQ(NewListIdentity().get(), first.get());
  // One request, with the marker in front of the text the list request
  // sends (no visual conditions).
  EXPECT_EQ(factory->sent, (std::vector<std::u16string>{u"[force_refresh][Filter]"}));

  // A dropped list is asked for again, still bypassing the cache; once
  // force refresh is off the text goes without the marker.
  ASSERT_EQ(Put(u"Filter", Var(u"5"), u"BG_BUG_ID"), S_OK);
  EXPECT_NE(NewListIdentity().get(), first.get());
  ASSERT_EQ(factory->sent.size(), 2u);
  EXPECT_EQ(factory->sent[1], u"[force_refresh][Filter]" +
                                  Record({{u"TableName", u"BUG"}, {u"ColumnName", u"BG_BUG_ID"},
                                          {u"LogicalFilter", u"5"}, {u"NO_CASE", u""}}) +
                                  Record({{u"LIMIT", u"5"}}));
  EXPECT_EQ(Face<_ISupportForceRefresh>()->put_ForceRefresh(0), S_OK);
  // put_ForceRefresh leaves the kept list alone, so a real change is needed before NewList sends
  // another text.
  ASSERT_EQ(Put(u"Order", Var(LONG{1}), u"BG_BUG_ID"), S_OK);
  NewListIdentity();
  ASSERT_EQ(factory->sent.size(), 3u);
  EXPECT_EQ(factory->sent[2].rfind(u"[Filter]", 0), 0u);
}

// Which changes drop the kept list, and which leave it.
TEST_F(FilterListTest, ChangesOfTheSelectionDropTheKeptList) {
  struct Case {
    const char* change;
    std::function<HRESULT(FilterObjectTest&)> apply;
    // Order 100 and OrderDirection 2 are refused with an error and still drop the list, so this
    // says nothing about success.
    bool drops;
  };
  const Case cases[] = {
      {"Filter", [](auto& t) { return t.Put(u"Filter", Var(u"Open"), u"BG_STATUS"); }, true},
      {"unchecked Filter",
       [](auto& t) { return t.template Face<_IQvFilterInternal2>()->put_Filter(Arg(u"BG_STATUS"), Arg(u"x")); },
       true},
      {"Order", [](auto& t) { return t.Put(u"Order", Var(LONG{2}), u"BG_STATUS"); }, true},
      {"Order out of range", [](auto& t) { return t.Put(u"Order", Var(LONG{100}), u"BG_STATUS"); }, true},
      {"OrderDirection", [](auto& t) { return t.Put(u"OrderDirection", Var::Short(1), u"BG_STATUS"); }, true},
      {"OrderDirection 2", [](auto& t) { return t.Put(u"OrderDirection", Var::Short(2), u"BG_STATUS"); }, true},
      {"CaseSensitive", [](auto& t) { return t.Put(u"CaseSensitive", Var::Bool(VARIANT_TRUE), u"BG_STATUS"); }, true},
      {"Clear", [](auto& t) { return t.Call(u"Clear"); }, true},
      {"Text", [](auto& t) { return t.Put(u"Text", Var(u"[Filter]")); }, true},
      {"XFilter", [](auto& t) { return t.Put(u"XFilter", Var(u"[Filter]x"), u"BUG-TEST"); }, true},
      {"SetXFilter",
       [](auto& t) {
         // The Var objects own the strings; the argument list holds plain copies of their
         // VARIANTs, so these two must live until Call returns. The unnamed Bool lives to the end
         // of the statement.
         Var name(u"BUG-TEST"), text(u"[Filter]x");
         return t.Call(u"SetXFilter", {name.v, Var::Bool(VARIANT_FALSE).v, text.v});
       },
       true},
      {"FetchLimit", [](auto& t) { return t.Put(u"FetchLimit", Var(LONG{10})); }, true},
      {"UFilter", [](auto& t) { return t.Put(u"UFilter", Var(u"[Filter]y"), u"TEST"); }, false},
      {"DataLimit", [](auto& t) { return t.template Face<_ISupportDataLimit>()->put_DataLimit(7); }, false},
      {"ForceRefresh", [](auto& t) { return t.template Face<_ISupportForceRefresh>()->put_ForceRefresh(0); }, false},
      {"Refresh", [](auto& t) { return t.Call(u"Refresh"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    CComPtr<IDispatch> fresh;
    ASSERT_EQ(factory->NewFilter(&fresh), S_OK);
    // Put, Call and Face work on the fixture's `filter`, so the fresh one takes its place; every
    // case starts with no change from the one before.
    filter = fresh;
    const CComPtr<IUnknown> before = NewListIdentity();
    c.apply(*this);
    EXPECT_EQ(NewListIdentity().get() != before.get(), c.drops);
  }
}

TEST_F(FilterListTest, AListMadeWhileAChangeDroppedTheKeptOneIsNotKept) {
  // The factory runs without the filter's lock, so a change may come in
  // meanwhile: the list answers the call that asked for it, but the next
  // NewList asks again for the changed selection.
  factory->duringList = [this] { EXPECT_EQ(Put(u"Order", Var(LONG{1}), u"BG_STATUS"), S_OK); };
  // The order changes while the factory is making this list, so the text already sent lacks the
  // sort. Keeping the list would serve an out-of-date selection to later calls.
  const CComPtr<IUnknown> first = NewListIdentity();
  EXPECT_TRUE(first);
  const CComPtr<IUnknown> second = NewListIdentity();
  EXPECT_NE(second.get(), first.get());
  // The second list was made with no change in between, so it is kept and no third text is sent.
  EXPECT_EQ(NewListIdentity().get(), second.get());
  ASSERT_EQ(factory->sent.size(), 2u);
  EXPECT_NE(factory->sent[1].find(u"SortOrder"), std::u16string::npos);
}

TEST_F(FilterListTest, RefreshReadsTheKeptListAgain) {
  EXPECT_EQ(Call(u"Refresh"), S_FALSE);  // no list yet
  EXPECT_TRUE(factory->refreshed.empty());
  CComPtr<IList> list;
  // Asked through the face instead of NewListIdentity because the factory records IList pointers,
  // and the one handed out must be the very one refreshed.
  ASSERT_EQ(Face<IQvFilter2>()->NewList(&list), S_OK);
  factory->refreshResult = E_ACCESSDENIED;
  EXPECT_EQ(Call(u"Refresh"), E_ACCESSDENIED);
  EXPECT_EQ(factory->refreshed, (std::vector<IList*>{list.get()}));
}

TEST_F(FilterListTest, AFailingFactoryKeepsNoList) {
  factory->listResult = E_OUTOFMEMORY;
  CComPtr<IList> list;
  EXPECT_EQ(Face<IQvFilter2>()->NewList(&list), E_OUTOFMEMORY);
  EXPECT_FALSE(list);
  factory->listResult = S_OK;
  EXPECT_TRUE(NewListIdentity());
  // The failed request is counted too: one text for it and one for the retry, which shows that a
  // failure leaves nothing kept.
  EXPECT_EQ(factory->sent.size(), 2u);
}

TEST_F(FilterObjectTest, SettersRefuseBadOrdersAndDirections) {
  // The range error reaches the client with its code and text.
  EXPECT_EQ(Put(u"Order", Var(LONG{100}), u"BG_STATUS"), DISP_E_EXCEPTION);
  // The late-bound call itself answers DISP_E_EXCEPTION; the filter's own code and text are in
  // `error`. The bad direction further down comes back as plain E_INVALIDARG instead.
  EXPECT_EQ(error.scode, kOrderRange);
  EXPECT_EQ(error.description, u"Order range 0 - 99");
  EXPECT_EQ(Put(u"Order", Var(LONG{-1}), u"BG_STATUS"), DISP_E_EXCEPTION);
  EXPECT_EQ(error.scode, kOrderRange);
  EXPECT_EQ(Put(u"OrderDirection", Var::Short(2), u"BG_STATUS"), E_INVALIDARG);
  EXPECT_EQ(Text(), u"[Filter]");

  // Order 0 keeps the record unsorted: the column is not written.
  EXPECT_EQ(Put(u"Order", Var(LONG{0}), u"BG_STATUS"), S_OK);
  EXPECT_EQ(Text(), u"[Filter]");
  EXPECT_EQ(Put(u"Order", Var(LONG{99}), u"BG_STATUS"), S_OK);
  EXPECT_EQ(Put(u"OrderDirection", Var::Short(1), u"BG_STATUS"), S_OK);
  EXPECT_EQ(Get(u"Order", u"bg_status"), u"99");
  EXPECT_EQ(Get(u"OrderDirection", u"BG_STATUS"), u"1");
  EXPECT_EQ(Text(), u"[Filter]" + Record({{u"TableName", u"BUG"}, {u"ColumnName", u"BG_STATUS"},
                                            {u"SortOrder", u"99"}, {u"SortDirection", u"1"}, {u"NO_CASE", u""}}));
}

TEST_F(FilterObjectTest, ConditionsAreCheckedOnlyThroughTheClientsFace) {
  // A value the column does not know fails the client's put and leaves
  // the filter as it was; the internal put takes it as written.
  EXPECT_EQ(Put(u"Filter", Var(u"7"), u"BG_BUG_ID"), DISP_E_EXCEPTION);
  EXPECT_EQ(error.scode, kNotAValue);
  EXPECT_EQ(Text(), u"[Filter]");
  // The internal face stores the text without the value check, so the caller answers for it; the
  // next line reads the refused 7 back.
  EXPECT_EQ(Face<_IQvFilterInternal2>()->put_Filter(Arg(u"BG_BUG_ID"), Arg(u"7")), S_OK);
  EXPECT_EQ(Get(u"Filter", u"BG_BUG_ID"), u"7");
  // The client gives the visible value "one" and the filter keeps two forms of it: 1 as the
  // logical filter and "one" as the visual one. Together they replace the 7 stored before.
  EXPECT_EQ(Put(u"Filter", Var(u"one"), u"BG_BUG_ID"), S_OK);
  EXPECT_EQ(Text(), u"[Filter]" + Record({{u"TableName", u"BUG"}, {u"ColumnName", u"BG_BUG_ID"},
                                            {u"LogicalFilter", u"1"}, {u"VisualFilter", u"one"},
                                            {u"NO_CASE", u""}}));
}

TEST_F(FilterObjectTest, AbsentEntriesAnswerDefaultsWithSFalse) {
  CComPtr<IQvFilter2> face = Face<IQvFilter2>();
  Arg column(u"BG_STATUS");
  Arg text;
  EXPECT_EQ(face->get_Filter(column, text.Out()), S_FALSE);
  EXPECT_EQ(BstrView(text), u"");
  // Preset to a value that is not the default, like the flags below, so the checks prove that
  // S_FALSE still comes with a written answer.
  LONG order = 5;
  EXPECT_EQ(face->get_Order(column, &order), S_FALSE);
  EXPECT_EQ(order, 0);
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(face->get_CaseSensitive(column, &flag), S_FALSE);
  EXPECT_EQ(flag, VARIANT_TRUE);
  flag = VARIANT_FALSE;
  EXPECT_EQ(face->GetXFilter(Arg(u"BUG-TEST"), &flag, text.Out()), S_FALSE);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(face->get_UFilter(Arg(u"TEST"), text.Out()), S_FALSE);
  EXPECT_EQ(face->get_Order(column, nullptr), E_POINTER);

  // A record made by a put answers what it holds.
  EXPECT_EQ(face->put_CaseSensitive(column, VARIANT_FALSE), S_OK);
  EXPECT_EQ(face->get_CaseSensitive(column, &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // No order was put, yet this is S_OK: the result tells whether the column has a record, not
  // whether that entry was set.
  EXPECT_EQ(face->get_Order(column, &order), S_OK);
  EXPECT_EQ(Get(u"DataType"), u"BUG");
}

TEST_F(FilterObjectTest, CrossAndFurtherFilters) {
  CComPtr<IQvFilter2> face = Face<IQvFilter2>();
  EXPECT_EQ(face->SetXFilter(Arg(u"BUG-TEST"), VARIANT_FALSE, Arg(u"[Filter]a")), S_OK);
  // "[Filter]" in any case, or a blank text, changes nothing.
  EXPECT_EQ(Put(u"XFilter", Var(u"[Filter]"), u"BUG-TEST"), S_FALSE);
  EXPECT_EQ(Put(u"XFilter", Var(u"[FILTER]"), u"BUG-TEST"), S_FALSE);
  EXPECT_EQ(Put(u"UFilter", Var(u"  "), u"TEST"), S_FALSE);
  VARIANT_BOOL inclusive = VARIANT_TRUE;
  Arg text;
  EXPECT_EQ(face->GetXFilter(Arg(u"bug-test"), &inclusive, text.Out()), S_OK);
  // Still exclusive with its old text: the puts answered with S_FALSE touched neither the flag nor
  // the text. Names are found in any case.
  EXPECT_EQ(inclusive, VARIANT_FALSE);
  EXPECT_EQ(BstrView(text), u"[Filter]a");
  EXPECT_EQ(Get(u"XFilter", u"BUG-TEST"), u"[Filter]a");

  // put_XFilter makes an inclusive one.
  EXPECT_EQ(Put(u"XFilter", Var(u"[Filter]b"), u"BUG-TEST"), S_OK);
  EXPECT_EQ(face->GetXFilter(Arg(u"BUG-TEST"), &inclusive, text.Out()), S_OK);
  // put_XFilter has no flag argument, so writing through it turns an exclusive cross filter
  // inclusive; SetXFilter is the way to keep it exclusive.
  EXPECT_EQ(inclusive, VARIANT_TRUE);
  Var cleared;
  EXPECT_EQ(Call(u"IsClear", {}, &cleared.v), S_OK);
  EXPECT_EQ(cleared.v.boolVal, VARIANT_FALSE);
  EXPECT_EQ(Call(u"Clear"), S_OK);
  EXPECT_EQ(Call(u"IsClear", {}, &cleared.v), S_OK);
  EXPECT_EQ(cleared.v.boolVal, VARIANT_TRUE);
}

TEST_F(FilterObjectTest, LimitsAndForceRefresh) {
  EXPECT_EQ(Get(u"FetchLimit"), u"0");
  LONG limit = 0;
  CComPtr<_ISupportDataLimit> data = Face<_ISupportDataLimit>();
  EXPECT_EQ(data->get_DataLimit(&limit), S_OK);
  // -2 is the data limit's "none", whereas the fetch limit uses 0. So DataLimit 0 is a real limit
  // and is written as LIMIT 0, while FetchLimit 0 leaves no record.
  EXPECT_EQ(limit, -2);
  EXPECT_EQ(Put(u"FetchLimit", Var(LONG{25})), S_OK);
  EXPECT_EQ(data->put_DataLimit(0), S_OK);
  EXPECT_EQ(Text(), u"[Filter]" + Record({{u"FETCH_LIMIT", u"25"}}) + Record({{u"LIMIT", u"0"}}));
  EXPECT_EQ(Get(u"FetchLimit"), u"25");
  EXPECT_EQ(data->get_DataLimit(&limit), S_OK);
  EXPECT_EQ(limit, 0);
  // 0 and -2 mean "none" and write nothing.
  EXPECT_EQ(Put(u"FetchLimit", Var(LONG{0})), S_OK);
  EXPECT_EQ(data->put_DataLimit(-2), S_OK);
  EXPECT_EQ(Text(), u"[Filter]");

  CComPtr<_ISupportForceRefresh> force = Face<_ISupportForceRefresh>();
  VARIANT_BOOL on = 0;
  EXPECT_EQ(force->get_ForceRefresh(&on), S_OK);
  // Read back as 1, not as VARIANT_TRUE (-1), so test it against zero. The 7 put below reads back
  // as 1 too, so the number itself is not kept.
  EXPECT_EQ(on, 1);
  EXPECT_EQ(force->put_ForceRefresh(0), S_OK);
  EXPECT_EQ(force->get_ForceRefresh(&on), S_OK);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(force->put_ForceRefresh(7), S_OK);
  EXPECT_EQ(force->get_ForceRefresh(&on), S_OK);
  EXPECT_EQ(on, 1);
}

TEST_F(FilterObjectTest, CloneIsANewFilterOfTheFactoryWithTheSameText) {
  ASSERT_EQ(Put(u"Filter", Var(u"one"), u"BG_BUG_ID"), S_OK);
  ASSERT_EQ(Put(u"Order", Var(LONG{2}), u"BG_STATUS"), S_OK);
  const std::u16string text = Text();
  CComPtr<IDispatch> clone;
  ASSERT_EQ(Face<_IQvFilterInternal2>()->get_Clone(&clone), S_OK);
  ASSERT_TRUE(clone);
  EXPECT_NE(clone.get(), filter.get());
  // One is the fixture's own filter and one the clone, so cloning goes through the factory and not
  // round it.
  EXPECT_EQ(factory->filtersMade, 2);
  filter = clone;
  EXPECT_EQ(Text(), text);
}

// A factory's answers about entity subtypes, handed on unchanged.
class RecordingEntityTypes : public CComObjectRootEx<CComMultiThreadModel>,
                             public IDispatchImpl<ISupportEntityTypes> {
 public:
  QV_INTERFACE_MAP_BEGIN(RecordingEntityTypes)
    QV_INTERFACE(ISupportEntityTypes)
  QV_INTERFACE_MAP_END()
  HRESULT GetTypedFields(BSTR TypeId, IList** pFields) override {
    asked.push_back(u"fields " + std::u16string(BstrView(TypeId)));
    return NewList().CopyTo(pFields);
  }
  HRESULT IsFieldRelevantToType(BSTR Field, BSTR TypeId, VARIANT_BOOL* pInType) override {
    asked.push_back(std::u16string(BstrView(Field)) + u" in " + std::u16string(BstrView(TypeId)));
    *pInType = VARIANT_TRUE;
    return S_OK;
  }
  // The out argument is left untouched, so the test can see that the filter has cleared it before
  // asking.
  HRESULT IsFieldRequiredInType(BSTR Field, BSTR TypeId, VARIANT_BOOL*) override {
    asked.push_back(std::u16string(BstrView(Field)) + u" required in " + std::u16string(BstrView(TypeId)));
    return S_FALSE;
  }
  std::vector<std::u16string> asked;
};

TEST_F(FilterObjectTest, EntityTypeQuestionsGoToTheFactory) {
  Var field(u"BG_USER_01"), type(u"12");
  // A factory without subtypes.
  EXPECT_EQ(Call(u"IsFieldRelevantToType", {field.v, type.v}), E_NOTIMPL);

  CComObject<RecordingEntityTypes>* types = nullptr;
  // CreateInstance hands out an object with no references yet; `held` takes the first and keeps it
  // alive for the test.
  ASSERT_EQ(CComObject<RecordingEntityTypes>::CreateInstance(&types), S_OK);
  const CComPtr<ISupportEntityTypes> held(types);
  factory->entityTypes = types;
  Var answer;
  EXPECT_EQ(Call(u"IsFieldRelevantToType", {field.v, type.v}, &answer.v), S_OK);
  EXPECT_EQ(answer.v.boolVal, VARIANT_TRUE);
  VARIANT_BOOL required = VARIANT_TRUE;
  EXPECT_EQ(Face<ISupportEntityTypes>()->IsFieldRequiredInType(Arg(u"BG_USER_01"), Arg(u"12"), &required), S_FALSE);
  EXPECT_EQ(required, VARIANT_FALSE);  // cleared before the factory answers
  EXPECT_EQ(Call(u"GetTypedFields", {type.v}, &answer.v), S_OK);
  EXPECT_EQ(types->asked, (std::vector<std::u16string>{u"BG_USER_01 in 12", u"BG_USER_01 required in 12",
                                                       u"fields 12"}));
  // The factory belongs to the fixture and lives longer than this local object, so it lets go of
  // it here.
  factory->entityTypes = nullptr;
}

TEST(HistoryFilterTest, ListsComeFromTheHistoryWithItsKey) {
  const auto fields = std::make_shared<FakeFilterFields>();
  const auto history = std::make_shared<FakeFilterHistory>();
  CComPtr<IDispatch> filter;
  // The key "12" becomes a condition on HS_KEY, which the sent text shows without a client having
  // set one.
  ASSERT_EQ(CreateHistoryFilter(history, CBstr(u"12"), fields, &filter), S_OK);
  CComPtr<IQvFilter2> face;
  ASSERT_EQ(filter->QueryInterface(IID_IQvFilter2, reinterpret_cast<void**>(&face)), S_OK);
  CComPtr<IList> list;
  ASSERT_EQ(face->NewList(&list), S_OK);
  // No force-refresh marker; every record names the history table.
  EXPECT_EQ(history->sent, (std::vector<std::u16string>{
                               u"[Filter]" + Record({{u"TableName", u"HISTORY"}, {u"ColumnName", u"HS_KEY"},
                                                     {u"LogicalFilter", u"12"}, {u"NO_CASE", u""}})}));
  CComPtr<IList> fieldsList;
  EXPECT_EQ(face->get_Fields(&fieldsList), S_OK);
  // S_OK with an empty pointer: a history filter has no field list, so callers must test the
  // pointer as well as the code.
  EXPECT_FALSE(fieldsList);
  // S_FALSE even though a list was just made: unlike a factory's filter, this one offers no
  // reading again.
  EXPECT_EQ(face->Refresh(), S_FALSE);
  VARIANT_BOOL inType = VARIANT_TRUE;
  CComPtr<ISupportEntityTypes> types;
  ASSERT_EQ(filter->QueryInterface(IID_ISupportEntityTypes, reinterpret_cast<void**>(&types)), S_OK);
  EXPECT_EQ(types->IsFieldRelevantToType(Arg(u"HS_KEY"), Arg(u"1"), &inType), S_OK);
  EXPECT_EQ(inType, VARIANT_FALSE);
  CComPtr<_IQvFilterInternal2> internal;
  ASSERT_EQ(filter->QueryInterface(IID__IQvFilterInternal2, reinterpret_cast<void**>(&internal)), S_OK);
  CComPtr<IDispatch> clone;
  EXPECT_EQ(internal->get_Clone(&clone), E_NOTIMPL);
}

class HierarchyFilterTest : public FilterObjectTest {
 protected:
  // The true asks the factory for filters with the keep-hierarchical switch; the inherited members
  // then work on such a filter.
  HierarchyFilterTest() : FilterObjectTest(true) {}
};

TEST_F(HierarchyFilterTest, KeepHierarchicalTravelsInTheTextAndSurvivesTheClientsClear) {
  EXPECT_EQ(Get(u"KeepHierarchical"), u"0");
  // Only VARIANT_TRUE turns it on.
  EXPECT_EQ(Face<IHierarchyFilter>()->put_KeepHierarchical(1), S_OK);
  // The switch compares with VARIANT_TRUE, which is -1; a C-style 1 is accepted with S_OK but
  // leaves it off.
  EXPECT_EQ(Get(u"KeepHierarchical"), u"0");
  const CComPtr<IUnknown> list = NewListIdentity();
  EXPECT_EQ(Put(u"KeepHierarchical", Var::Bool(VARIANT_TRUE)), S_OK);
  EXPECT_EQ(NewListIdentity().get(), list.get());  // the kept list stays
  EXPECT_EQ(Text(), u"[Filter][Keep_Hierarchical]");

  // The order gives Clear something to remove: its record is gone from the text afterwards, but
  // the marker stays.
  ASSERT_EQ(Put(u"Order", Var(LONG{1}), u"BG_STATUS"), S_OK);
  EXPECT_EQ(Call(u"Clear"), S_OK);
  EXPECT_EQ(Text(), u"[Filter][Keep_Hierarchical]");

  // Reading a text is a fresh start: the marker decides.
  EXPECT_EQ(Put(u"Text", Var(u"[Filter]")), S_OK);
  EXPECT_EQ(Get(u"KeepHierarchical"), u"0");
  EXPECT_EQ(Put(u"Text", Var(u"ab[Filter][Keep_Hierarchical]")), S_OK);
  // -1 is VARIANT_TRUE as text. The marker is found although the text begins with "ab", and that
  // beginning is written back too.
  EXPECT_EQ(Get(u"KeepHierarchical"), u"-1");
  EXPECT_EQ(Text(), u"ab[Filter][Keep_Hierarchical]");
}

TEST_F(HierarchyFilterTest, FacesInTheirOrder) {
  // The tree face answers for the plain faces, and late binding reaches
  // the entity-type and fetch-limit faces behind it.
  CComPtr<IHierarchyFilter> tree = Face<IHierarchyFilter>();
  // Both sides are cast to the same base before comparing, since a class with several interfaces
  // has a different address for each. Equality means that the plain face is part of the tree face.
  EXPECT_EQ(static_cast<IQvFilter*>(Face<IQvFilter>().get()), static_cast<IQvFilter*>(tree.get()));
  DISPID id = 0;
  EXPECT_EQ(com::GetDispId(filter.get(), u"KeepHierarchical", &id), S_OK);
  EXPECT_EQ(id, 16);
  EXPECT_EQ(com::GetDispId(filter.get(), u"IsFieldRelevantToType", &id), S_OK);
  // The ids show how faces are told apart: the high half is 0 for the tree face, 1 for the entity
  // types and 2 for the fetch limit, and the low half is the id inside the face. 0x10002 is member
  // 2 of face 1.
  EXPECT_EQ(id, 0x10002);
  EXPECT_EQ(com::GetDispId(filter.get(), u"FetchLimit", &id), S_OK);
  EXPECT_EQ(id, 0x20001);
  CComPtr<ISupportErrorInfo> errors = Face<ISupportErrorInfo>();
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IHierarchyFilter), S_OK);
  // The internal face is not among those that promise error details, so its callers should go by
  // the result code alone.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID__IQvFilterInternal), S_FALSE);
}

}  // namespace
}  // namespace qv::testing
