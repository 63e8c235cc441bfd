// Asset relations at the gateway: the factory an asset hands out and the
// connection's, the relation entity's own rules, the bulk removal and the
// broken-relation filter.
#include <gtest/gtest.h>

#include "client/idl/filter.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/assets/assets_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {
namespace {

using AssetRelations = AssetsAtTheGateway;

// The low word of each code is the error number in the comment, for example 0x04B2 = 1202; the
// high word 0x8004 marks a failure of the interface's own.
constexpr HRESULT kNullOnly = static_cast<HRESULT>(0x800404B2u);      // 1202
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514u);  // 1300
constexpr HRESULT kSelfRelation = static_cast<HRESULT>(0x800413ECu);  // 5100

// An empty filter lists all that the factory covers: the owner's relations for a bound one, every
// relation for the connection's.
std::vector<LONG> ListOf(IBaseFactory* factory, const std::u16string& filter) {
  CComPtr<IList> list;
  BSTR text = qv::AllocBstr(filter);
  const HRESULT hr = factory->NewList(text, &list);
  SysFreeString(text);
  EXPECT_EQ(hr, S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  return ItemIds(list.get());
}

// Sends the value as a string even for number fields such as ASR_RELATED_ID, and returns the
// result unchecked, because several tests expect a refusal.
HRESULT PutText(IBaseField* item, const char16_t* field, const char16_t* value) {
  VARIANT text = TextValue(value);
  BSTR name = qv::AllocBstr(field);
  const HRESULT hr = item->put_Field(name, text);
  SysFreeString(name);
  VariantClear(&text);
  return hr;
}

std::u16string FieldOf(IBaseField* item, const char16_t* field) {
  BSTR name = qv::AllocBstr(field);
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = item->get_Field(name, &value);
  SysFreeString(name);
  // The marker keeps a failed read apart from an empty field, which gives "". The text is copied
  // out before the variant is cleared.
  const std::u16string text = SUCCEEDED(hr) ? std::u16string(CBstr(value).View()) : u"(failed)";
  VariantClear(&value);
  return text;
}

TEST_F(AssetRelations, AnAssetsFactoryIsBoundToItAndTheConnectionsToNone) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<IAssetRelationFactory> owned = RelationsOf(TestOf(tests.get(), 1).get());
  ASSERT_TRUE(owned);
  CComPtr<IBaseERIInternal> binding;
  // The binding is not on the factory's public interface, so it is asked for through the internal
  // one.
  ASSERT_EQ(owned->QueryInterface(IBaseERIInternal::kIid, reinterpret_cast<void**>(&binding)), S_OK);
  LONG ownerId = 0;
  BSTR ownerType = nullptr;
  EXPECT_EQ(binding->get_OwnerId(&ownerId), S_OK);
  EXPECT_EQ(binding->get_OwnerType(&ownerType), S_OK);
  EXPECT_EQ(ownerId, 1);
  EXPECT_EQ(CBstr(ownerType, false).Str(), u"TEST");

  // Relations 1 and 2 belong to test 1. Relation 3 has another owner and shows only in the
  // connection's list below.
  EXPECT_EQ(ListOf(owned.get(), u""), (std::vector<LONG>{1, 2}));
  std::vector<Entries> sent = SentEntries(u"GetSimpleKeyEntity");
  ASSERT_FALSE(sent.empty());
  // Refers into sent, which has to stay alive while has searches it.
  const Entries& list = sent.back();
  const auto has = [&](const char16_t* name, const char16_t* value) {
    return std::find(list.begin(), list.end(), std::pair<std::u16string, std::u16string>{name, value}) != list.end();
  };
  EXPECT_TRUE(has(u"OWNER_ID", u"1"));
  EXPECT_TRUE(has(u"FATHER_ID_TYPE", u"TEST"));

  // The connection's lists every relation, naming no owner.
  CComPtr<IAssetRelationFactory> all = ConnectionRelations();
  ASSERT_TRUE(all);
  EXPECT_EQ(ListOf(all.get(), u""), (std::vector<LONG>{1, 2, 3}));
  const Entries unbound = SentEntries(u"GetSimpleKeyEntity").back();
  // Looks at the names alone: even an empty or zero owner entry would fail, since an unbound
  // factory has to leave both out.
  for (const auto& [name, value] : unbound) {
    EXPECT_NE(name, u"OWNER_ID");
    EXPECT_NE(name, u"FATHER_ID_TYPE");
  }
}

TEST_F(AssetRelations, ANewRelationPostsItsOwnerAndWhatMakesItFirst) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<IAssetRelationFactory> owned = RelationsOf(TestOf(tests.get(), 1).get());
  ASSERT_TRUE(owned);
  CComPtr<IDispatch> made;
  // Null data gives a new relation that is not stored yet; its fields are set afterwards and
  // nothing is sent until Post.
  ASSERT_EQ(owned->AddItem(NullArg(), &made), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IAssetRelation2> relation;
  ASSERT_EQ(made->QueryInterface(IAssetRelation2::kIid, reinterpret_cast<void**>(&relation)), S_OK);
  EXPECT_EQ(PutText(relation.get(), u"ASR_RELATED_TYPE", u"RESOURCES"), S_OK);
  EXPECT_EQ(PutText(relation.get(), u"ASR_RELATED_ID", u"9"), S_OK);
  ASSERT_EQ(relation->Post(), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());

  const std::vector<Entries> posts = SentEntries(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The order counts. The owner leads, and the related id comes before the related type although
  // the type was put first. ASR_CONDITION was never put here, so NONE is a default.
  const Entries expected{{u"TABLE_NAME", u"ASSET_RELATIONS"}, {u"OWNER_ID", u"1"},
                         {u"OWNER_TYPE", u"TEST"},            {u"ASR_RELATED_ID", u"9"},
                         {u"ASR_RELATED_TYPE", u"RESOURCES"}, {u"ASR_CONDITION", u"NONE"}};
  // Checked first because the next line takes the first six entries, which would run past the end
  // of a shorter request. Entries after the sixth are left open.
  ASSERT_GE(posts[0].size(), expected.size());
  EXPECT_EQ(Entries(posts[0].begin(), posts[0].begin() + expected.size()), expected);
  VARIANT id;
  VariantInit(&id);
  // The posted relation now has an id, which leads to its row in the store. The type is checked
  // before lVal is read.
  ASSERT_EQ(relation->get_ID(&id), S_OK);
  ASSERT_EQ(id.vt, VT_I4);
  EXPECT_EQ(requests_->Stored(u"ASSET_RELATIONS", id.lVal, u"ASR_OWNER_TYPE"), u"TEST");
  EXPECT_EQ(requests_->Stored(u"ASSET_RELATIONS", id.lVal, u"ASR_RELATED_ID"), u"9");
}

// A relation is refused once its related type and id both equal the owner's, here TEST and 1. The
// check runs on each put, so whichever field completes the pair is the one that fails.
TEST_F(AssetRelations, AnAssetCannotUseItself) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<IAssetRelationFactory> owned = RelationsOf(TestOf(tests.get(), 1).get());
  ASSERT_TRUE(owned);
  CComPtr<IDispatch> made;
  ASSERT_EQ(owned->AddItem(NullArg(), &made), S_OK);
  CComPtr<IBaseField> relation;
  ASSERT_EQ(made->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&relation)), S_OK);
  // Type first, then the owner's own id: the second put fails.
  EXPECT_EQ(PutText(relation.get(), u"ASR_RELATED_TYPE", u"TEST"), S_OK);
  EXPECT_EQ(PutText(relation.get(), u"ASR_RELATED_ID", u"1"), kSelfRelation);
  EXPECT_EQ(TakeThreadErrorDescription(), u"You cannot create a relation between an entity and itself.");
  // The refused value is not kept: the field is as empty as before the put.
  EXPECT_EQ(FieldOf(relation.get(), u"ASR_RELATED_ID"), u"");
  // Another test of the same type is fine; then the owner's type with the
  // owner's id fails the other way round.
  EXPECT_EQ(PutText(relation.get(), u"ASR_RELATED_ID", u"2"), S_OK);
  EXPECT_EQ(PutText(relation.get(), u"ASR_RELATED_ID", u"1"), kSelfRelation);
  EXPECT_EQ(PutText(relation.get(), u"ASR_RELATED_TYPE", u"RESOURCES"), S_OK);
  // Id 1 is accepted now, because RESOURCES 1 is a different entity from TEST 1.
  EXPECT_EQ(PutText(relation.get(), u"ASR_RELATED_ID", u"1"), S_OK);
  // Lower case on purpose: the type is compared with the owner's without regard to case, so this
  // put completes the forbidden pair and RESOURCES stays.
  EXPECT_EQ(PutText(relation.get(), u"ASR_RELATED_TYPE", u"test"), kSelfRelation);
  EXPECT_EQ(FieldOf(relation.get(), u"ASR_RELATED_TYPE"), u"RESOURCES");
}

TEST_F(AssetRelations, AddItemTakesOnlyNullInABoundFactoryOfAPermittedOwner) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<IAssetRelationFactory> owned = RelationsOf(TestOf(tests.get(), 1).get());
  CComPtr<IAssetRelationFactory> all = ConnectionRelations();
  ASSERT_TRUE(owned && all);
  struct Case {
    IAssetRelationFactory* factory;
    VARIANT data;
    HRESULT expected;
  };
  VARIANT number = NumberValue(5);
  VARIANT empty;
  VariantInit(&empty);
  VARIANT inner = NumberValue(5);
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_VARIANT;
  // Points at inner, which has to live as long as the cases do. The reference is looked through,
  // so it is refused just like the plain number.
  byRef.pvarVal = &inner;
  // In a bound factory a number gets the null-only error, while an empty variant counts as a bad
  // argument and not as null. The connection's factory has no owner to give a new relation, so it
  // refuses even null.
  const Case cases[] = {{owned.get(), number, kNullOnly},
                        {owned.get(), empty, E_INVALIDARG},
                        {owned.get(), byRef, kNullOnly},
                        {all.get(), NullArg(), E_INVALIDARG}};
  for (const Case& c : cases) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(c.factory->AddItem(c.data, &made), c.expected);
    EXPECT_FALSE(made);
  }
  // The owner's table is what the grant is asked for.
  customization_->grantTables.clear();
  customization_->failing = "CheckCanModifyItem";
  // S_FALSE is a success code, so a check that looked only for FAILED would let the action
  // through. The refusal below shows that anything but a plain yes counts as no.
  customization_->failOn = S_FALSE;
  CComPtr<IDispatch> refused;
  EXPECT_EQ(owned->AddItem(NullArg(), &refused), kNoPermission);
  EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
  ASSERT_FALSE(customization_->grantTables.empty());
  EXPECT_EQ(customization_->grantTables.back(), u"TEST");
  // And a change of a relation of that owner.
  CComPtr<IDispatch> item;
  // Reading still works without the grant; it is the put below that is refused.
  ASSERT_EQ(owned->get_Item(Key(1), &item), S_OK);
  CComPtr<IBaseField> relation;
  ASSERT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&relation)), S_OK);
  EXPECT_EQ(PutText(relation.get(), u"ASR_CONDITION", u"ALWAYS"), kNoPermission);
  // Both refusals come before any post, so the server is never asked to store something the user
  // may not change.
  EXPECT_TRUE(SentEntries(u"PostSimpleKeyEntity").empty());
}

TEST_F(AssetRelations, RemoveRelationsNamesTheOwnerUnlessTold) {
  CComPtr<ITestFactory2> tests = Tests(5);
  CComPtr<IAssetRelationFactory> owned = RelationsOf(TestOf(tests.get(), 1).get());
  CComPtr<IAssetRelationFactory> all = ConnectionRelations();
  ASSERT_TRUE(owned && all);
  BSTR none = qv::AllocBstr(u"");
  // An id of -1 and an empty type mean "not told", so the bound factory fills in its own owner,
  // TEST and 1.
  EXPECT_EQ(owned->RemoveRelations(VARIANT_TRUE, -1, none), S_OK);
  SysFreeString(none);
  // Every relation of nobody in particular is refused before it is sent.
  EXPECT_EQ(all->RemoveRelations(VARIANT_TRUE, -1, nullptr), E_INVALIDARG);
  // Without the delete-all flag the same unbound call is allowed, and the empty type and -1 go out
  // as they are.
  EXPECT_EQ(all->RemoveRelations(VARIANT_FALSE, -1, nullptr), S_OK);
  BSTR type = qv::AllocBstr(u"TEST");
  EXPECT_EQ(all->RemoveRelations(VARIANT_FALSE, 3, type), S_OK);
  SysFreeString(type);
  const std::vector<Entries> sent = SentEntries(u"DeleteAssetRelations");
  // Four calls but three requests: the refused one left no trace.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (Entries{{u"ASSET_TYPE", u"TEST"}, {u"ASSET_ID", u"1"}, {u"DELETE_ALL", u"Y"}}));
  EXPECT_EQ(sent[1], (Entries{{u"ASSET_TYPE", u""}, {u"ASSET_ID", u"-1"}, {u"DELETE_ALL", u"N"}}));
  EXPECT_EQ(sent[2], (Entries{{u"ASSET_TYPE", u"TEST"}, {u"ASSET_ID", u"3"}, {u"DELETE_ALL", u"N"}}));
  // "(no row)" is what the store answers for a row that is gone. Relation 1 was one of test 1's
  // own.
  EXPECT_EQ(requests_->Stored(u"ASSET_RELATIONS", 1, u"ASR_OWNER_ID"), u"(no row)");
  EXPECT_EQ(requests_->Stored(u"ASSET_RELATIONS", 3, u"ASR_OWNER_ID"), u"(no row)");
}

TEST_F(AssetRelations, BrokenRelationsAreThoseWithADeletedAssetRecord) {
  CComPtr<IAssetRelationFactory> all = ConnectionRelations();
  ASSERT_TRUE(all);
  CComPtr<IDispatch> made;
  ASSERT_EQ(all->get_Filter(&made), S_OK);
  CComPtr<IQvFilter2> filter;
  ASSERT_EQ(made->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&filter)), S_OK);
  // The two marks split the three relations between them: 2 is broken, 1 and 3 are whole. The same
  // filter object serves both rounds, so the second condition replaces the first.
  for (const auto& [condition, expected] : std::vector<std::pair<const char16_t*, std::vector<LONG>>>{
           {u"Y", {2}}, {u"N", {1, 3}}}) {
    ASSERT_EQ(filter->put_Filter(CBstr(u"ASR_IS_BROKEN"), CBstr(condition)), S_OK);
    BSTR text = nullptr;
    // The filter only builds the text; the list is made by handing that text to the factory.
    ASSERT_EQ(filter->get_Text(&text), S_OK);
    const std::u16string filterText = CBstr(text, false).Str();
    EXPECT_EQ(ListOf(all.get(), filterText), expected) << qv::text::Utf16ToUtf8(condition);
  }

  // The relation reads its own mark, and finds its record.
  CComPtr<IDispatch> item;
  ASSERT_EQ(all->get_Item(Key(2), &item), S_OK);
  CComPtr<IAssetRelation2> broken;
  ASSERT_EQ(item->QueryInterface(IAssetRelation2::kIid, reinterpret_cast<void**>(&broken)), S_OK);
  VARIANT_BOOL isBroken = VARIANT_FALSE;
  EXPECT_EQ(broken->get_IsBroken(&isBroken), S_OK);
  EXPECT_EQ(isBroken, VARIANT_TRUE);
  CComPtr<IDispatch> record;
  ASSERT_EQ(broken->get_DeletedAssetInfo(&record), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IBaseField> recordFields;
  ASSERT_EQ(record->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&recordFields)), S_OK);
  EXPECT_EQ(FieldOf(recordFields.get(), u"DAI_NAME"), u"Old component");

  // A whole relation has no record; "y" is no mark of the server's.
  item.Release();
  // The pointer was released first, so the one written here does not cover one still held.
  ASSERT_EQ(all->get_Item(Key(1), &item), S_OK);
  CComPtr<IAssetRelation2> whole;
  ASSERT_EQ(item->QueryInterface(IAssetRelation2::kIid, reinterpret_cast<void**>(&whole)), S_OK);
  CComPtr<IDispatch> none;
  // A missing record is an error and not a success with an empty result, so callers have to check
  // the result or ask get_IsBroken first.
  EXPECT_EQ(whole->get_DeletedAssetInfo(&none), E_FAIL);
  EXPECT_FALSE(none);
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"ASSET_RELATIONS", 1, u"ASR_IS_BROKEN", u"y"); });
  // The relation holds the row as it was read, so the changed mark counts only after a refresh.
  ASSERT_TRUE(SUCCEEDED(whole->Refresh()));
  EXPECT_EQ(whole->get_IsBroken(&isBroken), S_OK);
  // isBroken was left at VARIANT_TRUE by the broken relation, so this value comes from the call.
  // Unlike the related type, the mark is matched with its case: only "Y" counts.
  EXPECT_EQ(isBroken, VARIANT_FALSE);
}

}  // namespace
}  // namespace qv::testing
