// A factory's text search through the real transport, answered by the
// gateway from its project store: the request TextSearch receives, the
// list made from the answer (its order, the matches' fields read without
// a second request), and what is refused before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/framework/factory_search/factory_search.h"
#include "client/framework/filter_objects/search_options.h"
#include "platform/automation/bstr.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/record_entries.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

using gateway::ColumnType;

// Search options whose text cannot be read (their filter failed).
class UnreadableOptions final : public SilentDual<ISearchOptions> {
 public:
  // S_FALSE counts as success although the VARIANT is left unwritten, so a caller can't go by
  // SUCCEEDED alone here.
  HRESULT get_Property(SEARCH_OPTIONS, VARIANT*) override { return S_FALSE; }
  HRESULT put_Property(SEARCH_OPTIONS, VARIANT) override { return E_NOTIMPL; }
  HRESULT get_Filter(IDispatch**) override { return E_NOTIMPL; }
  HRESULT put_Filter(IDispatch*) override { return E_NOTIMPL; }
  HRESULT get_Text(BSTR* pVal) override {
    *pVal = nullptr;
    // The sum is 0x80041388. Its top bit is set, so the cast gives a failing HRESULT, and the
    // refusal test below expects exactly this value back from the search.
    return static_cast<HRESULT>(0x80040000u + 5000);
  }
};

// Compared as one text with the FIELDS entry, so the order of the names and the bare commas
// between them count too.
constexpr const char16_t* kBugFields = u"BG_BUG_ID,BG_STATUS,BG_SUMMARY,BG_USER_01";

class TextSearch : public FactoryAtTheGateway {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns only from that function. The macro makes this one
    // return as well, so the next line doesn't use members that were never set up.
    ASSERT_NO_FATAL_FAILURE(FactoryAtTheGateway::SetUp());
    requests_->ServeTextSearch(gateway_);
  }

  // Search options with SearchInSteps put to the flag.
  static CComPtr<IDispatch> Options(VARIANT_BOOL inSteps) {
    CComPtr<ISearchOptions> options;
    EXPECT_EQ(CSearchOptions::CreateInstance(nullptr, IID_ISearchOptions, reinterpret_cast<void**>(&options)), S_OK);
    VARIANT flag;
    VariantInit(&flag);
    flag.vt = VT_BOOL;
    flag.boolVal = inSteps;
    EXPECT_EQ(options->put_Property(SEARCH_IN_STEPS, flag), S_OK);
    // The returned pointer holds its own reference, so the object outlives the local options
    // pointer.
    CComPtr<IDispatch> face;
    options->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&face));
    return face;
  }
  // Reads the text from the options object itself. The tests compare it with the Options entry
  // sent, and so don't depend on how that text is spelled.
  static std::u16string OptionsText(IDispatch* options) {
    CComPtr<ISearchOptions> face;
    options->QueryInterface(IID_ISearchOptions, reinterpret_cast<void**>(&face));
    BSTR text = nullptr;
    face->get_Text(&text);
    return CBstr(text, false).Str();
  }

  // The ids of a list's items, in the list's order.
  static std::vector<LONG> IdsOf(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    // List items count from 1, so the loop runs up to and including count. If get_Count fails,
    // count stays 0 and the result is empty.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<IBaseField> entity;
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        // The entity takes its own reference before the item is cleared, because VariantClear
        // releases the one the VARIANT holds.
        item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
      }
      VariantClear(&item);
      if (!entity) {
        // Not fatal: the item is skipped and the ids returned are one short, so the caller's
        // comparison usually fails as well.
        ADD_FAILURE() << "item " << i << " is no entity";
        continue;
      }
      VARIANT id;
      VariantInit(&id);
      entity->get_ID(&id);
      // An id of another type than VT_I4 becomes -1, which no test expects, so a wrong type shows
      // up as a mismatch in the list.
      ids.push_back(id.vt == VT_I4 ? id.lVal : -1);
      VariantClear(&id);
    }
    return ids;
  }

  // Searches the defect factory with the limit 60.
  HRESULT Search(BSTR query, IDispatch* options, CComPtr<IList>& list) {
    // Tests that search again after a match release the list first, so a null list after a refused
    // search says something about that search and not about the one before.
    return FactorySearch(*factory_, query, options, 60, &list);
  }
};

TEST_F(TextSearch, SendsTheFactorysTableQueryFieldsAndLimitAndListsTheMatches) {
  CComPtr<IList> list;
  ASSERT_EQ(FactorySearch(*factory_, Arg(u"fixed"), nullptr, 60, &list), S_OK);
  const auto sent = Sent(u"TextSearch");
  ASSERT_EQ(sent.size(), 1u);
  // The whole sequence is compared: a missing, additional or reordered entry fails, and later
  // tests rely on this order when they pick entries by index (0 the table, 1 the pattern, 3 the
  // limit).
  EXPECT_EQ(EntriesOf(sent[0]),
            (Entries{{u"TableName", u"BUG"}, {u"PATTERN", u"fixed"}, {u"FIELDS", kBugFields}, {u"LIMIT", u"60"}}));
  ASSERT_NE(list.get(), nullptr);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{2, 6}));

  // The matches' fields came with the answer: reading them asks nothing.
  const auto fetchesBefore = Sent(u"GetBugValue").size();
  VARIANT item;
  VariantInit(&item);
  // Index 2 is the second match, which is id 6 in the list {2, 6}; hence the summary "Defect 6"
  // below.
  ASSERT_EQ(list->get_Item(2, &item), S_OK);
  CComPtr<IBaseField> entity;
  item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
  VariantClear(&item);
  ASSERT_NE(entity.get(), nullptr);
  VARIANT summary;
  VariantInit(&summary);
  ASSERT_EQ(entity->get_Field(Arg(u"BG_SUMMARY"), &summary), S_OK);
  EXPECT_EQ(CBstr::FromVariant(summary), u"Defect 6");
  VariantClear(&summary);
  // Compared with the count taken before the read and not with zero, so value requests made
  // earlier in the test don't matter.
  EXPECT_EQ(Sent(u"GetBugValue").size(), fetchesBefore);

  // The limit is the caller's; a search never answers from the list cache.
  list.Release();
  ASSERT_EQ(FactorySearch(*factory_, Arg(u"open"), nullptr, 2, &list), S_OK);
  EXPECT_EQ(EntriesOf(Sent(u"TextSearch").back())[3], (std::pair<std::u16string, std::u16string>{u"LIMIT", u"2"}));
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 3}));
  list.Release();
  ASSERT_EQ(FactorySearch(*factory_, Arg(u"open"), nullptr, 2, &list), S_OK);
  // One search for "fixed" and two for "open" make three. The last two are identical, so an answer
  // taken from a cache would leave the count at 2.
  EXPECT_EQ(Sent(u"TextSearch").size(), 3u);
}

// A search's list is read again by the ids the search found, not by the
// query, which is no filter.
TEST_F(TextSearch, RefreshingTheListReadsTheFoundItemsAgain) {
  CComPtr<IList> list;
  ASSERT_EQ(Search(Arg(u"fixed"), nullptr, list), S_OK);
  ASSERT_EQ(IdsOf(list.get()), (std::vector<LONG>{2, 6}));
  CComPtr<IFactoryList> found;
  ASSERT_EQ(list->QueryInterface(IFactoryList::kIid, reinterpret_cast<void**>(&found)), S_OK);
  ASSERT_EQ(found->Refresh(), S_OK);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{2, 6}));
  // Fatal on purpose: the next line calls back(), which is undefined on an empty vector.
  ASSERT_FALSE(Sent(u"GetBugValue").empty());
  EXPECT_EQ(EntryOf(Sent(u"GetBugValue").back(), u"IDS"), u"2,6");
  // Still the one request of the original search, so the refresh went through GetBugValue with the
  // ids and did not repeat the query.
  EXPECT_EQ(Sent(u"TextSearch").size(), 1u);
}

TEST_F(TextSearch, TheListKeepsTheAnswersOrderAndAnAnswerWithoutRecordsIsAnEmptyList) {
  // Takes the place of the handler installed in SetUp and ignores the request, so the query text
  // is irrelevant here. The ids 5, 1, 3 are neither ascending nor descending, and sorting them
  // either way would be noticed.
  gateway_.Handle(u"TextSearch", [](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(u"{\r\nID:5\r\n}\r\n{\r\nID:1\r\n}\r\n{\r\nID:3\r\n}\r\n");
  });
  CComPtr<IList> list;
  ASSERT_EQ(Search(Arg(u"x"), nullptr, list), S_OK);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{5, 1, 3}));

  gateway_.Handle(u"TextSearch", [](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(u"");
  });
  list.Release();
  ASSERT_EQ(Search(Arg(u"x"), nullptr, list), S_OK);
  // No matches still gives a list object, with a count of 0. A null list is what the failing
  // searches in the other tests leave.
  ASSERT_NE(list.get(), nullptr);
  EXPECT_TRUE(IdsOf(list.get()).empty());
}

TEST_F(TextSearch, AQueryOfAtMost255CharactersIsSentAndALongerOneIsRefusedUnsent) {
  CComPtr<IList> list;
  // Exactly at the limit: 255 characters go out whole, and the one added below makes 256, which is
  // refused.
  const std::u16string longest(255, u'q');
  ASSERT_EQ(Search(Arg(longest), nullptr, list), S_OK);
  ASSERT_EQ(Sent(u"TextSearch").size(), 1u);
  EXPECT_EQ(EntriesOf(Sent(u"TextSearch")[0])[1].second, longest);

  list.Release();
  const HRESULT hr = Search(Arg(longest + u"q"), nullptr, list);
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80040057));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Cannot search for strings longer than 255 characters");
  EXPECT_EQ(list.get(), nullptr);
  // The count is still 1 from the accepted query, so the refusal happened on the client.
  EXPECT_EQ(Sent(u"TextSearch").size(), 1u);

  // A query ends at its first NUL: what follows is not searched for, nor
  // counted.
  std::u16string cut = u"Defect 4";
  // Appended as a single character, because a literal with a NUL inside would be cut there when
  // the string is made from a pointer. The whole text has 8 + 1 + 300 = 309 characters and would
  // be over the limit if what follows the NUL were counted.
  cut += u'\0';
  cut += std::u16string(300, u'z');
  ASSERT_EQ(Search(Arg(cut), nullptr, list), S_OK);
  EXPECT_EQ(EntriesOf(Sent(u"TextSearch").back())[1].second, u"Defect 4");
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{4}));
}

TEST_F(TextSearch, ANullOrEmptyQuerySendsAnEmptyPattern) {
  // The cast gives both elements the type const char16_t*. Without it, nullptr and the literal
  // have different types and the braced list can't be deduced.
  for (const char16_t* query : {static_cast<const char16_t*>(nullptr), u""}) {
    SCOPED_TRACE(query ? "empty" : "null");
    CComPtr<IList> list;
    ASSERT_EQ(Search(Arg(query), nullptr, list), S_OK);
    const Entries entries = EntriesOf(Sent(u"TextSearch").back());
    // Four entries means the empty pattern is still sent as an entry and not left out.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1], (std::pair<std::u16string, std::u16string>{u"PATTERN", u""}));
  }
}

TEST_F(TextSearch, OptionsComeFifthAndASearchInStepsOfATestFactorySearchesTheDesignSteps) {
  CComPtr<IList> list;
  const CComPtr<IDispatch> notInSteps = Options(VARIANT_FALSE);
  ASSERT_EQ(Search(Arg(u"fixed"), notInSteps.get(), list), S_OK);
  Entries entries = EntriesOf(Sent(u"TextSearch").back());
  // The four usual entries plus Options. Without an options object the request has only four, as
  // the first test shows.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].second, u"BUG");
  EXPECT_EQ(entries[4], (std::pair<std::u16string, std::u16string>{u"Options", OptionsText(notInSteps.get())}));

  // A defect factory keeps its table whatever the options say.
  const CComPtr<IDispatch> inSteps = Options(VARIANT_TRUE);
  list.Release();
  ASSERT_EQ(Search(Arg(u"fixed"), inSteps.get(), list), S_OK);
  EXPECT_EQ(EntriesOf(Sent(u"TextSearch").back())[0].second, u"BUG");

  requests_->Update([](gateway::ProjectStore& store) {
    // The search in steps names DESSTEPS, so the store needs that table. Of the two rows only 7
    // contains "login", which makes the expected result {7}.
    store.AddTable({u"DESSTEPS", u"DS_ID", {{u"DS_DESCRIPTION", ColumnType::kText}}, u"", u""});
    store.Insert(u"DESSTEPS", 7, {{u"DS_DESCRIPTION", u"Open the login page"}});
    store.Insert(u"DESSTEPS", 8, {{u"DS_DESCRIPTION", u"Close it"}});
  });
  TableFactory tests(10, u"TEST");
  ASSERT_EQ(tests.InitializeFactory(10, Key(-1), false, connectionObject_->Link()), S_OK);
  list.Release();
  // Calls FactorySearch directly, because the Search helper works on the fixture's defect factory.
  ASSERT_EQ(FactorySearch(tests, Arg(u"login"), inSteps.get(), 60, &list), S_OK);
  entries = EntriesOf(Sent(u"TextSearch").back());
  EXPECT_EQ(entries[0], (std::pair<std::u16string, std::u16string>{u"TableName", u"DESSTEPS"}));
  EXPECT_EQ(entries[4], (std::pair<std::u16string, std::u16string>{u"Options", OptionsText(inSteps.get())}));
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{7}));
}

TEST_F(TextSearch, WhatCannotBeSearchedIsRefusedBeforeAnythingIsSent) {
  CComPtr<IList> list;
  EXPECT_EQ(FactorySearch(*factory_, Arg(u"x"), nullptr, 60, nullptr), E_POINTER);

  // An object that is no search options.
  CComPtr<IDispatch> other(new ScriptedObject());
  EXPECT_EQ(Search(Arg(u"x"), other.get(), list), E_INVALIDARG);
  EXPECT_EQ(list.get(), nullptr);

  // Options that cannot say what they hold: searching without them would
  // answer more than was asked.
  CComPtr<IDispatch> unreadable(static_cast<IDispatch*>(new UnreadableOptions()));
  // The error of get_Text comes back unchanged and isn't replaced by a general one such as the
  // E_INVALIDARG above.
  EXPECT_EQ(Search(Arg(u"x"), unreadable.get(), list), static_cast<HRESULT>(0x80040000u + 5000));
  EXPECT_EQ(list.get(), nullptr);

  // A factory bound to no project.
  TableFactory unbound(2, u"BUG");
  EXPECT_TRUE(FAILED(FactorySearch(unbound, Arg(u"x"), nullptr, 60, &list)));
  EXPECT_EQ(list.get(), nullptr);
  // Checked once at the end, so it covers the four refused attempts together.
  EXPECT_TRUE(Sent(u"TextSearch").empty());
}

TEST_F(TextSearch, AServerRefusalIsTheFactorysErrorWithTheServersText) {
  // The sum is 0x800403EA. Going through int makes it negative before it is widened to long long;
  // widened straight from unsigned it would be a large positive number.
  const long long refused = static_cast<int>(0x80040000u + 1002);
  gateway_.Handle(u"TextSearch", [refused](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer::Error(refused, u"The search index is being rebuilt.");
  });
  CComPtr<IList> list;
  EXPECT_EQ(Search(Arg(u"x"), nullptr, list), static_cast<HRESULT>(refused));
  // Looks for the server's sentence anywhere in the description, so other text around it is
  // allowed.
  EXPECT_NE(TakeThreadErrorDescription().find(u"The search index is being rebuilt."), std::u16string::npos);
  EXPECT_EQ(list.get(), nullptr);
}

TEST_F(TextSearch, AnAnswerTheReaderCannotReadFailsWithoutAList) {
  gateway_.Handle(u"TextSearch", [](const gateway::GatewayRequest&) -> gateway::Reply {
    // The first record is complete and the second breaks off before its closing brace. A reader
    // that kept what it had so far would return a list with item 5, but the test wants a failure
    // and no list.
    return gateway::Answer().Text(u"{\r\nID:5\r\n}\r\n{\r\nID:\\00000009\\x");
  });
  CComPtr<IList> list;
  EXPECT_TRUE(FAILED(Search(Arg(u"x"), nullptr, list)));
  EXPECT_EQ(list.get(), nullptr);
}

}  // namespace
}  // namespace qv::testing
