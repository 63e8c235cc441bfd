// Favorites and favorite folders against the gateway's favorites tree
// (favorites_fixture.h): their faces, the read-only columns of posted
// items, and the rights each change, move, addition and removal needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/framework/favorites/favorite_items.h"
#include "client/idl/filter.h"
#include "client/idl/tree_node.h"
#include "platform/com/dispatch_driver.h"
#include "platform/automation/bstr.h"
#include "tests/gateway/project_store/store_fixture.h"
#include "platform/text/utf.h"
#include "tests/client/framework/favorites/favorites_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Put_Field and Post refuse with this number. A refused AddItem reports 1421 and a refused
// RemoveItem 1422, both with the same text, so a check has to compare number and text together.
constexpr unsigned kNoPermission = 6100;
constexpr const char16_t* kNoPermissionText = u"You do not have the required permissions to execute this action.";

// One right covers private favorites, while public favorites and public folders each have separate
// add, modify and delete rights. Renaming, moving or removing a private folder asks for none of
// them, yet adding to the factories of a private folder needs the private right, for sub-folders
// too.
constexpr const char16_t* kManagePrivate = u"ac_manage_private_favorites";
constexpr const char16_t* kAddPublic = u"ac_add_public_favorites";
constexpr const char16_t* kModifyPublic = u"ac_modify_public_favorites";
constexpr const char16_t* kDeletePublic = u"ac_delete_public_favorites";
constexpr const char16_t* kAddPublicFolders = u"ac_add_public_favorite_folders";
constexpr const char16_t* kModifyPublicFolders = u"ac_modify_public_favorite_folders";
constexpr const char16_t* kDeletePublicFolders = u"ac_delete_public_favorite_folders";

// Takes ownership of the BSTR: the characters are copied out before the string is freed, so the
// caller must neither free nor read it afterwards.
std::u16string Text(BSTR text) {
  std::u16string copy(qv::BstrView(text));
  SysFreeString(text);
  return copy;
}

// Returns the result of put_Field untouched, so a caller can expect success or hand it to
// ProductErrorOf. The name and the value belong to this helper and are freed on both outcomes;
// VariantClear frees the text because vt is VT_BSTR.
HRESULT PutText(IBaseField* item, const char16_t* field, const char16_t* value) {
  BSTR name = qv::AllocBstr(field);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = qv::AllocBstr(value);
  const HRESULT hr = item->put_Field(name, text);
  VariantClear(&text);
  SysFreeString(name);
  return hr;
}

// Reads any field as text, numbers included: a parent id of 2 comes back as "2". A failed read
// gives "(failed)" instead of stopping the test. The text is copied before VariantClear releases
// the value it came from.
std::u16string GetText(IBaseField* item, const char16_t* field) {
  BSTR name = qv::AllocBstr(field);
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = item->get_Field(name, &value);
  SysFreeString(name);
  const std::u16string text = SUCCEEDED(hr) ? std::u16string(CBstr(value).View()) : u"(failed)";
  VariantClear(&value);
  return text;
}

using FavoritesTree = FavoritesAtTheGateway;

TEST_F(FavoritesTree, ItemsShowTheirColumns) {
  const CComPtr<IFavorite> shared = Favorite(2);
  ASSERT_TRUE(shared);
  // The same variable receives several texts in turn. Each Text call frees the last one, so the
  // next getter may overwrite the pointer without leaking.
  BSTR text = nullptr;
  ASSERT_EQ(shared->get_Name(&text), S_OK);
  EXPECT_EQ(Text(text), u"Shared");
  LONG parent = 0;
  ASSERT_EQ(shared->get_ParentId(&parent), S_OK);
  EXPECT_EQ(parent, 1);
  VARIANT_BOOL isPublic = VARIANT_FALSE;
  ASSERT_EQ(shared->get_Public(&isPublic), S_OK);
  EXPECT_EQ(isPublic, VARIANT_TRUE);
  ASSERT_EQ(shared->get_Module(&text), S_OK);
  EXPECT_EQ(Text(text), u"DEFECTS");
  ASSERT_EQ(shared->get_FilterData(&text), S_OK);
  EXPECT_EQ(Text(text), u"[Filter]");
  ASSERT_EQ(shared->get_LayoutData(&text), S_OK);
  EXPECT_EQ(Text(text), u"<layout/>");

  const CComPtr<IFavoriteFolder> mine = Folder(2);
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->get_Name(&text), S_OK);
  EXPECT_EQ(Text(text), u"Mine");
  ASSERT_EQ(mine->get_Public(&isPublic), S_OK);
  EXPECT_EQ(isPublic, VARIANT_FALSE);
  // The out pointer is checked before use: null gives E_POINTER, not a crash.
  EXPECT_EQ(mine->get_Public(nullptr), E_POINTER);
}

// Folder and favorite ids are numbered apart, so a list may mix them: {3, 2} for folder 1 means
// folder 3, then favorite 2, and {4, 1} for folder 2 means folder 4, then favorite 1. Folder 5
// covers the empty list, which is still returned with S_OK.
TEST_F(FavoritesTree, AFoldersChildrenAreItsFoldersThenItsFavoritesAndItsParentIsAFolder) {
  struct Case {
    LONG folder;
    std::vector<LONG> children;
  } cases[] = {{1, {3, 2}}, {2, {4, 1}}, {5, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "folder " << c.folder);
    const CComPtr<IFavoriteFolder> folder = Folder(c.folder);
    ASSERT_TRUE(folder);
    // InnerEntity is a member of the implementing class, hence the downcast from the interface. It
    // holds only while the pointer refers to a CFavoriteFolder in this process; a proxy would
    // break it.
    auto* object = static_cast<CFavoriteFolder*>(folder.get());
    CComPtr<IList> children;
    ASSERT_EQ(object->InnerEntity()->GetChildren(&children, object->AutomationObject(), object->ServerLink()), S_OK);
    EXPECT_EQ(IdsOf(children.get()), c.children);
  }

  const CComPtr<IFavorite> shared = Favorite(2);
  ASSERT_TRUE(shared);
  auto* object = static_cast<CFavorite*>(shared.get());
  CComPtr<IDispatch> parent;
  ASSERT_EQ(object->InnerEntity()->GetParentObject(&parent, object->AutomationObject(), object->ServerLink()), S_OK);
  CComPtr<IFavoriteFolder> team;
  // The parent arrives as a bare IDispatch. That it answers to IFavoriteFolder proves it is a
  // folder, and the name below tells which one.
  ASSERT_EQ(parent->QueryInterface(IFavoriteFolder::kIid, reinterpret_cast<void**>(&team)), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(team->get_Name(&name), S_OK);
  EXPECT_EQ(Text(name), u"Team");
  // A root folder has none.
  auto* root = static_cast<CFavoriteFolder*>(team.get());
  CComPtr<IDispatch> none;
  // S_FALSE is a success code, so a SUCCEEDED test could not tell a root from a nested folder. The
  // exact code and the empty pointer are both checked.
  EXPECT_EQ(root->InnerEntity()->GetParentObject(&none, root->AutomationObject(), root->ServerLink()), S_FALSE);
  EXPECT_FALSE(none);
}

// Folders and favorites are nodes of the favorites tree: a folder lists
// its sub-folders, then its favorites; a favorite is a leaf. Their paths
// run through their folders' own node faces.
TEST_F(FavoritesTree, FoldersAndFavoritesAreNodesOfTheFavoritesTree) {
  // Type is 4 for a folder and 5 for a favorite. The depth type is no nesting level: Team, the
  // nested and empty Sprint, and Mine all give 2, and both favorites give 0. The path doubles as
  // the source of the expected name.
  struct Case {
    bool folder;
    LONG id;
    LONG type;
    SHORT depth;
    const char16_t* path;
    const char16_t* father;  // null: a root folder
    std::vector<LONG> children;
  } cases[] = {
      {true, 1, 4, 2, u"Team", nullptr, {3, 2}},
      {true, 3, 4, 2, u"Team\\Sprint", u"Team", {}},
      {true, 2, 4, 2, u"Mine", nullptr, {4, 1}},
      {false, 2, 5, 0, u"Team\\Shared", u"Team", {}},
      {false, 1, 5, 0, u"Mine\\Open bugs", u"Mine", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.folder ? "folder " : "favorite ") << c.id);
    const CComPtr<IBaseField> item = Item(c.folder, c.id);
    ASSERT_TRUE(item);
    CComPtr<ISysTreeNode2> node;
    ASSERT_EQ(item->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node)), S_OK);
    CComPtr<ISysTreeNode> plain;
    ASSERT_EQ(item->QueryInterface(ISysTreeNode::kIid, reinterpret_cast<void**>(&plain)), S_OK);

    LONG type = -1;
    ASSERT_EQ(node->get_Type(&type), S_OK);
    EXPECT_EQ(type, c.type);
    SHORT depth = -1;
    ASSERT_EQ(node->get_DepthType(&depth), S_OK);
    EXPECT_EQ(depth, c.depth);
    LONG id = 0;
    ASSERT_EQ(node->get_NodeID(&id), S_OK);
    EXPECT_EQ(id, c.id);
    BSTR text = nullptr;
    ASSERT_EQ(plain->get_Name(&text), S_OK);
    // The name is the path's last part. For "Team\Sprint" rfind gives 4, so the text from 5 on is
    // "Sprint". "Team" has no backslash: rfind gives npos, adding 1 wraps it to 0, and the whole
    // path is the name.
    EXPECT_EQ(Text(text), std::u16string(c.path).substr(std::u16string(c.path).rfind(u'\\') + 1));
    ASSERT_EQ(node->get_Path(&text), S_OK);
    EXPECT_EQ(Text(text), c.path);

    CComPtr<IDispatch> father;
    // Unlike GetParentObject on the inner entity, the node answers S_OK for a root folder as well,
    // so a root shows only by the empty pointer.
    ASSERT_EQ(node->get_Father(&father), S_OK);
    if (c.father) {
      CComPtr<ISysTreeNode> above;
      ASSERT_TRUE(father);
      ASSERT_EQ(father->QueryInterface(ISysTreeNode::kIid, reinterpret_cast<void**>(&above)), S_OK);
      ASSERT_EQ(above->get_Name(&text), S_OK);
      EXPECT_EQ(Text(text), c.father);
    } else {
      EXPECT_FALSE(father);
    }

    CComPtr<IList> children;
    ASSERT_EQ(node->NewList(&children), S_OK);
    ASSERT_TRUE(children);
    EXPECT_EQ(IdsOf(children.get()), c.children);
    LONG count = -1;
    // The count covers sub-folders and favorites together, so Team with folder 3 and favorite 2
    // gives 2, the length of its list.
    ASSERT_EQ(node->get_Count(&count), S_OK);
    EXPECT_EQ(count, static_cast<LONG>(c.children.size()));
    CComPtr<IDispatch> first;
    if (c.folder) {
      // Sprint has no first child to fetch, so its case ends here.
      if (c.children.empty()) continue;
      // Children are counted from 1. In the rows that get this far the first child is a
      // sub-folder, 3 for Team and 4 for Mine, which is why the query for IFavoriteFolder below
      // must succeed. A new row whose folder holds favorites alone would fail there.
      ASSERT_EQ(node->get_Child(1, &first), S_OK);
      CComPtr<IFavoriteFolder> sub;
      ASSERT_TRUE(first);
      ASSERT_EQ(first->QueryInterface(IFavoriteFolder::kIid, reinterpret_cast<void**>(&sub)), S_OK);
      LONG subId = 0;
      ASSERT_EQ(static_cast<CFavoriteFolder*>(sub.get())->get_NodeID(&subId), S_OK);
      EXPECT_EQ(subId, c.children.front());
    } else {
      // A favorite refuses any child with an error of its own instead of returning an empty
      // result, and leaves the out pointer unset.
      EXPECT_EQ(ProductErrorOf(node->get_Child(1, &first)), std::make_pair(1023u, std::u16string(u"Node has no children.")));
      EXPECT_FALSE(first);
    }
  }
}

// Late-bound clients reach the node members by name, next to the item's
// own face.
TEST_F(FavoritesTree, TheNodeMembersAreReachedByName) {
  struct Case {
    bool folder;
    LONG id;
    LONG type;
    LONG depth;
  } cases[] = {{true, 1, 4, 2}, {false, 2, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.folder ? "folder " : "favorite ") << c.id);
    const CComPtr<IBaseField> item = Item(c.folder, c.id);
    ASSERT_TRUE(item);
    CComPtr<IDispatch> object;
    ASSERT_EQ(item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
    // The expected numbers are those the node interface gives in the test above, so the late-bound
    // route and the direct one must agree.
    for (const auto& [member, expected] : {std::pair{u"Type", c.type}, std::pair{u"DepthType", c.depth}}) {
      VARIANT value;
      VariantInit(&value);
      ASSERT_EQ(qv::com::GetProperty(object.get(), member, &value), S_OK) << qv::text::Utf16ToUtf8(member);
      VARIANT number;
      VariantInit(&number);
      // DepthType is a SHORT on the interface while Type is a LONG, so the returned variants may
      // differ in type. Converting to VT_I4 first makes lVal valid to read for both.
      ASSERT_EQ(VariantChangeType(&number, &value, 0, VT_I4), S_OK);
      EXPECT_EQ(number.lVal, expected) << qv::text::Utf16ToUtf8(member);
      VariantClear(&value);
    }
  }
}

TEST_F(FavoritesTree, ListsAreOrderedByNameUnlessTheFilterSortsThem) {
  const CComPtr<IBaseFactory> folders = FactoryOf(true);
  ASSERT_TRUE(folders);
  // Lists the folders under a filter text and returns their ids in list order. EXPECT is used
  // because ASSERT returns without a value, which a lambda returning a vector does not allow.
  const auto list = [&](const std::u16string& filter) {
    BSTR text = qv::AllocBstr(filter);
    CComPtr<IList> made;
    EXPECT_EQ(folders->NewList(text, &made), S_OK);
    SysFreeString(text);
    return IdsOf(made.get());
  };
  // Archive, Drafts, Mine, Old, Sprint, Team.
  EXPECT_EQ(list(gateway::testing::FilterOf(u"FF_MODULE", u"DEFECTS")), (std::vector<LONG>{6, 4, 2, 5, 3, 1}));
  // The filter's own order stays.
  CComPtr<IDispatch> filterObject;
  ASSERT_EQ(folders->get_Filter(&filterObject), S_OK);
  CComPtr<IQvFilter> filter;
  ASSERT_EQ(filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)), S_OK);
  BSTR column = qv::AllocBstr(u"FF_ID");
  // Position 1 makes FF_ID the first sort column, and direction 1 sorts it downwards, as the
  // expected ids 6 to 1 show. By name the order would be 6, 4, 2, 5, 3, 1, so the two results
  // cannot be confused.
  ASSERT_EQ(filter->put_Order(column, 1), S_OK);
  ASSERT_EQ(filter->put_OrderDirection(column, 1), S_OK);
  SysFreeString(column);
  BSTR text = nullptr;
  // The order travels inside the filter's text, and that text is what the list is made from.
  ASSERT_EQ(filter->get_Text(&text), S_OK);
  EXPECT_EQ(list(Text(text)), (std::vector<LONG>{6, 5, 4, 3, 2, 1}));
}

TEST_F(FavoritesTree, ChangingAPostedItemNeedsTheModifyRightOfItsVisibility) {
  struct Case {
    bool folder;
    LONG id;
    const char16_t* right;  // null: none needed
  } cases[] = {
      {false, 1, kManagePrivate},
      {false, 2, kModifyPublic},
      {true, 1, kModifyPublicFolders},
      {true, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.folder ? "folder " : "favorite ") << c.id);
    const CComPtr<IBaseField> item = Item(c.folder, c.id);
    ASSERT_TRUE(item);
    const char16_t* name = c.folder ? u"FF_NAME" : u"FAV_NAME";
    const std::u16string before = GetText(item.get(), name);
    // Grants the add and delete rights but none of the modify or private ones, which shows that
    // they do not stand in for the right a change needs. Private folder 2 is renamed under these
    // grants alone.
    Grant({kAddPublic, kDeletePublic, kAddPublicFolders, kDeletePublicFolders});
    if (c.right) {
      EXPECT_EQ(ProductErrorOf(PutText(item.get(), name, u"Renamed")),
                std::make_pair(kNoPermission, std::u16string(kNoPermissionText)));
      // A refused put must leave the old value in place, not merely return an error.
      EXPECT_EQ(GetText(item.get(), name), before);
      // Grant replaces what was allowed before, so the put below succeeds on this single right.
      Grant({c.right});
    }
    ASSERT_EQ(PutText(item.get(), name, u"Renamed"), S_OK);
    // Putting what the field holds is no change and asks nothing.
    Grant({});
    EXPECT_EQ(PutText(item.get(), name, u"Renamed"), S_OK);
    // Nothing is granted at this point, yet the post goes through: for a posted item the right is
    // asked when a field changes, not again when the change is sent.
    ASSERT_EQ(item->Post(), S_OK);
  }
  // One request for each of the four cases. Refused puts and puts of the same value send none.
  EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), std::size(cases));
}

TEST_F(FavoritesTree, OwnerPublicFlagAndModuleAreReadOnlyOncePosted) {
  // The message is compared word for word. A field put as fav_owner is still reported as
  // FAV_OWNER, so the error carries the upper-case column name and not the caller's spelling.
  struct Case {
    bool folder;
    const char16_t* field;
    const char16_t* text;
  } cases[] = {
      {false, u"FAV_IS_PUBLIC", u"Cannot set value for Read Only field of not virtual favorite. Field Name:FAV_IS_PUBLIC"},
      {false, u"fav_owner", u"Cannot set value for Read Only field of not virtual favorite. Field Name:FAV_OWNER"},
      {false, u"FAV_MODULE", u"Cannot set value for Read Only field of not virtual favorite. Field Name:FAV_MODULE"},
      {true, u"FF_IS_PUBLIC",
       u"Cannot set value for Read Only field of not virtual favorite favorite. Field Name:FF_IS_PUBLIC"},
      {true, u"FF_MODULE",
       u"Cannot set value for Read Only field of not virtual favorite favorite. Field Name:FF_MODULE"},
  };
  // Every right there is: the columns are read-only whoever asks.
  Grant({kManagePrivate, kAddPublic, kModifyPublic, kDeletePublic, kAddPublicFolders, kModifyPublicFolders,
         kDeletePublicFolders});
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.field));
    // Id 1 exists in both tables: favorite 1 is private and folder 1 is public, so the rule is
    // seen on an item of each visibility.
    const CComPtr<IBaseField> item = Item(c.folder, 1);
    ASSERT_TRUE(item);
    const std::u16string before = GetText(item.get(), c.field);
    EXPECT_EQ(ProductErrorOf(PutText(item.get(), c.field, u"Y")), std::make_pair(11112u, std::u16string(c.text)));
    EXPECT_EQ(GetText(item.get(), c.field), before);
  }
}

TEST_F(FavoritesTree, ANewItemSendsItsPublicFlagWhenTheAddRightAllowsIt) {
  Grant({kManagePrivate});
  // New items are added through a folder's factory, which gives them
  // their parent: the connection's common factory has no folder to put
  // them in. The folder is private, so adding needs the private right.
  const CComPtr<IFavoriteFolder> folder = Folder(2);
  ASSERT_TRUE(folder);
  CComPtr<IDispatch> made;
  ASSERT_EQ(folder->get_FavoriteFactory(&made), S_OK);
  CComPtr<IFavoriteFactory2> factory;
  ASSERT_EQ(made->QueryInterface(IFavoriteFactory2::kIid, reinterpret_cast<void**>(&factory)), S_OK);
  // A VT_NULL argument adds an item without any data. It stays unposted until Post, and until then
  // its public flag and module can still be put, unlike those of a posted favorite.
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> added;
  ASSERT_EQ(factory->AddItem(none, &added), S_OK);
  CComPtr<IFavorite> item;
  ASSERT_EQ(added->QueryInterface(IFavorite::kIid, reinterpret_cast<void**>(&item)), S_OK);
  ASSERT_EQ(PutText(item.get(), u"FAV_NAME", u"Everyone's"), S_OK);
  ASSERT_EQ(PutText(item.get(), u"FAV_IS_PUBLIC", u"Y"), S_OK);
  ASSERT_EQ(PutText(item.get(), u"FAV_MODULE", u"REQUIREMENTS"), S_OK);

  // A public favorite needs the public add right to be posted.
  EXPECT_EQ(ProductErrorOf(item->Post()), std::make_pair(kNoPermission, std::u16string(kNoPermissionText)));
  // The refusal comes before anything is sent, so the gateway never sees the item.
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());

  // This withdraws the private right. The post then succeeds on the public add right alone
  // although the parent folder is private: the item's own flag decides.
  Grant({kAddPublic});
  // The same object is posted again without new puts, so a refused post must keep the values
  // already set.
  ASSERT_EQ(item->Post(), S_OK);
  const std::vector<std::u16string> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(EntryOf(posts[0], u"FAV_NAME"), u"Everyone's");
  EXPECT_EQ(EntryOf(posts[0], u"FAV_IS_PUBLIC"), u"Y");
  EXPECT_EQ(EntryOf(posts[0], u"FAV_MODULE"), u"REQUIREMENTS");
  // The test never puts an owner; the client adds this entry to the request itself.
  EXPECT_EQ(EntryOf(posts[0], u"OWNER_ID"), u"2");
  VARIANT_BOOL isPublic = VARIANT_FALSE;
  ASSERT_EQ(item->get_Public(&isPublic), S_OK);
  EXPECT_EQ(isPublic, VARIANT_TRUE);
}

// The right to add follows the visibility of the folder that made the factory. Under private
// folder 2 even a sub-folder needs the private favorites right, while public folder 1 asks for a
// different right for each kind.
TEST_F(FavoritesTree, AFoldersFactoriesHoldItsChildrenAndAreAsPublicAsIt) {
  struct Case {
    LONG folder;
    bool folders;                 // the sub-folder factory, else the favorites one
    std::vector<LONG> children;
    const char16_t* addRight;     // what adding to the factory needs
  } cases[] = {
      {1, false, {2}, kAddPublic},
      {1, true, {3}, kAddPublicFolders},
      {2, false, {1}, kManagePrivate},
      {2, true, {4}, kManagePrivate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "folder " << c.folder << (c.folders ? " folders" : " favorites"));
    const CComPtr<IFavoriteFolder> folder = Folder(c.folder);
    ASSERT_TRUE(folder);
    CComPtr<IDispatch> made;
    // Both getters hand out an IDispatch, and IBaseFactory is common to the two factories, so the
    // rest of the loop serves either kind.
    ASSERT_EQ(c.folders ? folder->get_FavoriteFolderFactory(&made) : folder->get_FavoriteFactory(&made), S_OK);
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(CBstr(u"").AllocSysString(), &list), S_OK);
    // Only the folder's own children are listed: the favorites factory of folder 1 gives {2},
    // without favorite 1, which lies in folder 2.
    EXPECT_EQ(IdsOf(list.get()), c.children);

    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> added;
    Grant({});
    // AddItem itself refuses, before there is an item to fill in or post. The pointer must stay
    // empty, as the second AddItem below reuses it.
    EXPECT_EQ(ProductErrorOf(factory->AddItem(none, &added)),
              std::make_pair(1421u, std::u16string(kNoPermissionText)));
    EXPECT_FALSE(added);
    Grant({c.addRight});
    ASSERT_EQ(factory->AddItem(none, &added), S_OK);
    // The new item is the folder's child before it is posted.
    CComPtr<IBaseField> item;
    ASSERT_EQ(added->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&item)), S_OK);
    EXPECT_EQ(GetText(item.get(), c.folders ? u"FF_PARENT_ID" : u"FAV_PARENT_ID"), std::u16string(CBstr(c.folder).View()));
  }
}

// Leaving a public folder needs the delete right of the item's kind and entering one needs its add
// right, so public to public needs both. Between a private and a public folder only the public
// side asks. Within private folders a favorite needs the private right and a folder needs nothing.
TEST_F(FavoritesTree, AMoveNeedsTheRightsToLeaveOneFolderAndEnterTheOther) {
  struct Case {
    bool folder;
    LONG id;
    LONG target;
    std::vector<const char16_t*> rights;  // each of them needed
  } cases[] = {
      {false, 1, 4, {kManagePrivate}},               // private to private
      {false, 1, 3, {kAddPublic}},                   // private to public
      {false, 2, 3, {kDeletePublic, kAddPublic}},    // public to public
      {false, 2, 4, {kDeletePublic}},                // public to private
      {true, 4, 5, {}},                              // private to private: nothing
      {true, 4, 3, {kAddPublicFolders}},             // private to public
      {true, 3, 6, {kDeletePublicFolders, kAddPublicFolders}},
      {true, 3, 2, {kDeletePublicFolders}},          // public to private
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.folder ? "folder " : "favorite ") << c.id << " to " << c.target);
    const CComPtr<IBaseField> item = Item(c.folder, c.id);
    ASSERT_TRUE(item);
    const char16_t* parent = c.folder ? u"FF_PARENT_ID" : u"FAV_PARENT_ID";
    const std::u16string before = GetText(item.get(), parent);
    // Putting the parent id is the move; no separate call exists here. A VT_I4 variant owns no
    // memory, so just the name is freed.
    const auto move = [&] {
      VARIANT target;
      VariantInit(&target);
      target.vt = VT_I4;
      target.lVal = c.target;
      BSTR name = qv::AllocBstr(parent);
      const HRESULT hr = item->put_Field(name, target);
      SysFreeString(name);
      return hr;
    };
    // Any one right missing refuses the move, whatever else is granted.
    for (const char16_t* missing : c.rights) {
      // Holds the needed rights but one. For favorite 2 to folder 3 that is first the add right
      // alone, then the delete right alone; where one right is needed the list is empty. Comparing
      // pointers is enough because the rows and this loop use the same constants.
      std::vector<const char16_t*> others;
      for (const char16_t* right : c.rights) {
        if (right != missing) others.push_back(right);
      }
      Grant({});
      // Grant takes an initializer list, which cannot be built from a vector, so the rights are
      // written straight into the customization. Group 3 is the one alice belongs to. The
      // Grant({}) before it clears the earlier rights.
      for (const char16_t* right : others) customization_->actions[right].permitted = {3};
      EXPECT_EQ(ProductErrorOf(move()), std::make_pair(kNoPermission, std::u16string(kNoPermissionText)));
      EXPECT_EQ(GetText(item.get(), parent), before);
    }
    Grant({});
    for (const char16_t* right : c.rights) customization_->actions[right].permitted = {3};
    ASSERT_EQ(move(), S_OK);
    EXPECT_EQ(GetText(item.get(), parent), std::u16string(CBstr(c.target).View()));
    // The move was never posted, and Undo drops it. Later rows use the same ids again, such as
    // favorite 1 for folder 4 and then folder 3, and rely on the stored parent.
    ASSERT_EQ(item->Undo(), S_OK);
  }
}

TEST_F(FavoritesTree, AMoveToAFolderThatCannotBeReadFailsWithItsError) {
  Grant({kManagePrivate, kAddPublic, kDeletePublic});
  const CComPtr<IFavorite> item = Favorite(1);
  ASSERT_TRUE(item);
  // The tree has no folder 99. The rights for leaving and entering are granted beforehand, so a
  // missing right cannot be the cause of the failure, and the parent must still read 2 afterwards.
  EXPECT_TRUE(FAILED(item->put_ParentId(99)));
  LONG parent = 0;
  ASSERT_EQ(item->get_ParentId(&parent), S_OK);
  EXPECT_EQ(parent, 2);
}

// The order of the steps matters: the refused attempt comes first and must leave the row in the
// store, because the permitted one deletes it for good. Both folders used, 3 and 5, are empty, so
// no children are involved.
TEST_F(FavoritesTree, RemovingNeedsTheDeleteRightOfTheItemsVisibility) {
  struct Case {
    bool folder;
    LONG id;
    const char16_t* right;  // null: none needed
  } cases[] = {
      {false, 1, kManagePrivate},
      {false, 2, kDeletePublic},
      {true, 3, kDeletePublicFolders},
      {true, 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.folder ? "folder " : "favorite ") << c.id);
    const CComPtr<IBaseFactory> factory = FactoryOf(c.folder);
    ASSERT_TRUE(factory);
    const char16_t* table = c.folder ? u"FAVORITE_FOLDERS" : u"FAVORITES";
    Grant({});
    if (c.right) {
      EXPECT_EQ(ProductErrorOf(factory->RemoveItem(Key(c.id))),
                std::make_pair(1422u, std::u16string(kNoPermissionText)));
      EXPECT_TRUE(store_.HasRow(table, c.id));
      Grant({c.right});
    }
    // Requests add up over the cases, so the count is taken just before the permitted removal and
    // compared as a difference of one.
    const std::size_t before = Sent(u"DeleteSimpleKeyEntity").size();
    ASSERT_EQ(factory->RemoveItem(Key(c.id)), S_OK);
    EXPECT_FALSE(store_.HasRow(table, c.id));
    // One request removes it.
    EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity").size(), before + 1);
  }
}

}  // namespace
}  // namespace qv::testing
