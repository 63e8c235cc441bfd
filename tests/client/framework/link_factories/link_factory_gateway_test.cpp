// The link factories over a project opened through the real transport at
// the loopback gateway, whose project store holds defects, requirements and
// links: the records a new link sends, the single link or the list of them
// it answers, what it refuses, the owner's list request, the removal and
// the link counts it gives requirements, and the owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/framework/factory_template/factory_item.h"
#include "client/framework/field_object/qv_field.h"
#include "client/framework/link_factories/link_entity.h"
#include "platform/automation/safearray.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "tests/client/framework/link_factories/link_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/record_entries.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// The NEW_VALUES of each record of a PostLink request, as
// LN_ENTITY_ID/LN_BUG_ID/LN_ENTITY_TYPE.
std::vector<std::u16string> LinkRecords(const std::u16string& request) {
  std::vector<std::u16string> links;
  // Braces are needed here: with parentheses the line would declare a function.
  CFrec read{CBstr(request)};
  while (read.ReadRecord() == 1) {
    CFrec link;
    read.GetRecord(u"NEW_VALUES", link);
    // The nested record has to be read before its fields can be fetched.
    link.ReadRecord();
    // The entity side comes first: "12/7/BUG" is entity 12 linked to defect 7.
    links.push_back(link.Get(u"LN_ENTITY_ID").Str() + u"/" + link.Get(u"LN_BUG_ID").Str() + u"/" +
                    link.Get(u"LN_ENTITY_TYPE").Str());
  }
  return links;
}

// A VT_I4 owns nothing, so the result can be passed as a temporary and needs no VariantClear.
VARIANT Number(LONG value) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = value;
  return number;
}

// A VARIANT array of the values, by value.
VARIANT ArrayOf(const std::vector<VARIANT>& values) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), 0};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  // The array stores copies and takes its own reference on objects, so the values passed in stay
  // with the caller.
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&values[i]));
  VARIANT held;
  VariantInit(&held);
  // The caller now owns the array and must clear the VARIANT or destroy the array.
  held.vt = VT_ARRAY | VT_VARIANT;
  held.parray = array;
  return held;
}

// The result must not go through VariantClear, which would release a reference that was never
// taken.
VARIANT ObjectArg(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;  // borrowed for the call
  return value;
}

using LinkFactories = LinksAtTheGateway;

TEST_F(LinkFactories, ALinkBetweenTwoDefectsCarriesTheSmallerIdAsTheDefectWhoeverOwnsIt) {
  struct Case {
    LONG owner;
    LONG target;
  };
  // The same pair seen from both ends. Both times the record must read 12/7/BUG: the smaller id
  // goes to LN_BUG_ID and the larger to LN_ENTITY_ID, so one pair cannot be stored in two ways.
  for (const Case c : {Case{12, 7}, Case{7, 12}}) {
    SCOPED_TRACE(c.owner);
    CComPtr<ILinkFactory> links = Links(u"CAll2BugLinkFactory", 2, u"BUG", c.owner);
    ASSERT_TRUE(links);
    CComPtr<IDispatch> made;
    ASSERT_EQ(links->AddItem(Number(c.target), &made), S_OK);
    // Requests pile up over the loop, so the last one is the one this case sent.
    EXPECT_EQ(LinkRecords(Sent(u"PostLink").back()), (std::vector<std::u16string>{u"12/7/BUG"}));
    // The single link comes back as the server stored it.
    ASSERT_TRUE(made);
    EXPECT_GT(IdOf(made.get()), 0);
    EXPECT_EQ(FieldOf(made.get(), u"LN_BUG_ID"), u"7");
    EXPECT_EQ(FieldOf(made.get(), u"LN_ENTITY_ID"), u"12");
  }
  // Each successful add raises two events, one before the link is made and one after it, so two
  // cases give four.
  EXPECT_EQ(AddEvents(), (std::vector<DISPID>{kAddingItem, kAddItem, kAddingItem, kAddItem}));
}

// The form of the argument decides the form of the answer, not the number of links: an array with
// one defect still gives a list, while a bare object, number or text gives the link itself.
TEST_F(LinkFactories, SeveralDefectsAreOneRequestAndAListWhileOneDefectIsItsLink) {
  CComPtr<ILinkFactory> links = Links(u"CAll2BugLinkFactory", 7, u"REQ", 2);
  ASSERT_TRUE(links);

  // An array of ids: one record each, in order, and a list of the links.
  VARIANT ids = ArrayOf({Number(3), Number(5)});
  CComPtr<IDispatch> made;
  ASSERT_EQ(links->AddItem(ids, &made), S_OK);
  VariantClear(&ids);
  // Two defects travel as two records of a single request.
  ASSERT_EQ(Sent(u"PostLink").size(), 1u);
  EXPECT_EQ(LinkRecords(Sent(u"PostLink").back()), (std::vector<std::u16string>{u"2/3/REQ", u"2/5/REQ"}));
  // The columns are asked for with the defect first, so "3/2" is the same link as the record
  // "2/3/REQ" above.
  EXPECT_EQ(RowsOf(made.get(), {u"LN_BUG_ID", u"LN_ENTITY_ID"}), (std::vector<std::u16string>{u"3/2", u"5/2"}));

  // A list of defects and an array holding a defect object: a list again.
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  CComPtr<IList> open;
  // The filter picks defects 2 and 6, which is why the first record below reads 2/2: requirement 2
  // linked to defect 2.
  ASSERT_EQ(bugs->NewList(CBstr(u"[Filter]{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Fixed\r\n}"), &open), S_OK);
  // The old list is dropped before its slot is handed out again as an out parameter.
  made.Release();
  ASSERT_EQ(links->AddItem(ObjectArg(open.get()), &made), S_OK);
  EXPECT_EQ(LinkRecords(Sent(u"PostLink").back()), (std::vector<std::u16string>{u"2/2/REQ", u"2/6/REQ"}));
  EXPECT_EQ(RowsOf(made.get(), {u"LN_BUG_ID"}), (std::vector<std::u16string>{u"2", u"6"}));
  CComPtr<IDispatch> four;
  ASSERT_EQ(bugs->get_Item(Key(4), &four), S_OK);
  VARIANT held = ArrayOf({ObjectArg(four.get())});
  made.Release();
  ASSERT_EQ(links->AddItem(held, &made), S_OK);
  // This releases only the array's own reference; the defect object is used again below.
  SafeArrayDestroy(held.parray);
  EXPECT_EQ(RowsOf(made.get(), {u"LN_BUG_ID"}), (std::vector<std::u16string>{u"4"}));

  // A defect object, a number and its text: the one new link itself.
  for (VARIANT single : {ObjectArg(four.get()), Number(3), TextKey(CBstr(u"5"))}) {
    SCOPED_TRACE(single.vt);
    made.Release();
    ASSERT_EQ(links->AddItem(single, &made), S_OK);
    CComPtr<IList> notAList;
    // The lack of a list face is the proof that the link itself came back.
    EXPECT_EQ(made->QueryInterface(IList::kIid, reinterpret_cast<void**>(&notAList)), E_NOINTERFACE);
    EXPECT_EQ(FieldOf(made.get(), u"LN_ENTITY_TYPE"), u"REQ");
    // Only the text case owns memory; clearing the object case would release a borrowed reference.
    if (single.vt == VT_BSTR) VariantClear(&single);
  }
  EXPECT_EQ(LinkRecords(Sent(u"PostLink").back()), (std::vector<std::u16string>{u"2/5/REQ"}));
}

TEST_F(LinkFactories, WhatCannotBeLinkedIsRefusedWithItsError) {
  CComPtr<ILinkFactory> links = Links(u"CAll2BugLinkFactory", 7, u"REQ", 2);
  ASSERT_TRUE(links);
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  CComPtr<IDispatch> requirement;
  ASSERT_EQ(requirements->get_Item(Key(3), &requirement), S_OK);
  // An object that is no entity at all, unlike the requirement, which is an entity of the wrong
  // kind.
  CComPtr<IDispatch> stranger(new ScriptedObject());
  VARIANT empty;
  VariantInit(&empty);
  VARIANT refToEmpty;
  VariantInit(&refToEmpty);
  // The empty value is passed behind a reference, as a scripting caller may do; it must be refused
  // just like the direct one.
  refToEmpty.vt = VT_VARIANT | VT_BYREF;
  refToEmpty.pvarVal = &empty;
  VARIANT strangerInArray = ArrayOf({ObjectArg(stranger.get())});
  struct Case {
    const char* what;
    VARIANT data;
    HRESULT expected;
    const char16_t* text;
  };
  // A wrong object passed directly and one found inside an array share a text but have different
  // codes, so the code tells where it was met. A null text means that the error text is not
  // compared.
  const Case cases[] = {
      {"empty", empty, E_INVALIDARG, nullptr},
      {"a reference to empty", refToEmpty, E_INVALIDARG, nullptr},
      {"neither a defect nor a list", ObjectArg(requirement.get()), static_cast<HRESULT>(0x80040000u + 1970),
       u"Invalid object has been passed."},
      {"an array holding no entity", strangerInArray, static_cast<HRESULT>(0x80040000u + 5100),
       u"Invalid object has been passed."},
      {"a defect the server lacks", Number(99), static_cast<HRESULT>(0x80040000u + 10750), u"The bug is not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pointer is not a real object and must not be used; it only makes sure that a failing
    // AddItem overwrites the slot with null.
    IDispatch* made = reinterpret_cast<IDispatch*>(&empty);  // what the slot held before
    EXPECT_EQ(links->AddItem(c.data, &made), c.expected);
    EXPECT_EQ(made, nullptr);
    if (c.text) {
      EXPECT_EQ(TakeThreadErrorDescription(), c.text);
    }
  }
  VariantClear(&strangerInArray);
  // Only the unknown defect reached the server.
  EXPECT_EQ(Sent(u"PostLink").size(), 1u);

  // A server that answers no link for the defect: the link was not made.
  for (const char16_t* answered : {u"{\r\nID:0\r\n}\r\n", u"{\r\nID:-1\r\n}\r\n", u""}) {
    // The new handler stays in place for the rest of the test. The captured pointer refers to a
    // string literal, so it stays valid.
    gateway_.Handle(u"PostLink", [answered](const gateway::GatewayRequest&) -> gateway::Reply {
      return gateway::Answer().Text(answered);
    });
    // An id of 0, an id of -1 and an empty answer are all treated alike, with one error and no
    // object.
    IDispatch* made = nullptr;
    EXPECT_EQ(links->AddItem(Number(3), &made), static_cast<HRESULT>(0x80040000u + 1421));
    EXPECT_EQ(TakeThreadErrorDescription(), u"Server failed to create requested object");
    EXPECT_EQ(made, nullptr);
  }

  // A sink refusing the link: nothing is sent.
  sink.Veto(kAddingItem);
  // Earlier steps have already sent requests, so the check compares counts instead of expecting
  // none.
  const auto sentBefore = Sent(u"PostLink").size();
  IDispatch* made = nullptr;
  // The veto has a code and text of its own, so a caller can tell it from a failure at the server.
  EXPECT_EQ(links->AddItem(Number(3), &made), static_cast<HRESULT>(0x80040000u + 1800));
  EXPECT_EQ(TakeThreadErrorDescription(), u"This method is disabled by event handler.");
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(Sent(u"PostLink").size(), sentBefore);
}

// A VT_NULL argument asks for an unsaved link, as opposed to the VT_EMPTY that the test above sees
// refused.
TEST_F(LinkFactories, ANullKeyMakesANewLinkThatIsSentOnlyWhenPosted) {
  CComPtr<ILinkFactory> links = Links(u"CAll2BugLinkFactory", 7, u"REQ", 2);
  ASSERT_TRUE(links);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> made;
  ASSERT_EQ(links->AddItem(null, &made), S_OK);
  CComPtr<IBaseField> link;
  ASSERT_EQ(made->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&link)), S_OK);
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  EXPECT_EQ(link->get_Virtual(&isVirtual), S_OK);
  // Virtual means that the link has no stored row yet, which agrees with the absence of any
  // PostLink request.
  EXPECT_EQ(isVirtual, VARIANT_TRUE);
  EXPECT_TRUE(Sent(u"PostLink").empty());
  // Only the event before the add is raised; the one after it is missing because nothing has been
  // posted.
  EXPECT_EQ(AddEvents(), std::vector<DISPID>{kAddingItem});

  // A later link of a posted defect is no new item.
  made.Release();
  ASSERT_EQ(links->AddItem(Number(3), &made), S_OK);
  link.Release();
  ASSERT_EQ(made->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&link)), S_OK);
  EXPECT_EQ(link->get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_FALSE);
}

// A new link knows the owner its factory is bound to: posted, the LINK
// row names the owner as its entity side, for an owner of any table and
// for a defect whose links to others carry the mark after its key.
TEST_F(LinkFactories, ANewLinkIsPostedWithItsOwnerAsItsEntitySide) {
  // The suffix is what Links appends to the owner's key; only the factory of a defect's links to
  // others uses one.
  struct Case {
    const char16_t* className;
    LONG ownerType;
    const char16_t* ownerTable;
    LONG ownerId;
    const char16_t* suffix;
  } const cases[] = {
      {u"CAll2BugLinkFactory", 7, u"REQ", 2, u""},
      {u"CBug2OthersLinkFactory", 2, u"BUG", 12, u"~~BUG2OTHERLINK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.className));
    CComPtr<ILinkFactory> links = Links(c.className, c.ownerType, c.ownerTable, c.ownerId, c.suffix);
    ASSERT_TRUE(links);
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    CComPtr<IDispatch> made;
    ASSERT_EQ(links->AddItem(null, &made), S_OK);
    CComPtr<IBaseField> link;
    ASSERT_EQ(made->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&link)), S_OK);
    VARIANT defect = Number(7);
    // Only the defect side is set here; the entity side checked below has to come from the
    // factory's owner. The streamed error text is taken only when the assertion fails.
    ASSERT_EQ(link->put_Field(CBstr(u"LN_BUG_ID"), defect), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    ASSERT_EQ(link->Post(), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    VARIANT id;
    VariantInit(&id);
    ASSERT_EQ(link->get_ID(&id), S_OK);
    // Turned into a number in place, so that lVal can be used as the row id below.
    ASSERT_EQ(VariantChangeType(&id, &id, 0, VT_I4), S_OK);
    EXPECT_EQ(requests_->Stored(u"LINK", id.lVal, u"LN_ENTITY_TYPE"), c.ownerTable);
    // The store keeps text, so the number 2 is compared as "2". The suffix of the second owner
    // must not end up in this column.
    EXPECT_EQ(requests_->Stored(u"LINK", id.lVal, u"LN_ENTITY_ID"), CBstr(c.ownerId).Str());
    EXPECT_EQ(requests_->Stored(u"LINK", id.lVal, u"LN_BUG_ID"), u"7");
  }
}

// The link entity behind a link's automation object.
CLinkEntity* LinkOf(IDispatch* item) {
  // Two classes can wrap a link, so both are tried. If neither fits, or the entity is of another
  // kind, the result is null. The pointer is borrowed from the object and holds no reference.
  CQvBaseField* entity = nullptr;
  if (auto* object = dynamic_cast<CFactoryItem*>(item)) entity = object->InnerEntity();
  if (auto* object = dynamic_cast<CLockingFactoryItem*>(item)) entity = object->InnerEntity();
  return dynamic_cast<CLinkEntity*>(entity);
}

// One link row seen from its two owners: each owner's factory caches an
// object of its own, which holds that owner and its target kind, under the
// key text the factory gives the link's number; a posted link is found
// again under its new number.
TEST_F(LinkFactories, EachOwnerCachesALinkOfItsOwnThatHoldsThatOwner) {
  CComPtr<ILinkFactory> fromRequirement = Links(u"CAll2BugLinkFactory", 7, u"REQ", 2);
  // Defect 3 is also the defect the new link is given below, so the one stored row belongs to both
  // owners.
  CComPtr<ILinkFactory> fromDefect = Links(u"CBug2OthersLinkFactory", 2, u"BUG", 3, u"~~BUG2OTHERLINK");
  ASSERT_TRUE(fromRequirement && fromDefect);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> made;
  ASSERT_EQ(fromRequirement->AddItem(null, &made), S_OK);
  CComPtr<IBaseField> posted;
  ASSERT_EQ(made->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&posted)), S_OK);
  VARIANT defect = Number(3);
  ASSERT_EQ(posted->put_Field(CBstr(u"LN_BUG_ID"), defect), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The row must be posted first, because the other owner can only find it by its stored number.
  ASSERT_EQ(posted->Post(), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(posted->get_ID(&id), S_OK);
  ASSERT_EQ(VariantChangeType(&id, &id, 0, VT_I4), S_OK);

  struct Case {
    const char* what;
    ILinkFactory* factory;
    // The full owner key, including the mark for links to others, since it becomes part of the
    // link's own key.
    CBstr owner;
    const char16_t* target;
  } const cases[] = {
      {"the requirement's", fromRequirement.get(), KeyOf(u"REQ", 2), u"BUG"},
      {"the defect's", fromDefect.get(), KeyOf(u"BUG", 3) + u"~~BUG2OTHERLINK", u"OTHERS"},
  };
  std::vector<CLinkEntity*> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<IDispatch> item;
    ASSERT_EQ(c.factory->get_Item(Number(id.lVal), &item), S_OK);
    CLinkEntity* link = LinkOf(item.get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->OwnerKey(), c.owner);
    EXPECT_EQ(link->TargetType(), c.target);
    // The owner's key follows the link's key after a bar. This keeps the two objects apart in the
    // cache although they stand for the same row number.
    EXPECT_EQ(link->GetKeyText(), KeyOf(u"LINK", id.lVal) + u"|" + c.owner);
    CComPtr<IDispatch> again;
    ASSERT_EQ(c.factory->get_Item(Number(id.lVal), &again), S_OK);
    // Equal addresses mean that the second request was answered with the same entity, not with a
    // fresh copy of the row.
    EXPECT_EQ(LinkOf(again.get()), link) << "the owner's factory finds its cached link";
    seen.push_back(link);
  }
  // Only addresses are compared. The object made at the start still holds its link, so the pointer
  // for the requirement's side is a live one.
  EXPECT_EQ(seen[0], LinkOf(made.get())) << "the posted link is cached under its new number";
}

TEST_F(LinkFactories, TheOwnersListNamesTheOwnerAndAsksFullLinkageOnlyForARequirement) {
  requests_->Update([](gateway::ProjectStore& store) {
    // Four links with defect 3 on three of them, once each from a requirement, a test and another
    // defect, so that each owner and target kind below selects a different set.
    store.Insert(u"LINK", 1, {{u"LN_BUG_ID", u"3"}, {u"LN_ENTITY_ID", u"2"}, {u"LN_ENTITY_TYPE", u"REQ"}});
    store.Insert(u"LINK", 2, {{u"LN_BUG_ID", u"3"}, {u"LN_ENTITY_ID", u"4"}, {u"LN_ENTITY_TYPE", u"TEST"}});
    store.Insert(u"LINK", 3, {{u"LN_BUG_ID", u"5"}, {u"LN_ENTITY_ID", u"2"}, {u"LN_ENTITY_TYPE", u"REQ"}});
    store.Insert(u"LINK", 4, {{u"LN_BUG_ID", u"3"}, {u"LN_ENTITY_ID", u"12"}, {u"LN_ENTITY_TYPE", u"BUG"}});
  });
  struct Case {
    const char16_t* className;
    LONG ownerType;
    const char16_t* ownerTable;
    LONG ownerId;
    VARIANT_BOOL fullLinkage;
    const char16_t* target;
    const char16_t* sentFullLinkage;
    std::vector<LONG> listed;
  };
  // Requirement 2 owns rows 1 and 3 and test 4 owns row 2. Defect 3 is split by class: its link to
  // another defect is row 4, and its links to others are rows 1 and 2.
  const Case cases[] = {
      {u"CAll2BugLinkFactory", 7, u"REQ", 2, VARIANT_TRUE, u"BUG", u"Y", {1, 3}},
      {u"CAll2BugLinkFactory", 7, u"REQ", 2, VARIANT_FALSE, u"BUG", u"", {1, 3}},
      // A requirement's flag only: 1 is not VARIANT_TRUE.
      {u"CAll2BugLinkFactory", 7, u"REQ", 2, 1, u"BUG", u"", {1, 3}},
      {u"CAll2BugLinkFactory", 10, u"TEST", 4, VARIANT_TRUE, u"BUG", u"", {2}},
      {u"CAll2BugLinkFactory", 2, u"BUG", 3, VARIANT_TRUE, u"BUG", u"", {4}},
      {u"CBug2OthersLinkFactory", 2, u"BUG", 3, VARIANT_TRUE, u"OTHERS", u"", {1, 2}},
  };
  for (const Case& c : cases) {
    // The distance from the first case is its index, which names the failing row.
    SCOPED_TRACE(static_cast<int>(&c - cases));
    CComPtr<ILinkFactory> links = Links(c.className, c.ownerType, c.ownerTable, c.ownerId,
                                        c.target == std::u16string(u"OTHERS") ? u"~~BUG2OTHERLINK" : u"");
    ASSERT_TRUE(links);
    ASSERT_EQ(links->put_FullLinkage(c.fullLinkage), S_OK);
    // Neither VARIANT_TRUE nor VARIANT_FALSE, so a getter that leaves the slot alone is noticed.
    VARIANT_BOOL flag = 5;
    ASSERT_EQ(links->get_FullLinkage(&flag), S_OK);
    // Only an exact VARIANT_TRUE (-1) turns the flag on; a plain 1 reads back as VARIANT_FALSE.
    EXPECT_EQ(flag, c.fullLinkage == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE);
    // A list read with or without the full linkage is not the answer to
    // the other: the flag's put drops the owner's cached lists.
    const auto sentBefore = Sent(u"GetLinkValue").size();
    CComPtr<IList> list;
    ASSERT_EQ(links->NewList(CBstr(u""), &list), S_OK);
    // Exactly one new request also rules out an answer from the cache, even though three rows ask
    // for the same owner.
    ASSERT_EQ(Sent(u"GetLinkValue").size(), sentBefore + 1);
    const std::u16string sent = Sent(u"GetLinkValue").back();
    EXPECT_EQ(EntryOf(sent, u"SOURCE_ID"), std::u16string(CBstr(c.ownerId).Str()));
    EXPECT_EQ(EntryOf(sent, u"SOURCE_TYPE"), c.ownerTable);
    EXPECT_EQ(EntryOf(sent, u"TARGET_TYPE"), c.target);
    // Both conditions must hold for "Y": a requirement as owner and the flag set. Test 4 and
    // defect 3 have the flag set, yet the entry reads empty.
    EXPECT_EQ(EntryOf(sent, u"FULL_LINKAGE"), c.sentFullLinkage);
    CFrec first{CBstr(sent)};
    first.ReadRecord();
    // The owner and target types take the place of a table name in this request.
    EXPECT_FALSE(first.Exists(u"TABLE_NAME"));
    EXPECT_EQ(IdsOf(list.get()), c.listed);
  }
  VARIANT_BOOL* none = nullptr;
  CComPtr<ILinkFactory> links = Links(u"CAll2BugLinkFactory", 7, u"REQ", 2);
  EXPECT_EQ(links->get_FullLinkage(none), E_POINTER);
}

// Owners given by their numbers: the owners of different tables, and a
// defect's links to defects and to others, are different lists, never one
// answered for another from the list cache.
TEST_F(LinkFactories, OwnersGivenByNumberHaveListsOfTheirOwn) {
  requests_->Update([](gateway::ProjectStore& store) {
    // Rows 1 and 2 share the entity number 2 and differ only in the table, so a cache keyed by
    // number alone would mix them up.
    store.Insert(u"LINK", 1, {{u"LN_BUG_ID", u"3"}, {u"LN_ENTITY_ID", u"2"}, {u"LN_ENTITY_TYPE", u"REQ"}});
    store.Insert(u"LINK", 2, {{u"LN_BUG_ID", u"5"}, {u"LN_ENTITY_ID", u"2"}, {u"LN_ENTITY_TYPE", u"TEST"}});
    store.Insert(u"LINK", 3, {{u"LN_BUG_ID", u"3"}, {u"LN_ENTITY_ID", u"12"}, {u"LN_ENTITY_TYPE", u"BUG"}});
  });
  struct Case {
    const char16_t* className;
    LONG ownerType;
    const char16_t* ownerTable;
    LONG ownerId;
    std::vector<LONG> listed;
  };
  // The last row repeats the first after the other owners have been read, so a list overwritten by
  // another owner's would show. Defect 3 appears with both classes and must get row 3 from one and
  // row 1 from the other.
  const Case cases[] = {
      {u"CAll2BugLinkFactory", 7, u"REQ", 2, {1}},
      {u"CAll2BugLinkFactory", 10, u"TEST", 2, {2}},
      {u"CAll2BugLinkFactory", 2, u"BUG", 3, {3}},
      {u"CBug2OthersLinkFactory", 2, u"BUG", 3, {1}},
      {u"CAll2BugLinkFactory", 7, u"REQ", 2, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    CComPtr<IDispatch> made;
    // The owner is given as a bare number; the table name and the class are what set it apart from
    // other owners with the same number.
    ASSERT_EQ(CreateLinkFactory(c.className, c.ownerType, Number(c.ownerId), false, CBstr(c.ownerTable), Link(), &made),
              S_OK);
    CComPtr<ILinkFactory> links;
    ASSERT_EQ(made->QueryInterface(ILinkFactory::kIid, reinterpret_cast<void**>(&links)), S_OK);
    CComPtr<IList> list;
    ASSERT_EQ(links->NewList(CBstr(u""), &list), S_OK);
    std::vector<LONG> listed;
    LONG count = 0;
    list->get_Count(&count);
    // List positions start at 1.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      // The id has to be read before the VARIANT is cleared, since that releases the object.
      listed.push_back(IdOf(item.pdispVal));
      VariantClear(&item);
    }
    EXPECT_EQ(listed, c.listed);
  }
}

TEST_F(LinkFactories, RemovingLinksTellsEachLinkedRequirementItsNewLinkCount) {
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"LINK", 1, {{u"LN_BUG_ID", u"3"}, {u"LN_ENTITY_ID", u"2"}, {u"LN_ENTITY_TYPE", u"REQ"}});
    store.Insert(u"LINK", 2, {{u"LN_BUG_ID", u"5"}, {u"LN_ENTITY_ID", u"2"}, {u"LN_ENTITY_TYPE", u"REQ"}});
    store.Insert(u"LINK", 3, {{u"LN_BUG_ID", u"5"}, {u"LN_ENTITY_ID", u"4"}, {u"LN_ENTITY_TYPE", u"REQ"}});
  });
  // The watchers are set up before the removal so that they see the notice it causes. Requirement
  // 4 is the control: its only link, row 3, is not touched.
  const auto two = WatchRequirement(2);
  const auto four = WatchRequirement(4);
  CComPtr<ILinkFactory> links = Links(u"CAll2BugLinkFactory", 7, u"REQ", 2);
  ASSERT_TRUE(links);
  ASSERT_EQ(links->RemoveItem(Number(1)), S_OK);
  ASSERT_EQ(Sent(u"DeleteLink").size(), 1u);
  EXPECT_EQ(EntryOf(Sent(u"DeleteLink")[0], u"IDS"), u"1");
  // Requirement 2 started with rows 1 and 2; with row 1 gone, the count it is told is 1.
  EXPECT_EQ(two->told, (std::vector<std::pair<LONG, std::u16string>>{{7, u"1"}}));
  EXPECT_TRUE(four->told.empty());

  // A removal the server refuses is the factory's error, and tells nobody.
  gateway_.Handle(u"DeleteLink", [](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer::Error(gateway::kBadRequestError, u"The links are in use.");
  });
  // The server's code is passed on as the result, not replaced by one of the factory's.
  EXPECT_EQ(links->RemoveItem(Number(2)), static_cast<HRESULT>(gateway::kBadRequestError));
  // Looked for as a part of the text, so words around the server's message do not matter.
  EXPECT_NE(TakeThreadErrorDescription().find(u"The links are in use."), std::u16string::npos);
  // Still the single notice from the first removal.
  EXPECT_EQ(two->told.size(), 1u);
}

TEST_F(LinkFactories, TheOwnerIsFoundByTheTypeCodeItWasBoundWith) {
  CComPtr<ILinkFactory> links = Links(u"CBug2OthersLinkFactory", 2, u"BUG", 12, u"~~BUG2OTHERLINK");
  ASSERT_TRUE(links);
  CComPtr<IDispatch> owner;
  ASSERT_EQ(links->get_Owner(&owner), S_OK);
  EXPECT_EQ(IdOf(owner.get()), 12);
  EXPECT_EQ(links->get_Owner(nullptr), E_POINTER);

  // An owner of a type the connection makes no factory for: nothing.
  CComPtr<ILinkFactory> orphan = Links(u"CAll2BugLinkFactory", 4321, u"NO_TABLE", 3);
  ASSERT_TRUE(orphan);
  owner.Release();
  EXPECT_EQ(orphan->get_Owner(&owner), S_OK);
  EXPECT_EQ(owner.get(), nullptr);
}

TEST_F(LinkFactories, TheDefectLinksFieldsJoinTheDefectsColumnsWhileTheOthersAreTheLinksOwn) {
  // Collects the field names in sorted order, so that the comparisons do not depend on the order
  // of the list.
  const auto names = [](ILinkFactory* links) {
    std::vector<std::u16string> found;
    CComPtr<IList> fields;
    // A fatal assertion cannot be used in a lambda that returns a value, so a failure is only
    // noted here and a null list is guarded against below.
    EXPECT_EQ(links->get_Fields(&fields), S_OK);
    LONG count = 0;
    if (fields) fields->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT field;
      VariantInit(&field);
      fields->get_Item(i, &field);
      VARIANT name;
      VariantInit(&name);
      // The name is read by late binding, as a script would do it, and both VARIANTs are cleared
      // before the next turn.
      qv::com::GetProperty(field.pdispVal, u"Name", &name);
      found.push_back(CBstr::FromVariant(name));
      VariantClear(&name);
      VariantClear(&field);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  // Installed before any field list is read, since the names are asked of the field objects.
  InstallFieldObjectCreator();
  CComPtr<ILinkFactory> toDefects = Links(u"CAll2BugLinkFactory", 7, u"REQ", 2);
  CComPtr<ILinkFactory> others = Links(u"CBug2OthersLinkFactory", 2, u"BUG", 3, u"~~BUG2OTHERLINK");
  // The joined list: the link's columns and the defect's.
  const std::vector<std::u16string> joined = names(toDefects.get());
  // Only a sample from both tables is checked, while the factory of links to others below is
  // compared in full and must hold no BG_ column.
  for (const char16_t* column : {u"LN_BUG_ID", u"LN_ENTITY_TYPE", u"BG_SUMMARY", u"BG_STATUS"}) {
    EXPECT_NE(std::find(joined.begin(), joined.end(), column), joined.end());
  }
  EXPECT_EQ(names(others.get()), (std::vector<std::u16string>{u"LN_BUG_ID", u"LN_ENTITY_ID", u"LN_ENTITY_TYPE"}));
}

TEST_F(LinkFactories, TheRegisteredClassesAreLinkAndTraceFactoriesLateBoundByTheirOwnFaceFirst) {
  for (const char16_t* name : {u"CAll2BugLinkFactory", u"CBug2OthersLinkFactory", u"CReq2ReqTraceFactory"}) {
    // Copying each char16_t into a char is enough for these plain ASCII names.
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    CComPtr<IUnknown> made;
    ASSERT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(name), &made), S_OK);
    CComPtr<IUnknown> own;
    // The trace factory has a face of its own and, as checked below, does not know FullLinkage.
    const IID& face = name == std::u16string(u"CReq2ReqTraceFactory") ? IReqTraceFactory::kIid : ILinkFactory::kIid;
    EXPECT_EQ(made->QueryInterface(face, reinterpret_cast<void**>(&own)), S_OK);
    CComPtr<IUnknown> mail;
    EXPECT_EQ(made->QueryInterface(IBaseFactoryEx::kIid, reinterpret_cast<void**>(&mail)), E_NOINTERFACE);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"FullLinkage")};
    DISPID id = 0;
    // Asked without binding the object to an owner or a connection, so the name lookup must work
    // on a bare factory.
    const HRESULT known = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (face == ILinkFactory::kIid) {
      EXPECT_EQ(known, S_OK);
      // A high word of 0 means that the name was found on the first face, the link factory's own.
      EXPECT_EQ(static_cast<unsigned>(id) >> 16, 0u);
    } else {
      EXPECT_NE(known, S_OK);
    }
  }
  // Without the link factories installed the rows are plain template
  // factories again.
  UninstallLinkFactoryClasses();
  CComPtr<IUnknown> plain;
  ASSERT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(u"CAll2BugLinkFactory"), &plain), S_OK);
  CComPtr<IUnknown> own;
  EXPECT_EQ(plain->QueryInterface(ILinkFactory::kIid, reinterpret_cast<void**>(&own)), E_NOINTERFACE);
}

}  // namespace
}  // namespace qv::testing
