// The asset services of a test at the gateway: the relations it uses and
// those that use it (page by page, spared by its dependency indicator),
// whether one is broken, whether a folder tree's items are used, the cache
// folders of asset files and the download of an asset's files.
#include <gtest/gtest.h>

#include "client/core/link/user_session.h"
#include "client/core/module/module_settings.h"
#include "client/entities/libraries/assets/asset_service.h"
#include "client/entities/libraries/assets/asset_storage.h"
#include "client/framework/subject_tree/tree_manager.h"
#include "client/idl/subject_tree.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/assets/assets_fixture.h"
#include "tests/client/support/entity_ids.h"

namespace qv::testing {
namespace {

using AssetServices = AssetsAtTheGateway;

// A null test or a refused query leaves the returned pointer empty, and the query's result code is
// dropped, so a test that asserts on the pointer learns here that the face is absent.
CComPtr<ISupportAssetRelations2> AssetsOf(ITest3* test) {
  CComPtr<ISupportAssetRelations2> assets;
  if (test) test->QueryInterface(ISupportAssetRelations2::kIid, reinterpret_cast<void**>(&assets));
  return assets;
}

// The fixture's indicators drive this test: test 2 holds 2 (used by), tests 1 and 3 hold 1
// (using). A direction the indicator rules out is answered with an empty list and no request,
// while the other direction costs one request.
TEST_F(AssetServices, TheIndicatorSparesTheRequestOfADirectionWithoutRelations) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ISupportAssetRelations2> used = AssetsOf(TestOf(tests.get(), 2).get());
  ASSERT_TRUE(used);
  // Test 2 is only used: it uses nothing, and nobody is asked.
  CComPtr<IList> list;
  ASSERT_EQ(used->get_Using(&list), S_OK);
  EXPECT_TRUE(ItemIds(list.get()).empty());
  EXPECT_TRUE(Sent(u"GetAssetRelations").empty());

  // The pointer is emptied before it serves as an out parameter again, since the next call writes
  // a new list over whatever it holds.
  list.Release();
  ASSERT_EQ(used->get_UsedBy(&list), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The ids are those of relations, not of tests: relation 3 is the one in which test 3 uses test
  // 2.
  EXPECT_EQ(ItemIds(list.get()), (std::vector<LONG>{3}));
  const std::vector<Entries> sent = SentEntries(u"GetAssetRelations");
  ASSERT_EQ(sent.size(), 1u);
  // The comparison covers the order of the entries as well as their values. There is no OFFSET in
  // the request for a first page.
  EXPECT_EQ(sent[0], (Entries{{u"ASSET_ID", u"2"},
                              {u"ASSET_TYPE", u"TEST"},
                              {u"LIMIT", CBstr(qv::core::Settings().fetchRange).Str()},
                              {u"USEDBY", u"Y"}}));

  // Test 1 uses two, one of them broken.
  CComPtr<ISupportAssetRelations2> using1 = AssetsOf(TestOf(tests.get(), 1).get());
  list.Release();
  ASSERT_EQ(using1->get_Using(&list), S_OK);
  EXPECT_EQ(ItemIds(list.get()), (std::vector<LONG>{1, 2}));
  VARIANT_BOOL broken = VARIANT_FALSE;
  EXPECT_EQ(using1->get_ContainsBrokenRelation(&broken), S_OK);
  EXPECT_EQ(broken, VARIANT_TRUE);
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"ASSET_RELATIONS", 2, u"ASR_IS_BROKEN", u"N"); });
  // Test 3 owns relation 3 alone, which the fixture adds with the default N. The variable still
  // holds VARIANT_TRUE from test 1, so the call has to write VARIANT_FALSE itself.
  CComPtr<ISupportAssetRelations2> using3 = AssetsOf(TestOf(tests.get(), 3).get());
  EXPECT_EQ(using3->get_ContainsBrokenRelation(&broken), S_OK);
  EXPECT_EQ(broken, VARIANT_FALSE);
}

// The rows are chosen to spill just past one page. With a page of 100, ids 10 to 110 add 101 rows,
// relation 3 makes 102, and reading them takes one request for 100 and a second for the last 2.
TEST_F(AssetServices, EveryPageOfRelationsIsReadAndNoneFetchedAgain) {
  const LONG page = qv::core::Settings().fetchRange;
  for (long long id = 10; id < 10 + page + 1; ++id) AddRelation(id, 3, u"TEST", id, u"RESOURCES");
  CComPtr<ITestFactory2> tests = Tests(6);
  CComPtr<ISupportAssetRelations2> assets = AssetsOf(TestOf(tests.get(), 3).get());
  ASSERT_TRUE(assets);
  // Requests made while the tests and the face were fetched are left out, so the counts below
  // cover the reading of the list alone.
  ForgetSent();
  CComPtr<IList> list;
  ASSERT_EQ(assets->get_Using(&list), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::vector<LONG> ids = ItemIds(list.get());
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(page + 2));  // relation 3 and the new ones
  const std::vector<Entries> sent = SentEntries(u"GetAssetRelations");
  // The second request finishes the reading: no third one follows to find an empty page.
  ASSERT_EQ(sent.size(), 2u);
  // OFFSET counts rows rather than pages, so the second request starts at the page size, and it is
  // the last entry of the request.
  EXPECT_EQ(sent[1].back(), (std::pair<std::u16string, std::u16string>{u"OFFSET", CBstr(page).Str()}));
  // The items came from the answers' values.
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());
}

// Test 2's indicator says it uses nothing, which spares the request elsewhere. With VCS set on the
// project the server is asked all the same, and its empty answer is what the caller gets.
TEST_F(AssetServices, UnderVersionControlTheIndicatorIsNotTrusted) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 2);
  CQvBaseBusinessProcess* entity = EntityOf(test.get());
  ASSERT_TRUE(entity);
  entity->Project()->VCS = true;
  CComPtr<IList> list;
  ASSERT_EQ(AssetsOf(test.get())->get_Using(&list), S_OK);
  // The flag goes back as soon as the call is done, so the indicator checks below run with the
  // project as it was.
  entity->Project()->VCS = false;
  EXPECT_TRUE(ItemIds(list.get()).empty());
  EXPECT_EQ(Sent(u"GetAssetRelations").size(), 1u);

  // The indicator as read, until it is asked to be read afresh.
  LONG value = -1;
  EXPECT_EQ(CEntityAssetService::HasDependencies(*entity, false, value), S_OK);
  EXPECT_EQ(value, DEPENDENCIES_TYPE_USED_BY);
  // The store changes behind the entity's back. The entity goes on answering with the value it
  // read before, until a call passes true.
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"TEST", 2, u"TS_HAS_DEPENDENCIES", u"3"); });
  EXPECT_EQ(CEntityAssetService::HasDependencies(*entity, false, value), S_OK);
  EXPECT_EQ(value, DEPENDENCIES_TYPE_USED_BY);
  EXPECT_EQ(CEntityAssetService::HasDependencies(*entity, true, value), S_OK);
  EXPECT_EQ(value, DEPENDENCIES_TYPE_BOTH);
}

// A key is an array of ids, which goes to the server as one comma-separated text. The answer says
// whether at least one of those tests is used by something.
TEST_F(AssetServices, TheTreeManagerAsksWhetherItsTestsAreUsed) {
  // The manager the connection makes over its test folders; the question
  // needs none of them.
  CComPtr<IDispatch> made;
  ASSERT_EQ(CTreeManager::Create(nullptr, connectionObject_->Link(), &made), S_OK);
  CComPtr<IContainsSupportAssetRelations> tree;
  ASSERT_EQ(made->QueryInterface(IContainsSupportAssetRelations::kIid, reinterpret_cast<void**>(&tree)), S_OK);
  struct Case {
    std::vector<LONG> ids;
    const char16_t* sent;
    VARIANT_BOOL used;
  };
  // Of the tests named here, test 2 alone is the related side of a relation (relation 3), so one
  // used id among several is enough for a yes. The pair 9, 2 also shows that ids are sent in the
  // order given, not sorted.
  const Case cases[] = {{{4, 5, 6}, u"4,5,6", VARIANT_FALSE}, {{9, 2}, u"9,2", VARIANT_TRUE}};
  for (const Case& c : cases) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_ARRAY | VT_VARIANT;
    key.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(c.ids.size()));
    for (LONG i = 0; i < static_cast<LONG>(c.ids.size()); ++i) {
      VARIANT element = NumberValue(c.ids[i]);
      // SafeArrayPutElement stores a copy, so the local element can be reused for the next id.
      SafeArrayPutElement(key.parray, &i, &element);
    }
    // Starting from VARIANT_TRUE makes the first case prove that the call writes its answer.
    VARIANT_BOOL used = VARIANT_TRUE;
    EXPECT_EQ(tree->get_ContainsUsedBy(key, &used), S_OK);
    EXPECT_EQ(used, c.used);
    // The variant owns the array, so clearing it frees the array and its elements.
    VariantClear(&key);
    const std::vector<Entries> sent = SentEntries(u"GetContainsAssetRelations");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (Entries{{u"CONTAINER_ASSET_TYPE", u"ALL_LISTS"},
                                    {u"CONTAINED_ASSET_TYPE", u"TEST"},
                                    {u"IDS", c.sent},
                                    {u"USEDBY", u"Y"}}));
  }
  ForgetSent();
  VARIANT empty;
  VariantInit(&empty);
  VARIANT_BOOL used = VARIANT_TRUE;
  // A key that is no array is refused, and the answer is still set to VARIANT_FALSE, so a caller
  // that overlooks the error does not read an old value.
  EXPECT_EQ(tree->get_ContainsUsedBy(empty, &used), E_INVALIDARG);
  EXPECT_EQ(used, VARIANT_FALSE);
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_VARIANT;
  // The reference points at the empty variant on the stack, so the refusal must hold through one
  // level of indirection too, and there is nothing to free.
  byRef.pvarVal = &empty;
  EXPECT_EQ(tree->get_ContainsUsedBy(byRef, &used), E_INVALIDARG);
  // Both keys were refused before a request was made.
  EXPECT_TRUE(Sent(u"GetContainsAssetRelations").empty());
}

// These are pure path computations that need no gateway, hence TEST and not TEST_F. A BASELINE or
// VERSION part in the key moves the folder under baseline or hist.
TEST(AssetStorage, FoldersFollowTheKeyAndStayBelowTheRoot) {
  const CBstr root(u"C:\\cache\\proj");
  struct Case {
    const char16_t* key;
    const char16_t* serverPath;
    const char16_t* id;
    HRESULT result;
    const char16_t* path;
  };
  // The baseline and hist folders spread numbers over levels: 1025, which is 1 * 1024 + 1, lies
  // under 0000, 0001, 0001, and 12 under 0000, 0000, 0012. Without a version, the last part of the
  // server path names the innermost folder, so a last part or an id of two dots is refused.
  const Case cases[] = {
      {u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:12", u"\\\\srv\\repo\\tests\\test_12", u"12", S_OK,
       u"C:\\cache\\proj\\Test\\12\\12\\test_12"},
      {u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:12~BASELINE:1025", u"\\\\srv\\repo\\test_12", u"12", S_OK,
       u"C:\\cache\\proj\\baseline\\0000\\0001\\0001\\1025\\tests\\Test\\12\\12\\test_12"},
      {u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:12~VERSION:3", u"\\\\srv\\repo\\test_12", u"12", S_OK,
       u"C:\\cache\\proj\\hist\\TEST\\0000\\0000\\0012\\12\\3"},
      {u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:12", u"\\\\srv\\repo\\..", u"12", E_INVALIDARG, u""},
      {u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:12", u"\\\\srv\\repo\\t", u"..", E_INVALIDARG, u""},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(CBstr(c.key));
    // The placeholder shows that a refused call empties the path instead of leaving the caller's
    // old text in it.
    CBstr path(u"(unset)");
    EXPECT_EQ(CAssetStorageManager::GetTestStoragePath(key.get(), root, CBstr(c.serverPath), CBstr(c.id), path),
              c.result)
        << qv::text::Utf16ToUtf8(c.key);
    EXPECT_EQ(path.Str(), c.path) << qv::text::Utf16ToUtf8(c.key);
  }
  CBstr path;
  EXPECT_EQ(CAssetStorageManager::GetRunStoragePath(root, CBstr(u"\\\\srv\\runs\\loc_4"), CBstr(u"12"),
                                                    CBstr(u"40"), path),
            S_OK);
  // The last part of the server path, loc_4, comes before the run's own folder, which is Run_
  // followed by the run id 40.
  EXPECT_EQ(path.Str(), u"C:\\cache\\proj\\Run\\12\\12\\loc_4\\Run_40");
  EXPECT_EQ(CAssetStorageManager::GetRunStoragePath(root, CBstr(u"..\\.."), CBstr(u"12"), CBstr(u"40"), path),
            E_INVALIDARG);
  const std::unique_ptr<CExtensibleID> plain = CExtensibleID::Parse(CBstr(u"DOMAIN:D~PROJECT:P~TYPE:RESOURCES~ID:5"));
  EXPECT_EQ(CAssetStorageManager::GetResourceStoragePath(plain.get(), root, path), S_OK);
  EXPECT_EQ(path.Str(), u"C:\\cache\\proj\\resources\\");
  // The same RESOURCES key serves here as well, and the key's id 5 appears in neither folder. Both
  // paths end in a backslash, unlike those of tests and runs.
  EXPECT_EQ(CAssetStorageManager::GetComponentStoragePath(plain.get(), root, path), S_OK);
  EXPECT_EQ(path.Str(), u"C:\\cache\\proj\\components\\");
}

// Each case sets the server's answer and then downloads. Climbing parts are tried in turn in the
// server path, in a part's path and in the asset id, and one such place is enough to refuse the
// download.
TEST_F(AssetServices, ADownloadRefusesServerPathsThatLeaveTheCache) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<ITest3> test = TestOf(tests.get(), 1);
  CQvBaseBusinessProcess* entity = EntityOf(test.get());
  ASSERT_TRUE(entity);
  struct Case {
    const char16_t* info;
    HRESULT result;
  };
  const Case cases[] = {
      // Nothing to load: no parts.
      {u"{ASSET_TYPE:OTHER,ASSET_SERVER_PATH:lib\\a,ASSET_PARTS:\"\"}", S_OK},
      {u"{ASSET_TYPE:OTHER,ASSET_SERVER_PATH:..\\..\\etc,ASSET_PARTS:\"{PART_PATH:x}\"}", E_INVALIDARG},
      {u"{ASSET_TYPE:OTHER,ASSET_SERVER_PATH:lib,ASSET_PARTS:\"{PART_PATH:..\\\\x}\"}", E_INVALIDARG},
      {u"{ASSET_TYPE:TEST,ASSET_ID:..,ASSET_SERVER_PATH:t,ASSET_PARTS:\"{PART_PATH:x}\"}", E_INVALIDARG},
      // A result's files need the caller's folder.
      {u"{ASSET_TYPE:RESULTS,ASSET_SERVER_PATH:r,ASSET_PARTS:\"{PART_PATH:x}\"}", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    requests_->SetDownloadAssetInfo(c.info, u"<assets/>");
    CBstr xml;
    EXPECT_EQ(CEntityAssetService::DownloadAssets(*entity, test.get(), connectionObject_->Link(), CBstr(u"ALL"), 3,
                                                  nullptr, xml),
              c.result)
        << qv::text::Utf16ToUtf8(c.info);
    // The answer's XML reaches the caller even when the download is refused.
    EXPECT_EQ(xml.Str(), u"<assets/>");
  }
  const std::vector<Entries> sent = SentEntries(u"GetDownloadAssetInfo");
  ASSERT_FALSE(sent.empty());
  // The type and id come from the entity, while the arguments ALL and 3 travel as CONDITION and
  // FILTER.
  EXPECT_EQ(sent[0], (Entries{{u"ASSET_TYPE", u"TEST"}, {u"ASSET_ID", u"1"}, {u"CONDITION", u"ALL"}, {u"FILTER", u"3"}}));
  // The refusals come before the first file is requested, and an asset without parts requests none
  // either.
  EXPECT_TRUE(Sent(u"DownloadRepositoryFiles").empty());
}

}  // namespace
}  // namespace qv::testing
