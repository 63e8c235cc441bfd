// Dashboard folders, pages and page items at the loopback gateway: the
// rights the folder and page checks ask (and in which order), a new page's
// type and place, the health report and page conversion, the page items'
// rules, and the node face of a page.
#include <fstream>
#include <iterator>

#include "platform/com/dispatch_driver.h"
#include "tests/client/entities/releases/analysis/analysis_fixture.h"

namespace qv::testing {
namespace {

// Expected in two places: when a health report comes back with id 0, and when a page item is
// removed without its page's modify right.
constexpr HRESULT kNotCreated = static_cast<HRESULT>(0x8004058Du);     // 1421
// The answer to posting an item whose own page has not been posted yet.
constexpr HRESULT kVirtualFather = static_cast<HRESULT>(0x8004177Au);  // 6010

class DashboardsAtTheGateway : public AnalysisAtTheGateway {
 protected:
  // Gives an empty pointer when the factory doesn't offer this interface, so callers assert the
  // result before using it.
  CComPtr<IDashboardPageFactory3> PageFactory() {
    CComPtr<IDashboardPageFactory3> pages;
    Pages()->QueryInterface(IDashboardPageFactory3::kIid, reinterpret_cast<void**>(&pages));
    return pages;
  }
  // Adds a new entity through the given factory object and returns it as I. A null factory, a
  // refused AddItem or a missing interface all end in an empty pointer; the thread's error is left
  // for the caller to print.
  template <class I>
  CComPtr<I> Made(IDispatch* factoryObject) {
    CComPtr<IBaseFactory> factory;
    CComPtr<IDispatch> made;
    if (!factoryObject || FAILED(factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->AddItem(NullKey(), &made)) || !made) {
      return {};
    }
    CComPtr<I> face;
    made->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  // Puts a page straight into the store, past the client's checks. The segment follows from the
  // first letter of isPublic: Y gives 1, anything else 2, so AddPage(2, u"4", u"N", u"alice")
  // lands in segment 2.
  void AddPage(long long id, const char16_t* folder, const char16_t* isPublic, const char16_t* owner) {
    store_.Insert(u"DASHBOARD_PAGES", id,
                  {{u"DP_NAME", u"Page"}, {u"DP_FOLDER_ID", folder}, {u"DP_PUBLIC", isPublic},
                   {u"DP_OWNER", owner}, {u"DP_SEGMENT_ID", isPublic[0] == u'Y' ? u"1" : u"2"},
                   {u"DP_TYPE", u"General"}, {u"DP_VER_STAMP", u"1"}});
  }
};

TEST_F(DashboardsAtTheGateway, NewPageIsGeneralInItsFoldersSegmentAndAsksItsAddRight) {
  Allow(u"ac_manage_DashboardPage_private", Right::kFull);
  CComPtr<IDashboardFolder2> mine = DashboardFolder(4);
  ASSERT_TRUE(mine);
  CComPtr<IDispatch> pages;
  ASSERT_EQ(mine->get_DashboardPageFactory(&pages), S_OK);
  CComPtr<IDashboardPage4> page = Made<IDashboardPage4>(pages.get());
  ASSERT_TRUE(page) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  BSTR type = nullptr;
  ASSERT_EQ(page->get_PageType(&type), S_OK);
  EXPECT_EQ(std::u16string(BstrView(type)), u"General");
  SysFreeString(type);
  ASSERT_EQ(page->put_Name(Arg(u"Weekly")), S_OK);
  EXPECT_TRUE(Asked().empty()) << "a new page's fields are set freely";
  ASSERT_EQ(page->Post(), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The one question comes from Post: the empty list above shows that making and naming the page
  // asked nothing.
  EXPECT_EQ(Asked(), std::vector<std::u16string>{u"ac_manage_DashboardPage_private"});
  const std::vector<Entries> created = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(created.size(), 1u);
  // The test puts just the name. The type is the default read above, while segment 2 and owner 4
  // come from folder 4, whose factory made the page.
  const Entries expected{{u"TABLE_NAME", u"DASHBOARD_PAGES"}, {u"DP_NAME", u"Weekly"}, {u"DP_SEGMENT_ID", u"2"},
                         {u"DP_TYPE", u"General"}, {u"OWNER_ID", u"4"}};
  ASSERT_GE(created[0].size(), expected.size());
  EXPECT_EQ(Entries(created[0].begin(), created[0].begin() + expected.size()), expected);

  // Without the right the page is not made.
  Allow(u"ac_manage_DashboardPage_private", Right::kNone);
  // Making and naming the second page still work without the right; the refusal comes at Post,
  // before a create request leaves.
  CComPtr<IDashboardPage4> refused = Made<IDashboardPage4>(pages.get());
  ASSERT_TRUE(refused);
  ASSERT_EQ(refused->put_Name(Arg(u"Other")), S_OK);
  ForgetSent();
  EXPECT_EQ(refused->Post(), kRefused);
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

TEST_F(DashboardsAtTheGateway, FolderMovesAskTheFolderThenThePagesBelowIt) {
  // With all five rights granted no move is cut short by a refusal, so the recorded questions show
  // the full sequence for each case.
  for (const char16_t* name : {u"ac_delete_DashboardFolders_public", u"ac_add_DashboardFolders_public",
                               u"ac_manage_DashboardPage_private", u"ac_delete_DashboardPage_public",
                               u"ac_add_DashboardPage_public"}) {
    Allow(name, Right::kFull);
  }
  // Gives private folder 4 a page of its own, while folder 5 below is inserted without one. The
  // two differ in whether the pages' rights are asked after the folder's.
  AddPage(2, u"4", u"N", u"alice");
  store_.Insert(u"DASHBOARD_FOLDERS", 5, {{u"DF_NAME", u"Empty"}, {u"DF_PARENT_ID", u"2"}, {u"DF_SEGMENT_ID", u"2"},
                                          {u"DF_PUBLIC", u"N"}, {u"DF_OWNER", u"alice"}, {u"DF_VER_STAMP", u"1"}});
  const struct {
    const char* name;
    LONG folder;
    bool move;  // else made public
    // Whole lists are compared, so the order counts: the folder's right first, then the pages'.
    // Making folder 4 public asks to add a public folder and then both to delete and to add public
    // pages; folder 5 stops after the first.
    std::vector<std::u16string> asked;
  } cases[] = {
      {"a public folder with pages into a private folder", 3, true,
       {u"ac_delete_DashboardFolders_public", u"ac_manage_DashboardPage_private"}},
      {"a private folder with pages made public", 4, false,
       {u"ac_add_DashboardFolders_public", u"ac_delete_DashboardPage_public", u"ac_add_DashboardPage_public"}},
      {"a folder without pages made public", 5, false, {u"ac_add_DashboardFolders_public"}},
  };
  for (const auto& c : cases) {
    CComPtr<IDashboardFolder2> folder = DashboardFolder(c.folder);
    ASSERT_TRUE(folder) << c.name;
    // Reading the list also empties it. This drops what was asked while the folder was fetched,
    // leaving the questions of the move alone.
    Asked();
    ForgetSent();
    // The setters themselves ask the rights; nothing is posted in this loop.
    EXPECT_EQ(c.move ? folder->put_ParentId(4) : folder->put_Public(VARIANT_TRUE), S_OK)
        << c.name << ": " << text::Utf16ToUtf8(TakeThreadErrorDescription());
    EXPECT_EQ(Asked(), c.asked) << c.name;
    // The folder asks the server once whether it holds pages, giving its own id as DF_PARENT_ID.
    // Folder 5 sends the question too, and the answer decides that no page right is needed.
    EXPECT_EQ(Sent(u"HasChildrenPages"),
              (std::vector<Entries>{{{u"TABLE_NAME", u"DASHBOARD_FOLDERS"}, {u"DF_PARENT_ID", CBstr(c.folder).Str()}}}))
        << c.name;
    // Takes back the unposted change, so that folder 3 is under folder 1 again when the refusal
    // below checks its parent.
    EXPECT_EQ(folder->Undo(), S_OK);
  }
  // Without the pages' right the folder keeps its place.
  Allow(u"ac_manage_DashboardPage_private", Right::kNone);
  // The right to delete public folders is still granted, so this refusal comes from the second
  // step, the pages' right. A refused move must leave the old parent in place.
  CComPtr<IDashboardFolder2> team = DashboardFolder(3);
  EXPECT_EQ(team->put_ParentId(4), kRefused);
  LONG parent = 0;
  EXPECT_EQ(team->get_ParentId(&parent), S_OK);
  EXPECT_EQ(parent, 1);
}

TEST_F(DashboardsAtTheGateway, PageChangesAndRemovalsFollowThePagesRight) {
  // Bob's public page: a right on owned pages only is not alice's.
  Allow(u"ac_modify_DashboardPage_public", Right::kOwnerOnly);
  Allow(u"ac_delete_DashboardPage_public", Right::kOwnerOnly);
  CComPtr<IDashboardPage4> page = Page(1);
  ASSERT_TRUE(page);
  // The setter refuses at once, without waiting for Post.
  EXPECT_EQ(page->put_Title(Arg(u"Bob's")), kRefused);
  EXPECT_EQ(TakeThreadErrorDescription(), kRefusedText);
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 1;
  // Removal goes by the delete right, which is also limited to owned pages here, and it is refused
  // before a request is sent.
  EXPECT_EQ(Pages()->RemoveItem(key), kRefused);
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
  Allow(u"ac_modify_DashboardPage_public", Right::kFull);
  // The same page object takes the title once the right is full, so the right is looked up at the
  // change and not remembered from the earlier refusal.
  EXPECT_EQ(page->put_Title(Arg(u"Team board")), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(page->Post(), S_OK);
}

TEST_F(DashboardsAtTheGateway, HealthReportConversionAndPagesWithPrivateItems) {
  CComPtr<IDashboardPageFactory3> pages = PageFactory();
  ASSERT_TRUE(pages);
  LONG id = 0;
  EXPECT_EQ(pages->CreateHealthReport(&id), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // Page 1 is already in the store, so a newly made report page gets a higher id.
  EXPECT_GT(id, 1);
  EXPECT_EQ(Sent(u"PostHealthReport"), (std::vector<Entries>{{{u"TABLE_NAME", u"DASHBOARD_PAGES"}}}));
  // A well-formed answer with id 0 still counts as a failure. The caller's id, holding the first
  // report's number until then, must be set back to 0.
  gateway_.Handle(u"PostHealthReport", [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"{ID:0}"); });
  EXPECT_EQ(pages->CreateHealthReport(&id), kNotCreated);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Server failed to create requested object");
  EXPECT_EQ(id, 0);

  // The server's answer as it is, a negative one too.
  LONG response = 0;
  EXPECT_EQ(pages->ConvertDashboardPages(Arg(u"Y"), Arg(u"3,4"), Arg(u"2"), &response), S_OK);
  EXPECT_EQ(response, -2);
  EXPECT_EQ(Sent(u"ConvertDashboardPages"), (std::vector<Entries>{{{u"TABLE_NAME", u"DASHBOARD_PAGES"},
                                                                   {u"IS_FOLDER", u"Y"},
                                                                   {u"IDS", u"3,4"},
                                                                   {u"CONVERT_TO", u"2"}}}));

  // Bob's public page made to show alice's private graph breaks the rule;
  // its folder and the root above it hold it.
  store_.Insert(u"DASHBOARD_PAGE_ITEMS", 2, {{u"DPI_PAGE_ID", u"1"}, {u"DPI_ANALYSIS_ITEM_ID", u"11"},
                                             {u"DPI_VER_STAMP", u"1"}});
  // Clears the earlier requests, so the check below sees exactly one rule request.
  ForgetSent();
  CComPtr<IList> found;
  ASSERT_EQ(pages->GetPagesWithPrivateItems(IdList({1}).get(), &found), S_OK)
      << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(IdsOf(found.get()), std::vector<LONG>{1});
  // Segment 2 in the request is the one AddPage gives to private pages.
  EXPECT_EQ(Sent(u"CheckPrivateAnalysisItemPublicDashboardPageRule"),
            (std::vector<Entries>{{{u"TABLE_NAME", u"DASHBOARD_PAGES"}, {u"IDS", u"1"}, {u"DP_SEGMENT_ID", u"2"}}}));
  CComPtr<IDashboardFolderFactory> folders;
  ASSERT_EQ(DashboardFolders()->QueryInterface(IDashboardFolderFactory::kIid, reinterpret_cast<void**>(&folders)),
            S_OK);
  // The pointer is emptied before its address is passed again, so the earlier list is released and
  // not overwritten.
  found.Release();
  ASSERT_EQ(folders->GetChildPagesWithPrivateItems(IdList({1, 3, 4}).get(), &found), S_OK);
  // Folder 4 drops out of 1, 3 and 4. Folder 1 is the parent of folder 3, so the search goes down
  // through subfolders and not just to a folder's direct pages.
  EXPECT_EQ(IdsOf(found.get()), (std::vector<LONG>{1, 3}));
  found.Release();
  ForgetSent();
  // An empty list of ids is answered on the client: an empty result, S_OK and no rule request.
  ASSERT_EQ(folders->GetChildPagesWithPrivateItems(IdList({}).get(), &found), S_OK);
  EXPECT_TRUE(IdsOf(found.get()).empty());
  EXPECT_TRUE(Sent(u"CheckPrivateAnalysisItemPublicDashboardPageRule").empty());
}

TEST_F(DashboardsAtTheGateway, TreeRootIsTheDashboardRootOfTheParentsSegment) {
  CComPtr<IDashboardFolder2> mine = DashboardFolder(4);
  CComPtr<IDispatch> made;
  // Taken from folder 4, this factory has a parent to read the segment from, which leads to root
  // 2.
  ASSERT_EQ(mine->get_DashboardFolderFactory(&made), S_OK);
  CComPtr<IDashboardFolderFactory> below;
  ASSERT_EQ(made->QueryInterface(IDashboardFolderFactory::kIid, reinterpret_cast<void**>(&below)), S_OK);
  LONG root = 0;
  EXPECT_EQ(below->GetTreeRootID(VARIANT_FALSE, &root), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(root, 2);
  CComPtr<IDashboardFolderFactory> top;
  ASSERT_EQ(DashboardFolders()->QueryInterface(IDashboardFolderFactory::kIid, reinterpret_cast<void**>(&top)), S_OK);
  // Without a parent folder there is no segment to choose a root by. The call fails and also
  // clears the result, which still held 2 from the call above.
  EXPECT_EQ(top->GetTreeRootID(VARIANT_FALSE, &root), kDisabled);
  EXPECT_EQ(root, 0);
  // The folders' factory also mails its folders.
  CComPtr<IMailableFactory> mail;
  EXPECT_EQ(made->QueryInterface(IMailableFactory::kIid, reinterpret_cast<void**>(&mail)), S_OK);
}

TEST_F(DashboardsAtTheGateway, PageAnswersItsNodeFaceThroughDispatch) {
  CComPtr<IDashboardPage4> page = Page(1);
  ASSERT_TRUE(page);
  CComPtr<ISysTreeNode> node;
  EXPECT_EQ(page->QueryInterface(ISysTreeNode::kIid, reinterpret_cast<void**>(&node)), S_OK);
  // A late-bound client's dispatch: the object's own.
  CComPtr<IDispatch> late;
  ASSERT_EQ(page->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(com::GetProperty(late.get(), u"Type", &value), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  // The type number tells the node kinds apart: 15 for a page here and 14 for a folder at the end
  // of the test.
  EXPECT_EQ(value.lVal, 15);
  VariantClear(&value);
  ASSERT_EQ(com::GetProperty(late.get(), u"Name", &value), S_OK);
  EXPECT_EQ(CBstr(value).Str(), u"Team");
  // The name is a string held by the variant, so it has to be cleared before the variant receives
  // the folder's type.
  VariantClear(&value);
  CComPtr<IDashboardFolder2> folder = DashboardFolder(3);
  late.Release();
  ASSERT_EQ(folder->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  ASSERT_EQ(com::GetProperty(late.get(), u"Type", &value), S_OK);
  EXPECT_EQ(value.lVal, 14);
}

TEST_F(DashboardsAtTheGateway, PageItemsAreOneByOneAndFollowTheirPagesRight) {
  // A new item of bob's public page, with the page's modify right.
  Allow(u"ac_modify_DashboardPage_public", Right::kFull);
  CComPtr<IDashboardPage4> page = Page(1);
  CComPtr<IDispatch> items;
  ASSERT_EQ(page->get_DashboardPageItemFactory(&items), S_OK);
  CComPtr<IDashboardPageItem> item = Made<IDashboardPageItem>(items.get());
  ASSERT_TRUE(item) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // Unlike a new page, a new item of a posted page asks a right as soon as it is made, and it is
  // the modify right of the page, not one of its own.
  EXPECT_EQ(Asked(), std::vector<std::u16string>{u"ac_modify_DashboardPage_public"});
  LONG value = 0;
  // Nothing has set the size yet, so these reads show the defaults a new item starts with.
  EXPECT_EQ(item->get_Width(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(item->get_Height(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(item->put_AnalysisItemId(10), S_OK);
  EXPECT_EQ(item->put_Row(1), S_OK);
  ASSERT_EQ(item->Post(), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::vector<Entries> created = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(created.size(), 1u);
  // The column was never set and is sent as empty text, while the untouched height and width go
  // out as their default 1. OWNER_ID is the page, not the folder.
  const Entries expected{{u"TABLE_NAME", u"DASHBOARD_PAGE_ITEMS"}, {u"DPI_ANALYSIS_ITEM_ID", u"10"},
                         {u"DPI_POSITION_ROW", u"1"}, {u"DPI_POSITION_COLUMN", u""}, {u"DPI_HEIGHT", u"1"},
                         {u"DPI_WIDTH", u"1"}, {u"OWNER_ID", u"1"}};
  ASSERT_GE(created[0].size(), expected.size());
  EXPECT_EQ(Entries(created[0].begin(), created[0].begin() + expected.size()), expected);
  // Posted, its page and analysis item are fixed.
  EXPECT_EQ(item->put_AnalysisItemId(11), kReadOnly);
  EXPECT_EQ(TakeThreadErrorDescription(),
            u"Cannot set value for Read Only field of not virtual DPI. Field Name:DPI_ANALYSIS_ITEM_ID");

  // Another row on bob's page: by the kind of alice's right.
  const struct {
    const char* name;
    Right right;
    HRESULT expected;
  } rights[] = {{"full right", Right::kFull, S_OK},
                {"owned pages only, not the owner", Right::kOwnerOnly, kRefused},
                {"no right", Right::kNone, kRefused}};
  // This is the item already stored on the page, not the one posted above, so the loop tests a
  // change to an existing row.
  CComPtr<IDashboardPageItem> placed = ItemOf<IDashboardPageItem>(PageItems().get(), 1);
  ASSERT_TRUE(placed);
  LONG row = 1;
  for (const auto& c : rights) {
    Allow(u"ac_modify_DashboardPage_public", c.right);
    // The row goes up before each call, giving 2, 3 and 4, so a case never repeats a value tried
    // before.
    EXPECT_EQ(placed->put_Row(++row), c.expected) << c.name;
    if (FAILED(c.expected)) {
      EXPECT_EQ(TakeThreadErrorDescription(), kRefusedText) << c.name;
    }
  }

  // Removing from bob's page without a right.
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 1;
  // The last case of the loop left the right at kNone. Removal then answers kNotCreated, not the
  // kRefused that put_Row gives for the same missing right, and no delete request goes out.
  EXPECT_EQ(PageItems()->RemoveItem(key), kNotCreated);
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
}

TEST_F(DashboardsAtTheGateway, ItemsOfAnUnpostedPageNeedNoRightAndWaitForThePage) {
  Allow(u"ac_manage_DashboardPage_private", Right::kFull);
  CComPtr<IDashboardFolder2> mine = DashboardFolder(4);
  CComPtr<IDispatch> pages;
  ASSERT_EQ(mine->get_DashboardPageFactory(&pages), S_OK);
  CComPtr<IDashboardPage4> page = Made<IDashboardPage4>(pages.get());
  ASSERT_TRUE(page);
  CComPtr<IDispatch> items;
  ASSERT_EQ(page->get_DashboardPageItemFactory(&items), S_OK);
  CComPtr<IDashboardPageItem> item = Made<IDashboardPageItem>(items.get());
  ASSERT_TRUE(item) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The page exists only on the client, so making its item asks nothing; the same step on posted
  // page 1 asks the page's modify right.
  EXPECT_TRUE(Asked().empty());
  // Until its page is on the server the item stays on the client.
  ForgetSent();
  // A posted item names its page in OWNER_ID, so the page has to go first. Posting the item
  // doesn't post the page on its behalf: no create request of either kind is sent.
  EXPECT_EQ(item->Post(), kVirtualFather);
  EXPECT_EQ(TakeThreadErrorDescription(), u"No post allowed for object that has virtual father.");
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

}  // namespace
}  // namespace qv::testing
