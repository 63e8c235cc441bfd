// The analysis area at the loopback gateway: items and folders with their
// permission checks (which action names are asked, who is exempt, owners
// in any case), the field write rule, new items taking their folder's
// segment, the related entities a post names, the pages question, the
// segments' groups and root folders, public entity keys and the
// connection's analysis object.
#include "tests/client/entities/releases/analysis/analysis_fixture.h"

namespace qv::testing {
namespace {

// The first character of the group text decides: 8, 9, A and F pass, while 7 and G do not. 0800
// fails although an 8 follows, lower case a fails although A passes, and an empty text is not
// exempt.
TEST(AnalysisPermission, ExemptGroupsAndActionNames) {
  const struct {
    const char16_t* group;
    bool exempt;
  } groups[] = {{u"", false}, {u"7", false}, {u"8", true}, {u"9F", true}, {u"A", true},
                {u"F0", true}, {u"0800", false}, {u"a", false}, {u"G", false}};
  for (const auto& c : groups) EXPECT_EQ(analysis::IsExemptGroup(c.group), c.exempt) << text::Utf16ToUtf8(c.group);
  // A public item's name carries the verb, as in ac_modify_T_public. For a private item the verb
  // gives way to manage, so delete on type T becomes ac_manage_T_private. Folder names hold
  // AnalysisFolders where an item has its type.
  EXPECT_EQ(analysis::ItemActionName(u"modify", u"T", true).Str(), u"ac_modify_T_public");
  EXPECT_EQ(analysis::ItemActionName(u"delete", u"T", false).Str(), u"ac_manage_T_private");
  EXPECT_EQ(analysis::FolderActionName(u"add").Str(), u"ac_add_AnalysisFolders_public");
}

// Follows private items through add, change and removal with one right granted, then takes the
// right away. Any other action name in the record would show that the private scope was missed.
TEST_F(AnalysisAtTheGateway, PrivateItemAsksTheManageRightForEveryChange) {
  Allow(u"ac_manage_T_private", Right::kFull);
  // Added in a private folder: the folder's id, its segment and scope.
  CComPtr<IAnalysisItemFactory> mine = FolderFactory<IAnalysisItemFactory>(4, &IAnalysisItemFolder::get_AnalysisItemFactory);
  ASSERT_TRUE(mine);
  CComPtr<IDispatch> made;
  ASSERT_EQ(mine->AddItem(NullKey(), &made), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IAnalysisItem2> added;
  ASSERT_EQ(made->QueryInterface(IAnalysisItem2::kIid, reinterpret_cast<void**>(&added)), S_OK);
  ASSERT_EQ(added->put_Name(Arg(u"Trend")), S_OK);
  ASSERT_EQ(added->put_Type(Arg(u"T")), S_OK);
  ASSERT_EQ(added->put_Module(Arg(u"Dashboard")), S_OK);
  EXPECT_TRUE(Asked().empty()) << "a new item's fields are set freely";
  ASSERT_EQ(added->Post(), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The question comes at the post, when the type is known. It could not be formed at AddItem,
  // since the type is part of the action name.
  EXPECT_EQ(Asked(), std::vector<std::u16string>{u"ac_manage_T_private"});
  const std::vector<Entries> created = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(created.size(), 1u);
  // AI_SEGMENT_ID 2 and AI_PUBLIC N were not set by the test; they come from folder 4, whose id
  // goes out as OWNER_ID. The subtype is sent even though it is empty.
  const Entries expected{{u"TABLE_NAME", u"ANALYSIS_ITEMS"}, {u"AI_NAME", u"Trend"}, {u"AI_PUBLIC", u"N"},
                         {u"AI_TYPE", u"T"}, {u"AI_SUB_TYPE", u""}, {u"AI_MODULE", u"Dashboard"},
                         {u"AI_SEGMENT_ID", u"2"}, {u"OWNER_ID", u"4"}};
  // Just the leading entries are compared, in order, so further fields may follow them. The size
  // check must be fatal, because the range below would otherwise run past the end.
  ASSERT_GE(created[0].size(), expected.size());
  EXPECT_EQ(Entries(created[0].begin(), created[0].begin() + expected.size()), expected);

  // Changed and removed: the same right, whatever the action.
  CComPtr<IAnalysisItem2> item = Item(11);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->put_Description(Arg(u"Mine")), S_OK);
  EXPECT_EQ(Asked(), std::vector<std::u16string>{u"ac_manage_T_private"});
  EXPECT_EQ(item->Post(), S_OK);
  // Discards what the post asked, so that the next check counts the removal alone.
  Asked();
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 11;
  EXPECT_EQ(Items()->RemoveItem(key), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // One removal asks the same right twice. The exact count is part of the check, so a change in
  // how often the client asks will show here.
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"ac_manage_T_private", u"ac_manage_T_private"}));

  // Without the right nothing is changed or sent.
  Allow(u"ac_manage_T_private", Right::kNone);
  CComPtr<IAnalysisItem2> draft = Item(12);
  // Item 12 is of type T1, so its private right is ac_manage_T1_private. Taking away the right for
  // T alone would not touch it.
  Allow(u"ac_manage_T1_private", Right::kNone);
  ForgetSent();
  EXPECT_EQ(draft->put_Description(Arg(u"x")), kRefused);
  EXPECT_EQ(TakeThreadErrorDescription(), kRefusedText);
  // The refusal has to come before the value is stored. An item that kept the new text would send
  // it with a later post.
  EXPECT_EQ(FieldText(draft.get(), u"AI_DESCRIPTION"), u"");
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

// The user is alice and item 10 starts out as bob's, so an owner-only right is first refused and
// then, once the owner is changed, accepted.
TEST_F(AnalysisAtTheGateway, PublicItemOfAnOwnerOnlyRightIsTheOwnersInAnyCase) {
  Allow(u"ac_modify_T_public", Right::kOwnerOnly);
  Allow(u"ac_delete_T_public", Right::kOwnerOnly);
  CComPtr<IAnalysisItem2> item = Item(10);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->put_Description(Arg(u"Bob's")), kRefused);
  EXPECT_EQ(TakeThreadErrorDescription(), kRefusedText);
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 10;
  EXPECT_EQ(Items()->RemoveItem(key), kRefused);
  // The refusal is made on the client's side: no delete request reaches the gateway.
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());

  // The owner is rewritten in the store because the client does not let AI_OWNER be set. The item
  // still holds bob until Refresh reads the row again. ALICE in capitals must then match the user
  // alice.
  store_.Update(u"ANALYSIS_ITEMS", 10, u"AI_OWNER", u"ALICE");
  ASSERT_TRUE(SUCCEEDED(item->Refresh()));
  EXPECT_EQ(item->put_Description(Arg(u"Alice's")), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(item->Post(), S_OK);
  EXPECT_EQ(Items()->RemoveItem(key), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // Exactly one delete in the whole test: the refused attempt above sent none.
  EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity").size(), 1u);
}

TEST_F(AnalysisAtTheGateway, ExemptUsersAreNeverAsked) {
  const auto session = UserSessionOf(connectionObject_->Link());
  ASSERT_TRUE(session);
  // Setting the flag on the session makes the user exempt. No right is granted in this test, so
  // the writes below succeed through the exemption alone.
  session->PrivilegedFlag() = 1;
  CComPtr<IAnalysisItem2> item = Item(10);
  EXPECT_EQ(item->put_Description(Arg(u"Admin's")), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // Moves a public item into a private folder, a step that asks three rights of an ordinary user.
  // The folder changes below cover the other kind of entity.
  EXPECT_EQ(item->put_ParentId(4), S_OK);
  EXPECT_EQ(item->Post(), S_OK);
  CComPtr<IAnalysisItemFolder2> folder = Folder(3);
  EXPECT_EQ(folder->put_Name(Arg(u"Renamed")), S_OK);
  EXPECT_EQ(folder->Post(), S_OK);
  // The flag is put back before the last check. The record was not emptied in between, so an empty
  // result covers both the item and the folder.
  session->PrivilegedFlag() = 0;
  EXPECT_TRUE(Asked().empty());
}

TEST_F(AnalysisAtTheGateway, ModuleTypeAndSubtypeAreFixedOncePostedAndTheOwnerAlways) {
  // The full right is granted so that the failures below can come from the field rule alone: the
  // code is kReadOnly, not kRefused.
  Allow(u"ac_modify_T_public", Right::kFull);
  CComPtr<IAnalysisItem2> item = Item(10);
  EXPECT_EQ(item->put_Type(Arg(u"T2")), kReadOnly);
  EXPECT_EQ(TakeThreadErrorDescription(),
            u"Cannot set value for Read Only field of not virtual Analysis Item. Field Name:AI_TYPE");
  // Field names match in any case, and the message repeats the name as the caller wrote it:
  // ai_sub_type here, AI_TYPE above.
  EXPECT_EQ(PutFieldText(item.get(), u"ai_sub_type", u"x"), kReadOnly);
  EXPECT_EQ(TakeThreadErrorDescription(),
            u"Cannot set value for Read Only field of not virtual Analysis Item. Field Name:ai_sub_type");
  EXPECT_EQ(PutFieldText(item.get(), u"AI_MODULE", u"x"), kReadOnly);
  EXPECT_EQ(PutFieldText(item.get(), u"AI_OWNER", u"alice"), kReadOnly);

  CComPtr<IAnalysisItemFactory> mine = FolderFactory<IAnalysisItemFactory>(4, &IAnalysisItemFolder::get_AnalysisItemFactory);
  ASSERT_TRUE(mine);
  CComPtr<IDispatch> made;
  ASSERT_EQ(mine->AddItem(NullKey(), &made), S_OK);
  CComPtr<IAnalysisItem2> added;
  made->QueryInterface(IAnalysisItem2::kIid, reinterpret_cast<void**>(&added));
  // The same fields are open on an item that has not been posted. The owner is the exception and
  // stays closed even there.
  EXPECT_EQ(added->put_Type(Arg(u"T2")), S_OK);
  EXPECT_EQ(added->put_SubType(Arg(u"s")), S_OK);
  EXPECT_EQ(PutFieldText(added.get(), u"AI_OWNER", u"alice"), kReadOnly);
  // The record has not been emptied since the test began, so this also covers the attempts on item
  // 10. The read-only rule is settled before any right is asked.
  EXPECT_TRUE(Asked().empty());
}

// Each move asks the delete right of the old scope twice and then one right for the new scope. The
// scope is that of the target folder, or the item's own when there is no folder.
TEST_F(AnalysisAtTheGateway, MovingAnItemIsADeleteFromItsScopeAndAnAddToTheNew) {
  Allow(u"ac_delete_T_public", Right::kFull);
  Allow(u"ac_manage_T_private", Right::kFull);
  Allow(u"ac_add_T_public", Right::kFull);
  CComPtr<IAnalysisItem2> item = Item(10);
  // Into a private folder.
  EXPECT_EQ(item->put_ParentId(4), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // Item 10 leaves the public scope, hence ac_delete_T_public. Folder 4 is private, so entering it
  // asks manage where a public target would ask add.
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"ac_delete_T_public", u"ac_delete_T_public",
                                                   u"ac_manage_T_private"}));
  // Undo puts the item back under folder 3 and into the public scope. Without it the next move
  // would start from the private scope and ask other names.
  EXPECT_EQ(item->Undo(), S_OK);
  // To no folder: its own scope.
  EXPECT_EQ(item->put_ParentId(0), S_OK);
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"ac_delete_T_public", u"ac_delete_T_public",
                                                   u"ac_add_T_public"}));
  EXPECT_EQ(item->Undo(), S_OK);
  // Made private in place; without the right nothing changes.
  Allow(u"ac_manage_T_private", Right::kNone);
  // Changing the scope counts as a move even though the parent stays the same. Both delete
  // questions pass and the last one refuses, so a partly granted move must leave nothing behind.
  EXPECT_EQ(item->put_Public(VARIANT_FALSE), kRefused);
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"ac_delete_T_public", u"ac_delete_T_public",
                                                   u"ac_manage_T_private"}));
  VARIANT_BOOL isPublic = VARIANT_FALSE;
  EXPECT_EQ(item->get_Public(&isPublic), S_OK);
  EXPECT_EQ(isPublic, VARIANT_TRUE);
  // Putting what the item holds asks nothing.
  EXPECT_EQ(item->put_Public(VARIANT_TRUE), S_OK);
  // Folder 3 is the parent the item already has. An equal value is not a move, so it succeeds
  // although the manage right is missing at this point.
  EXPECT_EQ(item->put_ParentId(3), S_OK);
  EXPECT_TRUE(Asked().empty());
}

TEST_F(AnalysisAtTheGateway, FolderChangesAskTheFolderAndTheItemTypesBelowIt) {
  // Clears all five names before granting the listed ones, so each step starts from exactly the
  // rights it states and nothing carries over. The record of asked names is not touched.
  const auto set = [&](std::initializer_list<const char16_t*> granted) {
    for (const char16_t* name : {u"ac_modify_AnalysisFolders_public", u"ac_add_AnalysisFolders_public",
                                 u"ac_delete_AnalysisFolders_public", u"ac_manage_T1_private", u"ac_add_T1_public"}) {
      Allow(name, Right::kNone);
    }
    for (const char16_t* name : granted) Allow(name, Right::kFull);
  };
  set({u"ac_modify_AnalysisFolders_public"});
  // A private folder's own change asks nothing; a public one's its right.
  CComPtr<IAnalysisItemFolder2> mine = Folder(4);
  // Folder 4 is private and the one right granted is for public folders, yet the rename passes
  // without a question.
  EXPECT_EQ(mine->put_Name(Arg(u"Still mine")), S_OK);
  EXPECT_TRUE(Asked().empty());
  CComPtr<IAnalysisItemFolder2> shared = Folder(3);
  EXPECT_EQ(shared->put_Name(Arg(u"Team")), S_OK);
  EXPECT_EQ(Asked(), std::vector<std::u16string>{u"ac_modify_AnalysisFolders_public"});
  set({});
  EXPECT_EQ(shared->put_Description(Arg(u"x")), kRefused);
  // Drops the question behind the refusal, so the checks on folder 5 start with an empty record.
  Asked();

  // Made public: the folder's add, then each type below it moved.
  set({u"ac_add_AnalysisFolders_public", u"ac_manage_T1_private", u"ac_add_T1_public"});
  CComPtr<IAnalysisItemFolder2> drafts = Folder(5);
  ForgetSent();
  // Folder 5 is private and holds item 12 of type T1. Making it public asks add for the folder,
  // then manage to take T1 out of the private scope and add to bring it into the public one.
  EXPECT_EQ(drafts->put_Public(VARIANT_TRUE), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"ac_add_AnalysisFolders_public", u"ac_manage_T1_private",
                                                   u"ac_add_T1_public"}));
  // The types below a folder come from the server in one request that carries the folder's id, so
  // items need not be loaded on the client.
  EXPECT_EQ(Sent(u"GetChildrenAnalysisItemsTypes"),
            (std::vector<Entries>{{{u"TABLE_NAME", u"ANALYSIS_ITEM_FOLDERS"}, {u"AIF_PARENT_ID", u"5"}}}));
  // The folder has to be private again, or the next put_Public would set the value it already
  // holds and test nothing.
  EXPECT_EQ(drafts->Undo(), S_OK);
  set({u"ac_add_AnalysisFolders_public", u"ac_manage_T1_private"});
  // Two of the three rights are granted here. Lacking ac_add_T1_public is enough to refuse the
  // whole change.
  EXPECT_EQ(drafts->put_Public(VARIANT_TRUE), kRefused);
  Asked();
  // A folder with no items below it asks about no type.
  set({u"ac_add_AnalysisFolders_public"});
  CComPtr<IAnalysisItemFolder2> empty = Folder(6);
  // Folder 6 has no items, so the folder's own add right is sufficient; neither T1 right is
  // granted at this point.
  EXPECT_EQ(empty->put_Public(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Asked(), std::vector<std::u16string>{u"ac_add_AnalysisFolders_public"});
}

TEST_F(AnalysisAtTheGateway, RemovingAPublicFolderNeedsItsDeleteRight) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 3;
  Allow(u"ac_delete_AnalysisFolders_public", Right::kNone);
  // Folder 3 is public, so its removal is refused on the client and no request goes out.
  EXPECT_EQ(Folders()->RemoveItem(key), kRefused);
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
  key.lVal = 4;
  // Folder 4 is private and is removed without a question, even though it holds item 11. The
  // single name in the record below belongs to the refused attempt on folder 3.
  EXPECT_EQ(Folders()->RemoveItem(key), S_OK);
  EXPECT_EQ(Asked(), std::vector<std::u16string>{u"ac_delete_AnalysisFolders_public"});
}

// A post's answer can name other entities that the server changed along with it. Their cached
// copies are stale from then on and have to be dropped, while entries not named must stay.
TEST_F(AnalysisAtTheGateway, PageItemsAPostChangedLeaveTheCaches) {
  Allow(u"ac_manage_T_private", Right::kFull);
  CComPtr<IAnalysisItem2> item = Item(11);
  ASSERT_EQ(item->put_Description(Arg(u"x")), S_OK);
  const RefPtr<CProjectData> project = Project();
  ASSERT_TRUE(project);
  // Three entries go into the cache and the answer below names two of them. Entry 7 is there to
  // show that the table is not cleared as a whole.
  for (const LONG id : {5, 6, 7}) {
    project->PutDataCacheEntry(CBstr(u"DASHBOARD_PAGE_ITEMS"), KeyOf(id, u"DASHBOARD_PAGE_ITEMS"), CBstr(u"{DPI_PAGE_ID:1}"));
  }
  // The answer is nested three deep, each inner record stored as text in the next: the ids, the
  // table they belong to, and the related entities. WriteText takes care of the quoting at each
  // level.
  gateway_.Handle(u"PostSimpleKeyEntity", [](const gateway::GatewayRequest&) {
    CFrec items;
    items.Add(u"IDS", u"5,6");
    CFrec related;
    related.Add(u"DASHBOARD_PAGE_ITEMS", items.WriteText());
    CFrec answer;
    answer.Add(u"RELATED_MODIFIED_ENTITIES", related.WriteText());
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  ASSERT_EQ(item->Post(), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  CBstr text;
  // S_FALSE means that the entry is gone. It is also a success code, so a SUCCEEDED test could not
  // tell it from a hit; the exact value has to be compared.
  EXPECT_EQ(project->GetDataCacheText(CBstr(u"DASHBOARD_PAGE_ITEMS"), KeyOf(5, u"DASHBOARD_PAGE_ITEMS"), text), S_FALSE);
  EXPECT_EQ(project->GetDataCacheText(CBstr(u"DASHBOARD_PAGE_ITEMS"), KeyOf(6, u"DASHBOARD_PAGE_ITEMS"), text), S_FALSE);
  EXPECT_EQ(project->GetDataCacheText(CBstr(u"DASHBOARD_PAGE_ITEMS"), KeyOf(7, u"DASHBOARD_PAGE_ITEMS"), text), S_OK);

  // An answer whose ids are no numbers: the post the server made stands.
  ASSERT_EQ(item->put_Description(Arg(u"y")), S_OK);
  gateway_.Handle(u"PostSimpleKeyEntity", [](const gateway::GatewayRequest&) {
    // The same nesting written by hand, with x in place of the ids. The backslashes are the
    // quoting that each further level of text needs.
    return gateway::Answer().Text(u"{RELATED_MODIFIED_ENTITIES:\"{DASHBOARD_PAGE_ITEMS:\\\"{IDS:x}\\\"}\"}");
  });
  EXPECT_EQ(item->Post(), S_OK);
  VARIANT_BOOL modified = VARIANT_TRUE;
  // The item must count as saved. Left modified, it would send the same change again although the
  // server has already taken it.
  EXPECT_EQ(item->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
}

TEST_F(AnalysisAtTheGateway, PagesQuestionSendsTheIdsAndTheSegmentOfThePages) {
  CComPtr<IAnalysisItemFactory> items;
  ASSERT_EQ(Items()->QueryInterface(IAnalysisItemFactory::kIid, reinterpret_cast<void**>(&items)), S_OK);
  CComPtr<IList> found;
  // Item 10 is on page 1 and item 11 is on none, so one id comes back. VARIANT_TRUE picks the
  // public pages, which goes out as segment 1, and the ids travel as one comma-separated text.
  ASSERT_EQ(items->GetItemsIncludedInPages(IdList({10, 11}).get(), VARIANT_TRUE, &found), S_OK)
      << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(IdsOf(found.get()), std::vector<LONG>{10});
  EXPECT_EQ(Sent(u"CheckAnalysisItemIncludedInDashboardPage"),
            (std::vector<Entries>{{{u"TABLE_NAME", u"ANALYSIS_ITEMS"}, {u"IDS", u"10,11"}, {u"AI_SEGMENT_ID", u"1"}}}));
  ForgetSent();
  // The held list is released before the pointer's address is passed again, since an out-parameter
  // is simply written over.
  found.Release();
  // An empty question is answered on the spot: the call succeeds with an empty list and no request
  // is sent.
  ASSERT_EQ(items->GetItemsIncludedInPages(IdList({}).get(), VARIANT_TRUE, &found), S_OK);
  EXPECT_TRUE(IdsOf(found.get()).empty());
  EXPECT_TRUE(Sent(u"CheckAnalysisItemIncludedInDashboardPage").empty());
  EXPECT_EQ(items->GetItemsIncludedInPages(IdList({10}).get(), VARIANT_TRUE, nullptr), E_POINTER);

  CComPtr<IAnalysisItemFolderFactory> folders;
  ASSERT_EQ(Folders()->QueryInterface(IAnalysisItemFolderFactory::kIid, reinterpret_cast<void**>(&folders)), S_OK);
  found.Release();
  // A folder counts when an item anywhere below it is on a page. Item 10 lies in folder 3, which
  // lies in folder 1, so both are found; folder 4 holds just item 11 and is left out.
  ASSERT_EQ(folders->GetChildItemsIncludedInPages(IdList({1, 3, 4}).get(), VARIANT_TRUE, &found), S_OK);
  EXPECT_EQ(IdsOf(found.get()), (std::vector<LONG>{1, 3}));
  // The folder question uses the same request with its own table name and segment column, so the
  // two forms must not be mixed. The last request sent is the one compared.
  EXPECT_EQ(Sent(u"CheckAnalysisItemIncludedInDashboardPage").back(),
            (Entries{{u"TABLE_NAME", u"ANALYSIS_ITEM_FOLDERS"}, {u"IDS", u"1,3,4"}, {u"AIF_SEGMENT_ID", u"1"}}));
}

// The factory is taken from folder 4, which belongs to segment 2. The root it finds is folder 2,
// the folder of that segment whose parent is -1.
TEST_F(AnalysisAtTheGateway, TreeRootIsTheRootOfTheParentsSegment) {
  CComPtr<IAnalysisItemFolderFactory> below =
      FolderFactory<IAnalysisItemFolderFactory>(4, &IAnalysisItemFolder::get_AnalysisItemFolderFactory);
  ASSERT_TRUE(below);
  LONG root = 0;
  EXPECT_EQ(below->GetTreeRootID(VARIANT_TRUE, &root), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(root, 2);
  VARIANT_BOOL editable = VARIANT_TRUE;
  // The variable starts as VARIANT_TRUE so that a call which left it untouched would fail the
  // check below.
  EXPECT_EQ(below->IsTreeRootEditable(VARIANT_TRUE, &editable), S_OK);
  EXPECT_EQ(editable, VARIANT_FALSE);

  CComPtr<IAnalysisItemFolderFactory> top;
  ASSERT_EQ(Folders()->QueryInterface(IAnalysisItemFolderFactory::kIid, reinterpret_cast<void**>(&top)), S_OK);
  CComPtr<IDispatch> none;
  // The connection's own factory has no parent folder, hence no segment to find a root in. It
  // fails with kDisabled and leaves the result empty.
  EXPECT_EQ(top->GetTreeRoot(VARIANT_TRUE, &none), kDisabled);
  EXPECT_EQ(TakeThreadErrorDescription(), u"The specified method is disabled for current type.");
  EXPECT_FALSE(none);
}

TEST_F(AnalysisAtTheGateway, SegmentsAreGroupedOnceAndKeepTheirRoots) {
  CComPtr<IAnalysisSegmentFactory> segments;
  ASSERT_EQ(Segments()->QueryInterface(IAnalysisSegmentFactory::kIid, reinterpret_cast<void**>(&segments)), S_OK);
  CComPtr<IList> analysis;
  ASSERT_EQ(segments->GetExtensionSegments(Arg(u"ANALYSIS"), &analysis), S_OK)
      << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(IdsOf(analysis.get()), (std::vector<LONG>{1, 2}));
  // The number of requests is taken after the first question. The segments are grouped by
  // extension at that point, and the later questions must be answered from those groups.
  const std::size_t listed = Sent(u"GetSimpleKeyEntity").size();
  // Covers a repeat, an unknown extension asked twice and a known one in lower case. An unknown
  // extension gives an empty list rather than an error, and reports finds segment 3, stored as
  // REPORTS.
  for (const char16_t* extension : {u"ANALYSIS", u"NONE", u"NONE", u"reports"}) {
    CComPtr<IList> again;
    ASSERT_EQ(segments->GetExtensionSegments(Arg(extension), &again), S_OK);
    EXPECT_EQ(IdsOf(again.get()), std::u16string(extension) == u"ANALYSIS" ? (std::vector<LONG>{1, 2})
                                  : std::u16string(extension) == u"reports" ? (std::vector<LONG>{3})
                                                                              : std::vector<LONG>{})
        << text::Utf16ToUtf8(extension);
  }
  // An unknown extension must not lead to another read of the segments, so the count stays the
  // same after all four questions.
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), listed);

  CComPtr<IAnalysisSegment> segment = ItemOf<IAnalysisSegment>(Segments().get(), 1);
  ASSERT_TRUE(segment);
  ForgetSent();
  CComPtr<IDispatch> root;
  // Segment 1 leads to folder 1. The folder is checked by its name, which also shows that its
  // fields can be read.
  ASSERT_EQ(segment->get_AnalysisRootFolder(&root), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IAnalysisItemFolder2> folder;
  ASSERT_EQ(root->QueryInterface(IAnalysisItemFolder2::kIid, reinterpret_cast<void**>(&folder)), S_OK);
  EXPECT_EQ(FieldText(folder.get(), u"AIF_NAME"), u"Public");
  root.Release();
  folder.Release();
  // The second call has to return the root the segment already holds, so the number of reads may
  // not grow.
  const std::size_t asked = Sent(u"GetSimpleKeyEntity").size();
  ASSERT_EQ(segment->get_AnalysisRootFolder(&root), S_OK);
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), asked);

  CComPtr<IAnalysisSegment> rootless = ItemOf<IAnalysisSegment>(Segments().get(), 3);
  root.Release();
  // Segment 3 has no folder in the store. The missing root is reported as an error, not as success
  // with an empty pointer.
  EXPECT_EQ(rootless->get_AnalysisRootFolder(&root), kNodeNotFound);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Node not found.");
  EXPECT_FALSE(root);
}

TEST_F(AnalysisAtTheGateway, PublicEntityKeyOfAnItemNamesItsOwner) {
  CComPtr<IAnalysisItem2> item = Item(10);
  CComPtr<IDispatch> made;
  ASSERT_EQ(item->get_PublicEntityKeyFactory(&made), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IBaseFactory> keys;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&keys)), S_OK);
  CComPtr<IDispatch> added;
  // The key factory came from item 10, and the new key takes its owner from there. The test sets
  // the resource type and nothing about the owner.
  ASSERT_EQ(keys->AddItem(NullKey(), &added), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IPublicEntityKey> key;
  ASSERT_EQ(added->QueryInterface(IPublicEntityKey::kIid, reinterpret_cast<void**>(&key)), S_OK);
  EXPECT_EQ(key->put_ResourceType(Arg(u"graph")), S_OK);
  BSTR owner = nullptr;
  // The owner's type can be read before the post, so it does not depend on an answer from the
  // server.
  EXPECT_EQ(key->get_OwnerType(&owner), S_OK);
  EXPECT_EQ(Taken(owner), u"ANALYSIS_ITEMS");
  CComPtr<IBaseField> field;
  added->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
  ASSERT_EQ(field->Post(), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::vector<Entries> created = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(created.size(), 1u);
  const Entries& sent = created[0];
  // Looks a field up by name, so the order of the sent entries does not matter here. A missing
  // name gives false just as a wrong value does.
  const auto has = [&](const char16_t* name, const char16_t* value) {
    for (const auto& entry : sent) {
      if (entry.first == name) return entry.second == value;
    }
    return false;
  };
  EXPECT_TRUE(has(u"PEK_RESOURCE_TYPE", u"graph"));
  EXPECT_TRUE(has(u"OWNER_ID", u"10"));
  EXPECT_TRUE(has(u"OWNER_TYPE", u"ANALYSIS_ITEMS"));
  LONG ownerId = 0;
  // After the post the key still names item 10 as its owner.
  EXPECT_EQ(key->get_OwnerId(&ownerId), S_OK);
  EXPECT_EQ(ownerId, 10);
}

TEST_F(AnalysisAtTheGateway, AnalysisObjectKeepsItsTextsAndComputesNothing) {
  CComPtr<IDispatch> made;
  ASSERT_EQ(connection_->get_Analysis(&made), S_OK);
  CComPtr<IAnalysis> object;
  ASSERT_EQ(made->QueryInterface(IAnalysis::kIid, reinterpret_cast<void**>(&object)), S_OK);
  BSTR text = nullptr;
  // A text that was not set reads as an empty string and still succeeds. The two texts are kept
  // apart: setting the join condition below leaves the filter as it was.
  EXPECT_EQ(object->get_FilterText(&text), S_OK);
  EXPECT_EQ(Taken(text), u"");
  EXPECT_EQ(object->put_FilterText(Arg(u"{BG_STATUS:Open}")), S_OK);
  EXPECT_EQ(object->put_JoinCondition(Arg(u"A=B")), S_OK);
  EXPECT_EQ(object->get_FilterText(&text), S_OK);
  EXPECT_EQ(Taken(text), u"{BG_STATUS:Open}");
  EXPECT_EQ(object->get_JoinCondition(&text), S_OK);
  EXPECT_EQ(Taken(text), u"A=B");
  VARIANT fields;
  VariantInit(&fields);
  VARIANT result;
  VariantInit(&result);
  // Both computing methods answer with kUnsupported and a description. A caller has to check the
  // code, because the result stays VT_EMPTY.
  EXPECT_EQ(object->GetDistinctValues(fields, &result), kUnsupported);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Unsupported method.");
  EXPECT_EQ(object->GetSummaryData(fields, fields, &result), kUnsupported);
  EXPECT_EQ(result.vt, VT_EMPTY);
}

}  // namespace
}  // namespace qv::testing
