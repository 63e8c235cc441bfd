// Component folders at the loopback gateway: the paths that name a folder
// and those that name none, the forms of AddItem and the request a name
// sends, the name rule on a put, a folder's own path, the members a folder
// does not offer, and the requests of its lists and removals.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/entities/business_components/component_folders/component_folder_factory.h"
#include "client/entities/business_components/components/component_factory.h"
#include "client/idl/filter.h"
#include "platform/com/marshal.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/sample_project/sample_components.h"

namespace qv::testing {
namespace {

using Entry = std::pair<std::u16string, std::u16string>;
// The path test looks for this text inside the error text, while the failure test compares it
// whole with the error description, so it must stay exact.
const std::u16string kNotFound = u"Node not found.";
// The backslash, caret and asterisk are the characters the name rule refuses. The backslash is
// also what separates the pieces of a folder path.
const std::u16string kBadCharacters = u"The characters \\^* are not allowed.";
// The two blanks after "Invalid" belong to the compared text; closing them up would break the
// comparisons.
const std::u16string kEmptyName = u"Invalid  name. Empty name is not allowed.";

// Opens a client session at the loopback gateway with a small folder tree in the server's store.
// Tests reach the folders through the connection's factory, then compare what the client returns
// with the requests recorded by the gateway. ForgetSent before a step limits a later Sent to the
// requests of that step.
class ComponentFoldersAtTheGateway : public LibrariesAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    // Comes before the inserts, which add rows to the tables made here. Folder 4, the father of
    // both rows below, is not inserted in this fixture.
    gateway::AddSampleComponentTables(store_);
    // Below "Login flows" (4): "Smoke" (5) and a name with both quotes (6).
    store_.Insert(u"COMPONENT_FOLDER", 5, {{u"FC_NAME", u"Smoke"}, {u"FC_FATHER_ID", u"4"}, {u"FC_VER_STAMP", u"1"}});
    // The apostrophe and the double quotes make the quoting of a name in a filter matter: the path
    // test must still get 6 back for this name.
    store_.Insert(u"COMPONENT_FOLDER", 6,
                  {{u"FC_NAME", u"O'Neil \"x\""}, {u"FC_FATHER_ID", u"4"}, {u"FC_VER_STAMP", u"1"}});
    requests_->ServeSimpleKeyTables(gateway_, gateway::SampleComponentSimpleKeyTables());
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    // Describes the folder columns to the client's customization, with the same properties for the
    // four of them.
    for (const char16_t* column : {u"FC_ID", u"FC_NAME", u"FC_FATHER_ID", u"FC_VER_STAMP"}) {
      customization_->rows.push_back(Field(column, u"COMPONENT_FOLDER", plain));
    }
    RegisterComponentFolderFactory();
    RegisterComponentFactory();
  }
  // The base ends the session first, while the factories are still registered. They are then
  // unregistered in the reverse order of their registration.
  void TearDown() override {
    LibrariesAtTheGateway::TearDown();
    UnregisterComponentFactory();
    UnregisterComponentFolderFactory();
  }

  // This factory comes from the connection and so belongs to no particular folder. Tests that need
  // an owner get theirs from a folder or from OwnedFactory.
  CComPtr<IBaseFactory> Folders() { return ConnectionFactory(&IQvConnection13::get_ComponentFolderFactory); }
  // A null factory or a refused interface gives a null pointer, so callers assert on the result
  // before they use it.
  static CComPtr<IComponentFolderFactory> Typed(IBaseFactory* factory) {
    CComPtr<IComponentFolderFactory> typed;
    if (factory) factory->QueryInterface(IComponentFolderFactory::kIid, reinterpret_cast<void**>(&typed));
    return typed;
  }
  // Returns -100 when the item is null, has no field interface or cannot give its id; no folder
  // used here has that id. The id is converted to VT_I4 because get_ID hands out a VARIANT whose
  // type the test does not rely on.
  static LONG IdOf(IDispatch* item) {
    CComPtr<IBaseField> field;
    if (!item || FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return -100;
    VARIANT id;
    VariantInit(&id);
    if (FAILED(field->get_ID(&id))) return -100;
    VARIANT number;
    VariantInit(&number);
    VariantChangeType(&number, &id, 0, VT_I4);
    VariantClear(&id);
    return number.lVal;
  }
  // The VARIANT holds a string of its own, so the caller must clear it with VariantClear after the
  // call it was made for.
  static VARIANT Text(const char16_t* text) {
    VARIANT value;
    VariantInit(&value);
    CBstr(text).CopyToVariant(&value);
    return value;
  }
};

// Resolves paths piece by piece from the top folders. Accepted paths are judged by the id of the
// folder returned, refused ones by error 1023, its text and an out pointer that stays null.
TEST_F(ComponentFoldersAtTheGateway, APathNamesOneFolderOrNone) {
  CComPtr<IComponentFolderFactory> folders = Typed(Folders().get());
  ASSERT_TRUE(folders);
  struct Case {
    std::u16string path;
    LONG id;                  // 0: refused
    std::u16string message;   // of the refusal (1023)
  };
  // "templates\x\y" gives the same folder 2 as "RESOURCES", so the pieces after that first one do
  // not count. Under "Components" they do: "Components\Smoke" is refused because Smoke lies below
  // Login flows, not directly below Components. One backslash at the end is accepted, but a
  // doubled one in the middle leaves an empty piece and is refused.
  const Case cases[] = {
      {u"templates\\x\\y", 2, u""},
      {u"RESOURCES", 2, u""},
      {u"components", 1, u""},
      {u"Obsolete", 3, u""},
      {u"Components\\login FLOWS", 4, u""},
      {u"Components\\Login flows\\Smoke\\", 5, u""},
      {u"Components\\Login flows\\O'Neil \"x\"", 6, u""},
      {u"Foo\\a", 0, kNotFound},
      {u"Components\\Smoke", 0, kNotFound},
      {u"Components\\\\Login flows", 0, kNotFound},
      {u"", 0, u"Node not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    CComPtr<IDispatch> folder;
    const HRESULT hr = folders->FolderByPath(Arg(c.path), &folder);
    if (c.id != 0) {
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(IdOf(folder.get()), c.id);
    } else {
      const auto [code, text] = ProductErrorOf(hr);
      EXPECT_EQ(code, 1023u);
      // Searches instead of comparing, so the error may carry more text around the message.
      EXPECT_NE(text.find(c.message), std::u16string::npos);
      EXPECT_FALSE(folder);
    }
  }
  // A piece is matched as a value of FC_NAME without regard to case,
  // quoted when it holds a blank.
  ForgetSent();
  CComPtr<IDispatch> folder;
  ASSERT_EQ(folders->FolderByPath(Arg(u"Components\\Login flows"), &folder), S_OK);
  const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  ASSERT_FALSE(lists.empty());
  bool named = false;
  for (const Entries& list : lists) {
    // The quotes around the name must arrive with a backslash before them, and the same IDS value
    // must carry NO_CASE. One matching request is enough, since resolving a path of two pieces may
    // send several lists.
    for (const auto& [name, value] : list) named = named || (name == u"IDS" && value.find(u"\\\"Login flows\\\"") != std::u16string::npos &&
                                  value.find(u"NO_CASE") != std::u16string::npos);
  }
  EXPECT_TRUE(named);
}

// Covers the three kinds of argument AddItem tells apart: a string posts at once, Null makes an
// unsaved folder, and an empty VARIANT is refused.
TEST_F(ComponentFoldersAtTheGateway, AddItemPostsANameAndMakesAnUnsavedFolderOfNull) {
  CComPtr<IComponentFolder> loginFlows = ItemOf<IComponentFolder>(Folders().get(), 4);
  ASSERT_TRUE(loginFlows);
  CComPtr<IDispatch> made;
  // The factory taken from folder 4 carries that folder as owner, which is where OWNER_ID 4 in the
  // post and FC_FATHER_ID 4 of the unsaved folder come from.
  ASSERT_EQ(loginFlows->get_ComponentFolderFactory(&made), S_OK);
  CComPtr<IBaseFactory> children;
  ASSERT_EQ(made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&children)), S_OK);

  ForgetSent();
  // The blanks at both ends are trimmed before the post: " n " is sent as "n".
  VARIANT name = Text(u" n ");
  CComPtr<IDispatch> added;
  ASSERT_EQ(children->AddItem(name, &added), S_OK);
  VariantClear(&name);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The comparison covers the order of the entries too, and NEW_VALUES must be sent even though it
  // is empty.
  EXPECT_EQ(posts[0], (Entries{{u"TABLE_NAME", u"COMPONENT_FOLDER"},
                               {u"OWNER_ID", u"4"},
                               {u"FC_NAME", u"n"},
                               {u"NEW_VALUES", u""}}));
  // The id of the new row is read from the returned item rather than assumed, then turned into a
  // path by a factory taken afresh from the connection.
  const LONG id = IdOf(added.get());
  CComPtr<IComponentFolderFactory> folders = Typed(Folders().get());
  BSTR path = nullptr;
  ASSERT_EQ(folders->FolderPath(id, &path), S_OK);
  EXPECT_EQ(Taken(path), u"Components\\Login flows\\n");

  // Refusals, each before anything is sent.
  ForgetSent();
  // The three blanks trim to nothing, so they fall under the empty name message and not under the
  // one about characters.
  const std::pair<const char16_t*, std::u16string> refused[] = {
      {u"a*b", kBadCharacters}, {u"x^", kBadCharacters}, {u"a\\b", kBadCharacters}, {u"   ", kEmptyName}};
  for (const auto& [text, message] : refused) {
    VARIANT value = Text(text);
    CComPtr<IDispatch> none;
    EXPECT_EQ(ProductErrorOf(children->AddItem(value, &none)), std::make_pair(1305u, message));
    VariantClear(&value);
  }
  // VariantInit leaves VT_EMPTY, which is not the same as VT_NULL: this one is an invalid
  // argument. With a null out pointer as well, the pointer error wins.
  VARIANT empty;
  VariantInit(&empty);
  CComPtr<IDispatch> none;
  EXPECT_EQ(children->AddItem(empty, &none), E_INVALIDARG);
  EXPECT_EQ(children->AddItem(empty, nullptr), E_POINTER);

  // Null: an unsaved folder below the factory's folder, nothing sent.
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> fresh;
  ASSERT_EQ(children->AddItem(null, &fresh), S_OK);
  CComPtr<IComponentFolder> unsaved;
  ASSERT_EQ(fresh->QueryInterface(IComponentFolder::kIid, reinterpret_cast<void**>(&unsaved)), S_OK);
  // The father is already filled in before any post, taken from the owner of the factory.
  EXPECT_EQ(FieldText(unsaved.get(), u"FC_FATHER_ID"), u"4");
  // Nothing has been forgotten since before the refusals, so this one check covers both the
  // refused names and the Null add.
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

// Checks the error information that a failing call leaves on the thread, in particular the source,
// which tells which member failed and on what.
TEST_F(ComponentFoldersAtTheGateway, AFailureNamesTheMemberAndWhatItWasGiven) {
  CComPtr<IBaseFactory> folders = Folders();
  CComPtr<IComponentFolderFactory> typed = Typed(folders.get());
  CComPtr<IComponentFolder> smoke = ItemOf<IComponentFolder>(folders.get(), 5);
  ASSERT_TRUE(typed && smoke);
  struct Case {
    const char* what;
    // Held as a function so that the call runs inside the loop, with its error information read
    // before the next case can replace it.
    std::function<HRESULT()> call;
    unsigned code;
    std::u16string description;
    std::u16string source;
  };
  CComPtr<IDispatch> out;
  // The source is built differently per member: FolderByPath appends the path it was given,
  // AddItem appends nothing, and put_Name reports itself as put_Field with the folder's id 5 and
  // the field FC_NAME.
  const Case cases[] = {
      {"a path naming no folder", [&] { return typed->FolderByPath(Arg(u"Foo\\a"), &out); }, 1023, kNotFound,
       u"CComponentFolderFactory::FolderByPath::Foo\\a"},
      {"a name the rule refuses",
       [&] {
         VARIANT name = Text(u"a*b");
         const HRESULT hr = folders->AddItem(name, &out);
         VariantClear(&name);
         return hr;
       },
       1305, kBadCharacters, u"CComponentFolderFactory::AddItem"},
      {"a put the rule refuses", [&] { return smoke->put_Name(Arg(u"a*")); }, 1305, kBadCharacters,
       u"CQvBaseComponentFolder::5::put_Field::FC_NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HRESULT hr = c.call();
    // Compares only the low 16 bits of the HRESULT, which hold the product's error number.
    EXPECT_EQ(HRESULT_CODE(hr), c.code);
    CComPtr<IErrorInfo> info;
    // GetErrorInfo also clears the thread's error information, so it is fetched once per case and
    // both strings are read from that object.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    ASSERT_TRUE(info);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(Taken(text), c.description);
    info->GetSource(&text);
    EXPECT_EQ(Taken(text), c.source);
  }
}

TEST_F(ComponentFoldersAtTheGateway, TheCopyRecordCarriesThePathAfterTheIds) {
  CComPtr<ISupportCopyPaste3> folders, components;
  ASSERT_EQ(Folders()->QueryInterface(ISupportCopyPaste3::kIid, reinterpret_cast<void**>(&folders)), S_OK);
  ASSERT_EQ(ConnectionFactory(&IQvConnection13::get_ComponentFactory)
                ->QueryInterface(ISupportCopyPaste3::kIid, reinterpret_cast<void**>(&components)),
            S_OK);
  BSTR copied = nullptr;
  // The third argument is the path that must come back under FILTER; the ids pass through as the
  // text "5,6".
  ASSERT_EQ(folders->CopyToClipBoard(Arg(u"5,6"), 0, Arg(u"Components\\Login flows"), &copied), S_OK);
  CFrec record{CBstr(copied, false)};
  ASSERT_EQ(record.ReadRecord(), 1);
  // Where the copy comes from is what every factory of the session says.
  ASSERT_EQ(components->CopyToClipBoard(Arg(u"7"), 0, Arg(u""), &copied), S_OK);
  CFrec common{CBstr(copied, false)};
  ASSERT_EQ(common.ReadRecord(), 1);
  // The order matters, because the record is read by position below: type, ids and path first,
  // then the fields about the session.
  Entries expected{{u"TYPE", u"COMPONENT_FOLDER"}, {u"IDS", u"5,6"}, {u"FILTER", u"Components\\Login flows"}};
  // These values depend on the session, so they are taken from the component factory's record
  // instead of being written out here.
  for (const char16_t* name : {u"DB", u"USER", u"SERV", u"DOM1", u"SRC_LS_ID", u"SRC_PS_ID"}) {
    expected.emplace_back(name, common.Get(name).Str());
  }
  Entries read;
  for (int k = 0; k < record.GetCount(); ++k) read.emplace_back(record.GetNameAt(k).Str(), record.GetValueAt(k).Str());
  // Comparing whole lists also catches a field too many in the folder record.
  EXPECT_EQ(read, expected);
  // Without this, two records that both lacked a database name would still count as equal.
  EXPECT_FALSE(common.Get(u"DB").IsEmpty());
}

TEST_F(ComponentFoldersAtTheGateway, AFoldersNameAndPath) {
  CComPtr<IBaseFactory> folders = Folders();
  CComPtr<IComponentFolder> smoke = ItemOf<IComponentFolder>(folders.get(), 5);
  CComPtr<IComponentFolder> root = ItemOf<IComponentFolder>(folders.get(), 1);
  ASSERT_TRUE(smoke && root);
  BSTR path = nullptr;
  ASSERT_EQ(smoke->get_Path(&path), S_OK);
  EXPECT_EQ(Taken(path), u"Components\\Login flows\\Smoke");
  // The path of a top folder is its bare name, with no separator in front.
  ASSERT_EQ(root->get_Path(&path), S_OK);
  EXPECT_EQ(Taken(path), u"Components");

  // The rule judges the trimmed name; the name is stored as given.
  EXPECT_EQ(ProductErrorOf(smoke->put_Name(Arg(u"a*"))), std::make_pair(1305u, kBadCharacters));
  EXPECT_EQ(ProductErrorOf(smoke->put_Name(Arg(u" "))), std::make_pair(1305u, kEmptyName));
  // A refused put leaves the earlier name in place.
  EXPECT_EQ(FieldText(smoke.get(), u"FC_NAME"), u"Smoke");
  // The leading blank survives here, unlike in AddItem, which posts the trimmed name.
  ASSERT_EQ(smoke->put_Name(Arg(u" Smoke 2")), S_OK);
  EXPECT_EQ(FieldText(smoke.get(), u"FC_NAME"), u" Smoke 2");
}

TEST_F(ComponentFoldersAtTheGateway, MembersAFolderDoesNotOffer) {
  CComPtr<IComponentFolder> root = ItemOf<IComponentFolder>(Folders().get(), 1);
  ASSERT_TRUE(root);
  CComPtr<IDispatch> out;
  // The out pointer is checked before the member is declined: a null one gives E_POINTER, a valid
  // one E_NOTIMPL and stays null.
  EXPECT_EQ(root->get_History(&out), E_NOTIMPL);
  EXPECT_EQ(root->get_Attachments(&out), E_NOTIMPL);
  EXPECT_EQ(root->get_History(nullptr), E_POINTER);
  EXPECT_FALSE(out);
  CComPtr<IUnknown> marshal;
  // A folder refuses IMarshal, whereas a component parameter hands it out.
  EXPECT_EQ(root->QueryInterface(IMarshal::kIid, reinterpret_cast<void**>(&marshal)), E_NOINTERFACE);
  CComPtr<IList> unattached;
  EXPECT_EQ(Typed(Folders().get())->get_UnattachedComponents(&unattached), E_NOTIMPL);
}

TEST_F(ComponentFoldersAtTheGateway, ListsAndRemovalsNameTheOwnerFolder) {
  // The last argument, 4, is the owner folder; it comes back as OWNER_ID in the list and in the
  // removal.
  CComPtr<IBaseFactory> loginFlows = OwnedFactory(u"CComponentFolderFactory", 20, 4);
  ASSERT_TRUE(loginFlows);
  ForgetSent();
  EXPECT_EQ(ListIds(loginFlows.get()), (std::vector<LONG>{5, 6}));
  std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  ASSERT_FALSE(lists.empty());
  // An empty IDS means the list is chosen by owner rather than by ids. Only the last request is
  // examined, as earlier ones may have gone out before it.
  EXPECT_EQ(lists.back().front(), (Entry{u"IDS", u""}));
  bool owner = false;
  for (const auto& entry : lists.back()) owner = owner || entry == Entry{u"OWNER_ID", u"4"};
  EXPECT_TRUE(owner);

  // The hierarchical face: the sub-folders of a folder.
  CComPtr<ISupportHierarchicalFilter> hierarchical;
  ASSERT_EQ(Folders()->QueryInterface(ISupportHierarchicalFilter::kIid, reinterpret_cast<void**>(&hierarchical)),
            S_OK);
  CComPtr<IList> children;
  const HRESULT got = hierarchical->GetFilteredChildren(1, nullptr, &children);
  const std::u16string why = ProductErrorOf(got).second;
  ASSERT_EQ(got, S_OK) << std::string(why.begin(), why.end());
  LONG count = 0;
  ASSERT_EQ(children->get_Count(&count), S_OK);
  // Only Login flows (4) lies directly below folder 1. Smoke and folder 6 are one level deeper and
  // are not counted.
  EXPECT_EQ(count, 1);

  ForgetSent();
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 6;
  const HRESULT removed = loginFlows->RemoveItem(key);
  ASSERT_EQ(removed, S_OK) << std::string(ProductErrorOf(removed).second.begin(), ProductErrorOf(removed).second.end());
  // Exactly one delete goes out, and it names the owner folder besides the id.
  EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity"),
            (std::vector<Entries>{{{u"TABLE_NAME", u"COMPONENT_FOLDER"}, {u"OWNER_ID", u"4"}, {u"IDS", u"6"}}}));
  // Lists again through the same factory, so the removed folder must be gone from its view as well
  // as from the server.
  EXPECT_EQ(ListIds(loginFlows.get()), (std::vector<LONG>{5}));
}

}  // namespace
}  // namespace qv::testing
