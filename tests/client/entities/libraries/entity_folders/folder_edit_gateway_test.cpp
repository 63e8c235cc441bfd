// The folder nodes' members that change the tree (create, rename,
// describe, delete, move), their lock and the factories of their
// entities, over the gateway's application-entity folders.
#include <gtest/gtest.h>

#include <atomic>

#include "client/core/factories/extension_services.h"
#include "client/core/records/frec.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/entity_folders/entity_folders_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/tree_node_blanks.h"
#include "tests/client/support/variant_args.h"
#include "tests/gateway/lib/answer.h"

namespace qv::testing {
namespace {

using FolderEditing = EntityFoldersAtTheGateway;
using Names = std::vector<std::u16string>;

// Builds the failure HRESULT for a product code: the low 16 bits are added to 0x80040000, so 6040
// (0x1798) becomes 0x80041798. The mask keeps a larger number out of the facility bits; 50055
// (0xC387) still fits and gives 0x8004C387.
constexpr HRESULT Product(LONG code) { return static_cast<HRESULT>(0x80040000u + (code & 0xFFFF)); }

// A text argument, freed when the statement that made it ends.
struct Text {
  // The variant owns a BSTR of its own, allocated here and freed by the destructor, so the literal
  // passed in is never handed to a member directly.
  explicit Text(const char16_t* text) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = CBstr(text).AllocSysString();
  }
  ~Text() { VariantClear(&v); }
  // Copying is deleted because two copies would hold the same BSTR and both destructors would free
  // it.
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // Hands out a shallow copy: the BSTR still belongs to this object. The copy must not be cleared
  // by the receiver, and it is good only while this object lives, which for a temporary argument
  // means until the end of the full statement.
  operator VARIANT() const { return v; }  // NOLINT: handed to the member by value
  VARIANT v;
};

// Wraps a borrowed pointer: there is no AddRef, so the variant must not be cleared, and the
// caller's smart pointer has to outlive its use.
VARIANT Object(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  return v;
}

LONG FatherOf(IBaseEntityFolder2* node) {
  // The starting value is none of the father ids the tests expect (0 and 6), so a getter that
  // returned S_OK without writing its result would still fail the comparison.
  LONG father = -9;
  EXPECT_EQ(node->get_FatherID(&father), S_OK);
  return father;
}

// The one successful case comes first and leaves "New" in the tree; the refusals after it run
// against that tree. Names are judged in two places: a bad character or a read-only father stops
// the call in the client, while a duplicate is found by the server, so that case costs one
// request.
TEST_F(FolderEditing, AddNodeDispCreatesTheFolderOrReportsWhyNot) {
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  const CComPtr<IBaseEntityFolder2> unattached = NodeById(-2);
  ASSERT_EQ(root->Refresh(), S_OK);
  struct Case {
    IBaseEntityFolder2* node;
    const char16_t* name;
    HRESULT result;
    const char16_t* text;  // the new folder's name, or the error's description
  };
  const Case cases[] = {
      {root.get(), u" New ", S_OK, u"New"},
      {unattached.get(), u"Lost", Product(6040), u"Field is read-only."},
      {root.get(), u"a*b", Product(1305), nullptr},
      {root.get(), u"ALPHA", Product(50055), u"Duplicate folder name"},
  };
  for (const Case& c : cases) {
    const std::string label = text::Utf16ToUtf8(c.name);
    // Counted anew for each case, because the fixture's list of requests keeps growing and only
    // the difference tells what this call sent.
    const std::size_t sent = Sent(u"PostSimpleKeyEntity").size();
    CComPtr<IDispatch> made;
    EXPECT_EQ(c.node->AddNodeDisp(CBstr(c.name), &made), c.result) << label;
    if (FAILED(c.result)) {
      EXPECT_EQ(made.get(), nullptr) << label;
      const std::u16string description = TakeThreadErrorDescription();
      // A null text leaves the description unchecked, as for "a*b", where the result code alone is
      // compared.
      if (c.text) {
        EXPECT_EQ(description, c.text) << label;
      }
      // Refused by the client before anything was sent, or by the server.
      EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), sent + (c.result == Product(50055) ? 1 : 0)) << label;
      continue;
    }
    // Fatal on purpose: the next line takes back() of the same list, which is undefined when the
    // list is empty.
    ASSERT_EQ(Sent(u"PostSimpleKeyEntity").size(), sent + 1);
    const CFrec asked = FirstRecordOf(Sent(u"PostSimpleKeyEntity").back());
    EXPECT_EQ(ItemNamesOf(asked), (Names{u"OWNER_ID", u"AEF_ITEM_NAME", u"TABLE_NAME"}));
    EXPECT_EQ(asked.Get(u"OWNER_ID"), u"0");
    // The given name was " New ", so the trimming happens before the request is written, not on
    // the server.
    EXPECT_EQ(asked.Get(u"AEF_ITEM_NAME"), u"New");
    EXPECT_EQ(NameOf(made.get()), c.text);
    // The node the registry holds, listed under the root, which counts it.
    LONG id = 0;
    ASSERT_EQ(Folder(made.get())->get_NodeID(&id), S_OK);
    // Compares pointers, not ids: a second object made for the same row would have the right id
    // and still fail here.
    EXPECT_EQ(NodeById(id).get(), Folder(made.get()).get());
    EXPECT_EQ(FatherOf(Folder(made.get()).get()), 0);
    EXPECT_EQ(SubNames(root.get()), (Names{u"Alpha", u"Zeta", u"New"}));
    LONG count = 0;
    EXPECT_EQ(root->get_Count(&count), S_OK);
    // Alpha and Zeta plus the new folder. beta and Delta lie one level deeper and are not counted,
    // although the server's list of sub-folders carries such rows too.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(requests_->Stored(u"APPLICATION_ENTITY_FOLDER", id, u"AEF_ITEM_NAME"), u"New");
  }
  // A name the change-entity tree holds is that tree's refusal.
  const CComPtr<IBaseEntityFolder2> changeRoot = NodeById(0, false);
  // "changes" differs from the existing "Changes" in case alone. Both trees give the same
  // description for a duplicate, so the code (50056 here, 50055 for application entities) is what
  // tells them apart.
  CComPtr<IDispatch> made;
  EXPECT_EQ(changeRoot->AddNodeDisp(CBstr(u"changes"), &made), Product(50056));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Duplicate folder name");
}

// A new folder's name is trimmed of the same white space as every other
// tree's items (the customization lists' nodes take the same cases).
TEST_F(FolderEditing, ANewFoldersNameIsTrimmedOfTheWhiteSpaceEveryTreeTrims) {
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  // A case that succeeds leaves its folder under the root for the cases after it. Two entries with
  // the same trimmed name would therefore run into the duplicate-name refusal, so the trimmed
  // names in the table have to differ from each other and from Alpha and Zeta.
  for (const SpacedName& c : kSpacedNames) {
    const std::string label = text::Utf16ToUtf8(c.given);
    const std::size_t sent = Sent(u"PostSimpleKeyEntity").size();
    CComPtr<IDispatch> made;
    const HRESULT hr = root->AddNodeDisp(CBstr(c.given), &made);
    // A null trimmed name marks an input of which nothing is left. It is refused with the code
    // used for a forbidden character but with its own message, and no request goes out.
    if (!c.trimmed) {
      EXPECT_EQ(hr, Product(1305)) << label;
      EXPECT_EQ(TakeThreadErrorDescription(), kEmptyNameMessage) << label;
      EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), sent) << label;
      continue;
    }
    ASSERT_EQ(hr, S_OK) << label;
    EXPECT_EQ(NameOf(made.get()), c.trimmed) << label;
    EXPECT_EQ(FirstRecordOf(Sent(u"PostSimpleKeyEntity").back()).Get(u"AEF_ITEM_NAME").Str(), c.trimmed) << label;
  }
}

// The post's own failure is the result; an answer without the new row's
// id is 1421.
TEST_F(FolderEditing, ACreateTheServerAnswersWithoutAnIdOrRefusesIsReported) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  // The answer is well formed and carries an ID item, but its value 0 is the root's id and cannot
  // be a new row's, so the client treats it as no id at all.
  gateway_.Serve(u"PostSimpleKeyEntity", gateway::Answer().Text(u"{ID:0}"));
  CComPtr<IDispatch> made;
  EXPECT_EQ(alpha->AddNodeDisp(CBstr(u"Zero"), &made), Product(1421));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Failed to create new  folder node object.");
  gateway_.Serve(u"PostSimpleKeyEntity", gateway::Answer::Error(static_cast<int>(Product(1002)), u"Tree is being rebuilt."));
  // The server's code and text come through unchanged; they are not replaced by the general 1421
  // failure of the step before.
  EXPECT_EQ(alpha->AddNodeDisp(CBstr(u"Later"), &made), Product(1002));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Tree is being rebuilt.");
  EXPECT_EQ(made.get(), nullptr);
  // Neither failure may leave a half-made node in the father's list: both names, "Zero" and
  // "Later", must be absent.
  EXPECT_EQ(SubNames(alpha.get()), (Names{u"beta", u"Delta"}));
}

TEST_F(FolderEditing, RenameAndDescriptionArePostedAsTheFolderFields) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  // The rule judges the trimmed name; the name is kept as given.
  EXPECT_EQ(alpha->put_Name(CBstr(u" Alpha2 ")), S_OK);
  EXPECT_EQ(NameOf(alpha.get()), u" Alpha2 ");
  EXPECT_EQ(alpha->put_Description(CBstr(u"the renamed")), S_OK);
  EXPECT_EQ(alpha->Post(), S_OK);
  // " Alpha2" is seven characters, leading space included. The comparison stops there, so the test
  // does not fix whether the trailing space of the given name is stored.
  EXPECT_EQ(requests_->Stored(u"APPLICATION_ENTITY_FOLDER", 1, u"AEF_ITEM_NAME").substr(0, 7), u" Alpha2");
  EXPECT_EQ(requests_->Stored(u"APPLICATION_ENTITY_FOLDER", 1, u"AEF_DESCR"), u"the renamed");
  EXPECT_EQ(alpha->put_ViewOrder(7), S_OK);
  EXPECT_EQ(alpha->Post(), S_OK);
  EXPECT_EQ(requests_->Stored(u"APPLICATION_ENTITY_FOLDER", 1, u"AEF_VIEW_ORDER"), u"7");
  // The setter itself applies the name rule, so a forbidden character is reported at once, without
  // waiting for Post.
  EXPECT_EQ(alpha->put_Name(CBstr(u"a^b")), Product(1305));

  // The root and "Unattached" have no row to change.
  for (const LONG id : {0, -2}) {
    const CComPtr<IBaseEntityFolder2> special = NodeById(id);
    EXPECT_EQ(special->put_Name(CBstr(u"Other")), Product(6040)) << id;
    EXPECT_EQ(TakeThreadErrorDescription(), u"Field is read-only.");
    EXPECT_EQ(special->put_Description(CBstr(u"text")), Product(6040)) << id;
    EXPECT_EQ(special->put_ViewOrder(2), Product(6040)) << id;
  }
}

// The three removals build on each other: Delta goes first while it is still second in Alpha's
// list, then beta empties Alpha, and last Zeta leaves the root with Alpha alone. Changing the
// order changes both the places and the expected lists.
TEST_F(FolderEditing, RemoveNodeExFindsTheSubFolderByNamePlaceOrItself) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  ASSERT_EQ(root->Refresh(), S_OK);
  // Delta by its place, without its entities.
  EXPECT_EQ(alpha->RemoveNodeEx(NumberArg(2), VARIANT_FALSE), S_OK);
  CFrec asked = FirstRecordOf(Sent(u"DeleteSimpleKeyEntity").back());
  EXPECT_EQ(ItemNamesOf(asked), (Names{u"IDS", u"TABLE_NAME"}));
  // Place 2 in Alpha's list (beta, Delta) was turned into Delta's id, 4; the server is asked by
  // id, not by place.
  EXPECT_EQ(asked.Get(u"IDS"), u"4");
  EXPECT_EQ(SubNames(alpha.get()), Names{u"beta"});
  LONG count = 0;
  EXPECT_EQ(alpha->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  // beta by its name in other letters, with its entities: its sub-folder
  // and the entity there go too, and the registry forgets both folders.
  EXPECT_EQ(alpha->RemoveNodeEx(Text(u"BETA"), VARIANT_TRUE), S_OK);
  asked = FirstRecordOf(Sent(u"DeleteSimpleKeyEntity").back());
  EXPECT_EQ(asked.Get(u"IncludeSubEntity"), u"Y");
  EXPECT_TRUE(SubNames(alpha.get()).empty());
  // Invoice copy (2) was filed in Gamma, two levels below Alpha, so its missing row shows that the
  // deletion reached through beta into its sub-folder.
  EXPECT_EQ(requests_->Stored(u"TRANSACTIONS", 2, u"TRS_NAME"), u"(no row)");
  // The count before the lookup proves that Gamma is forgotten: a node still in the registry would
  // be returned without a request. Exactly one read is expected, and it finds no row, so the
  // result is null.
  const std::size_t read = Sent(u"GetSimpleKeyEntity").size();
  EXPECT_FALSE(NodeById(3));
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), read + 1);
  // Zeta by itself, through RemoveNode, which never sends IncludeSubEntity.
  const CComPtr<IBaseEntityFolder2> zeta = NodeById(6);
  EXPECT_EQ(root->RemoveNode(Object(zeta.get())), S_OK);
  EXPECT_FALSE(FirstRecordOf(Sent(u"DeleteSimpleKeyEntity").back()).Exists(u"IncludeSubEntity"));
  EXPECT_EQ(SubNames(root.get()), Names{u"Alpha"});
  // Payment (3) was in Zeta. Removed without its entities, the folder leaves them behind under -2,
  // the id of "Unattached".
  EXPECT_EQ(requests_->Stored(u"TRANSACTIONS", 3, u"TRS_FOLDER_ID"), u"-2");
}

TEST_F(FolderEditing, ARemovalTheClientOrServerRefusesChangesNothing) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  ASSERT_EQ(root->Refresh(), S_OK);
  // Another user's lock on a folder below the one removed.
  store_.Lock(u"APPLICATION_ENTITY_FOLDER", 3, gateway::RowLock{u"bob", u"bob-pc"}, std::nullopt, {});
  // The lock sits on Gamma, not on beta itself, yet it stops the removal of beta as a whole, and
  // both the list and the stored row stay as they were.
  EXPECT_EQ(alpha->RemoveNodeEx(Text(u"beta"), VARIANT_FALSE), Product(10720));
  EXPECT_EQ(TakeThreadErrorDescription(), u"The Object is locked by : bob");
  EXPECT_EQ(SubNames(alpha.get()), (Names{u"beta", u"Delta"}));
  EXPECT_EQ(requests_->Stored(u"APPLICATION_ENTITY_FOLDER", 2, u"AEF_ITEM_NAME"), u"beta");

  struct Case {
    IBaseEntityFolder2* node;
    VARIANT child;
    HRESULT result;
    const char16_t* text;
  };
  // A folder of another father is not this folder's sub-folder, whatever
  // its name: Zeta is not below Alpha, nor is Gamma.
  const CComPtr<IBaseEntityFolder2> gamma = NodeById(3);
  const CComPtr<IBaseEntityFolder2> unattached = NodeById(-2);
  // Needs a name because the table below keeps a shallow copy. A temporary Text would free its
  // string at the end of the table's declaration, and the loop would then pass a dangling BSTR.
  const Text zetaName(u"Zeta");
  // Places start at 1. Place 3 of Alpha's two sub-folders is out of range, while 0 and an empty
  // variant are invalid arguments with no description. A father without sub-folders has a message
  // of its own, and "Unattached" is refused as read-only whatever the child.
  const Case cases[] = {
      {alpha.get(), Object(gamma.get()), kNodeError, u"Node not found."},
      {alpha.get(), zetaName, kNodeError, u"Node not found."},
      {alpha.get(), NumberArg(3), kNodeError, u"Child node index out of range."},
      {gamma.get(), NumberArg(1), kNodeError, u"Node has no children."},
      {alpha.get(), NumberArg(0), E_INVALIDARG, u""},
      {alpha.get(), VARIANT{}, E_INVALIDARG, u""},
      {unattached.get(), NumberArg(1), Product(6040), u"Field is read-only."},
  };
  // Taken after the removal of beta above, so that whatever it sent is left out and the seven
  // cases alone must add nothing.
  const std::size_t sent = Sent(u"DeleteSimpleKeyEntity").size();
  for (const Case& c : cases) {
    EXPECT_EQ(c.node->RemoveNodeEx(c.child, VARIANT_FALSE), c.result) << text::Utf16ToUtf8(c.text);
    EXPECT_EQ(TakeThreadErrorDescription(), c.text);
  }
  EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity").size(), sent);

  // An answer that names no removed folder.
  gateway_.Serve(u"DeleteSimpleKeyEntity", gateway::Answer().Text(u"{LockedBy:,IDS:}"));
  // Success on the wire is not enough: with an empty IDS list the client reports 1522 and keeps
  // beta in its list.
  EXPECT_EQ(alpha->RemoveNodeEx(NumberArg(1), VARIANT_FALSE), Product(1522));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Failed to delete tree node.");
  EXPECT_EQ(SubNames(alpha.get()), (Names{u"beta", u"Delta"}));
}

// A number given to Move is the id of the new father, unlike the number given to RemoveNodeEx,
// which is a place in the list. The steps take Delta from Alpha to the root and on to Zeta,
// checking after each that the old father's list lost it and the new one's gained it.
TEST_F(FolderEditing, MoveFilesTheFolderUnderItsNewFather) {
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  ASSERT_EQ(root->Refresh(), S_OK);
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  const CComPtr<IBaseEntityFolder2> delta = NodeById(4);
  // To the root, by its id.
  EXPECT_EQ(delta->Move(NumberArg(0)), S_OK);
  const CFrec asked = FirstRecordOf(Sent(u"PostSimpleKeyEntity").back());
  EXPECT_EQ(ItemNamesOf(asked), (Names{u"TABLE_NAME", u"ID", u"NEW_FATHER", u"NEW_ORDER", u"METHOD"}));
  EXPECT_EQ(asked.Get(u"ID"), u"4");
  EXPECT_EQ(asked.Get(u"NEW_FATHER"), u"0");
  EXPECT_EQ(asked.Get(u"NEW_ORDER"), u"-4");
  EXPECT_EQ(asked.Get(u"METHOD"), u"MOVE");
  EXPECT_EQ(SubNames(alpha.get()), Names{u"beta"});
  // The moved folder is placed after the sub-folders already there, and the father's list is right
  // without another Refresh by the test.
  EXPECT_EQ(SubNames(root.get()), (Names{u"Alpha", u"Zeta", u"Delta"}));
  EXPECT_EQ(FatherOf(delta.get()), 0);
  EXPECT_EQ(PathOf(delta.get()), u"Root\\Delta");
  // Under Zeta, given as the folder itself; the path the server gave it
  // is read again.
  const CComPtr<IBaseEntityFolder2> zeta = NodeById(6);
  EXPECT_EQ(delta->Move(Object(zeta.get())), S_OK);
  EXPECT_EQ(SubNames(zeta.get()), Names{u"Delta"});
  EXPECT_EQ(SubNames(root.get()), (Names{u"Alpha", u"Zeta"}));
  EXPECT_EQ(FatherOf(delta.get()), 6);
  EXPECT_EQ(PathOf(delta.get()), u"Root\\Zeta\\Delta");
  EXPECT_EQ(requests_->Stored(u"APPLICATION_ENTITY_FOLDER", 4, u"AEF_FATHER_ID"), u"6");
}

// Once the server made the move, the move is made: a read that fails
// after it (the new father's row) does not turn it into a failure.
TEST_F(FolderEditing, AMoveTheServerMadeSucceedsThoughNothingCanBeReadAfterIt) {
  const CComPtr<IBaseEntityFolder2> delta = NodeById(4);
  // Atomic so that the handlers may run on another thread than the test, which reads and resets
  // the flag below.
  std::atomic<bool> moved = false;
  // The working handlers are fetched before they are replaced, since the replacements forward to
  // them.
  const gateway::Handler post = gateway_.HandlerOf(u"PostSimpleKeyEntity");
  const gateway::Handler fetch = gateway_.HandlerOf(u"GetSimpleKeyEntity");
  ASSERT_TRUE(post && fetch);
  // The flag is raised after the real handler has made the move, so reads keep working up to that
  // moment and fail from then on. That is the very gap between a finished move and the client's
  // reading afterwards.
  gateway_.Handle(u"PostSimpleKeyEntity", [&](const gateway::GatewayRequest& request) {
    gateway::Reply reply = post(request);
    moved = true;
    return reply;
  });
  gateway_.Handle(u"GetSimpleKeyEntity", [&](const gateway::GatewayRequest& request) {
    if (moved) return gateway::Reply(gateway::Answer::Error(static_cast<int>(0x80040000u + 5000), u"The line dropped."));
    return fetch(request);
  });
  EXPECT_EQ(delta->Move(NumberArg(6)), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_TRUE(moved);
  EXPECT_EQ(requests_->Stored(u"APPLICATION_ENTITY_FOLDER", 4, u"AEF_FATHER_ID"), u"6");
  // The new father's id is known although no read has succeeded since the move.
  EXPECT_EQ(FatherOf(delta.get()), 6);
  // Readable again, Zeta holds it.
  moved = false;
  EXPECT_EQ(SubNames(NodeById(6).get()), Names{u"Delta"});
}

TEST_F(FolderEditing, ARefusedMoveLeavesTheFolderUnderItsOldFather) {
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  ASSERT_EQ(root->Refresh(), S_OK);
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  const CComPtr<IBaseEntityFolder2> gamma = NodeById(3);
  const CComPtr<IBaseEntityFolder2> unattached = NodeById(-2);
  const CComPtr<IBaseHierarchyTreeManager> manager = Manager();
  struct Case {
    IBaseEntityFolder2* node;
    VARIANT father;
    HRESULT result;
    bool sent;
  };
  // The first two cases fail because of the node moved (their father, Alpha, is an ordinary
  // folder), the next two because of the father given. The manager is a valid object but no
  // folder, hence E_INVALIDARG. Gamma lies below beta, which lies below Alpha; the client does not
  // look for that circle, so the request is sent and the server turns it down.
  const Case cases[] = {
      {root.get(), NumberArg(1), Product(6100), false},
      {unattached.get(), NumberArg(1), Product(6100), false},
      {alpha.get(), NumberArg(-1), Product(6100), false},
      {alpha.get(), NumberArg(-2), Product(6100), false},
      {alpha.get(), Object(manager.get()), E_INVALIDARG, false},
      // Below its own sub-folder: the server refuses.
      {alpha.get(), Object(gamma.get()), Product(1002), true},
  };
  for (const Case& c : cases) {
    const std::size_t sent = Sent(u"PostSimpleKeyEntity").size();
    EXPECT_EQ(c.node->Move(c.father), c.result);
    const std::u16string description = TakeThreadErrorDescription();
    if (c.result == Product(6100)) {
      EXPECT_EQ(description, u"Move is not allowed because father is a <Main Root>  node.");
    }
    EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), sent + (c.sent ? 1 : 0));
  }
  EXPECT_EQ(FatherOf(alpha.get()), 0);
  EXPECT_EQ(SubNames(root.get()), (Names{u"Alpha", u"Zeta"}));
  EXPECT_EQ(SubNames(gamma.get()), Names{});
  EXPECT_EQ(PathOf(alpha.get()), u"Root\\Alpha");
}

TEST_F(FolderEditing, LockObjectSendsTheFolderRequestAndTakesItsFreshRecord) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  CComPtr<IObjectLockingSupport2> locking;
  ASSERT_EQ(alpha->QueryInterface(IID_IObjectLockingSupport2, reinterpret_cast<void**>(&locking)), S_OK);
  // Renamed on the server meanwhile, with a new version stamp.
  store_.Update(u"APPLICATION_ENTITY_FOLDER", 1, u"AEF_ITEM_NAME", u"Alpha renamed");
  store_.Update(u"APPLICATION_ENTITY_FOLDER", 1, u"AEF_VER_STAMP", u"2");
  VARIANT_BOOL locked = VARIANT_FALSE;
  EXPECT_EQ(locking->LockObject(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  const CFrec asked = FirstRecordOf(Sent(u"ObjectLock").back());
  EXPECT_EQ(ItemNamesOf(asked), (Names{u"TYPE", u"KEY", u"version", u"FIELD"}));
  EXPECT_EQ(asked.Get(u"TYPE"), u"APPLICATION_ENTITY_FOLDER");
  EXPECT_EQ(asked.Get(u"KEY"), u"1");
  // The stamp sent is the one the node was read with, though the store already holds 2. The record
  // that comes back with the lock brings the node up to date, which the new name below shows.
  EXPECT_EQ(asked.Get(u"version"), u"1");
  EXPECT_NE(asked.Get(u"FIELD").Str().find(u"AEF_DESCR"), std::u16string::npos);
  EXPECT_EQ(NameOf(alpha.get()), u"Alpha renamed");
  // Fatal because the next line dereferences the result, which is empty when no lock is held.
  ASSERT_TRUE(store_.LockOf(u"APPLICATION_ENTITY_FOLDER", 1));
  EXPECT_EQ(store_.LockOf(u"APPLICATION_ENTITY_FOLDER", 1)->user, u"alice");
  // Held by this session: nothing more is sent.
  const std::size_t sent = Sent(u"ObjectLock").size();
  EXPECT_EQ(locking->LockObject(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  EXPECT_EQ(Sent(u"ObjectLock").size(), sent);
  BSTR user = nullptr;
  BSTR machine = nullptr;
  EXPECT_EQ(locking->GetLockParams(&user, &machine), S_OK);
  EXPECT_EQ(qv::BstrView(user), u"alice");
  // Both strings were allocated for the caller, who has to free them, the unchecked machine name
  // included.
  SysFreeString(user);
  SysFreeString(machine);
  EXPECT_EQ(locking->UnLockObject(), S_OK);
  EXPECT_FALSE(store_.LockOf(u"APPLICATION_ENTITY_FOLDER", 1));

  // Another user's lock.
  store_.Lock(u"APPLICATION_ENTITY_FOLDER", 6, gateway::RowLock{u"bob", u"bob-pc"}, std::nullopt, {});
  CComPtr<IObjectLockingSupport> zeta;
  ASSERT_EQ(NodeById(6)->QueryInterface(IID_IObjectLockingSupport, reinterpret_cast<void**>(&zeta)), S_OK);
  EXPECT_EQ(zeta->LockObject(&locked), Product(10720));
  // The variable still held VARIANT_TRUE from the successful lock on Alpha, so this also proves
  // that a refused lock resets its result.
  EXPECT_EQ(locked, VARIANT_FALSE);
  EXPECT_EQ(TakeThreadErrorDescription(), u"The Object is locked by : bob");
}

// The lock's answer may carry other folders' records: each is that
// folder's, never the locked one's; a record without an id fails.
TEST_F(FolderEditing, LockRecordsOfOtherFoldersGoToTheirOwnNodes) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  // Zeta's node is fetched before the lock, so that the foreign record in the answer meets a
  // folder already loaded with its old description.
  const CComPtr<IBaseEntityFolder2> zeta = NodeById(6);
  // Builds a granted lock on folder 1 with any data beside it. The data item is named after folder
  // 1 as well, so the ID inside the data is the one thing that says whose record it is.
  const auto answerWith = [](const std::u16string& data) {
    CFrec lock;
    lock.Add(u"LOCKED", u"Y");
    lock.Add(u"LK_USER", u"alice");
    lock.Add(u"LK_LOCK_TIME_OUT", u"1");
    CFrec answer;
    answer.Add(u"APPLICATION_ENTITY_FOLDER_1", lock.WriteText());
    answer.Add(u"APPLICATION_ENTITY_FOLDER_1_DATA", CBstr(data));
    return gateway::Answer().Text(answer.WriteText().Str());
  };
  CFrec otherFields;
  otherFields.Add(u"AEF_ITEM_NAME", u"Other");
  otherFields.Add(u"AEF_DESCR", u"from another folder");
  CFrec other;
  other.Add(u"ID", u"6");
  other.Add(u"FIELDS", otherFields.WriteText());
  other.EndRecord();
  gateway_.Serve(u"ObjectLock", answerWith(other.GetText().Str()));
  CComPtr<IObjectLockingSupport> locking;
  ASSERT_EQ(alpha->QueryInterface(IID_IObjectLockingSupport, reinterpret_cast<void**>(&locking)), S_OK);
  VARIANT_BOOL locked = VARIANT_FALSE;
  EXPECT_EQ(locking->LockObject(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  BSTR description = nullptr;
  EXPECT_EQ(alpha->get_Description(&description), S_OK);
  // Alpha keeps its own description even though it was the folder being locked; the record with ID
  // 6 changed Zeta instead.
  EXPECT_EQ(qv::BstrView(description), u"the first");
  SysFreeString(description);
  EXPECT_EQ(zeta->get_Description(&description), S_OK);
  EXPECT_EQ(qv::BstrView(description), u"from another folder");
  SysFreeString(description);
  EXPECT_EQ(NameOf(alpha.get()), u"Alpha");

  gateway_.Handle(u"ObjectLock", [](const gateway::GatewayRequest&) {
    CFrec lock;
    lock.Add(u"LOCKED", u"Y");
    lock.Add(u"LK_USER", u"alice");
    CFrec answer;
    answer.Add(u"APPLICATION_ENTITY_FOLDER_4", lock.WriteText());
    CFrec fields;
    fields.Add(u"AEF_ITEM_NAME", u"Nameless");
    CFrec data;
    data.Add(u"FIELDS", fields.WriteText());
    answer.Add(u"APPLICATION_ENTITY_FOLDER_4_DATA", data.WriteText());
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  CComPtr<IObjectLockingSupport> delta;
  ASSERT_EQ(NodeById(4)->QueryInterface(IID_IObjectLockingSupport, reinterpret_cast<void**>(&delta)), S_OK);
  // The answer grants the lock, yet the call fails, because the data has fields but no ID and so
  // belongs to no node. The result is reset from the VARIANT_TRUE left by Alpha's lock.
  EXPECT_EQ(delta->LockObject(&locked), kNodeError);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Tree node does not exist.");
  EXPECT_EQ(locked, VARIANT_FALSE);
}

TEST_F(FolderEditing, EntityFactoriesAreOwnedByTheFolder) {
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  CComPtr<IDispatch> factory;
  EXPECT_EQ(root->get_EntityFactory(&factory), kNodeError);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Node has no children.");
  EXPECT_EQ(factory.get(), nullptr);
  // Reads from the factory's core who owns it: the key text and table name are returned as a pair,
  // the owner's type code through the reference.
  const auto owner = [](IDispatch* made, LONG& type) {
    CComPtr<IFactoryTemplate> core;
    EXPECT_EQ(made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&core)), S_OK);
    CBstr key;
    core->Core().GetOwnerKeyText(key);
    type = core->Core().GetOwnerTypeCode();
    return std::make_pair(key.Str(), core->Core().TableName().Str());
  };
  struct Case {
    LONG id;
    LONG factoryType;  // 0: EntityFactory
    HRESULT result;
    const char16_t* table;
  };
  // The plain EntityFactory and type 43 lead to the same table, and "Unattached" has a factory
  // although the root has none. Type 45 is refused, so it has no table to compare.
  const Case cases[] = {
      {-2, 0, S_OK, u"TRANSACTIONS"},
      {1, 0, S_OK, u"TRANSACTIONS"},
      {1, 43, S_OK, u"TRANSACTIONS"},
      {1, 44, S_OK, u"CHANGE_ENTITY"},
      {1, 47, S_OK, u"AP_IMPACT"},
      {1, 45, Product(5100), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factoryType);
    const CComPtr<IBaseEntityFolder2> node = NodeById(c.id);
    CComPtr<IDispatch> made;
    const HRESULT hr = c.factoryType ? node->get_EntityFactoryEx(c.factoryType, &made) : node->get_EntityFactory(&made);
    EXPECT_EQ(hr, c.result);
    if (FAILED(hr)) {
      EXPECT_EQ(TakeThreadErrorDescription(), u"Invalid entity type.");
      continue;
    }
    LONG type = 0;
    const auto [key, table] = owner(made.get(), type);
    // The owner's type is the same for all the factories made here; it describes the folder and
    // does not follow the entity table.
    EXPECT_EQ(type, 42);
    EXPECT_EQ(table, c.table);
    // The key text of the folder's id.
    EXPECT_NE(key.find(c.id == -2 ? u"-2" : u"1"), std::u16string::npos) << text::Utf16ToUtf8(key);
  }
  // Without the extension services there is no factory service to ask.
  SetExtensionServiceProviderCreator(nullptr);
  CComPtr<IDispatch> none;
  EXPECT_EQ(NodeById(6)->get_EntityFactoryEx(43, &none), Product(6000));
  EXPECT_EQ(TakeThreadErrorDescription(), u"This object is unknown or not supported by the function");
}

}  // namespace
}  // namespace qv::testing
