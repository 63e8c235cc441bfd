// Content definitions, roots and parts against the gateway's content set-up
// (libraries_fixture.h): their faces and columns, the factories a
// definition makes, what new rows send, the owner columns of posted rows
// and who may add, remove and change them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/entities/libraries/content/content_factories.h"
#include "client/idl/libraries.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {
namespace {

// Adds the code to 0x80040000 as unsigned and then casts, so the result is a negative HRESULT that
// FAILED() recognises. Product(1421), for instance, is 0x80040000 + 0x58D = 0x8004058D.
constexpr HRESULT Product(unsigned code) { return static_cast<HRESULT>(0x80040000u + code); }
constexpr const char16_t* kNoPermissionText = u"You do not have the required permissions to execute this action.";
constexpr LONG kScopeItemType = 78;
constexpr LONG kLibraryType = 40;
constexpr LONG kReleaseType = 37;
constexpr LONG kDefinitionType = 95;

// The entries of a record whose names start with the prefix, as
// "NAME=value", in order.
std::vector<std::u16string> Prefixed(const Entries& entries, std::u16string_view prefix) {
  std::vector<std::u16string> found;
  for (const auto& [name, value] : entries) {
    // rfind with start 0 can match at the first character alone, which makes this a case-sensitive
    // starts-with test. With the prefix OWNER_, an entry OWNER_ID of 2 becomes "OWNER_ID=2", while
    // a name that merely contains OWNER_ further on is passed over.
    if (name.rfind(prefix, 0) == 0) found.push_back(name + u"=" + value);
  }
  return found;
}

// Adds two ways to reach content items: through the connection's own definition factory, or as a
// new item of whatever factory a test supplies. Tests that need a particular owner take their
// factory from OwnedFactory instead.
class Content : public LibrariesAtTheGateway {
 protected:
  // The factory comes straight from the connection, with no owner type or id given; the first test
  // expects it to list definitions 1 and 2.
  CComPtr<IBaseFactory> Definitions() {
    return ConnectionFactory(&IQvConnection13::get_ContentDefinitionFactory);
  }
  CComPtr<IContentDefinition> Definition(LONG id) { return ItemOf<IContentDefinition>(Definitions().get(), id); }
  // A new item of a factory, as its face I.
  template <class I>
  CComPtr<I> Added(IBaseFactory* factory) {
    // A refused AddItem is recorded but does not stop the test. The caller then gets an empty
    // pointer, so each test asserts the result before using it. The returned face holds its own
    // reference, which keeps the item alive once the IDispatch pointer goes.
    CComPtr<IDispatch> made;
    EXPECT_EQ(factory->AddItem(NullArg(), &made), S_OK);
    CComPtr<I> face;
    if (made) made->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
};

TEST_F(Content, ADefinitionShowsItsColumnsAndItsFactoriesListItsRootsAndParts) {
  EXPECT_EQ(ListIds(Definitions().get()), (std::vector<LONG>{1, 2}));
  const CComPtr<IContentDefinition> definition = Definition(1);
  ASSERT_TRUE(definition);
  LONG parent = 0;
  ASSERT_EQ(definition->get_ParentId(&parent), S_OK);
  EXPECT_EQ(parent, 5);
  BSTR text = nullptr;
  ASSERT_EQ(definition->get_ParentType(&text), S_OK);
  EXPECT_EQ(Taken(text), u"KDW_SCOPE_ITEM");
  ASSERT_EQ(definition->get_Name(&text), S_OK);
  EXPECT_EQ(Taken(text), u"Scope 5");
  // Starts from a value other than the expected one, so the check below fails if the getter
  // reports S_OK without writing.
  QvAPI_AUTOCOMPLETE_TYPE autocomplete = AC_TYPE_NO_AUTOCOMPLETE;
  ASSERT_EQ(definition->get_AutoCompleteType(&autocomplete), S_OK);
  EXPECT_EQ(autocomplete, AC_TYPE_SCOPE_ITEM_TO_DEFECT);
  EXPECT_EQ(definition->get_ContentPartFactory(nullptr), E_POINTER);

  // Every read makes a new factory, owned by the definition.
  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(definition->get_ContentPartFactory(&first), S_OK);
  ASSERT_EQ(definition->get_ContentPartFactory(&second), S_OK);
  ASSERT_TRUE(first && second);
  // Both pointers are still held here, so the second factory cannot have been given the address of
  // a freed first one; different addresses mean different objects.
  EXPECT_NE(first.get(), second.get());
  CComPtr<IContentPartFactory> parts;
  ASSERT_EQ(first->QueryInterface(IContentPartFactory::kIid, reinterpret_cast<void**>(&parts)), S_OK);
  // Empties the request log so that the requests examined below come from listing the parts, not
  // from the reads above.
  ForgetSent();
  EXPECT_EQ(ListIds(parts.get()), (std::vector<LONG>{1}));
  const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  ASSERT_FALSE(lists.empty());
  const Entries& request = lists.back();
  // Looks for the whole name and value pair anywhere in the request, so the check does not depend
  // on where the owner entries stand among the others. Together with OWNER_ID below it shows that
  // the part factory passes definition 1 on as its owner.
  EXPECT_NE(std::find(request.begin(), request.end(), std::pair<std::u16string, std::u16string>{u"OWNER_TYPE",
                                                                                              u"CONTENT_DEFINITIONS"}),
            request.end());
  EXPECT_NE(std::find(request.begin(), request.end(), std::pair<std::u16string, std::u16string>{u"OWNER_ID", u"1"}),
            request.end());

  CComPtr<IDispatch> rootsObject;
  ASSERT_EQ(definition->get_ContentRootFactory(&rootsObject), S_OK);
  CComPtr<IContentRootFactory> roots;
  ASSERT_EQ(rootsObject->QueryInterface(IContentRootFactory::kIid, reinterpret_cast<void**>(&roots)), S_OK);
  EXPECT_EQ(ListIds(roots.get()), (std::vector<LONG>{1}));

  const CComPtr<IContentRoot> root = ItemOf<IContentRoot>(roots.get(), 1);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->get_Name(&text), S_OK);
  EXPECT_EQ(Taken(text), u"Tests");
  LONG rootId = 0;
  ASSERT_EQ(root->get_RootEntityId(&rootId), S_OK);
  EXPECT_EQ(rootId, 2);
  ASSERT_EQ(root->get_RootEntityType(&text), S_OK);
  EXPECT_EQ(Taken(text), u"TEST_FOLDER");
  // The way back up: the root reached through the definition's factory must name that same
  // definition as its parent, which the name "Scope 5" confirms.
  CComPtr<IDispatch> owner;
  ASSERT_EQ(root->get_Parent(&owner), S_OK);
  CComPtr<IContentDefinition> ownerDefinition;
  ASSERT_TRUE(owner);
  ASSERT_EQ(owner->QueryInterface(IContentDefinition::kIid, reinterpret_cast<void**>(&ownerDefinition)), S_OK);
  ASSERT_EQ(ownerDefinition->get_Name(&text), S_OK);
  EXPECT_EQ(Taken(text), u"Scope 5");

  const CComPtr<IContentPart> part = ItemOf<IContentPart>(parts.get(), 1);
  ASSERT_TRUE(part);
  LONG holder = 0;
  ASSERT_EQ(part->get_HolderId(&holder), S_OK);
  EXPECT_EQ(holder, 1);
  ASSERT_EQ(part->get_HolderType(&text), S_OK);
  EXPECT_EQ(Taken(text), u"CONTENT_DEFINITIONS");
  ASSERT_EQ(part->get_EntityType(&text), S_OK);
  EXPECT_EQ(Taken(text), u"BUG");
  ASSERT_EQ(part->get_Filter(&text), S_OK);
  EXPECT_EQ(Taken(text), u"[Filter]{BG_STATUS:Open}");
}

// A new part takes its holder from its factory and sends its name and
// entity type alone beside them; once posted, its holder columns are
// read-only in any spelling.
TEST_F(Content, APostedPartKeepsItsHolderColumns) {
  const CComPtr<IBaseFactory> parts = OwnedFactory(u"CContentPartFactory", kDefinitionType, 2);
  ASSERT_TRUE(parts);
  const CComPtr<IContentPart> part = Added<IContentPart>(parts.get());
  ASSERT_TRUE(part);
  // The holder type can still be written while the part is new. After Post the same call on the
  // same part is refused, as the cases further down check.
  ASSERT_EQ(PutFieldText(part.get(), u"CP_HOLDER_TYPE", u"CONTENT_DEFINITIONS"), S_OK);
  ASSERT_EQ(part->put_Name(Arg(u"Failed tests")), S_OK);
  ASSERT_EQ(part->put_EntityType(Arg(u"TEST")), S_OK);
  ASSERT_EQ(part->Post(), S_OK);

  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The whole list is compared, so a holder column sent under its own name would fail here, even
  // though the type was set above. The holder travels in the OWNER_ entries alone.
  EXPECT_EQ(Prefixed(posts[0], u"CP_"), (std::vector<std::u16string>{u"CP_NAME=Failed tests", u"CP_ENTITY_TYPE=TEST"}));
  EXPECT_EQ(Prefixed(posts[0], u"OWNER_"),
            (std::vector<std::u16string>{u"OWNER_ID=2", u"OWNER_TYPE=CONTENT_DEFINITIONS"}));
  // The new row gets id 4, and its holder id is the 2 that was posted as OWNER_ID.
  EXPECT_EQ(requests_->Stored(u"CONTENT_PARTS", 4, u"CP_HOLDER_ID"), u"2");

  struct Case {
    const char16_t* field;
  } cases[] = {{u"cp_holder_type"}, {u"CP_HOLDER_TYPE"}, {u"Cp_Holder_Id"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.field));
    // The spellings differ in case, yet each must be recognised as a holder column. The error text
    // repeats the name just as the caller wrote it, so the expected message is built from c.field
    // and not from the column's upper-case name.
    EXPECT_EQ(PutFieldText(part.get(), c.field, u"LIBRARIES"), Product(11112));
    EXPECT_EQ(TakeThreadErrorDescription(),
              std::u16string(u"Cannot set value for Read Only field of not virtual Content part. Field Name:") +
                  c.field);
  }
}

TEST_F(Content, APostedDefinitionKeepsItsParentColumnsAndNeedsTheRightToManageContent) {
  const CComPtr<IContentDefinition> definition = Definition(2);
  ASSERT_TRUE(definition);
  // No right has been granted yet, and still the answer is the read-only error 11112 and not the
  // permission error 1300. A parent column is therefore refused as read-only whatever the user may
  // do.
  EXPECT_EQ(PutFieldText(definition.get(), u"cod_parent_id", u"9"), Product(11112));
  EXPECT_EQ(TakeThreadErrorDescription(),
            u"Cannot set value for Read Only field of not virtual Content definition. Field Name:cod_parent_id");
  EXPECT_EQ(definition->put_Name(Arg(u"Renamed")), Product(1300));
  EXPECT_EQ(TakeThreadErrorDescription(), kNoPermissionText);
  // The definition fetched before the grant accepts the change afterwards, so the right must take
  // effect without fetching the item again.
  Grant({u"ac_manage_release_si"});
  EXPECT_EQ(definition->put_Name(Arg(u"Renamed")), S_OK);
  EXPECT_EQ(definition->put_AutoCompleteType(AC_TYPE_REQ_TO_TEST), S_OK);
  ASSERT_EQ(definition->Post(), S_OK);
  EXPECT_EQ(requests_->Stored(u"CONTENT_DEFINITIONS", 2, u"COD_NAME"), u"Renamed");
  // The enumerator is stored as its number in text form: AC_TYPE_REQ_TO_TEST becomes "1".
  EXPECT_EQ(requests_->Stored(u"CONTENT_DEFINITIONS", 2, u"COD_AUTOCOMPLETE_TYPE"), u"1");
}

TEST_F(Content, AddingAndRemovingDefinitionsNeedsTheRightToManageContent) {
  const CComPtr<IBaseFactory> definitions = OwnedFactory(u"CContentDefinitionFactory", kScopeItemType, 5);
  ASSERT_TRUE(definitions);
  CComPtr<IDispatch> refused;
  // Adding and removing are refused with 1421, whereas changing a posted item is refused with
  // 1300; the text is the same for both, so only the code tells them apart.
  EXPECT_EQ(definitions->AddItem(NullArg(), &refused), Product(1421));
  EXPECT_EQ(TakeThreadErrorDescription(), kNoPermissionText);
  EXPECT_FALSE(refused);
  EXPECT_EQ(definitions->RemoveItem(NumberArg(1)), Product(1421));
  // The refusal has to come before any delete request leaves the client, not as an answer from the
  // server.
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());

  Grant({u"ac_manage_release_si"});
  const CComPtr<IContentDefinition> added = Added<IContentDefinition>(definitions.get());
  ASSERT_TRUE(added);
  ASSERT_EQ(added->put_Name(Arg(u"Scope 5 again")), S_OK);
  ASSERT_EQ(added->Post(), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The name was set and does reach COD_NAME in the stored row, but no posted entry starts with
  // COD_. A part differs here: it posts its name as CP_NAME.
  EXPECT_TRUE(Prefixed(posts[0], u"COD_").empty());
  EXPECT_EQ(Prefixed(posts[0], u"OWNER_"), (std::vector<std::u16string>{u"OWNER_ID=5", u"OWNER_TYPE=KDW_SCOPE_ITEM"}));
  EXPECT_EQ(requests_->Stored(u"CONTENT_DEFINITIONS", 3, u"COD_NAME"), u"Scope 5 again");
  EXPECT_EQ(definitions->RemoveItem(NumberArg(1)), S_OK);
  // "(no row)" is what Stored answers once definition 1 has gone from the table.
  EXPECT_EQ(requests_->Stored(u"CONTENT_DEFINITIONS", 1, u"COD_NAME"), u"(no row)");
}

// Parts may be held by a definition or a library, roots only by a
// definition: a factory owned by anything else adds and removes nothing.
TEST_F(Content, OnlyTheirHoldersFactoriesAddAndRemoveRootsAndParts) {
  struct Case {
    const char16_t* factoryClass;
    LONG ownerType;
    bool allowed;
  } cases[] = {
      {u"CContentPartFactory", kDefinitionType, true}, {u"CContentPartFactory", kLibraryType, true},
      {u"CContentPartFactory", kReleaseType, false},   {u"CContentPartFactory", kScopeItemType, false},
      {u"CContentRootFactory", kDefinitionType, true}, {u"CContentRootFactory", kLibraryType, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << qv::text::Utf16ToUtf8(c.factoryClass) << " of type " << c.ownerType);
    // The owner id is 3 in every case, so the owner's type and the factory's class are all that
    // decide the outcome. No right is granted in this test: the allowed cases succeed without
    // ac_manage_release_si.
    const CComPtr<IBaseFactory> factory = OwnedFactory(c.factoryClass, c.ownerType, 3);
    ASSERT_TRUE(factory);
    CComPtr<IDispatch> made;
    const HRESULT added = factory->AddItem(NullArg(), &made);
    if (c.allowed) {
      EXPECT_EQ(added, S_OK);
      EXPECT_TRUE(made);
    } else {
      EXPECT_EQ(added, Product(1421));
      EXPECT_EQ(TakeThreadErrorDescription(), kNoPermissionText);
      EXPECT_FALSE(made);
      // Removal is tried in the refused cases alone. That is why the log must hold no delete
      // request at all after the loop.
      EXPECT_EQ(factory->RemoveItem(NumberArg(2)), Product(1421));
    }
  }
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
}

TEST_F(Content, ANewRootSendsItsRootEntityAloneBesideItsDefinition) {
  const CComPtr<IBaseFactory> roots = OwnedFactory(u"CContentRootFactory", kDefinitionType, 2);
  ASSERT_TRUE(roots);
  const CComPtr<IContentRoot> root = Added<IContentRoot>(roots.get());
  ASSERT_TRUE(root);
  ASSERT_EQ(root->put_Name(Arg(u"Plan")), S_OK);
  ASSERT_EQ(root->put_RootEntityId(12), S_OK);
  ASSERT_EQ(root->put_RootEntityType(Arg(u"TEST_FOLDER")), S_OK);
  ASSERT_EQ(root->Post(), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The name set above is missing from the CRT_ entries, though the stored row has it in CRT_NAME.
  // As with a definition, it is not posted under its column name.
  EXPECT_EQ(Prefixed(posts[0], u"CRT_"),
            (std::vector<std::u16string>{u"CRT_ROOT_ENTITY_ID=12", u"CRT_ROOT_ENTITY_TYPE=TEST_FOLDER"}));
  // Unlike a part, a root sends no OWNER_TYPE. The id alone becomes CRT_CONTENT_ID of the new row
  // 3.
  EXPECT_EQ(Prefixed(posts[0], u"OWNER_"), (std::vector<std::u16string>{u"OWNER_ID=2"}));
  EXPECT_EQ(requests_->Stored(u"CONTENT_ROOTS", 3, u"CRT_CONTENT_ID"), u"2");
  EXPECT_EQ(requests_->Stored(u"CONTENT_ROOTS", 3, u"CRT_NAME"), u"Plan");
}

// A posted part may change while a definition or a library holds it; one
// any other table holds is refused.
TEST_F(Content, APostedPartChangesOnlyWhileADefinitionOrALibraryHoldsIt) {
  struct Case {
    LONG ownerType;
    LONG ownerId;
    LONG part;
    HRESULT expected;
  } cases[] = {{kDefinitionType, 1, 1, S_OK}, {kLibraryType, 3, 2, S_OK}, {kReleaseType, 4, 3, Product(1300)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "part " << c.part);
    const CComPtr<IBaseFactory> parts = OwnedFactory(u"CContentPartFactory", c.ownerType, c.ownerId);
    const CComPtr<IContentPart> part = ItemOf<IContentPart>(parts.get(), c.part);
    // Part 3 can be fetched although a release holds it; it is the change that is refused, and
    // already at put_Filter, before any Post.
    ASSERT_TRUE(part);
    EXPECT_EQ(part->put_Filter(Arg(u"[Filter]{BG_STATUS:Closed}")), c.expected);
    if (FAILED(c.expected)) {
      EXPECT_EQ(TakeThreadErrorDescription(), kNoPermissionText);
    }
  }
}

}  // namespace
}  // namespace qv::testing
