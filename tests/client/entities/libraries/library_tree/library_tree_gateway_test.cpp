// The library tree against the gateway's folders and libraries
// (libraries_fixture.h): the root's name and paths, the forms of AddItem
// of both factories, the kept children of a folder and what drops them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/permissions/group_gates.h"
#include "client/framework/fields/system_fields.h"
#include "client/idl/libraries.h"
#include "client/idl/tree_node.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"
#include "tests/gateway/lib/answer.h"

namespace qv::testing {
namespace {

// Drives the connection's library-folder and library factories through COM and compares their
// answers with the requests that reached the gateway and the rows in its store. The fixture lets
// its base set up the connection and then attaches an event sink, through which a test can veto an
// addition. Where kept children are tested, ForgetSent comes before the listing, so the presence
// or absence of a GetSimpleKeyEntity request tells a fetched list from a kept one. Folders and
// libraries are numbered apart: folder 3 and library 3 are different items. Product adds an error
// number to 0x80040000 to form its HRESULT.
constexpr HRESULT Product(unsigned code) { return static_cast<HRESULT>(0x80040000u + code); }
// The dispatch id of the event that the sink is told to veto in the test of adding a folder.
constexpr DISPID kAddingItem = 9;

// A VARIANT holding an array of the values (owned by the caller).
VARIANT ArrayOf(std::vector<VARIANT> values) {
  VARIANT array;
  VariantInit(&array);
  // The bound gives the number of elements first and then the lower bound 0, so index i of the
  // vector is also index i of the array.
  SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), 0};
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    // SafeArrayPutElement stores a copy, so the element passed in is still owned here and is
    // cleared next. For a text, that frees the original string.
    SafeArrayPutElement(array.parray, &i, &values[i]);
    VariantClear(&values[i]);
  }
  return array;
}

class LibraryTree : public LibrariesAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LibrariesAtTheGateway::SetUp());
    // The sink attaches to connection_, which the base's SetUp provides, so this has to come
    // second. A fatal failure in the base returns before this line.
    sink_.AdviseOn(connection_.get());
  }
  // Asks the connection's factory for its own interface, which Root needs for get_Root. The result
  // is empty if the connection gives no factory or the factory does not answer that interface.
  CComPtr<ILibraryFolderFactory> Folders() {
    CComPtr<IBaseFactory> factory = ConnectionFactory(&IQvConnection13::get_LibraryFolderFactory);
    CComPtr<ILibraryFolderFactory> own;
    if (factory) factory->QueryInterface(ILibraryFolderFactory::kIid, reinterpret_cast<void**>(&own));
    return own;
  }
  CComPtr<IBaseFactory> Libraries() { return ConnectionFactory(&IQvConnection13::get_LibraryFactory); }
  // Gives an empty pointer when any step fails, so a test asserts on the result before using it.
  CComPtr<ILibraryFolder> Root() {
    CComPtr<IDispatch> root;
    const CComPtr<ILibraryFolderFactory> folders = Folders();
    if (!folders || FAILED(folders->get_Root(&root)) || !root) return {};
    CComPtr<ILibraryFolder> folder;
    root->QueryInterface(ILibraryFolder::kIid, reinterpret_cast<void**>(&folder));
    return folder;
  }
  // Lists through the tree interface, which is where a folder keeps its children. A null node, or
  // one without that interface, gives an empty vector; a failing NewList is also recorded as a
  // test failure.
  static std::vector<LONG> Children(IUnknown* node) {
    CComPtr<ISysTreeNode2> face;
    if (!node || FAILED(node->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&face)))) return {};
    CComPtr<IList> children;
    EXPECT_EQ(face->NewList(&children), S_OK);
    return IdsOf(children.get());
  }

  EventSink sink_{DIID__DIZephEvents};
};

TEST_F(LibraryTree, TheRootKeepsItsNameAndPathsRunThroughTheFolders) {
  const CComPtr<ILibraryFolder> root = Root();
  ASSERT_TRUE(root);
  // Another name is refused, but the root's own name in different case is accepted: "Other" fails
  // and "libraries" passes for "Libraries".
  EXPECT_EQ(root->put_Name(Arg(u"Other")), Product(1304));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You cannot rename the root folder.");
  EXPECT_EQ(root->put_Name(Arg(u"libraries")), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  // Drops the name just put, so that the root is left as it was.
  EXPECT_EQ(root->Undo(), S_OK);

  // A path joins the names from the root down with backslashes and ends with the item's own name.
  // Folder 4 is C in B, and library 5 is Beta in B.
  struct Case {
    bool folder;
    LONG id;
    const char16_t* path;
  } cases[] = {{true, 1, u"Libraries"}, {true, 3, u"Libraries\\A"}, {true, 4, u"Libraries\\B\\C"},
               {false, 5, u"Libraries\\B\\Beta"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.folder ? "folder " : "library ") << c.id);
    // The flag picks the factory, because an id alone does not say which table it belongs to. The
    // temporary factory pointers live until the whole statement ends, so the raw pointer stays
    // valid during ItemOf.
    CComPtr<ISysTreeNode2> node =
        ItemOf<ISysTreeNode2>(c.folder ? ConnectionFactory(&IQvConnection13::get_LibraryFolderFactory).get()
                                       : Libraries().get(),
                              c.id);
    ASSERT_TRUE(node);
    BSTR path = nullptr;
    ASSERT_EQ(node->get_Path(&path), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    EXPECT_EQ(Taken(path), c.path);
  }
}

// A folder lists its sub-folders, then its libraries, each by name, in
// requests that name it as their owner; the list is kept until Refresh or
// a change of the tree drops it.
TEST_F(LibraryTree, AFolderKeepsItsChildrenUntilRefreshedOrTheTreeChanges) {
  const CComPtr<ILibraryFolder> root = Root();
  ASSERT_TRUE(root);
  // Leaves out the requests made in reaching the root, so that the two counted below belong to the
  // listing.
  ForgetSent();
  // Folders 3 (A) and 2 (B) come first, then libraries 4 and 3. The order within each group
  // follows the names and not the ids, and the two 3s are different items.
  EXPECT_EQ(Children(root.get()), (std::vector<LONG>{3, 2, 4, 3}));
  const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  // One request fetches the sub-folders and one the libraries, and both carry the root's id 1 as
  // OWNER_ID.
  ASSERT_EQ(lists.size(), 2u);
  for (const Entries& request : lists) {
    EXPECT_NE(std::find(request.begin(), request.end(), std::pair<std::u16string, std::u16string>{u"OWNER_ID", u"1"}),
              request.end());
  }
  ForgetSent();
  EXPECT_EQ(Children(root.get()), (std::vector<LONG>{3, 2, 4, 3}));
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());

  ASSERT_TRUE(SUCCEEDED(root->Refresh()));
  // Forgets whatever Refresh itself sent, so a request seen below must come from listing the
  // children.
  ForgetSent();
  EXPECT_EQ(Children(root.get()), (std::vector<LONG>{3, 2, 4, 3}));
  EXPECT_FALSE(Sent(u"GetSimpleKeyEntity").empty());

  // Removing a library lists the root's children again.
  const CComPtr<IBaseFactory> libraries = Libraries();
  ASSERT_EQ(libraries->RemoveItem(NumberArg(3)), S_OK);
  ForgetSent();
  // The 3 that is gone is the library at the end; folder 3 still leads the list.
  EXPECT_EQ(Children(root.get()), (std::vector<LONG>{3, 2, 4}));
  EXPECT_FALSE(Sent(u"GetSimpleKeyEntity").empty());
}

// Moving a folder, removing one, or setting a folder's parent to the one
// it has: only the changes of the tree make the root list its children
// again.
TEST_F(LibraryTree, OnlyAMoveOrARemovalMakesTheRootListItsChildrenAgain) {
  const CComPtr<ILibraryFolder> root = Root();
  ASSERT_TRUE(root);
  EXPECT_EQ(Children(root.get()), (std::vector<LONG>{3, 2, 4, 3}));
  // Folder 4 lies in folder 2 at first, which is why the root's list above does not show it.
  const CComPtr<IBaseField> c = ItemOf<IBaseField>(ConnectionFactory(&IQvConnection13::get_LibraryFolderFactory).get(), 4);
  ASSERT_TRUE(c);
  EXPECT_EQ(FieldText(c.get(), u"LIBFOL_PARENT_ID"), u"2");  // the folder read before the puts
  ForgetSent();
  // The value put equals the one held, so nothing in the tree changes, and the listing below must
  // send no request.
  ASSERT_EQ(PutFieldText(c.get(), u"LIBFOL_PARENT_ID", u"2"), S_OK);
  EXPECT_EQ(Children(root.get()), (std::vector<LONG>{3, 2, 4, 3}));
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());

  // This put changes the parent from 2 to 1, and the post carries the move to the server.
  ASSERT_EQ(PutFieldText(c.get(), u"LIBFOL_PARENT_ID", u"1"), S_OK);
  ASSERT_EQ(c->Post(), S_OK);
  ForgetSent();
  // Folder 4 (C) now follows 3 (A) and 2 (B) by name. The second 4 is the library that was there
  // before.
  EXPECT_EQ(Children(root.get()), (std::vector<LONG>{3, 2, 4, 4, 3}));
  EXPECT_FALSE(Sent(u"GetSimpleKeyEntity").empty());

  const CComPtr<IBaseFactory> folders = ConnectionFactory(&IQvConnection13::get_LibraryFolderFactory);
  ASSERT_EQ(folders->RemoveItem(NumberArg(4)), S_OK);
  // The folder 4 is gone again, and library 4 stays.
  EXPECT_EQ(Children(root.get()), (std::vector<LONG>{3, 2, 4, 3}));
}

// A folder's own factories list by the folder's id as their owner, and
// its folder factory names a folder's ancestors, the root first.
TEST_F(LibraryTree, AFoldersOwnFactoriesListByItsIdAndFindAncestors) {
  const CComPtr<ILibraryFolder> b =
      ItemOf<ILibraryFolder>(ConnectionFactory(&IQvConnection13::get_LibraryFolderFactory).get(), 2);
  ASSERT_TRUE(b);
  // Both getters have the same signature, so one loop covers them. Folder 2 holds folder 4 and
  // library 5.
  const struct {
    HRESULT (ILibraryFolder::*getter)(IDispatch**);
    std::vector<LONG> listed;
  } cases[] = {{&ILibraryFolder::get_LibraryFolderFactory, {4}}, {&ILibraryFolder::get_LibraryFactory, {5}}};
  CComPtr<IBaseFactory> subFolders;
  for (const auto& c : cases) {
    CComPtr<IDispatch> object;
    ASSERT_EQ((b.get()->*c.getter)(&object), S_OK);
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)), S_OK);
    // Keeps the factory of the first round, the folder factory, for the question about ancestors
    // after the loop.
    if (!subFolders) subFolders = factory;
    ForgetSent();
    EXPECT_EQ(ListIds(factory.get()), c.listed);
    const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_NE(std::find(lists[0].begin(), lists[0].end(), std::pair<std::u16string, std::u16string>{u"OWNER_ID", u"2"}),
              lists[0].end());
  }
  CComPtr<_ISupportGetAncestors> ancestors;
  ASSERT_EQ(subFolders->QueryInterface(_ISupportGetAncestors::kIid, reinterpret_cast<void**>(&ancestors)), S_OK);
  CComPtr<IDispatch> found;
  // The folder is named by its id as text. Folder 4 lies in 2 and 2 in 1, so the answer is 1, 2,
  // without folder 4 itself.
  ASSERT_EQ(ancestors->GetAncestors(Arg(u"4"), &found), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IList> list;
  ASSERT_EQ(found->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)), S_OK);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 2}));
}

TEST_F(LibraryTree, AFolderIsAddedFromItsParentAndNameOrRefused) {
  const CComPtr<ILibraryFolderFactory> folders = Folders();
  ASSERT_TRUE(folders);
  CComPtr<IDispatch> made;
  // The array form is the parent's id and the name. A third element is refused with 5103 and its
  // own error text.
  VARIANT three = ArrayOf({NumberArg(1), TextArg(u"A"), TextArg(u"x")});
  EXPECT_EQ(folders->AddItem(three, &made), Product(5103));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Wrong number of array elements.");
  VariantClear(&three);
  EXPECT_FALSE(made);
  // A bare number is no array and fails with E_INVALIDARG. After both refusals the out slot is
  // still empty and nothing was posted.
  EXPECT_EQ(folders->AddItem(NumberArg(5), &made), E_INVALIDARG);
  EXPECT_FALSE(made);
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());

  VARIANT two = ArrayOf({NumberArg(1), TextArg(u"Shared")});
  ASSERT_EQ(folders->AddItem(two, &made), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  std::vector<std::u16string> names;
  for (const auto& [name, value] : posts[0]) {
    // Compares these three entries in the order they were sent and ignores whatever else the post
    // carries.
    if (name == u"TABLE_NAME" || name == u"OWNER_ID" || name == u"LIBFOL_NAME") names.push_back(name + u"=" + value);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"TABLE_NAME=LIBRARY_FOLDERS", u"LIBFOL_NAME=Shared", u"OWNER_ID=1"}));
  // The OWNER_ID of the post ends up in the parent column. The new folder is 5, the next id after
  // folders 1 to 4.
  EXPECT_EQ(requests_->Stored(u"LIBRARY_FOLDERS", 5, u"LIBFOL_PARENT_ID"), u"1");

  // From here the sink refuses the addition, so the same array that worked a moment ago fails with
  // 1800. The array is therefore cleared only after this second use.
  sink_.Veto(kAddingItem);
  CComPtr<IDispatch> refused;
  EXPECT_EQ(folders->AddItem(two, &refused), Product(1800));
  EXPECT_EQ(TakeThreadErrorDescription(), u"This method is disabled by event handler.");
  EXPECT_FALSE(refused);
  VariantClear(&two);
}

TEST_F(LibraryTree, ALibraryIsAddedInAFolderAsExportable) {
  const CComPtr<IBaseFactory> libraries = Libraries();
  ASSERT_TRUE(libraries);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> made;
  // The connection's factory has to be told the folder: VT_NULL is refused as an empty parameter,
  // and a text that is no number as an invalid argument.
  EXPECT_EQ(libraries->AddItem(none, &made), static_cast<HRESULT>(0x80040057));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Unexpected empty parameter.");
  VARIANT notANumber = TextArg(u"B");
  EXPECT_EQ(libraries->AddItem(notANumber, &made), E_INVALIDARG);
  VariantClear(&notANumber);

  // The number is the id of the parent folder. The library is posted within AddItem, before it has
  // a name, as the two entries of the request show.
  ASSERT_EQ(libraries->AddItem(NumberArg(2), &made), S_OK);
  EXPECT_EQ(Sent(u"PostSimpleKeyEntity").front(),
            (Entries{{u"TABLE_NAME", u"LIBRARIES"}, {u"LIB_PARENT_ID", u"2"}}));
  CComPtr<ILibrary> library;
  ASSERT_EQ(made->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library)), S_OK);
  LONG type = 0;
  ASSERT_EQ(library->get_LibType(&type), S_OK);
  EXPECT_EQ(type, LIBRARY_TYPE_EXPORTABLE);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(library->get_Parent(&parent), S_OK);
  CComPtr<ILibraryFolder> folder;
  ASSERT_EQ(parent->QueryInterface(ILibraryFolder::kIid, reinterpret_cast<void**>(&folder)), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(folder->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"B");

  // A folder's own library factory makes a new library in the folder.
  const CComPtr<ILibraryFolder> b = ItemOf<ILibraryFolder>(ConnectionFactory(&IQvConnection13::get_LibraryFolderFactory).get(), 2);
  ASSERT_TRUE(b);
  CComPtr<IDispatch> inFolderObject;
  ASSERT_EQ(b->get_LibraryFactory(&inFolderObject), S_OK);
  CComPtr<IBaseFactory> inFolder;
  ASSERT_EQ(inFolderObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&inFolder)), S_OK);
  // The library just posted is 6, and its empty name sorts before Beta (5).
  EXPECT_EQ(ListIds(inFolder.get()), (std::vector<LONG>{6, 5}));  // the one just made has no name yet
  CComPtr<IDispatch> unposted;
  // Here VT_NULL is accepted, because this factory already belongs to folder 2. The new library
  // takes the folder's id as its parent without being told.
  ASSERT_EQ(inFolder->AddItem(none, &unposted), S_OK);
  CComPtr<ILibrary> fresh;
  ASSERT_EQ(unposted->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&fresh)), S_OK);
  EXPECT_EQ(FieldText(fresh.get(), u"LIB_PARENT_ID"), u"2");
  ASSERT_EQ(fresh->get_LibType(&type), S_OK);
  EXPECT_EQ(type, LIBRARY_TYPE_EXPORTABLE);

  // A server that makes no library: 1421.
  gateway_.Handle(u"PostSimpleKeyEntity", [](const gateway::GatewayRequest&) -> gateway::Reply {
    // Takes the place of the normal handler and answers the id 0, which AddItem must report as a
    // failure without handing out an object.
    return gateway::Answer().Text(u"{\r\nID:0\r\n}\r\n");
  });
  CComPtr<IDispatch> refused;
  EXPECT_EQ(libraries->AddItem(NumberArg(2), &refused), Product(1421));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Server failed to create requested object");
  EXPECT_FALSE(refused);
}

// An imported library is made as AddItem makes one, then marked imported
// with its source, which its post sends; a failed AddItem makes none.
TEST_F(LibraryTree, AnImportedLibraryRecordsItsSourceAndPostsIt) {
  const CComPtr<IBaseFactory> base = Libraries();
  CComPtr<ILibraryFactory> libraries;
  ASSERT_EQ(base->QueryInterface(ILibraryFactory::kIid, reinterpret_cast<void**>(&libraries)), S_OK);
  CComPtr<IDispatch> made;
  VARIANT empty;
  VariantInit(&empty);
  // An empty VARIANT names no parent folder, so the call fails although the details of the source
  // are complete.
  EXPECT_EQ(libraries->AddImportedItem(Arg(u"DEFAULT"), Arg(u"Source"), Arg(u"Shared"), 12, Arg(u"BL 1"), 34, empty,
                                       &made),
            E_INVALIDARG);
  EXPECT_FALSE(made);
  EXPECT_EQ(libraries->AddImportedItem(Arg(u"DEFAULT"), Arg(u"Source"), Arg(u"Shared"), 12, Arg(u"BL 1"), 34,
                                       NumberArg(2), nullptr),
            E_POINTER);

  // The arguments are the source's domain, project, library name and id, then the baseline's name
  // and id, and last the parent folder 2.
  ASSERT_EQ(libraries->AddImportedItem(Arg(u"DEFAULT"), Arg(u"Source"), Arg(u"Shared"), 12, Arg(u"BL 1"), 34,
                                       NumberArg(2), &made),
            S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<ILibrary> library;
  ASSERT_EQ(made->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library)), S_OK);
  LONG type = 0;
  ASSERT_EQ(library->get_LibType(&type), S_OK);
  EXPECT_EQ(type, LIBRARY_TYPE_IMPORTED);
  // Naming and posting the library brings the source columns to the store, where they are read
  // below.
  ASSERT_EQ(library->put_Name(Arg(u"Imported")), S_OK);
  ASSERT_EQ(library->Post(), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const LONG id = 6;  // the store's next library
  // These are the arguments above as the row holds them: ids 12 and 34 in text form, the parent 2,
  // and the type of an imported library.
  const struct {
    const char16_t* column;
    const char16_t* value;
  } stored[] = {{u"LIB_TYPE", u"1"},
                {u"LIB_PARENT_ID", u"2"},
                {u"LIB_CFR_DOMAIN_NAME", u"DEFAULT"},
                {u"LIB_CFR_PROJECT_NAME", u"Source"},
                {u"LIB_CFR_LIBRARY_ORIGNAME", u"Shared"},
                {u"LIB_CFR_LIBRARY_ID", u"12"},
                {u"LIB_CFR_BASELINE_ORIGNAME", u"BL 1"},
                {u"LIB_CFR_BASELINE_ID", u"34"}};
  for (const auto& [column, value] : stored) {
    EXPECT_EQ(requests_->Stored(u"LIBRARIES", id, column), value) << qv::text::Utf16ToUtf8(column);
  }
}

TEST_F(LibraryTree, ALibraryShowsItsColumnsAndHoldsContentParts) {
  const CComPtr<ILibrary> library = ItemOf<ILibrary>(Libraries().get(), 3);
  ASSERT_TRUE(library);
  BSTR text = nullptr;
  ASSERT_EQ(library->get_CreatorUser(&text), S_OK);
  EXPECT_EQ(Taken(text), u"alice");
  DATE created = 0;
  ASSERT_EQ(library->get_CreationDate(&created), S_OK);
  // The slot started at 0.0, so a larger value shows that a date was written.
  EXPECT_GT(created, 0.0);
  EXPECT_EQ(library->get_CreationDate(nullptr), E_POINTER);
  CComPtr<IDispatch> partsObject;
  ASSERT_EQ(library->get_ContentPartFactory(&partsObject), S_OK);
  CComPtr<IBaseFactory> parts;
  ASSERT_EQ(partsObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&parts)), S_OK);
  EXPECT_EQ(ListIds(parts.get()), (std::vector<LONG>{2}));
}

// A field that picks baselines from the library tree starts at the tree's
// root, as the library-folder factory answers it.
TEST_F(LibraryTree, ABaselineFieldsRootIsTheLibraryTreesRoot) {
  // Starts empty and is filled with the project data that belongs to the connection's session.
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
  // GetFieldRoot is called on the concrete class, hence the cast; the next line stops the test if
  // the project's fields are of another class.
  const auto fields = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(connectionObject_->Link()));
  ASSERT_TRUE(fields);
  CComPtr<IDispatch> root;
  ASSERT_EQ(fields->GetFieldRoot(CBstr(u"COD_BASELINE_ID"), connectionObject_->Link(), &root), S_OK);
  CComPtr<ILibraryFolder> folder;
  ASSERT_TRUE(root);
  ASSERT_EQ(root->QueryInterface(ILibraryFolder::kIid, reinterpret_cast<void**>(&folder)), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(folder->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Libraries");
  EXPECT_EQ(FieldText(folder.get(), u"LIBFOL_ID"), u"1");
}

}  // namespace
}  // namespace qv::testing
