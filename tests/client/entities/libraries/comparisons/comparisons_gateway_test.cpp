// Comparisons against the gateway's library tree (libraries_fixture.h):
// what each comparison sends, the permission and the unposted guard, the
// last answer's statistics, the results of entity comparisons, the CSV
// report and the sides of a comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "tests/client/entities/libraries/comparisons/comparison_support.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Drives comparison calls through the client against a gateway with a seeded store, and checks
// both the request that went out and the answer that came back. SetUp stores comparison 1 and one
// root for each of its trees; a test fetches that comparison through the factory, or makes one
// that is not posted, and calls it. Answers are scripted through sharing_ before the call that
// fetches them, and requests are read back with Sent. The tree comparisons need Grant first, while
// the entity comparisons and the CSV report succeed here without it. ForgetSent has to come before
// a call whose requests are counted when the same kind was sent earlier in the test.
class Comparisons : public LibrariesAtTheGateway {
 protected:
  void SetUp() override {
    // A fatal assertion in the base SetUp returns only from that function; the wrapper stops this
    // one too, so no rows are inserted into a fixture that failed to start.
    ASSERT_NO_FATAL_FAILURE(LibrariesAtTheGateway::SetUp());
    // The row names no sides. Those that a test reads later can come only from what the server
    // stored when the comparison ran.
    store_.Insert(u"COMPARISONS", 1, {{u"CMP_NAME", u"Sprint vs release"}, {u"CMP_CREATED_BY", u"alice"},
                                      {u"CMP_STATE", u"2"}, {u"CMP_VER_STAMP", u"1"}});
    // The nodes all belong to comparison 1. A parent of -1 makes a root, and the left flag decides
    // which of the two trees it heads.
    const auto node = [&](long long id, const char16_t* parent, const char16_t* left, const char16_t* change) {
      store_.Insert(u"COMPARISON_NODES", id,
                    {{u"CNO_COMPARISON_ID", u"1"}, {u"CNO_PARENT_ID", parent}, {u"CNO_IS_LEFT_VALUE", left},
                     {u"CNO_CHANGE_TYPE", change}, {u"CNO_ENTITY_NAME", u"node"}, {u"CNO_VER_STAMP", u"1"}});
    };
    // Ids 10 (left) and 20 (right) differ so that swapped roots would show.
    node(10, u"-1", u"Y", u"0");
    node(20, u"-1", u"N", u"0");
  }
  CComPtr<IBaseFactory> Factory() { return ConnectionFactory(&IQvConnection13::get_ComparisonFactory); }
  CComPtr<IComparison> Comparison(LONG id) { return ItemOf<IComparison>(Factory().get(), id); }
  CComPtr<IComparisonSettings> Settings(IComparison* comparison, const char16_t* type,
                                        const std::vector<std::u16string>& fields, bool attachments) {
    CComPtr<IComparisonSettings> settings;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the caller gets whatever the call left in the pointer, null
    // if nothing was written.
    EXPECT_EQ(comparison->GetComparisonSettings(Arg(type), TextList(fields).get(),
                                                attachments ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_FALSE, &settings),
              S_OK);
    return settings;
  }
  // Gives 0 for a null node or a failed read. No node is seeded with that id, so a missing root
  // fails the check against 10 or 20 instead of crashing the test.
  static LONG IdOfNode(IComparisonNode* node) {
    VARIANT id;
    VariantInit(&id);
    if (!node || FAILED(node->get_ID(&id))) return 0;
    VARIANT number;
    VariantInit(&number);
    // The id arrives as a VARIANT of unstated type, so it is converted to a LONG before use. The
    // source is cleared because it may own memory; the converted integer owns none.
    VariantChangeType(&number, &id, 0, VT_I4);
    VariantClear(&id);
    return number.lVal;
  }
};

// A comparison not yet on the server fails every comparing member with
// 5100 before anything is sent, and has no trees.
TEST_F(Comparisons, AnUnpostedComparisonComparesNothing) {
  // With the action granted, a refusal can only stem from the comparison being unposted, not from
  // the missing permission (8014).
  Grant({u"ac_compare"});
  const CComPtr<IBaseFactory> factory = Factory();
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> made;
  ASSERT_EQ(factory->AddItem(NullArg(), &made), S_OK) << Why();
  CComPtr<IComparison> comparison;
  ASSERT_EQ(made->QueryInterface(IComparison::kIid, reinterpret_cast<void**>(&comparison)), S_OK);
  ForgetSent();
  const CComPtr<ILibraryInfo> library = Info(u"DEMO", u"Sample", 4);
  CComPtr<IComparisonNode> left, right;
  CComPtr<IList> list;
  // Product adds the code to 0x80040000: 5100 is 0x13EC, so the expected result is 0x800413EC.
  const HRESULT refused = Product(5100);
  EXPECT_EQ(comparison->CompareLibraries(library.get(), 7, library.get(), 8, nullptr, &left, &right), refused);
  EXPECT_EQ(comparison->CompareBaselines(7, 8, nullptr, &left, &right), refused);
  EXPECT_EQ(comparison->CompareEntities(library.get(), 7, library.get(), 8, nullptr, 1, 2, Arg(u"TEST"), &list),
            refused);
  EXPECT_EQ(comparison->CompareVersionedEntities(1, 1, 2, nullptr, Arg(u"TEST"), &list), refused);
  EXPECT_EQ(comparison->GetCSVReportOnLastComparison(nullptr, &list), refused);
  // One check covers the three outputs: a refused call must leave each of them null.
  EXPECT_FALSE(left || right || list);
  // S_FALSE is a success code, so a caller that tests only for failure would go on with a null
  // root; the pointer has to be checked as well.
  EXPECT_EQ(comparison->get_LeftRoot(&left), S_FALSE);
  EXPECT_FALSE(left);
  EXPECT_TRUE(Sent(u"CompareEntities").empty());
  EXPECT_TRUE(Sent(u"CompareEntitiesReportToCSV").empty());
}

// A baseline comparison names both baselines of the connected project and
// sends the settings without empty field names; the roots of both trees
// come back.
TEST_F(Comparisons, CompareBaselinesSendsBothBaselinesAndTheSettings) {
  Grant({u"ac_compare"});
  const CComPtr<IComparison> comparison = Comparison(1);
  ASSERT_TRUE(comparison);
  // The empty name sits between two real ones, so a join that merely trimmed the ends would still
  // leave a double comma.
  const CComPtr<IComparisonSettings> tests = Settings(comparison.get(), u"TEST", {u"TS_NAME", u"", u"TS_STATUS"}, true);
  const CComPtr<IComparisonSettings> reqs = Settings(comparison.get(), u"REQ", {u""}, false);
  ForgetSent();
  CComPtr<IComparisonNode> left, right;
  ASSERT_EQ(comparison->CompareBaselines(7, 8, ObjectList({tests.get(), reqs.get()}).get(), &left, &right), S_OK)
      << Why();
  EXPECT_EQ(IdOfNode(left.get()), 10);
  EXPECT_EQ(IdOfNode(right.get()), 20);

  const std::vector<Entries> sent = Sent(u"CompareEntities");
  ASSERT_EQ(sent.size(), 1u);
  // Fatal, since the entries are read by index 0 to 3 below.
  ASSERT_EQ(sent[0].size(), 4u);
  EXPECT_EQ(sent[0][0], (Entries::value_type{u"CMP_ID", u"1"}));
  EXPECT_EQ(sent[0][1].first, u"LHV");
  // The whole record is compared, order included, so an added LIBRARY_ID or BASELINE_ID would
  // fail: a baseline side carries its baseline as ENTITY_ID.
  EXPECT_EQ(NestedEntries(sent[0][1].second),
            (Entries{{u"DOMAIN_ID", u"DEMO"}, {u"PROJECT_ID", u"Sample"}, {u"ENTITY_ID", u"7"},
                     {u"ENTITY_TYPE", u"BASELINES"}}));
  EXPECT_EQ(sent[0][2].first, u"RHV");
  EXPECT_EQ(EntryOf(NestedEntries(sent[0][2].second), u"ENTITY_ID"), u"8");
  EXPECT_EQ(sent[0][3].first, u"COMPARISON_SETTINGS_LIST");
  // The list is a run of records in one text, one for each settings object in the order given.
  // Each ReadRecord moves to the next and answers 1, then 0 at the end; NestedEntries would show
  // only the first.
  CFrec records{CBstr(sent[0][3].second)};
  ASSERT_EQ(records.ReadRecord(), 1);
  EXPECT_EQ(records.Get(u"TYPE"), CBstr(u"TEST"));
  EXPECT_EQ(records.Get(u"ATTACHMENTS"), CBstr(u"Y"));
  EXPECT_EQ(records.Get(u"RICH_TEXT"), CBstr(u"N"));
  EXPECT_EQ(records.Get(u"FIELDS"), CBstr(u"TS_NAME,TS_STATUS"));
  ASSERT_EQ(records.ReadRecord(), 1);
  EXPECT_EQ(records.Get(u"TYPE"), CBstr(u"REQ"));
  EXPECT_EQ(records.Get(u"FIELDS"), CBstr(u""));
  EXPECT_EQ(records.ReadRecord(), 0);

  // The server's record of the comparison now names its sides.
  ASSERT_TRUE(SUCCEEDED(comparison->Refresh())) << Why();
  CComPtr<ILibraryInfo> side;
  // A side is reported as library info whatever it compares. For baseline 7 the library name holds
  // the entity type BASELINES, the library id holds 7 and the baseline id is 0.
  ASSERT_EQ(comparison->get_LeftEntityId(&side), S_OK) << Why();
  BSTR text = nullptr;
  side->get_LibraryName(&text);
  EXPECT_EQ(Taken(text), u"BASELINES");
  side->get_Domain(&text);
  EXPECT_EQ(Taken(text), u"DEMO");
  LONG number = -1;
  side->get_LibraryID(&number);
  EXPECT_EQ(number, 7);
  // The variable still holds 7 here, so reading 0 proves that the getter wrote it.
  side->get_BaselineId(&number);
  EXPECT_EQ(number, 0);
}

// A library comparison names each library at its baseline; without the
// compare action nothing is sent.
TEST_F(Comparisons, CompareLibrariesNeedsTheCompareAction) {
  const CComPtr<IComparison> comparison = Comparison(1);
  ASSERT_TRUE(comparison);
  const CComPtr<ILibraryInfo> mine = Info(u"DEMO", u"Sample", 4);
  const CComPtr<ILibraryInfo> theirs = Info(u"OTHER", u"Shared", 12);
  CComPtr<IComparisonNode> left, right;
  // No action has been granted yet, and both kinds of tree comparison are refused with the same
  // code.
  EXPECT_EQ(comparison->CompareLibraries(mine.get(), 7, theirs.get(), 3, nullptr, &left, &right), Product(8014));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(comparison->CompareBaselines(7, 8, nullptr, &left, &right), Product(8014));
  EXPECT_TRUE(Sent(u"CompareEntities").empty());

  // The grant takes effect for the comparison object already in hand; it is not fetched again.
  Grant({u"ac_compare"});
  ASSERT_EQ(comparison->CompareLibraries(mine.get(), 7, theirs.get(), 3, nullptr, &left, &right), S_OK) << Why();
  const std::vector<Entries> sent = Sent(u"CompareEntities");
  ASSERT_EQ(sent.size(), 1u);
  // The right side is checked because its domain, project, library and baseline all differ from
  // the left's. Unlike a baseline side, it has the library's id as ENTITY_ID and the baseline in
  // an entry of its own.
  EXPECT_EQ(NestedEntries(EntryOf(sent[0], u"RHV")),
            (Entries{{u"DOMAIN_ID", u"OTHER"}, {u"PROJECT_ID", u"Shared"}, {u"ENTITY_ID", u"12"},
                     {u"ENTITY_TYPE", u"LIBRARIES"}, {u"BASELINE_ID", u"3"}}));
  // Without settings the entry is still sent; a missing one would read "(absent)".
  EXPECT_EQ(EntryOf(sent[0], u"COMPARISON_SETTINGS_LIST"), u"");
}

// The counters of the last tree comparison, by tree, folder type and
// change type; 0 before any comparison and for what the answer lacks.
TEST_F(Comparisons, StatisticsReadTheLastTreeAnswer) {
  Grant({u"ac_compare"});
  const CComPtr<IComparison> comparison = Comparison(1);
  ASSERT_TRUE(comparison);
  // Starts at -1, so the 0 expected below must have been written by the call.
  LONG count = -1;
  EXPECT_EQ(comparison->GetComparisonStatistics(VARIANT_TRUE, Arg(u"TEST_FOLDER"), 1, &count), S_OK);
  EXPECT_EQ(count, 0);

  // The left tree's counters come first, then the right's, each keyed by folder type. They are set
  // before the comparison because its answer is what the statistics read.
  sharing_->SetTreeAnswer(
      1,
      Record({{u"TEST_FOLDER", Record({{u"ELEMENTSADDED", u"3"},
                                       {u"ELEMENTSMODIFIED", u"5"},
                                       {u"ELEMENTSACTUALLYMOVED", u"7"},
                                       {u"ELEMENTSREMOVED", u"9"}})}}),
      Record({{u"REQ", Record({{u"ELEMENTSADDED", u"2"}})}}));
  CComPtr<IComparisonNode> left, right;
  ASSERT_EQ(comparison->CompareBaselines(7, 8, nullptr, &left, &right), S_OK) << Why();
  // Change types 1, 2, 4 and 8 select added, modified, moved and removed. 20 (16 + 4) also reads
  // the moved counter, giving 7, while 16 alone gives 0. Other sums are not added up: 3 gives 0,
  // not 3 + 5 = 8. The last three cases show that a folder type counted in one tree reads 0 in the
  // other.
  const struct {
    bool left;
    const char16_t* folder;
    LONG change;
    LONG expected;
  } cases[] = {
      {true, u"TEST_FOLDER", 1, 3},  {true, u"TEST_FOLDER", 2, 5}, {true, u"TEST_FOLDER", 4, 7},
      {true, u"TEST_FOLDER", 20, 7}, {true, u"TEST_FOLDER", 8, 9}, {true, u"TEST_FOLDER", 3, 0},
      {true, u"TEST_FOLDER", 16, 0}, {true, u"REQ", 1, 0},         {false, u"REQ", 1, 2},
      {false, u"TEST_FOLDER", 1, 0},
  };
  for (const auto& c : cases) {
    count = -1;
    EXPECT_EQ(comparison->GetComparisonStatistics(c.left ? VARIANT_TRUE : VARIANT_FALSE, Arg(c.folder), c.change,
                                                  &count),
              S_OK);
    EXPECT_EQ(count, c.expected) << qv::text::Utf16ToUtf8(c.folder) << " " << c.change << " left " << c.left;
  }
  EXPECT_EQ(comparison->GetComparisonStatistics(VARIANT_TRUE, Arg(u"REQ"), 1, nullptr), E_POINTER);
}

// Entity comparisons send entity sides (a library side at no version, a
// version side in no library or baseline) and answer the results list;
// they leave the last tree answer as it was.
TEST_F(Comparisons, EntityComparisonsAnswerResults) {
  const CComPtr<IComparison> comparison = Comparison(1);
  ASSERT_TRUE(comparison);
  // Two records back to back make two results; the second has no owner and no fields. In
  // MODIFIED_FIELDS the empty name between two commas is kept, but the trailing comma adds none,
  // so the text yields three fields.
  sharing_->SetResults(1, Record({{u"TYPE", u"TEST"},
                                  {u"KEY1", u"k1"},
                                  {u"KEY2", u"k2"},
                                  {u"OWNER_TYPE", u"TEST_FOLDER"},
                                  {u"OWNER_KEY1", u"o1"},
                                  {u"OWNER_KEY2", u"o2"},
                                  {u"MODIFIED_FIELDS", u"TS_NAME,,TS_STATUS,"}}) +
                              Record({{u"TYPE", u"REQ"}, {u"KEY1", u"r1"}}));
  const CComPtr<ILibraryInfo> importer = Info(u"DEMO", u"Sample", 4);
  const CComPtr<ILibraryInfo> exportable = Info(u"OTHER", u"Shared", 12);
  CComPtr<IList> results;
  ASSERT_EQ(comparison->CompareEntities(importer.get(), 7, exportable.get(), 3, nullptr, 31, 41, Arg(u"TEST"),
                                        &results),
            S_OK)
      << Why();
  std::vector<Entries> sent = Sent(u"CompareEntities");
  ASSERT_EQ(sent.size(), 1u);
  // Here LIBRARY_ID and ENTITY_ID are separate: entity 31 inside library 4 at baseline 7.
  // VERSION_NUMBER -1 stands for no version.
  EXPECT_EQ(NestedEntries(EntryOf(sent[0], u"LHV")),
            (Entries{{u"DOMAIN_ID", u"DEMO"}, {u"PROJECT_ID", u"Sample"}, {u"LIBRARY_ID", u"4"},
                     {u"BASELINE_ID", u"7"}, {u"ENTITY_ID", u"31"}, {u"VERSION_NUMBER", u"-1"},
                     {u"ENTITY_TYPE", u"TEST"}}));
  EXPECT_EQ(EntryOf(NestedEntries(EntryOf(sent[0], u"RHV")), u"ENTITY_ID"), u"41");

  LONG count = 0;
  ASSERT_EQ(results->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  VARIANT item;
  VariantInit(&item);
  // List items count from 1.
  ASSERT_EQ(results->get_Item(1, &item), S_OK);
  ASSERT_EQ(item.vt, VT_DISPATCH);
  CComPtr<IComparisonResult> first;
  // QueryInterface takes a reference of its own, so the result stays alive once the VARIANT is
  // cleared.
  ASSERT_EQ(item.pdispVal->QueryInterface(IComparisonResult::kIid, reinterpret_cast<void**>(&first)), S_OK);
  VariantClear(&item);
  BSTR text = nullptr;
  first->get_Type(&text);
  EXPECT_EQ(Taken(text), u"TEST");
  first->get_Id2(&text);
  EXPECT_EQ(Taken(text), u"k2");
  first->get_OwnerKey1(&text);
  EXPECT_EQ(Taken(text), u"o1");
  CComPtr<IList> fields;
  ASSERT_EQ(first->get_Fields(&fields), S_OK);
  EXPECT_EQ(TextsOf(fields.get()), (std::vector<std::u16string>{u"TS_NAME", u"", u"TS_STATUS"}));
  EXPECT_EQ(first->get_Type(nullptr), E_POINTER);

  ForgetSent();
  // Emptied first, so the list checked next can only come from the next call.
  results.Release();
  ASSERT_EQ(comparison->CompareVersionedEntities(31, 2, 3, nullptr, Arg(u"TEST"), &results), S_OK) << Why();
  sent = Sent(u"CompareEntities");
  ASSERT_EQ(sent.size(), 1u);
  // The mirror of the library side: library and baseline are -1 and the version is real. Domain
  // and project are those of the connected project, as the call names none.
  EXPECT_EQ(NestedEntries(EntryOf(sent[0], u"LHV")),
            (Entries{{u"DOMAIN_ID", u"DEMO"}, {u"PROJECT_ID", u"Sample"}, {u"LIBRARY_ID", u"-1"},
                     {u"BASELINE_ID", u"-1"}, {u"ENTITY_ID", u"31"}, {u"VERSION_NUMBER", u"2"},
                     {u"ENTITY_TYPE", u"TEST"}}));
  EXPECT_EQ(EntryOf(NestedEntries(EntryOf(sent[0], u"RHV")), u"VERSION_NUMBER"), u"3");

  // No results: an empty list.
  sharing_->SetResults(1, u"");
  results.Release();
  ASSERT_EQ(comparison->CompareVersionedEntities(31, 2, 3, nullptr, Arg(u"TEST"), &results), S_OK);
  // count still holds 2 from the first list, so the 0 below must be freshly written.
  ASSERT_EQ(results->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(comparison->CompareVersionedEntities(31, 2, 3, nullptr, Arg(u"TEST"), nullptr), E_POINTER);
}

// The CSV report names the comparison only and answers its lines in
// order.
TEST_F(Comparisons, TheCsvReportAnswersTheLinesInOrder) {
  const CComPtr<IComparison> comparison = Comparison(1);
  ASSERT_TRUE(comparison);
  sharing_->SetCsvLines(1, {u"Type,Name,Change", u"TEST,Login,Modified", u"REQ,Spec,Added"});
  CComPtr<IList> lines;
  ASSERT_EQ(comparison->GetCSVReportOnLastComparison(nullptr, &lines), S_OK) << Why();
  EXPECT_EQ(TextsOf(lines.get()),
            (std::vector<std::u16string>{u"Type,Name,Change", u"TEST,Login,Modified", u"REQ,Spec,Added"}));
  const std::vector<Entries> sent = Sent(u"CompareEntitiesReportToCSV");
  ASSERT_EQ(sent.size(), 1u);
  // Exact equality shows that neither sides nor an entity type are sent: the server reports on
  // what it last compared under this id.
  EXPECT_EQ(sent[0], (Entries{{u"CMP_ID", u"1"}, {u"COMPARISON_SETTINGS_LIST", u""}}));
}

// A settings list holding anything but settings objects fails the
// comparison before it is sent; a server error keeps its code and text.
TEST_F(Comparisons, BadSettingsAndServerErrorsFailTheComparison) {
  // Granted first, so that the failures below come from the settings and the server, not from the
  // permission check.
  Grant({u"ac_compare"});
  const CComPtr<IComparison> comparison = Comparison(1);
  ASSERT_TRUE(comparison);
  CComPtr<IComparisonNode> left, right;
  // Two ways to be wrong: an item that is a text and no object at all, then an object that is
  // library info instead of settings. Both end in E_NOINTERFACE.
  EXPECT_EQ(comparison->CompareBaselines(7, 8, TextList({u"TEST"}).get(), &left, &right), E_NOINTERFACE);
  const CComPtr<ILibraryInfo> library = Info(u"DEMO", u"Sample", 4);
  EXPECT_EQ(comparison->CompareBaselines(7, 8, ObjectList({library.get()}).get(), &left, &right), E_NOINTERFACE);
  EXPECT_TRUE(Sent(u"CompareEntities").empty());

  // The server refuses a comparison it does not hold (the row is gone).
  store_.Delete(u"COMPARISONS", 1);
  // The client still holds its comparison object, so the call passes the local checks and the
  // refusal is the server's own: 10750 is 0x29FE, giving 0x800429FE.
  EXPECT_EQ(comparison->CompareBaselines(7, 8, nullptr, &left, &right), Product(10750));
  EXPECT_EQ(TakeThreadErrorDescription(), u"The object does not exist.");
  LONG count = -1;
  // None of the comparisons above succeeded, so there is no tree answer to count from; that reads
  // as 0 with S_OK, not as an error.
  EXPECT_EQ(comparison->GetComparisonStatistics(VARIANT_TRUE, Arg(u"TEST_FOLDER"), 1, &count), S_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace qv::testing
