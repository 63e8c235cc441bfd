// The search options object: its option values, its filter and the record
// a search sends, and the question the factories' search asks of it.
#include "client/framework/filter_objects/search_options.h"

#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "tests/client/framework/filter_objects/filter_fixture.h"

namespace qv::testing {
namespace {

// Drives the search options object by property name through IDispatch, as a late-bound caller
// would. Each test starts with a fresh object from the constructor, puts values into it and
// compares up to three views of its state: the record text, the property read back and the answer
// of IsSearchInSteps. The last test needs no options object and checks how that question refuses
// other arguments.
class SearchOptionsTest : public ::testing::Test {
 protected:
  // ASSERT_EQ returns from its function and can't be used in a constructor, so after a failed
  // creation the test body still runs, with options null.
  SearchOptionsTest() { EXPECT_EQ(CSearchOptions::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&options)), S_OK); }

  // The option number travels as the index argument of "Property", apart from the value.
  HRESULT PutProperty(LONG prop, const Var& value) {
    Var index(prop);
    return com::PutProperty(options.get(), u"Property", value.v, std::span<const VARIANT>(&index.v, 1));
  }
  HRESULT GetProperty(LONG prop, Var& value) {
    Var index(prop);
    return com::GetProperty(options.get(), u"Property", &value.v, std::span<const VARIANT>(&index.v, 1));
  }
  std::u16string Text() {
    Var text;
    EXPECT_EQ(com::GetProperty(options.get(), u"Text", &text.v), S_OK);
    return CBstr::FromVariant(text.v);
  }
  bool InSteps() {
    // Starts true so that an answer of false must have been written by the call.
    bool inSteps = true;
    EXPECT_EQ(IsSearchInSteps(options.get(), &inSteps), S_OK);
    return inSteps;
  }

  CComPtr<IDispatch> options;
};

TEST_F(SearchOptionsTest, ANewObjectHasNoFilterAndNoOption) {
  EXPECT_EQ(Text(), CFrec().WriteText().Str());
  Var value;
  // An option never put answers S_FALSE; one put with an unreadable word answers S_OK, also with
  // an empty value.
  EXPECT_EQ(GetProperty(0, value), S_FALSE);
  EXPECT_EQ(value.v.vt, VT_EMPTY);
  Var filter;
  EXPECT_EQ(com::GetProperty(options.get(), u"Filter", &filter.v), S_OK);
  EXPECT_TRUE(filter.v.vt == VT_EMPTY || (filter.v.vt == VT_DISPATCH && !filter.v.pdispVal));
  EXPECT_FALSE(InSteps());
}

TEST_F(SearchOptionsTest, SearchInStepsIsAFlag) {
  struct Case {
    const char* given;
    Var value;
    const char16_t* written;  // null: left out of the record
    bool inSteps;
  };
  // The cases share one object and run in order: "maybe" follows -5, which wrote Y, so the empty
  // record shows that an unreadable word clears the earlier value.
  Case cases[] = {
      {"1", Var(LONG{1}), u"Y", true},
      {"0", Var(LONG{0}), u"N", false},
      {"true", Var::Bool(VARIANT_TRUE), u"Y", true},
      {"-5", Var(LONG{-5}), u"Y", true},
      {"a word", Var(u"maybe"), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_EQ(PutProperty(0, c.value), S_OK);
    EXPECT_EQ(Text(), c.written ? Record({{u"SearchInSteps", c.written}}) : CFrec().WriteText().Str());
    Var read;
    EXPECT_EQ(GetProperty(0, read), S_OK);
    EXPECT_EQ(read.v.vt, c.written ? VT_BOOL : VT_EMPTY);
    EXPECT_EQ(InSteps(), c.inSteps);
  }
}

TEST_F(SearchOptionsTest, OnlyTheKnownOptionIsTaken) {
  // With N already set, the last check shows that the refused TRUE did not reach option 0.
  ASSERT_EQ(PutProperty(0, Var(LONG{0})), S_OK);
  EXPECT_EQ(PutProperty(1, Var::Bool(VARIANT_TRUE)), E_INVALIDARG);
  Var value;
  EXPECT_EQ(GetProperty(1, value), E_INVALIDARG);
  EXPECT_EQ(Text(), Record({{u"SearchInSteps", u"N"}}));
}

TEST_F(SearchOptionsTest, TheFilterComesFirstAndMustBeAFilter) {
  const auto fields = std::make_shared<FakeFilterFields>();
  // NewFilter calls shared_from_this, so a shared_ptr must own the factory.
  const auto factory = std::make_shared<FakeFilterFactory>(fields);
  CComPtr<IDispatch> filter;
  ASSERT_EQ(factory->NewFilter(&filter), S_OK);
  Var condition(u"Open"), column(u"BG_STATUS");
  ASSERT_EQ(com::PutProperty(filter.get(), u"Filter", condition.v, std::span<const VARIANT>(&column.v, 1)), S_OK);
  // The option is put before the filter, yet FILTER leads the record: its order does not follow
  // the order of the puts.
  ASSERT_EQ(PutProperty(0, Var::Bool(VARIANT_TRUE)), S_OK);

  Var given;
  given.v.vt = VT_DISPATCH;
  given.v.pdispVal = filter.get();
  // A VT_DISPATCH variant owns a reference, and the pointer is stored raw here.
  filter->AddRef();
  EXPECT_EQ(com::PutProperty(options.get(), u"Filter", given.v), S_OK);
  CFrec expected;
  expected.Add(u"FILTER", u"[Filter]" + Record({{u"TableName", u"BUG"}, {u"ColumnName", u"BG_STATUS"},
                                                 {u"LogicalFilter", u"Open"}, {u"VisualFilter", u"Open"},
                                                 {u"NO_CASE", u""}}));
  expected.Add(u"SearchInSteps", u"Y");
  EXPECT_EQ(Text(), expected.WriteText().Str());

  // Anything other than a filter is refused and the filter stays.
  Var other;
  other.v.vt = VT_DISPATCH;
  // The options object is itself a live IDispatch, so the variant's type alone can't decide the
  // refusal.
  other.v.pdispVal = options.get();
  options->AddRef();
  EXPECT_EQ(com::PutProperty(options.get(), u"Filter", other.v), E_INVALIDARG);
  Var held;
  EXPECT_EQ(com::GetProperty(options.get(), u"Filter", &held.v), S_OK);
  ASSERT_EQ(held.v.vt, VT_DISPATCH);
  // Late binding on it reaches the filter's further faces too.
  Var limit;
  EXPECT_EQ(com::GetProperty(held.v.pdispVal, u"FetchLimit", &limit.v), S_OK);
  // COM promises one pointer per object only for IUnknown, so identity is compared through it.
  CComPtr<IUnknown> a, b;
  held.v.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a.get(), b.get());
}

TEST(IsSearchInStepsTest, RefusesWhatIsNoSearchOptions) {
  bool inSteps = true;
  EXPECT_EQ(IsSearchInSteps(nullptr, &inSteps), E_POINTER);
  // A live object of the wrong kind gives E_INVALIDARG, where null gives E_POINTER, and sets the
  // answer to false.
  CComPtr<IList> list = NewList();
  EXPECT_EQ(IsSearchInSteps(list.get(), &inSteps), E_INVALIDARG);
  EXPECT_FALSE(inSteps);
}

}  // namespace
}  // namespace qv::testing
