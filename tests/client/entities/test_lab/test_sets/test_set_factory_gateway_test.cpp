// The test-set factory at the loopback gateway: its faces and items, new
// test sets by name or array and the folder they go to, the lists of a
// folder, and the removal that keeps the default test set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/entities/test_lab/test_sets/test_set.h"
#include "client/entities/test_lab/test_sets/test_set_entity.h"
#include "client/framework/template_support/extensible_entity.h"
#include "client/idl/factory_lists.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/test_sets/test_sets_fixture.h"

namespace qv::testing {
namespace {

using TestSetFactory = TestSetsAtTheGateway;

// Checks the factory that hands out, creates, lists and removes test sets, comparing what a COM
// call returns with the request the gateway logged for it. Tests of the connection's own factory
// take it from TestSets(); those that need a certain folder bind a CTestSetFactory and initialize
// it first, because the folder belongs to the factory and decides both its lists and where new
// test sets go. The log grows with every request, so a test with several cases notes its size
// before each call and looks at what came after. Test set 0 is the default one, which may be
// neither created again nor removed.
TEST_F(TestSetFactory, AnswersItsOwnFacesAndTheTemplatesAndHandsOutTestSets) {
  CComPtr<ITestSetFactory2> factory = TestSets();
  ASSERT_TRUE(factory);
  for (const IID& face : {ITestSetFactory::kIid, IMailableFactory::kIid, ISupportEntitySubtypes::kIid,
                          _ISupportGetChildrenLists::kIid, IBaseFactory3::kIid}) {
    CComPtr<IUnknown> answered;
    EXPECT_EQ(factory->QueryInterface(face, reinterpret_cast<void**>(&answered)), S_OK);
  }
  CComPtr<ISupportErrorInfo> errors = As<ISupportErrorInfo>(factory.get());
  ASSERT_TRUE(errors);
  for (const IID& face : {ITestSetFactory::kIid, ITestSetFactory2::kIid, ISupportEntitySubtypes::kIid,
                          _ISupportGetChildrenLists::kIid, IBaseFactory::kIid}) {
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(face), S_OK);
  }
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(ITestSet::kIid), S_FALSE);

  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(Key(10), &item), S_OK);
  auto* wrapper = dynamic_cast<CTestSet*>(item.get());
  ASSERT_TRUE(wrapper);
  auto* entity = wrapper->InnerEntity();
  ASSERT_TRUE(entity);
  // The test set's entity keeps the extensions of its kind.
  EXPECT_EQ(entity->ExtensionKind(), 11);
  EXPECT_TRUE(ExtensibleEntityOf(*entity).SupportsExtensions());
  EXPECT_EQ(FieldText(item.get(), u"CY_CYCLE"), u"Regression");
}

// The subtypes and children lists are the template's: the class's own
// object answers them as the template's object of the row does.
TEST_F(TestSetFactory, SubtypesAndChildrenListsAnswerAsTheTemplates) {
  // Fetched while the class is registered. After the unregistering below, the same name binds to
  // the plain template object, which gives the two objects to compare.
  CComPtr<ITestSetFactory2> own = TestSets();
  ASSERT_TRUE(own);
  UnregisterTestSetFactory();
  CComPtr<IBaseFactory3> plain = Bound(u"CTestSetFactory");
  // Registered again at once, before any assertion can leave the test, so that later tests find
  // the class in place.
  RegisterTestSetFactory();
  ASSERT_TRUE(plain);
  // Makes sure that the second object really is the template's. If it still had this interface,
  // the class would be compared with itself and the test would prove nothing.
  ASSERT_FALSE(As<ITestSetFactory>(plain.get()));
  // The start values differ from those of a call that worked: a list that was never handed out
  // keeps -1, while an empty one gives 0.
  struct Answer {
    HRESULT subtypes = E_FAIL;
    LONG count = -1;
    HRESULT children = E_FAIL;
    LONG lists = -1;
  };
  // Folders 12 and 17 as parents.
  CComPtr<IBaseFactory3> folders = Bound(u"CTestLabFolderFactory");
  ASSERT_TRUE(folders);
  CComPtr<IList> parents;
  CVariantList::CreateList(&parents);
  for (const LONG id : {12, 17}) {
    CComPtr<IDispatch> folder;
    ASSERT_EQ(folders->get_Item(Key(id), &folder), S_OK);
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // The variant borrows the pointer that folder owns, so it is not cleared; folder releases its
    // reference at the end of the pass.
    item.pdispVal = folder.get();
    parents->Add(item);
  }
  // Puts the same two questions to either factory, with the factory's own filter and the shared
  // parents. Results and counts are kept, not the items of the lists.
  const auto answer = [&parents](IUnknown* factory) {
    Answer got;
    CComPtr<IList> subtypes;
    got.subtypes = As<ISupportEntitySubtypes>(factory)->get_Subtypes(&subtypes);
    if (subtypes) subtypes->get_Count(&got.count);
    CComPtr<IDispatch> filter;
    As<IBaseFactory>(factory)->get_Filter(&filter);
    CComPtr<IDispatch> lists;
    got.children = As<_ISupportGetChildrenLists>(factory)->GetChildrenLists(filter.get(), parents.get(), &lists);
    if (CComPtr<IList> listed = As<IList>(lists.get())) listed->get_Count(&got.lists);
    return got;
  };
  const Answer mine = answer(own.get());
  const Answer template_ = answer(plain.get());
  EXPECT_EQ(mine.subtypes, template_.subtypes);
  EXPECT_EQ(mine.count, template_.count);
  EXPECT_EQ(mine.children, template_.children);
  EXPECT_EQ(mine.lists, template_.lists);
}

TEST_F(TestSetFactory, AddItemOfANameOrAnArrayCreatesTheTestSetInItsFolder) {
  CComPtr<ITestSetFactory2> factory = TestSets();
  ASSERT_TRUE(factory);
  struct Case {
    const char* what;
    VARIANT data;
    std::u16string folder;  // FOLDER sent
    std::u16string name;    // ID sent and stored
  };
  // The server gets -2 as the folder whenever none is named, be it by a bare text, an array of one
  // element or an explicit 0. A second element other than 0 is sent as it is, so 17 arrives as
  // "17".
  const Case cases[] = {
      {"a name on the connection's factory", TextArg(u"Smoke"), u"-2", u"Smoke"},
      {"a name and a folder", ArrayOf({u"Nightly 2", 17}), u"17", u"Nightly 2"},
      {"a name and folder 0", ArrayOf({u"Weekly", 0}), u"-2", u"Weekly"},
      {"a name alone in an array", ArrayOf({u"Monthly"}), u"-2", u"Monthly"},
      {"a name padded with blanks", TextArg(u"  Padded  "), u"-2", u"Padded"},
  };
  for (const Case& c : cases) {
    const std::size_t before = Sent(u"PostTestSet").size();
    CComPtr<IDispatch> item;
    VARIANT data = c.data;
    EXPECT_EQ(factory->AddItem(data, &item), S_OK) << c.what;
    // Cleared before the fatal assertions that follow, which would leave the test without freeing
    // the array or text.
    VariantClear(&data);
    ASSERT_TRUE(item) << c.what;
    const std::vector<std::u16string> sent = Sent(u"PostTestSet");
    ASSERT_EQ(sent.size(), before + 1) << c.what;
    const CFrec request = Record(sent.back());
    EXPECT_EQ(request.Get(u"FOLDER").Str(), c.folder) << c.what;
    EXPECT_EQ(request.Get(u"ID").Str(), c.name) << c.what;
    // The test set is the server's at once, under the id it answered.
    VARIANT_BOOL isVirtual = VARIANT_TRUE;
    // The flag starts as VARIANT_TRUE, so a getter that wrote nothing would fail the check below.
    As<IBaseField>(item.get())->get_Virtual(&isVirtual);
    EXPECT_EQ(isVirtual, VARIANT_FALSE) << c.what;
    EXPECT_EQ(FieldText(item.get(), u"CY_CYCLE"), c.name) << c.what;
  }
}

TEST_F(TestSetFactory, AddItemRefusesWhatNamesNoNewTestSetBeforeSending) {
  CComPtr<ITestSetFactory2> factory = TestSets();
  ASSERT_TRUE(factory);
  VARIANT five;
  VariantInit(&five);
  five.vt = VT_I4;
  five.lVal = 5;
  struct Case {
    const char* what;
    VARIANT data;
    HRESULT expected;
    std::u16string description;
  };
  // The refusals fall into groups with their own answers: a wrong number of elements, forbidden
  // characters, the default's name in any case, and a name that is empty or no text at all. A name
  // inside an array is checked like a bare one.
  const Case cases[] = {
      {"three elements", ArrayOf({u"a", 1, 2}), qv::core::ProductHResult(1281), u"Wrong number of array elements."},
      {"no element", ArrayOf({}), qv::core::ProductHResult(1281), u"Wrong number of array elements."},
      {"a comma", TextArg(u"a,b"), qv::core::ProductHResult(5100), u"The characters \\^,\"* are not allowed."},
      {"an asterisk in an array", ArrayOf({u"a*", 3}), qv::core::ProductHResult(5100),
       u"The characters \\^,\"* are not allowed."},
      {"the default's name", TextArg(u"default"), qv::core::ProductHResult(5100),
       u"There is always one 'Default' test set in the project"},
      // Trimmed before it is compared: a padded name is no other name.
      {"the default's name padded", TextArg(u" DEFAULT "), qv::core::ProductHResult(5100),
       u"There is always one 'Default' test set in the project"},
      {"an empty name", TextArg(u""), E_INVALIDARG, u""},
      {"an empty name in an array", ArrayOf({u"", 3}), E_INVALIDARG, u""},
      {"a number", five, E_INVALIDARG, u""},
  };
  for (const Case& c : cases) {
    const std::size_t before = Sent(u"PostTestSet").size();
    TakeThreadErrorDescription();
    IDispatch* item = reinterpret_cast<IDispatch*>(factory.get());  // what the slot held before
    VARIANT data = c.data;
    EXPECT_EQ(factory->AddItem(data, &item), c.expected) << c.what;
    VariantClear(&data);
    EXPECT_EQ(item, nullptr) << c.what;
    // The cases that expect E_INVALIDARG carry no text here, so their description is left open
    // instead of being required to be empty.
    if (!c.description.empty()) {
      EXPECT_EQ(TakeThreadErrorDescription(), c.description) << c.what;
    }
    // An unchanged count shows that the refusal came from the client, without a post to the
    // server.
    EXPECT_EQ(Sent(u"PostTestSet").size(), before) << c.what;
  }
}

TEST_F(TestSetFactory, AServerRefusalOfANewTestSetIsTheCallsError) {
  CComPtr<ITestSetFactory2> factory = TestSets();
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> item;
  VARIANT data = ArrayOf({u"Elsewhere", 99});  // the project has no folder 99
  // The array is well formed, so the request does go out. The code and the text of the server's
  // refusal reach the caller unchanged.
  EXPECT_EQ(factory->AddItem(data, &item), static_cast<HRESULT>(gateway::kNoSuchObjectError));
  VariantClear(&data);
  EXPECT_FALSE(item);
  EXPECT_EQ(TakeThreadErrorDescription(), u"The object does not exist.");
}

TEST_F(TestSetFactory, ANullItemIsPostedLaterIntoTheFactorysFolder) {
  struct Case {
    const char* what;
    LONG folder;         // the factory's
    std::u16string sent;  // FOLDER of the post; empty: none
  };
  // -1 stands for a factory without a folder. Its post must not name one, which the empty text in
  // the last column expresses.
  const Case cases[] = {
      {"a folder's factory", 12, u"12"},
      {"the connection's factory", -1, u""},
  };
  for (const Case& c : cases) {
    // A new factory for each case, since InitializeForFolder ties the object to one folder.
    CComPtr<IBaseFactory3> bound = Bound(u"CTestSetFactory");
    ASSERT_TRUE(bound) << c.what;
    CComPtr<IFactoryTemplate> object = As<IFactoryTemplate>(bound.get());
    auto* factory = dynamic_cast<CTestSetFactory*>(&object->Core());
    ASSERT_TRUE(factory) << c.what;
    ASSERT_EQ(factory->InitializeForFolder(Key(c.folder), connectionObject_->Link()), S_OK) << c.what;
    EXPECT_EQ(factory->FolderId(), c.folder) << c.what;
    VARIANT none;
    VariantInit(&none);
    // A null item asks for a test set that exists only in the client until Post(), whereas a name
    // is posted at once by AddItem.
    none.vt = VT_NULL;
    CComPtr<IDispatch> item;
    ASSERT_EQ(bound->AddItem(none, &item), S_OK) << c.what;
    CComPtr<ITestSet4> testSet = As<ITestSet4>(item.get());
    ASSERT_TRUE(testSet) << c.what;
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    testSet->get_Virtual(&isVirtual);
    EXPECT_EQ(isVirtual, VARIANT_TRUE) << c.what;
    // In the first case the log must be empty. In the second it already holds the post of the
    // first case, so the check applies to the folder's factory only.
    EXPECT_TRUE(Sent(u"PostTestSet").empty() || c.folder == -1) << c.what;
    // A new test set shows its folder, unchanged.
    LONG folder = 0;
    ASSERT_EQ(testSet->get_FolderId(&folder), S_OK) << c.what;
    // The factory without a folder reports -1 about itself, but a test set it makes shows -2 as
    // its folder.
    EXPECT_EQ(folder, c.folder == -1 ? -2 : c.folder) << c.what;

    BSTR name = SysAllocString(c.folder == -1 ? u"Later unattached" : u"Later");
    ASSERT_EQ(testSet->put_Name(name), S_OK) << c.what;
    SysFreeString(name);
    const std::size_t before = Sent(u"PostTestSet").size();
    ASSERT_EQ(testSet->Post(), S_OK) << c.what;
    const std::vector<std::u16string> sent = Sent(u"PostTestSet");
    ASSERT_EQ(sent.size(), before + 1) << c.what;
    const CFrec request = Record(sent.back());
    EXPECT_EQ(request.Get(u"METHOD").Str(), u"CREATE") << c.what;
    // Get() gives an empty text for a missing field too, so Exists() is needed to show that FOLDER
    // is left out and not sent empty.
    EXPECT_EQ(request.Exists(u"FOLDER"), !c.sent.empty()) << c.what;
    EXPECT_EQ(request.Get(u"FOLDER").Str(), c.sent) << c.what;
    // The folder travels in FOLDER, not as a change of the test set.
    EXPECT_EQ(request.Get(u"NEW_VALUES").Find(u"CY_FOLDER_ID"), -1) << c.what;
    testSet->get_Virtual(&isVirtual);
    EXPECT_EQ(isVirtual, VARIANT_FALSE) << c.what;
  }
}

TEST_F(TestSetFactory, AFolderBoundFactoryListsItsFoldersTestSetsOnly) {
  struct Case {
    const char* what;
    VARIANT owner;
    LONG folder;
    std::vector<LONG> ids;
  };
  // Not const, because each owner is cleared through its case once the factory has been
  // initialized. The owner may be a number or its text. -2 is a real folder that holds only the
  // default test set, while -1 means no restriction and lists all four.
  Case cases[] = {
      {"folder 12 by number", Key(12), 12, {5, 10}},
      {"folder 17 by its text", TextArg(u"17"), 17, {11}},
      {"the unattached folder", Key(-2), -2, {0}},
      {"no folder", Key(-1), -1, {0, 5, 10, 11}},
  };
  for (Case& c : cases) {
    CComPtr<IBaseFactory3> bound = Bound(u"CTestSetFactory");
    ASSERT_TRUE(bound) << c.what;
    auto* factory = dynamic_cast<CTestSetFactory*>(&As<IFactoryTemplate>(bound.get())->Core());
    ASSERT_TRUE(factory) << c.what;
    // The result is kept in a variable so that the owner can be cleared before the assertion,
    // which may leave the test.
    const HRESULT bound18 = factory->InitializeFactory(18, c.owner, false, connectionObject_->Link());
    VariantClear(&c.owner);
    ASSERT_EQ(bound18, S_OK) << c.what;
    EXPECT_EQ(factory->FolderId(), c.folder) << c.what;
    const std::size_t before = Sent(u"GetTestSetValue").size();
    CComPtr<IList> list;
    ASSERT_EQ(bound->NewList(nullptr, &list), S_OK) << c.what;
    LONG count = 0;
    list->get_Count(&count);
    std::vector<LONG> ids;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      // FieldText gives UTF-16, which std::stol does not take, hence the step over UTF-8.
      ids.push_back(std::stol(qv::text::Utf16ToUtf8(FieldText(item.pdispVal, u"CY_CYCLE_ID"))));
      VariantClear(&item);
    }
    EXPECT_EQ(ids, c.ids) << c.what;
    const std::vector<std::u16string> sent = Sent(u"GetTestSetValue");
    ASSERT_GT(sent.size(), before) << c.what;
    // The entry at the old size is the first request after the count was taken, the one that
    // fetches the list. More may follow it, so the assertion above asks for growth and not for
    // exactly one.
    const CFrec request = Record(sent[before]);
    // The folder is a field of the request for -2 as well; only -1 leaves it out.
    EXPECT_EQ(request.Exists(u"FOLDER"), c.folder != -1) << c.what;
    if (c.folder != -1) {
      EXPECT_EQ(request.GetLong(u"FOLDER"), c.folder) << c.what;
    }
    EXPECT_TRUE(request.Exists(u"HAS_LINKAGE")) << c.what;
    EXPECT_TRUE(request.Exists(u"INCLUDE_RELATED_DATA")) << c.what;
  }
}

TEST_F(TestSetFactory, RemovalNeverTakesTheDefaultTestSet) {
  CComPtr<ITestSetFactory2> factory = TestSets();
  ASSERT_TRUE(factory);
  VARIANT withDefault = ArrayOf({5, 0});
  // One 0 in the list refuses the whole removal: no request is sent, and test set 5, named beside
  // it, keeps its row.
  EXPECT_EQ(factory->RemoveItem(withDefault), qv::core::ProductHResult(1382));
  VariantClear(&withDefault);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Failed to remove 'default' test set");
  EXPECT_TRUE(Sent(u"DeleteTestSet").empty());
  EXPECT_EQ(requests_->Stored(u"CYCLE", 5, u"CY_CYCLE"), u"Smoke old");

  // However the list is spelt.
  auto* core = dynamic_cast<CTestSetFactory*>(&As<IFactoryTemplate>(factory.get())->Core());
  ASSERT_TRUE(core);
  // The core is asked directly, because these spellings with blanks and another order have to
  // reach the check as text. Each contains 0 and must be refused.
  for (const char16_t* ids : {u"5, 0", u" 0 ,5", u"0"}) {
    CFrec request;
    EXPECT_EQ(core->BeforeRemoveItems(CBstr(ids), CBstr(), request), qv::core::ProductHResult(1382));
  }
  EXPECT_TRUE(Sent(u"DeleteTestSet").empty());

  // Without the default the removal goes through, with both ids in a single request and not one
  // request each.
  VARIANT two = ArrayOf({5, 10});
  EXPECT_EQ(factory->RemoveItem(two), S_OK);
  VariantClear(&two);
  const std::vector<std::u16string> sent = Sent(u"DeleteTestSet");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Record(sent[0]).Get(u"IDS").Str(), u"5,10");
  EXPECT_EQ(requests_->Stored(u"CYCLE", 10, u"CY_CYCLE"), u"(no row)");
}

TEST_F(TestSetFactory, ATestSetIsFoundByItsIdThroughTheLinksFactory) {
  CComPtr<IDispatch> testSet;
  ASSERT_EQ(GetTestSetById(Key(11), connectionObject_->Link(), &testSet), S_OK);
  EXPECT_TRUE(dynamic_cast<CTestSet*>(testSet.get()));
  EXPECT_EQ(FieldText(testSet.get(), u"CY_CYCLE"), u"Nightly");
  // The factory's refusal is the caller's.
  IDispatch* none = reinterpret_cast<IDispatch*>(connectionObject_);  // what the slot held before
  VARIANT empty;
  VariantInit(&empty);
  // An empty variant names no test set, so the lookup fails with E_INVALIDARG and hands out
  // nothing.
  EXPECT_EQ(GetTestSetById(empty, connectionObject_->Link(), &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
}

TEST_F(TestSetFactory, BuildPerfGraphSucceedsWithNoGraph) {
  CComPtr<ITestSetFactory2> factory = TestSets();
  ASSERT_TRUE(factory);
  IDispatch* graph = reinterpret_cast<IDispatch*>(factory.get());  // what the slot held before
  VARIANT none;
  VariantInit(&none);
  // The call reports success and yet gives null, so a caller has to test the pointer and not only
  // the result.
  EXPECT_EQ(factory->BuildPerfGraph(5, nullptr, nullptr, 0, none, none, VARIANT_FALSE, VARIANT_FALSE, &graph), S_OK);
  EXPECT_EQ(graph, nullptr);
}

}  // namespace
}  // namespace qv::testing
