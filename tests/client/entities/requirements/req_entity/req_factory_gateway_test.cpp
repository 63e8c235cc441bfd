// The requirement factory at the gateway: creation under a father at an
// order, removal with a mode, moves, what the open requirements hear of
// them, the list request, the children lists and the status queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/framework/types/object_type_manager.h"
#include "client/core/values/variant_list.h"
#include "client/idl/filter.h"
#include "client/idl/list.h"
#include "client/idl/requirement_faces.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "tests/client/entities/requirements/req_entity/req_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/lib/answer.h"

namespace qv::testing {
namespace {

// Drives the requirement factory against a test gateway and looks at each call from up to three
// sides: the request that was sent, the rows the server then stores, and what requirement objects
// opened earlier now read. SetUp takes the IReqFactory6 face from the fixture's factory, and the
// tests call through it. Arguments are built as variants by Long and Numbers; an array from
// Numbers belongs to the test, which clears it. Tests that need a special answer replace the
// gateway's handler for that one request before they call.
class ReqFactoryAtTheGateway : public RequirementsAtTheGateway {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp only returns from that function. The macro makes this
    // one stop too, before it uses factory_.
    ASSERT_NO_FATAL_FAILURE(RequirementsAtTheGateway::SetUp());
    ASSERT_EQ(factory_->QueryInterface(IReqFactory6::kIid, reinterpret_cast<void**>(&reqs_)), S_OK);
  }
  void TearDown() override {
    // This is an extra reference to the factory, so it is dropped before the base takes its own
    // things down.
    reqs_ = CComPtr<IReqFactory6>();
    RequirementsAtTheGateway::TearDown();
  }

  // An array argument of numbers.
  static VARIANT Numbers(std::initializer_list<LONG> numbers) {
    // One dimension with lower bound 0, so the indices below run from 0 to size - 1.
    SAFEARRAYBOUND bound{static_cast<ULONG>(numbers.size()), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    LONG at = 0;
    for (const LONG n : numbers) {
      VARIANT element = Long(n);
      // SafeArrayPutElement stores a copy, so the local element may go out of scope.
      SafeArrayPutElement(array, &at, &element);
      ++at;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    // The variant now owns the array: VariantClear on the returned value destroys it, and a caller
    // that skips this leaks it.
    value.parray = array;
    return value;
  }
  static VARIANT Long(LONG n) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
  }
  // Reads the server's row, not the client's object, so a test can tell a change that was stored
  // from one that an open requirement only heard of. A missing row reads as "(no row)".
  std::u16string Stored(LONG id, const char16_t* column) { return requests_->Stored(u"REQ", id, column); }
  // The ids, in order, of the list a filter on the field gives: the
  // filter's own NewList, or (byText) the factory's NewList of the
  // filter's text, which the project's list cache answers when it can.
  std::vector<LONG> ListedIds(const char16_t* field, const char16_t* value, bool byText = false) {
    // Checks in this helper are EXPECT, since ASSERT needs a function returning void. After a
    // failure the ids gathered so far are returned, and the caller's comparison shows the gap.
    std::vector<LONG> ids;
    CComPtr<IDispatch> object;
    EXPECT_EQ(factory_->get_Filter(&object), S_OK);
    CComPtr<IQvFilter> filter;
    if (!object || object->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)) != S_OK) return ids;
    BSTR name = qv::AllocBstr(field);
    BSTR text = qv::AllocBstr(value);
    const HRESULT put = filter->put_Filter(name, text);
    // Input strings stay the caller's under the COM rules, so both are freed here whatever
    // put_Filter returned.
    SysFreeString(name);
    SysFreeString(text);
    EXPECT_EQ(put, S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    CComPtr<IList> list;
    HRESULT listed = S_OK;
    if (byText) {
      BSTR filterText = nullptr;
      EXPECT_EQ(filter->get_Text(&filterText), S_OK);
      CComPtr<IBaseFactory> base;
      EXPECT_EQ(factory_->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&base)), S_OK);
      if (base) listed = base->NewList(filterText, &list);
      SysFreeString(filterText);
    } else {
      listed = filter->NewList(&list);
    }
    EXPECT_EQ(listed, S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    LONG count = 0;
    if (!list || list->get_Count(&count) != S_OK) return ids;
    // The list counts from 1, so the last item is at count itself.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<IBaseField> entity;
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
      }
      // The entity has its own reference from QueryInterface, so the item's can go before the
      // entity is used.
      VariantClear(&item);
      if (!entity) continue;
      VARIANT id;
      VariantInit(&id);
      EXPECT_EQ(entity->get_ID(&id), S_OK);
      ids.push_back(StrToLong(CBstr::FromVariant(id)));
      VariantClear(&id);
    }
    // Sorted, so that the tests compare which requirements are listed and not their order.
    // Duplicates stay and would fail the comparison.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  CComPtr<IReqFactory6> reqs_;
};

TEST_F(ReqFactoryAtTheGateway, AddItemPostsTheFatherAndOrderAndTellsTheFatherAndTheMovedSons) {
  // Requirement 1 starts with two sons. The first case below goes under the root, so only the
  // other two count here: 2 + 2 = 4 at the end.
  EXPECT_EQ(Stored(1, u"RQ_NO_OF_SONS"), u"2");
  struct Case {
    VARIANT data;
    const char16_t* fatherSent;
    const char16_t* orderSent;
  };
  // A plain number is the father alone; an array is the father and, if there is a second element,
  // the order. Without an order -4 is sent, the same value a move to kPositionLast sends. The
  // negative father -7 becomes the root, 0.
  Case cases[] = {{Long(-7), u"0", u"-4"}, {Numbers({1}), u"1", u"-4"}, {Numbers({1, 1}), u"1", u"1"}};
  for (Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.fatherSent) + " " + qv::text::Utf16ToUtf8(c.orderSent));
    CComPtr<IDispatch> added;
    EXPECT_TRUE(SUCCEEDED(reqs_->AddItem(c.data, &added)));
    ASSERT_TRUE(added);
    const std::u16string sent = Sent(u"PostReq").back();
    EXPECT_EQ(EntryOf(sent, u"FATHERID"), c.fatherSent);
    EXPECT_EQ(EntryOf(sent, u"ORDER"), c.orderSent);
    // Creation through AddItem carries no METHOD entry, unlike the Post of a new requirement,
    // which sends CREATE.
    EXPECT_EQ(EntryOf(sent, u"METHOD"), u"(none)");
    CComPtr<IReq2> requirement;
    ASSERT_EQ(added->QueryInterface(IReq2::kIid, reinterpret_cast<void**>(&requirement)), S_OK);
    // Starts at -1, which no case expects, so an out value left unwritten would show.
    LONG parent = -1;
    EXPECT_EQ(requirement->get_ParentId(&parent), S_OK);
    EXPECT_EQ(CBstr(parent).Str(), c.fatherSent);
    VariantClear(&c.data);
  }
  // Two sons added below 1, the one placed first moving the one that was
  // first.
  EXPECT_EQ(Stored(1, u"RQ_NO_OF_SONS"), u"4");
  EXPECT_EQ(Stored(4, u"RQ_ORDER_ID"), u"2");
}

TEST_F(ReqFactoryAtTheGateway, AddItemWritesTheRootBackForANegativeFatherAndRefusesWhatItCannotPlace) {
  LONG negative = -3;
  VARIANT byRef;
  VariantInit(&byRef);
  // By reference, so the factory can reach the caller's variable: -3 is sent as father 0, and the
  // 0 is also written back into negative.
  byRef.vt = VT_BYREF | VT_I4;
  byRef.plVal = &negative;
  CComPtr<IDispatch> added;
  EXPECT_TRUE(SUCCEEDED(reqs_->AddItem(byRef, &added)));
  EXPECT_EQ(negative, 0);
  EXPECT_EQ(EntryOf(Sent(u"PostReq").back(), u"FATHERID"), u"0");

  // Counted before the refused calls, so that the comparison further down proves they sent
  // nothing.
  const std::size_t posts = Sent(u"PostReq").size();
  // One or two elements are accepted as father and order; a third makes the whole array wrong,
  // although its first two would do.
  VARIANT three = Numbers({1, 2, 3});
  CComPtr<IDispatch> none;
  EXPECT_EQ(ProductErrorOf(reqs_->AddItem(three, &none)),
            std::make_pair(5103u, std::u16string(u"Wrong number of array elements.")));
  VariantClear(&three);
  EXPECT_FALSE(none);
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(reqs_->AddItem(empty, &none), E_INVALIDARG);
  EXPECT_EQ(Sent(u"PostReq").size(), posts);
  EXPECT_EQ(reqs_->AddItem(Long(1), nullptr), E_POINTER);

  // The server made nothing.
  gateway_.Handle(u"PostReq", [](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(u"{\nID:0\n}");
  });
  EXPECT_EQ(ProductErrorOf(reqs_->AddItem(Long(1), &none)),
            std::make_pair(1421u, std::u16string(u"Server failed to create requested object")));
  EXPECT_FALSE(none);
}

TEST_F(ReqFactoryAtTheGateway, RemoveItemChecksItsArgumentsBeforeAnythingIsSent) {
  // The array is the id and then the mode. 2 is not among the four modes the error text lists.
  VARIANT badMode = Numbers({3, 2});
  // 8 is a valid mode, so it is the number of elements that gets this one refused.
  VARIANT three = Numbers({3, 8, 1});
  VARIANT nullObject;
  VariantInit(&nullObject);
  // A key of object type is looked at too: a null object has its own error, 1366, and is not taken
  // for an empty argument.
  nullObject.vt = VT_DISPATCH;
  nullObject.pdispVal = nullptr;
  const struct {
    const VARIANT* key;
    unsigned code;
    const char16_t* text;
  } cases[] = {
      {&badMode, 1365u, u"Invalid remove mode for requirement.\n Valid values are : 0, 4, 8, 12"},
      {&three, 5103u, u"Wrong number of array elements."},
      {&nullObject, 1366u, u"Invalid object has been passed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ProductErrorOf(reqs_->RemoveItem(*c.key)), std::make_pair(c.code, std::u16string(c.text)));
  }
  // The root's id is well formed but refused, with the general code 5100 and its own text.
  VARIANT root = Long(0);
  EXPECT_EQ(ProductErrorOf(reqs_->RemoveItem(root)),
            std::make_pair(5100u, std::u16string(u"You cannot delete the root requirement.")));
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(reqs_->RemoveItem(empty), E_INVALIDARG);
  // Checked once after all the refusals, so a request sent by one of them would show here.
  EXPECT_TRUE(Sent(u"DeleteReq").empty());
  VariantClear(&badMode);
  VariantClear(&three);
}

TEST_F(ReqFactoryAtTheGateway, RemoveItemSendsTheModeAndTellsTheFatherAndTheSonsThatMoveBack) {
  // Opened before the removal, so that the count read at the end comes from an object that was
  // told of the change.
  CComPtr<IBaseField> father = Item(1);
  ASSERT_TRUE(father);
  // Another user holds 2: the server says who, and nothing goes.
  requests_->Update([](gateway::ProjectStore& store) {
    store.Lock(u"REQ", 2, gateway::RowLock{u"bob", u"bob-pc"}, std::nullopt, {});
  });
  // The lock is found by the server, so its holder's name has to come through in the error text.
  // The row must still be below 1 afterwards.
  EXPECT_EQ(ProductErrorOf(reqs_->RemoveItem(Long(2))),
            std::make_pair(10720u, std::u16string(u"The Object is locked by : bob")));
  EXPECT_EQ(Stored(2, u"RQ_FATHER_ID"), u"1");

  // Requirement 4 with mode 8, which must arrive as separate IDS and MODE entries.
  VARIANT first = Numbers({4, 8});
  EXPECT_TRUE(SUCCEEDED(reqs_->RemoveItem(first)));
  VariantClear(&first);
  const std::u16string sent = Sent(u"DeleteReq").back();
  EXPECT_EQ(EntryOf(sent, u"IDS"), u"4");
  EXPECT_EQ(EntryOf(sent, u"MODE"), u"8");
  EXPECT_EQ(Stored(4, u"RQ_FATHER_ID"), u"(no row)");
  // Two sons less the removed one, as the open father reads it.
  EXPECT_EQ(Read(father.get(), u"RQ_NO_OF_SONS"), u"1");
  // 2 was the second of 1's sons (order 4, after 4's 1): it moved back.
  EXPECT_EQ(Stored(2, u"RQ_ORDER_ID"), u"3");
}

TEST_F(ReqFactoryAtTheGateway, MoveRequirementsSendsOneRecordPerRequirementAndTellsBothFathers) {
  // Ids and positions are parallel comma-separated texts. Two ids with one position cannot be
  // paired, so the call is refused before a request is made.
  BSTR twoIds = qv::AllocBstr(u"3,4");
  BSTR onePosition = qv::AllocBstr(u"1");
  EXPECT_EQ(ProductErrorOf(reqs_->MoveRequirements(twoIds, onePosition, 2)),
            std::make_pair(1367u, std::u16string(u"Invalid parameters sent to IReqFactory.MoveList method.")));
  EXPECT_TRUE(Sent(u"PostReq").empty());
  SysFreeString(twoIds);
  SysFreeString(onePosition);

  // Both fathers are opened before the move, since the counts below are read from these objects
  // and not from the store.
  CComPtr<IBaseField> oldFather = Item(1);
  CComPtr<IBaseField> newFather = Item(3);
  ASSERT_TRUE(oldFather && newFather);
  BSTR ids = qv::AllocBstr(u"4");
  BSTR positions = qv::AllocBstr(u"1");
  EXPECT_EQ(reqs_->MoveRequirements(ids, positions, 3), S_OK);
  SysFreeString(ids);
  SysFreeString(positions);
  const std::u16string sent = Sent(u"PostReq").back();
  EXPECT_EQ(EntryOf(sent, u"METHOD"), u"MOVE");
  EXPECT_EQ(EntryOf(sent, u"ID"), u"4");
  EXPECT_EQ(EntryOf(sent, u"NEW_FATHER"), u"3");
  EXPECT_EQ(EntryOf(sent, u"NEW_ORDER"), u"1");
  // The factory's move sends UNLOCK as 1, whereas a requirement's own Move leaves the entry out
  // when it does not hold its lock.
  EXPECT_EQ(EntryOf(sent, u"UNLOCK"), u"1");
  // Requirement 4 goes from below 1 to below 3: the new father goes from no son to one, the old
  // one from two to one.
  EXPECT_EQ(Read(newFather.get(), u"RQ_NO_OF_SONS"), u"1");
  EXPECT_EQ(Read(oldFather.get(), u"RQ_NO_OF_SONS"), u"1");
  EXPECT_EQ(Stored(4, u"RQ_FATHER_ID"), u"3");
}

// What the open requirements read after an addition and a removal below
// their father: the father's count of sons and a sibling's place follow
// the server's, without reading them again.
TEST_F(ReqFactoryAtTheGateway, OpenRequirementsFollowAnAdditionAndARemovalBelowTheirFather) {
  // The built-in types, as the module has them: the factory names the
  // requirements it tells by their type's key.
  struct KeptTypes {
    // The member is initialised before the constructor's body runs, so it holds the table that was
    // in place before the install. The destructor puts that back even when an ASSERT leaves the
    // test early; otherwise later tests would run with the wrong types.
    IObjectTypeTable* previous = ObjectTypeTable();
    KeptTypes() { InstallObjectTypeManager(); }
    ~KeptTypes() { SetObjectTypeTable(previous); }
  } types;
  CComPtr<IBaseField> father = Item(1);
  CComPtr<IBaseField> sibling = Item(4);
  ASSERT_TRUE(father && sibling);
  // These reads load both objects before anything changes, so the later values show what the
  // objects were told and not a first load.
  ASSERT_EQ(Read(father.get(), u"RQ_NO_OF_SONS"), u"2");
  ASSERT_EQ(Read(sibling.get(), u"RQ_ORDER_ID"), u"1");
  // Father 1, order 1: the new son takes the place of requirement 4, whose order goes from 1 to 2
  // while the father's count goes from 2 to 3.
  VARIANT first = Numbers({1, 1});
  CComPtr<IDispatch> added;
  // The result is kept and judged only after the array is cleared, because a failing ASSERT would
  // return and leak it.
  const HRESULT made = reqs_->AddItem(first, &added);
  VariantClear(&first);
  ASSERT_TRUE(SUCCEEDED(made));
  ASSERT_TRUE(added);
  EXPECT_EQ(Read(father.get(), u"RQ_NO_OF_SONS"), u"3");
  EXPECT_EQ(Read(sibling.get(), u"RQ_ORDER_ID"), u"2");
  EXPECT_EQ(Stored(4, u"RQ_ORDER_ID"), u"2");

  VARIANT key;
  VariantInit(&key);
  CComPtr<IBaseField> entity;
  ASSERT_EQ(added->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)), S_OK);
  // The id variant is handed to RemoveItem just as the entity gives it, without being turned into
  // a number first.
  ASSERT_EQ(entity->get_ID(&key), S_OK);
  ASSERT_TRUE(SUCCEEDED(reqs_->RemoveItem(key)));
  VariantClear(&key);
  // The removal takes back both steps: the count goes from 3 to 2, and the sibling's order from 2
  // to 1.
  EXPECT_EQ(Read(father.get(), u"RQ_NO_OF_SONS"), u"2");
  EXPECT_EQ(Read(sibling.get(), u"RQ_ORDER_ID"), u"1");
}

// A list filtered on the father or on the id holds the requirements the
// server holds there.
TEST_F(ReqFactoryAtTheGateway, ListsFilteredOnTheFatherOrTheIdHoldWhatTheServerHolds) {
  // The father filter finds direct sons only: requirement 3 lies below 2, which is below 1, and is
  // not expected for father 1. A value may join alternatives with Or.
  const struct {
    const char16_t* field;
    const char16_t* value;
    std::vector<LONG> ids;
  } cases[] = {{u"RQ_FATHER_ID", u"1", {2, 4}}, {u"RQ_REQ_ID", u"3", {3}}, {u"RQ_REQ_ID", u"2 Or 4", {2, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.field) + " " + qv::text::Utf16ToUtf8(c.value));
    EXPECT_EQ(ListedIds(c.field, c.value), c.ids);
  }
}

// After a move the lists of the factory hold what the server holds: the
// old father's no longer names the moved requirement, the new father's
// does, however recently either was listed.
TEST_F(ReqFactoryAtTheGateway, ListsFollowAMove) {
  // Listing by text before the move gives the list cache both answers. Were they kept past the
  // move, the same two calls at the end would still name 4 below 1 and nothing below 3.
  ASSERT_EQ(ListedIds(u"RQ_FATHER_ID", u"1", true), (std::vector<LONG>{2, 4}));
  ASSERT_EQ(ListedIds(u"RQ_FATHER_ID", u"3", true), std::vector<LONG>{});
  BSTR ids = qv::AllocBstr(u"4");
  BSTR positions = qv::AllocBstr(u"1");
  EXPECT_EQ(reqs_->MoveRequirements(ids, positions, 3), S_OK);
  SysFreeString(ids);
  SysFreeString(positions);
  EXPECT_EQ(ListedIds(u"RQ_FATHER_ID", u"1", true), std::vector<LONG>{2});
  EXPECT_EQ(ListedIds(u"RQ_FATHER_ID", u"3", true), std::vector<LONG>{4});
}

// A paste sends the clipboard record with the target, the mode as ISREC
// and the order as the caller gave them (what a mode means is the
// server's), through either copy-and-paste face; the kept list of the
// target then shows the pasted requirements. No text sends nothing.
TEST_F(ReqFactoryAtTheGateway, APasteSendsTheTargetModeAndOrderAndTheListsFollow) {
  requests_->ServePaste(gateway_);
  CComPtr<ISupportCopyPaste4> dual;
  CComPtr<ISupportCopyPaste> early;
  ASSERT_EQ(factory_->QueryInterface(ISupportCopyPaste4::kIid, reinterpret_cast<void**>(&dual)), S_OK);
  ASSERT_EQ(factory_->QueryInterface(ISupportCopyPaste::kIid, reinterpret_cast<void**>(&early)), S_OK);
  BSTR ids = qv::AllocBstr(u"2");
  BSTR copied = nullptr;
  // The one copied text serves both pastes below and is freed only at the end.
  ASSERT_EQ(dual->CopyToClipBoard(ids, 0, nullptr, &copied), S_OK);
  SysFreeString(ids);
  BSTR target = qv::AllocBstr(u"3");
  // Lists the target while it is still empty, so that a kept list which the pastes fail to renew
  // would show in the last check.
  ASSERT_EQ(ListedIds(u"RQ_FATHER_ID", u"3", true), std::vector<LONG>{});
  // A null text is answered with S_FALSE, which SUCCEEDED also accepts: a caller must compare with
  // S_OK to know that something was pasted.
  EXPECT_EQ(dual->PasteFromClipBoard(nullptr, target, 1, 2), S_FALSE);
  EXPECT_TRUE(Sent(u"PasteData").empty());

  const struct {
    bool throughDual;
    LONG mode;
    LONG order;
    const char16_t* isrec;
    const char16_t* orderSent;
  } cases[] = {{true, 1, 2, u"1", u"2"}, {false, 3, -4, u"3", u"-4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const HRESULT hr = c.throughDual ? dual->PasteFromClipBoard(copied, target, c.mode, c.order)
                                     : early->PasteFromClipBoard(copied, target, c.mode, c.order);
    EXPECT_EQ(hr, S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    ASSERT_FALSE(Sent(u"PasteData").empty());
    CFrec sent{CBstr(Sent(u"PasteData").back())};
    ASSERT_EQ(sent.ReadRecord(), 1);
    std::vector<std::u16string> names;
    for (int i = 0; i < sent.GetCount(); ++i) names.push_back(sent.GetNameAt(i).Str());
    // Must be fatal: with fewer than five names, end() - 5 below would point before the start.
    ASSERT_GE(names.size(), 5u);
    // The five entries have to close the record in just this order, after what the clipboard text
    // already held.
    EXPECT_EQ(std::vector<std::u16string>(names.end() - 5, names.end()),
              (std::vector<std::u16string>{u"TARGET", u"ISREC", u"ORDER", u"SERV2", u"ISSAME"}));
    EXPECT_EQ(sent.Get(u"TARGET"), u"3");
    EXPECT_EQ(sent.Get(u"ISREC"), c.isrec);
    EXPECT_EQ(sent.Get(u"ORDER"), c.orderSent);
    EXPECT_EQ(sent.Get(u"ISSAME"), u"Y");
    EXPECT_EQ(sent.Get(u"TYPE"), u"REQ");
    // The mode travels as ISREC alone, not under this second name.
    EXPECT_FALSE(sent.Exists(u"COPY_PASTE_MODE"));
  }
  // Two pastes of one requirement each, so two sons below 3.
  EXPECT_EQ(ListedIds(u"RQ_FATHER_ID", u"3", true).size(), 2u);
  SysFreeString(target);
  SysFreeString(copied);
}

// The server made the requirement under another name (2055) and answers
// with its id beside the failure, in one answer record. The answer crosses
// the transport with the failure: the factory reads it, the open father
// hears of its new son, and the call ends with the server's error,
// handing out nothing (a failed COM call gives its caller no object).
TEST_F(ReqFactoryAtTheGateway, ADuplicateNameMakesTheRequirementAndEndsWithTheServersError) {
  // The built-in types, as the module has them: the factory names the
  // requirements it tells by their type's key.
  struct KeptTypes {
    IObjectTypeTable* previous = ObjectTypeTable();
    KeptTypes() { InstallObjectTypeManager(); }
    ~KeptTypes() { SetObjectTypeTable(previous); }
  } types;
  CComPtr<IBaseField> father = Item(1);
  ASSERT_TRUE(father);
  ASSERT_EQ(Read(father.get(), u"RQ_NO_OF_SONS"), u"2");
  const std::u16string serverText = u"A requirement of that name exists; it was created as Login_1.";
  // The text is captured by value because the gateway keeps the handler after this statement. The
  // handler replaces the normal one, so it must itself store the new row and raise the father's
  // count.
  gateway_.Handle(u"PostReq", [this, serverText](const gateway::GatewayRequest&) -> gateway::Reply {
    long long id = 0;
    requests_->Update([&](gateway::ProjectStore& store) {
      // The fixture's rows end at 4, so the new id is 5, the row looked up at the end of the test.
      id = store.NextId(u"REQ");
      store.Insert(u"REQ", id, {{u"RQ_FATHER_ID", u"1"}, {u"RQ_ORDER_ID", u"3"}, {u"RQ_NO_OF_SONS", u"0"},
                                {u"RQ_REQ_NAME", u"Login_1"}});
      store.Update(u"REQ", 1, u"RQ_NO_OF_SONS", u"3");
    });
    CFrec answer;
    answer.AddLong(u"ID", static_cast<LONG>(id));
    gateway::Answer reply = gateway::Answer().Text(answer.WriteText().Str());
    // The code goes as the signed decimal text of the failure HRESULT: 0x80040000 + 2055 is
    // -2147219449 in a 32-bit LONG. ProductErrorOf reports it as 2055 again.
    reply.code = std::u16string(CBstr(static_cast<LONG>(0x80040000u + 2055)).Str());
    reply.text = serverText;
    return reply;
  });
  VARIANT below = Long(1);
  CComPtr<IDispatch> added;
  EXPECT_EQ(ProductErrorOf(reqs_->AddItem(below, &added)), std::make_pair(2055u, serverText));
  EXPECT_FALSE(added);
  EXPECT_EQ(Stored(5, u"RQ_REQ_NAME"), u"Login_1");
  EXPECT_EQ(Read(father.get(), u"RQ_NO_OF_SONS"), u"3");
}

// A failure the server answers without a text hands out no answer: the
// caller's out text stays null.
TEST_F(ReqFactoryAtTheGateway, AFailedPostWithoutAnAnswerHandsOutNoText) {
  gateway_.Handle(u"PostReq", [](const gateway::GatewayRequest&) -> gateway::Reply {
    gateway::Answer reply;
    reply.code = std::u16string(CBstr(static_cast<LONG>(0x80040000u + 2055)).Str());
    reply.text = u"refused";
    return reply;
  });
  CComPtr<IDispatch> added;
  // With no id to read, the call ends with the factory's own 1421 and not the server's 2055,
  // unlike a failure that brings an answer along.
  EXPECT_EQ(ProductErrorOf(reqs_->AddItem(Long(1), &added)).first, 1421u);
  EXPECT_FALSE(added);
  // The out text is written even so: a caller's stale pointer goes.
  BSTR request = qv::AllocBstr(u"");
  // A pointer that is not null but points nowhere, so the null found after the call must have been
  // written by it. It may never be read or freed.
  BSTR answer = reinterpret_cast<BSTR>(static_cast<std::uintptr_t>(1));
  // Goes straight to the link below the factory, since AddItem does not show its caller this out
  // text.
  EXPECT_TRUE(FAILED(connectionObject_->Link()->PostReq(request, &answer)));
  EXPECT_EQ(answer, nullptr);
  SysFreeString(request);
}

TEST_F(ReqFactoryAtTheGateway, ListsAskForTheCalculatedColumns) {
  CComPtr<IList> all;
  BSTR none = qv::AllocBstr(u"");
  ASSERT_EQ(factory_->NewList(none, &all), S_OK);
  SysFreeString(none);
  const std::u16string sent = Sent(u"GetReqValue").back();
  EXPECT_EQ(EntryOf(sent, u"TEMPLATE"), u"0");
  // The flags are sent with an empty value. EntryOf gives "(none)" for an entry that is not there,
  // so comparing with the empty text proves that each one was sent.
  for (const char16_t* flag : {u"HAS_LINKAGE", u"HAS_TRACED_FROM", u"HAS_TRACED_TO", u"INCLUDE_RELATED_DATA"}) {
    EXPECT_EQ(EntryOf(sent, flag), u"") << qv::text::Utf16ToUtf8(flag);
  }
}

TEST_F(ReqFactoryAtTheGateway, SummaryStatusCountsEachStatusByItsExactName) {
  // Starts at 1.0 so that the 0.0 must have been written: before the first summary the factory
  // answers S_OK with the zero date.
  DATE before = 1.0;
  EXPECT_EQ(reqs_->get_CoverageAnalysisCalculationTime(&before), S_OK);
  EXPECT_EQ(before, 0.0);
  CComPtr<IList> cycles;
  ASSERT_EQ(CVariantList::CreateList(&cycles), S_OK);
  // The list of cycle ids goes to the server as one text joined by semicolons, here "3;8".
  cycles->Add(Long(3));
  cycles->Add(Long(8));
  BSTR ids = qv::AllocBstr(u"1");
  BSTR filter = qv::AllocBstr(u"");
  CComPtr<IList> summaries;
  ASSERT_EQ(reqs_->GetRequirementsSummaryStatus(ids, filter, cycles.get(), &summaries), S_OK);
  const std::u16string sent = Sent(u"GetRequirementsSummaryStatus").back();
  EXPECT_EQ(EntryOf(sent, u"IDS"), u"1");
  EXPECT_EQ(EntryOf(sent, u"CYCLES_IDS"), u"3;8");
  VARIANT item;
  VariantInit(&item);
  ASSERT_EQ(summaries->get_Item(1, &item), S_OK);
  CComPtr<IReqSummaryStatus> summary;
  ASSERT_EQ(item.pdispVal->QueryInterface(IReqSummaryStatus::kIid, reinterpret_cast<void**>(&summary)), S_OK);
  VariantClear(&item);
  // "passed" finds nothing beside "Passed", so case counts. A status without a count gives S_OK
  // and 0, not an error, and count starts at -1 to show that the 0 is written.
  const struct {
    const char16_t* status;
    LONG count;
  } counts[] = {{u"Failed", 2}, {u"Passed", 1}, {u"passed", 0}, {u"Blocked", 0}};
  for (const auto& c : counts) {
    BSTR name = qv::AllocBstr(c.status);
    LONG count = -1;
    EXPECT_EQ(summary->get_SummaryStatus(name, &count), S_OK);
    EXPECT_EQ(count, c.count) << qv::text::Utf16ToUtf8(c.status);
    SysFreeString(name);
  }
  LONG total = 0;
  LONG id = 0;
  EXPECT_EQ(summary->get_TotalSummaryNodes(&total), S_OK);
  EXPECT_EQ(summary->get_ReqID(&id), S_OK);
  // The total is the sum over the statuses: 2 failed and 1 passed make 3.
  EXPECT_EQ(total, 3);
  EXPECT_EQ(id, 1);
  DATE after = 0;
  reqs_->get_CoverageAnalysisCalculationTime(&after);
  // The factory took this time from the answer to the summary request, so it holds for the last
  // request made and not for one summary object.
  EXPECT_NE(after, 0.0);

  // A status the server counts twice keeps its last count; both count in
  // the total.
  gateway_.Handle(u"GetRequirementsSummaryStatus", [](const gateway::GatewayRequest&) -> gateway::Reply {
    // The answer is nested text: status records written one after the other, inside a result with
    // its requirement id, inside the outer answer with the calculation time.
    CFrec first;
    first.Add(u"STATUS", u"Passed");
    first.Add(u"COUNT", u"3");
    CFrec second;
    second.Add(u"STATUS", u"Passed");
    second.Add(u"COUNT", u"4");
    CFrec result;
    result.Add(u"ID", u"1");
    result.Add(u"SUMMARY_STATUS", first.WriteText().Str() + second.WriteText().Str());
    CFrec answer;
    answer.Add(u"LAST_CALCULATION_TIME", u"");
    answer.Add(u"SUMMARY_STATUS_RESULT", result.WriteText());
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  CComPtr<IList> again;
  // Without a list of cycles the CYCLES_IDS entry is still sent, but empty.
  ASSERT_EQ(reqs_->GetRequirementsSummaryStatus(ids, filter, nullptr, &again), S_OK);
  EXPECT_EQ(EntryOf(Sent(u"GetRequirementsSummaryStatus").back(), u"CYCLES_IDS"), u"");
  ASSERT_EQ(again->get_Item(1, &item), S_OK);
  CComPtr<IReqSummaryStatus> twice;
  ASSERT_EQ(item.pdispVal->QueryInterface(IReqSummaryStatus::kIid, reinterpret_cast<void**>(&twice)), S_OK);
  VariantClear(&item);
  BSTR passed = qv::AllocBstr(u"Passed");
  LONG count = 0;
  twice->get_SummaryStatus(passed, &count);
  twice->get_TotalSummaryNodes(&total);
  // For "Passed" the later 4 replaces the 3, while the total adds up both: 3 + 4 = 7.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(total, 7);
  // An empty calculation time is the zero date.
  reqs_->get_CoverageAnalysisCalculationTime(&after);
  EXPECT_EQ(after, 0.0);
  SysFreeString(passed);
  SysFreeString(ids);
  SysFreeString(filter);
}

TEST_F(ReqFactoryAtTheGateway, RequirementsByStatusAnswerNothingWhenNoneHasTheStatus) {
  BSTR filter = qv::AllocBstr(u"");
  // The status text is passed on as it stands, not split at the Or.
  BSTR blocked = qv::AllocBstr(u"Blocked Or Failed Later");
  // A raw pointer with a made-up value: the call must set it to null even when it answers S_FALSE.
  // A CComPtr could not hold this value, as it would call Release on it.
  IList* none = reinterpret_cast<IList*>(0x1);
  gateway_.Handle(u"GetRequirementsByStatus", [](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(u"");
  });
  EXPECT_EQ(reqs_->GetRequirementsByStatus(filter, blocked, nullptr, &none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(EntryOf(Sent(u"GetRequirementsByStatus").back(), u"STATUSES"), u"Blocked Or Failed Later");
  // With no ids in the answer there is nothing to load, so no second request for the requirements
  // follows.
  EXPECT_TRUE(Sent(u"GetReqValue").empty());
  SysFreeString(filter);
  SysFreeString(blocked);
}

TEST_F(ReqFactoryAtTheGateway, RefreshRouteAsksTheServerAndHandsOnItsRefusal) {
  EXPECT_EQ(reqs_->RefreshRoute(), S_OK);
  EXPECT_EQ(Sent(u"RefreshRoute").size(), 1u);
  // The inner cast to int makes the code negative, -2147220004, before it is widened; widened
  // directly it would stay 2147747292.
  gateway_.Serve(u"RefreshRoute", gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 1500)), u"Route refresh refused"));
  EXPECT_EQ(ProductErrorOf(reqs_->RefreshRoute()), std::make_pair(1500u, std::u16string(u"Route refresh refused")));
}

}  // namespace
}  // namespace qv::testing
