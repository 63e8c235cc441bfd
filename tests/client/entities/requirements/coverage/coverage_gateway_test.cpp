// Requirement coverage over real rows at the loopback gateway: new rows
// and the columns they let change, their posts, the lists of both sides,
// the cover requests of tests, instances and requirements with the counts
// their answers carry, removals and the summaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/idl/requirement_faces.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "tests/client/entities/requirements/coverage/coverage_fixture.h"
#include "tests/client/support/traced_methods.h"
#include "tests/client/support/variant_args.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::testing {
namespace {

// Expected where a column may not be set in the row's present state, and also when a stored row is
// posted with nothing changed.
constexpr HRESULT kReadOnly = ReqError(1304);

// Takes over the value: it is cleared here even when the put fails. That lets callers pass
// Text(...) inline, but they must not clear or use the same variant afterwards.
HRESULT PutField(IBaseField* item, const char16_t* field, VARIANT value) {
  BSTR name = qv::AllocBstr(field);
  const HRESULT hr = item->put_Field(name, value);
  SysFreeString(name);
  VariantClear(&value);
  return hr;
}

// Keeps the record's order, so comparing the result checks the sequence of the columns as well as
// their presence.
std::vector<std::u16string> NamesOf(const CFrec& record) {
  std::vector<std::u16string> names;
  for (int i = 0; i < record.GetCount(); ++i) names.push_back(record.GetNameAt(i).Str());
  return names;
}

using CoverageRows = CoverageAtTheGateway;

// The owner's columns are filled in by the factory, not by a put, so the row must still count as
// unmodified. The flag starts as VARIANT_TRUE so that a getter which leaves it alone fails the
// test.
TEST_F(CoverageRows, ANewRowStartsWithItsOwnerUnmodified) {
  CComPtr<ITestCoverage> byTest = NewCoverage(10, 12);
  ASSERT_TRUE(byTest);
  EXPECT_EQ(FieldOf(byTest.get(), u"RC_ENTITY_TYPE"), u"TEST");
  EXPECT_EQ(FieldOf(byTest.get(), u"RC_ENTITY_ID"), u"12");
  EXPECT_EQ(FieldOf(byTest.get(), u"RC_COVERAGE_MODE"), u"All Configurations");
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(byTest->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);

  CComPtr<ITestCoverage> byInstance = NewCoverage(12, 40);
  ASSERT_TRUE(byInstance);
  EXPECT_EQ(FieldOf(byInstance.get(), u"RC_ENTITY_TYPE"), u"TESTCYCL");
  EXPECT_EQ(FieldOf(byInstance.get(), u"RC_ENTITY_ID"), u"40");
  EXPECT_EQ(FieldOf(byInstance.get(), u"RC_COVERAGE_MODE"), u"");
  CComPtr<IDispatch> target;
  // The row leads back from its type and id to the automation object: TESTCYCL and 40 give
  // instance 40.
  EXPECT_EQ(byInstance->get_TargetEntity(&target), S_OK);
  EXPECT_EQ(FieldOf(target.get(), u"TC_TESTCYCL_ID"), u"40");

  CComPtr<ITestCoverage> byRequirement = NewCoverage(7, 2);
  ASSERT_TRUE(byRequirement);
  EXPECT_EQ(FieldOf(byRequirement.get(), u"RC_REQ_ID"), u"2");
}

// Runs a table of puts on three unposted rows. The side that owns a row fixes its own columns: a
// test's row refuses another entity, and a requirement's row refuses another requirement, while
// the opposite side stays open. The order of the cases matters, because the rows are shared and
// the accepted puts at the end remain in them.
TEST_F(CoverageRows, TheOwnerAndTheStoredRowDecideWhatMayChange) {
  CComPtr<ITestCoverage> byTest = NewCoverage(10, 12);
  CComPtr<ITestCoverage> byInstance = NewCoverage(12, 40);
  CComPtr<ITestCoverage> byRequirement = NewCoverage(7, 2);
  ASSERT_TRUE(byTest && byInstance && byRequirement);
  const struct {
    // Borrowed from the smart pointers above, which outlive the table. The values are owned by the
    // table until PutField frees them, so each case can run once.
    ITestCoverage* row;
    const char16_t* field;
    VARIANT value;
    HRESULT expected;
  } cases[] = {
      {byTest.get(), u"RC_REQ_ID", Long(0), ReqError(6001)},
      {byTest.get(), u"RC_REQ_ID", Text(u"x"), ReqError(6001)},
      {byTest.get(), u"RC_ENTITY_TYPE", Text(u"TESTCYCL"), kReadOnly},
      {byTest.get(), u"RC_ENTITY_ID", Long(13), kReadOnly},
      {byTest.get(), u"RC_ENTITY_NAME", Text(u"x"), kReadOnly},
      {byInstance.get(), u"RC_COVERAGE_MODE", Text(u"x"), kReadOnly},
      {byRequirement.get(), u"RC_REQ_ID", Long(4), kReadOnly},
      {byRequirement.get(), u"RC_ENTITY_TYPE", Text(u"BUG"), ReqError(5100)},
      {byRequirement.get(), u"RC_ENTITY_TYPE", Text(u"testcycl"), S_OK},
      {byRequirement.get(), u"RC_ENTITY_ID", Long(40), S_OK},
      {byTest.get(), u"RC_REQ_ID", Long(4), S_OK},
  };
  // Names the failing case in the message, since rows and fields repeat between cases.
  int index = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(PutField(c.row, c.field, c.value), c.expected) << "case " << index;
    ++index;
  }
  // A row's requirement is read from RC_REQ_ID: none set, none found.
  CComPtr<IDispatch> requirement;
  // No case sets the requirement of the instance's row, so the lookup has nothing to find. The
  // test's row got requirement 4 in the last case and therefore finds Logout.
  EXPECT_EQ(byInstance->get_RequirementEntity(&requirement), ReqError(1420));
  EXPECT_EQ(Description(), u"Item does not exist.");
  EXPECT_EQ(byTest->get_RequirementEntity(&requirement), S_OK);
  EXPECT_EQ(FieldOf(requirement.get(), u"RQ_REQ_NAME"), u"Logout");
}

// Follows one row through both kinds of post. While new it goes out as CoverReq; once the answer
// has given it an id, a post goes out as PostReqCover, and the mode is the column it still lets
// change.
TEST_F(CoverageRows, ANewRowIsCoveredOnceAndAStoredOneChangesOnlyItsMode) {
  CComPtr<ITestCoverage> row = NewCoverage(10, 12);
  ASSERT_TRUE(row);
  ASSERT_EQ(PutField(row.get(), u"RC_REQ_ID", Long(4)), S_OK);
  ASSERT_EQ(row->Post(), S_OK);
  const CFrec created = LastSent(u"CoverReq");
  EXPECT_EQ(created.Get(u"RC_REQ_ID"), u"4");
  EXPECT_EQ(created.Get(u"RC_ENTITY_TYPE"), u"TEST");
  EXPECT_EQ(created.Get(u"RC_ENTITY_ID"), u"12");
  VARIANT id;
  VariantInit(&id);
  // The id is known only after the post; it is the key for looking at the stored row itself rather
  // than at the client's copy.
  ASSERT_EQ(row->get_ID(&id), S_OK);
  const long long stored = id.lVal;
  EXPECT_EQ(requests_->Stored(u"REQ_COVER", stored, u"RC_REQ_ID"), u"4");

  // Stored: nothing but the mode to send.
  const std::size_t modePosts = Sent(u"PostReqCover").size();
  // Refused on the client's side: the number of PostReqCover requests must be the same before and
  // after.
  EXPECT_EQ(row->Post(), kReadOnly);
  EXPECT_EQ(Sent(u"PostReqCover").size(), modePosts);
  // The same put was accepted above while the row was new, so the refusal comes from its being
  // stored.
  EXPECT_EQ(PutField(row.get(), u"RC_REQ_ID", Long(2)), kReadOnly);
  ASSERT_EQ(PutField(row.get(), u"RC_COVERAGE_MODE", Text(u"Last Run")), S_OK);
  ASSERT_EQ(row->Post(), S_OK);
  EXPECT_EQ(requests_->Stored(u"REQ_COVER", stored, u"RC_COVERAGE_MODE"), u"Last Run");
}

// Separates two refusals: a key with a value gets its own error code, and a VT_EMPTY variant
// counts as a bad argument. Neither may create an item or reach the gateway.
TEST_F(CoverageRows, AddItemTakesOnlyANullKeyAndSendsNothingElse) {
  CComPtr<IBaseFactory> factory = CoverageOf(10, 12);
  ASSERT_TRUE(factory);
  const std::size_t before = Sent(u"CoverReq").size();
  // The loop variable is a copy that shares the string of the first value, so clearing the copy
  // frees that string exactly once.
  for (VARIANT data : {Text(u"4"), Long(4)}) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->AddItem(data, &item), static_cast<HRESULT>(0x80040503));
    EXPECT_FALSE(item);
    VariantClear(&data);
  }
  VARIANT empty;
  VariantInit(&empty);
  CComPtr<IDispatch> item;
  EXPECT_EQ(factory->AddItem(empty, &item), E_INVALIDARG);
  EXPECT_EQ(Sent(u"CoverReq").size(), before);
}

// The store holds a single row, yet the test's list and the requirement's list each wrap it in an
// object of their own, whose further fields come from the opposite side.
TEST_F(CoverageRows, OneRowSeenFromBothSidesIsTwoObjectsWithTheOtherSidesColumns) {
  Cover(2, 12, u"TEST");
  CComPtr<IBaseFactory> tests = CoverageOf(10, 12);
  CComPtr<IBaseFactory> requirements = CoverageOf(7, 2);
  ASSERT_TRUE(tests && requirements);
  CComPtr<IList> ofTest, ofRequirement;
  BSTR none = qv::AllocBstr(u"");
  ASSERT_EQ(tests->NewList(none, &ofTest), S_OK);
  ASSERT_EQ(requirements->NewList(none, &ofRequirement), S_OK);
  SysFreeString(none);
  // The requirement's list was fetched last, so this record is its request and not the test's: it
  // selects by RC_REQ_ID with the value 2.
  const CFrec listed = LastSent(u"GetCoverage");
  EXPECT_EQ(listed.Get(u"ID_FIELD"), u"RC_REQ_ID");
  EXPECT_EQ(listed.Get(u"RC_REQ_ID"), u"2");
  LONG count = 0;
  ASSERT_EQ(ofTest->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(ofRequirement->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  // List positions start at 1. The variants own the references in pdispVal, so these pointers are
  // usable until the VariantClear calls at the end.
  ASSERT_EQ(ofTest->get_Item(1, &a), S_OK);
  ASSERT_EQ(ofRequirement->get_Item(1, &b), S_OK);
  EXPECT_NE(a.pdispVal, b.pdispVal);
  // Reached from the test, the row answers for a field of the requirement it covers.
  EXPECT_EQ(FieldOf(a.pdispVal, u"RQ_REQ_NAME"), u"Login");
  CComPtr<ICoverageEntity> row;
  ASSERT_EQ(a.pdispVal->QueryInterface(ICoverageEntity::kIid, reinterpret_cast<void**>(&row)), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(row->get_CoverageType(&text), S_OK);
  EXPECT_EQ(qv::BstrView(text), u"TEST");
  // The next getter overwrites the pointer, so the string has to be freed first.
  SysFreeString(text);
  EXPECT_EQ(row->get_Name(&text), S_OK);
  EXPECT_EQ(qv::BstrView(text), u"Login test");
  SysFreeString(text);
  VariantClear(&a);
  VariantClear(&b);
}

// Goes through the ways of naming a requirement: refused arguments first, then an id as text, then
// a folder with everything below it. The refusals come first so that an empty list of CoverReq
// requests proves they were stopped before sending.
TEST_F(CoverageRows, ATestCoversByAnIdATextOrARecursivePath) {
  CComPtr<ICoverable> test;
  ASSERT_EQ(Entity(10, 12)->QueryInterface(ICoverable::kIid, reinterpret_cast<void**>(&test)), S_OK);
  VARIANT none;
  VariantInit(&none);
  // The requirement's cached object learns its count from the answer.
  CComPtr<IBaseField> login = Item(2);
  // Reading 0 first loads the count into the object, so the 1 expected later must have arrived
  // with the cover's answer.
  ASSERT_EQ(Read(login.get(), u"COVER_COUNT"), u"0");

  VARIANT date;
  VariantInit(&date);
  // A date is a number inside, but it is neither an id nor a text and has to be refused.
  date.vt = VT_DATE;
  date.date = 45000.0;
  const struct {
    VARIANT requirement;
    HRESULT expected;
    std::u16string description;
  } refused[] = {{Text(u"abc"), ReqError(1421), u"You cannot add coverage to the root requirement."},
                 {Text(u"-3"), E_INVALIDARG, u""},
                 {date, E_INVALIDARG, u""},
                 {Long(1), ReqError(1421), u"This requirement type does not support coverage."}};
  // The description is compared only where one is given; the two E_INVALIDARG cases leave it
  // unchecked.
  for (const auto& c : refused) {
    EXPECT_EQ(test->CoverRequirementEx(c.requirement, none, VARIANT_FALSE), c.expected);
    if (!c.description.empty()) {
      EXPECT_EQ(Description(), c.description);
    }
    // The table is const, so a copy is cleared. It shares the string with the table's entry, which
    // must not be used after this.
    VARIANT owned = c.requirement;
    VariantClear(&owned);
  }
  EXPECT_TRUE(Sent(u"CoverReq").empty());

  VARIANT two = Text(u"2");
  ASSERT_EQ(test->CoverRequirementEx(two, none, VARIANT_FALSE), S_OK);
  VariantClear(&two);
  const CFrec sent = LastSent(u"CoverReq");
  // Checks all thirteen columns in the order they are sent; adding or moving a column in the
  // request means changing this list.
  EXPECT_EQ(NamesOf(sent),
            (std::vector<std::u16string>{u"MAIN_TABLE", u"MAIN_COLUMN", u"RC_ENTITY_TYPE", u"RC_COVERAGE_MODE",
                                         u"TEST_CONFIGURATION_ID", u"TEST_CRITERION_ID", u"MAIN_ID", u"MAIN_RC_COLUMN",
                                         u"SECONDARY_TABLE", u"SECONDARY_COLUMN", u"SECONDARY_RC_COLUMN", u"FILTER",
                                         u"SECONDARY_ID"}));
  // The side that makes the call is the main one: here the test is MAIN and the requirement
  // SECONDARY. Requests made from a requirement turn this round.
  EXPECT_EQ(sent.Get(u"MAIN_ID"), u"12");
  EXPECT_EQ(sent.Get(u"SECONDARY_ID"), u"2");
  EXPECT_EQ(sent.Get(u"RC_COVERAGE_MODE"), u"All Configurations");
  EXPECT_EQ(sent.Get(u"TEST_CRITERION_ID"), u"-1");
  EXPECT_EQ(Read(login.get(), u"COVER_COUNT"), u"1");

  // Recursive: the path of Folder A (whose type has no direct coverage)
  // covers each requirement below it, each told its count.
  CComPtr<IBaseField> password = Item(3);
  // The same folder was refused above without the recursive flag. With it the type's lack of
  // direct coverage is no obstacle, since the sub-tree is meant.
  ASSERT_EQ(test->CoverRequirementEx(Long(1), none, VARIANT_TRUE), S_OK);
  EXPECT_EQ(LastSent(u"CoverReq").Get(u"RECURSIVE"), u"AAA");
  EXPECT_EQ(Read(password.get(), u"COVER_COUNT"), u"1");
  EXPECT_EQ(Read(Item(4).get(), u"COVER_COUNT"), u"1");
  EXPECT_EQ(FieldOf(Entity(10, 12).get(), u"TEST_COVER_COUNT"), u"4");
}

// Makes the same call from an instance. What differs is the main table and key column in the
// request and the name of the field that holds the count.
TEST_F(CoverageRows, AnInstanceCoversAndLearnsItsCount) {
  CComPtr<ICoverable> instance;
  ASSERT_EQ(Entity(12, 40)->QueryInterface(ICoverable::kIid, reinterpret_cast<void**>(&instance)), S_OK);
  VARIANT none;
  VariantInit(&none);
  ASSERT_EQ(instance->CoverRequirementEx(Long(4), none, VARIANT_FALSE), S_OK);
  const CFrec sent = LastSent(u"CoverReq");
  EXPECT_EQ(sent.Get(u"MAIN_TABLE"), u"TESTCYCL");
  EXPECT_EQ(sent.Get(u"MAIN_COLUMN"), u"TC_TESTCYCL_ID");
  EXPECT_EQ(sent.Get(u"RC_COVERAGE_MODE"), u"");
  EXPECT_EQ(FieldOf(Entity(12, 40).get(), u"TEST_INSTANCE_COVER_COUNT"), u"1");
  // The same factory every time.
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(instance->get_CoverageFactory(&first), S_OK);
  ASSERT_EQ(instance->get_CoverageFactory(&second), S_OK);
  // Compares the pointers, so an equal but separate factory would not pass.
  EXPECT_EQ(first.get(), second.get());
}

// Drives the requirement's older and newer cover methods one after another against the same
// requirement, so their effects add up in the store. Each request is looked at right after its
// call, because LastSent returns the latest one.
TEST_F(CoverageRows, TheRequirementsCoverMembersCoverRealRows) {
  CComPtr<IDispatch> entity = Entity(7, 2);
  CComPtr<IReq> requirement;
  CComPtr<ICoverableReq2> coverable;
  ASSERT_EQ(entity->QueryInterface(IReq::kIid, reinterpret_cast<void**>(&requirement)), S_OK);
  ASSERT_EQ(entity->QueryInterface(ICoverableReq2::kIid, reinterpret_cast<void**>(&coverable)), S_OK);
  LONG order = 0;
  ASSERT_EQ(requirement->AddCoverage(12, 0, &order), S_OK);
  // Asks whether the column is there at all: a cover of one test leaves it out, while the folder's
  // record below carries it.
  EXPECT_FALSE(LastSent(u"CoverReq").Exists(u"RECURSIVE"));
  ASSERT_EQ(requirement->AddCoverageEx(5, 0, &order), S_OK);
  CFrec sent = LastSent(u"CoverReq");
  EXPECT_EQ(NamesOf(sent), (std::vector<std::u16string>{u"RC_ENTITY_TYPE", u"SECONDARY_TABLE", u"SECONDARY_COLUMN",
                                                        u"TEST_CONFIGURATION_ID", u"TEST_CRITERION_ID",
                                                        u"RC_COVERAGE_MODE", u"SECONDARY_ID", u"RECURSIVE", u"FILTER",
                                                        u"MAIN_TABLE", u"MAIN_COLUMN", u"MAIN_ID", u"MAIN_RC_COLUMN",
                                                        u"SECONDARY_RC_COLUMN"}));
  EXPECT_EQ(sent.Get(u"SECONDARY_ID"), u"5");
  EXPECT_EQ(sent.Get(u"RECURSIVE"), u"");
  BSTR filter = qv::AllocBstr(u"");
  // The calls overlap on purpose. Folder 5 holds tests 12 and 13, and test set 7 holds instances
  // 40 and 41, so the seven covers up to the count name the same four entities repeatedly. A cover
  // that added a second row for a pair would push the count above 4.
  ASSERT_EQ(requirement->AddCoverageByFilter(5, 0, filter, &order), S_OK);
  ASSERT_EQ(coverable->AddTestToCoverage(13), S_OK);
  ASSERT_EQ(coverable->AddSubjectToCoverage(5, filter), S_OK);
  ASSERT_EQ(coverable->AddTestInstanceToCoverage(40), S_OK);
  EXPECT_EQ(LastSent(u"CoverReq").Get(u"SECONDARY_COLUMN"), u"TC_TESTCYCL_ID");
  ASSERT_EQ(coverable->AddTestsFromTestSetToCoverage(7, filter), S_OK);
  SysFreeString(filter);
  // Tests 12 and 13 once each, instances 40 and 41.
  EXPECT_EQ(Read(Item(2).get(), u"COVER_COUNT"), u"4");

  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(coverable->AddCriteriaToCoverage(empty), E_INVALIDARG);
  VARIANT criteria = NumbersArg({3, 5});
  EXPECT_EQ(coverable->AddCriteriaToCoverage(criteria), S_OK);
  VariantClear(&criteria);
  sent = LastSent(u"CoverReq");
  // Several criteria travel as one comma-separated value, 3 and 5 as "3,5". They take the place of
  // a single entity, and SECONDARY_ID goes out as -1.
  EXPECT_EQ(sent.Get(u"TEST_CRITERION_ID"), u"3,5");
  EXPECT_EQ(sent.Get(u"TEST_CONFIGURATION_ID"), u"");
  EXPECT_EQ(sent.Get(u"SECONDARY_ID"), u"-1");

  // A requirement whose type has no direct coverage, and the root.
  CComPtr<ICoverableReq2> folder;
  ASSERT_EQ(Entity(7, 1)->QueryInterface(ICoverableReq2::kIid, reinterpret_cast<void**>(&folder)), S_OK);
  // The folder, requirement 1, is refused with the same code and text as when a test tried to
  // cover it directly.
  EXPECT_EQ(folder->AddTestToCoverage(12), ReqError(1421));
  EXPECT_EQ(Description(), u"This requirement type does not support coverage.");
}

// Here the refusal comes from the gateway, so the request's failure has to travel back through the
// client to the caller.
TEST_F(CoverageRows, TheGatewayRefusesACoverTheUserMayNotMake) {
  requests_->SetCoverPermitted(false);
  CComPtr<ICoverableReq2> coverable;
  ASSERT_EQ(Entity(7, 2)->QueryInterface(ICoverableReq2::kIid, reinterpret_cast<void**>(&coverable)), S_OK);
  // Accepts any failure code: the point is that the refusal isn't swallowed and that the count
  // stays at 0.
  EXPECT_TRUE(FAILED(coverable->AddTestToCoverage(12)));
  EXPECT_EQ(Read(Item(2).get(), u"COVER_COUNT"), u"0");
}

// Removes two of three rows through the test's factory. The requirement and test objects are
// fetched beforehand and kept, so their new counts have to be passed on to them. Login goes from 1
// to 0, Logout from 2 to 1, as the row of test 13 stays, and test 12 from 2 to 0.
TEST_F(CoverageRows, ARemovalTellsEachRequirementAndTestItsCount) {
  const long long first = Cover(2, 12, u"TEST");
  const long long second = Cover(4, 12, u"TEST");
  Cover(4, 13, u"TEST");
  CComPtr<IBaseField> login = Item(2);
  CComPtr<IBaseField> logout = Item(4);
  CComPtr<IDispatch> test = Entity(10, 12);
  CComPtr<IBaseFactory> factory = CoverageOf(10, 12);
  ASSERT_TRUE(factory);
  // Automation ids are 32-bit LONGs while the store's ids are long long, hence the casts.
  VARIANT ids = NumbersArg({static_cast<LONG>(first), static_cast<LONG>(second)});
  ASSERT_EQ(factory->RemoveItem(ids), S_OK);
  VariantClear(&ids);
  EXPECT_EQ(LastSent(u"RemoveReqCover").Get(u"IDS").Str(), gateway::Decimal(first) + u"," + gateway::Decimal(second));
  EXPECT_EQ(Read(login.get(), u"COVER_COUNT"), u"0");
  EXPECT_EQ(Read(logout.get(), u"COVER_COUNT"), u"1");
  EXPECT_EQ(FieldOf(test.get(), u"TEST_COVER_COUNT"), u"0");
}

// The one row covers Password (3), but the factory belongs to Login (2) above it. The list and the
// summary can therefore show the row only by taking in the sub-tree.
TEST_F(CoverageRows, TheRequirementSideListsFullCoverageAndSummaries) {
  Cover(3, 12, u"TEST");
  CComPtr<IBaseFactory> factory = CoverageOf(7, 2);
  CComPtr<IReqCoverageFactory> full;
  ASSERT_EQ(factory->QueryInterface(IReqCoverageFactory::kIid, reinterpret_cast<void**>(&full)), S_OK);
  VARIANT_BOOL flag = VARIANT_TRUE;
  // VARIANT_TRUE is -1, so a plain 1 is not taken as true and the flag must read back as false. It
  // starts as VARIANT_TRUE so that an untouched output would be noticed.
  ASSERT_EQ(full->put_FullCoverage(1), S_OK);
  ASSERT_EQ(full->get_FullCoverage(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  ASSERT_EQ(full->put_FullCoverage(VARIANT_TRUE), S_OK);
  CComPtr<IList> list;
  BSTR none = qv::AllocBstr(u"");
  ASSERT_EQ(factory->NewList(none, &list), S_OK);
  // Full coverage sends the requirement's own path, AAAAAB. Password's path AAAAABAAA begins with
  // it, which gives the single row counted below.
  EXPECT_EQ(LastSent(u"GetCoverage").Get(u"RECURSIVE"), u"AAAAAB");
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);

  CComPtr<IReqCoverageInformation2> information;
  ASSERT_EQ(factory->QueryInterface(IReqCoverageInformation2::kIid, reinterpret_cast<void**>(&information)), S_OK);
  VARIANT summary;
  VariantInit(&summary);
  ASSERT_EQ(information->GetCoverageEntitiesSummary(none, nullptr, &summary), S_OK);
  // Freed only now because the summary call above uses the same filter string as the list.
  SysFreeString(none);
  ASSERT_EQ(summary.vt, VT_ARRAY | VT_VARIANT);
  LONG upper = -1;
  SafeArrayGetUBound(summary.parray, 1, &upper);
  // An upper bound of 1 from a lower bound of 0 means two rows: the headings, then one line for
  // the status Passed, which Cover gives its row.
  ASSERT_EQ(upper, 1);
  const std::vector<std::vector<std::u16string>> expected{{u"STATUS", u"COUNT"}, {u"Passed", u"1"}};
  for (LONG i = 0; i <= upper; ++i) {
    VARIANT element;
    VariantInit(&element);
    // SafeArrayGetElement hands out a copy with its own reference, so each element is cleared
    // apart from the array.
    ASSERT_EQ(SafeArrayGetElement(summary.parray, &i, &element), S_OK);
    CComPtr<IList> row;
    ASSERT_EQ(element.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&row)), S_OK);
    std::vector<std::u16string> texts;
    LONG items = 0;
    row->get_Count(&items);
    // The inner lists count from 1, unlike the array around them.
    for (LONG k = 1; k <= items; ++k) {
      VARIANT text;
      VariantInit(&text);
      row->get_Item(k, &text);
      // Turning each cell into text lets the numeric count be compared as "1" beside the status.
      texts.push_back(CBstr::FromVariant(text));
      VariantClear(&text);
    }
    EXPECT_EQ(texts, expected[static_cast<std::size_t>(i)]);
    VariantClear(&element);
  }
  VariantClear(&summary);
}

// The automation object over the real row: Undo and Refresh give a new
// row its owner's fields back, each traced under its own name; every
// generic face is the row's own for error information, no other is.
TEST_F(CoverageRows, TheWrapperGivesANewRowItsOwnerBackAndAnswersForItsFaces) {
  // The row is never posted, so Undo and Refresh have no stored values to return to, just those
  // its owner gave it.
  CComPtr<ITestCoverage> row = NewCoverage(10, 12);
  ASSERT_TRUE(row);
  struct Case {
    const char16_t* member;
    HRESULT (ITestCoverage::*call)();
  };
  // The same row serves both rounds, which works because each call leaves it as new as it was
  // before.
  for (const Case& c : {Case{u"Undo", &ITestCoverage::Undo}, Case{u"Refresh", &ITestCoverage::Refresh}}) {
    SCOPED_TRACE(c.call == &ITestCoverage::Undo ? "Undo" : "Refresh");
    // Gives the call something to discard; without a change, the unmodified flag at the end would
    // prove nothing.
    ASSERT_EQ(PutField(row.get(), u"RC_REQ_ID", Long(4)), S_OK);
    HRESULT hr = E_FAIL;
    const std::vector<std::u16string> traced = TracedMethods([&] { hr = (row.get()->*c.call)(); });
    EXPECT_TRUE(SUCCEEDED(hr));
    ASSERT_FALSE(traced.empty());
    // The first name traced must be that of the member called; names of inner calls may follow it.
    EXPECT_EQ(traced.front(), c.member);
    EXPECT_EQ(FieldOf(row.get(), u"RC_ENTITY_TYPE"), u"TEST");
    EXPECT_EQ(FieldOf(row.get(), u"RC_ENTITY_ID"), u"12");
    EXPECT_EQ(FieldOf(row.get(), u"RC_COVERAGE_MODE"), u"All Configurations");
    VARIANT_BOOL modified = VARIANT_TRUE;
    EXPECT_EQ(row->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_FALSE);
  }

  // The results of the two calls are ignored, as only the names they trace matter here.
  const std::vector<std::u16string> locks = TracedMethods([&] {
    VARIANT_BOOL flag = VARIANT_FALSE;
    row->get_IsLocked(&flag);
    row->LockObject(&flag);
  });
  ASSERT_GE(locks.size(), 2U);
  EXPECT_EQ(locks.front(), u"_get_IsLocked");
  // Searched for rather than expected in second place, so calls traced in between do no harm.
  EXPECT_NE(std::find(locks.begin(), locks.end(), u"_LockObject"), locks.end());

  CComPtr<ISupportErrorInfo> info;
  ASSERT_EQ(row->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  for (const IID* face : {&ITestCoverage::kIid, &ICoverageEntity::kIid, &IBaseField::kIid, &IObjectLockingSupport2::kIid,
                          &IID__IBaseField, &IBaseField2::kIid, &IBaseField3::kIid, &IBaseField4::kIid}) {
    // S_FALSE also passes SUCCEEDED, so the exact code is compared here and in the two negative
    // checks below.
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(*face), S_OK);
  }
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IBaseFieldEx::kIid), S_FALSE);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IList::kIid), S_FALSE);
}

// An array of the objects given, as a client hands requirements over.
VARIANT Objects(const std::vector<IDispatch*>& objects) {
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  // The caller owns the array and releases it, with the references inside, through VariantClear.
  array.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(objects.size()));
  for (LONG i = 0; i < static_cast<LONG>(objects.size()); ++i) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    // The pointer is borrowed. SafeArrayPutElement stores a copy with a reference of its own, so
    // clearing this variant would release a reference that belongs to the caller.
    value.pdispVal = objects[static_cast<std::size_t>(i)];
    SafeArrayPutElement(array.parray, &i, &value);
  }
  return array;
}

// Removes by requirement instead of by coverage row id, so the request carries the joined
// requirement ids "2,4" and the test's id. The row of test 13 on requirement 4 must survive, which
// is why Logout still counts 1.
TEST_F(CoverageRows, ATestRemovesItsCoverageOfSeveralRequirementsInOneRequest) {
  Cover(2, 12, u"TEST");
  Cover(4, 12, u"TEST");
  Cover(4, 13, u"TEST");
  CComPtr<IBaseField> login = Item(2);
  CComPtr<IBaseField> logout = Item(4);
  CComPtr<ITest3> test;
  ASSERT_EQ(Entity(10, 12)->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)), S_OK);
  VARIANT both = Objects({login.get(), logout.get()});
  ASSERT_EQ(test->RemoveCoverage(both), S_OK);
  VariantClear(&both);
  // Two requirements must not turn into two requests.
  ASSERT_EQ(Sent(u"RemoveReqCover").size(), 1u);
  const CFrec sent = LastSent(u"RemoveReqCover");
  EXPECT_EQ(NamesOf(sent), (std::vector<std::u16string>{u"REQ", u"ID", u"TESTID"}));
  EXPECT_EQ(sent.Get(u"REQ").Str(), u"N");
  EXPECT_EQ(sent.Get(u"ID").Str(), u"2,4");
  EXPECT_EQ(sent.Get(u"TESTID").Str(), u"12");
  // The requirements and the test hear their new counts.
  EXPECT_EQ(Read(login.get(), u"COVER_COUNT"), u"0");
  EXPECT_EQ(Read(logout.get(), u"COVER_COUNT"), u"1");
  EXPECT_EQ(FieldOf(test.get(), u"TEST_COVER_COUNT"), u"0");
}

// Three refusals in turn: an object of the wrong kind, no argument, and a requirement that the
// customization's check turns down. The request count and the stored row are examined once at the
// end, so they speak for all three.
TEST_F(CoverageRows, ARemovalOfCoverageSendsNothingForWhatIsNoRequirement) {
  const long long kept = Cover(2, 12, u"TEST");
  CComPtr<ITest3> test;
  ASSERT_EQ(Entity(10, 12)->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)), S_OK);
  // A genuine automation object, but a test: the kind of the object is what gets refused, not a
  // broken pointer.
  CComPtr<IDispatch> other = Entity(10, 13);
  VARIANT notARequirement = Objects({other.get()});
  EXPECT_EQ(test->RemoveCoverage(notARequirement), ReqError(1283));
  EXPECT_EQ(Description(), u"Invalid object has been passed.");
  VariantClear(&notARequirement);
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(test->RemoveCoverage(empty), E_INVALIDARG);
  // Set after the first two calls so that it bears on the last one alone. The code chosen here
  // must come back unchanged from RemoveCoverage, which shows that the check was reached.
  customization_->failing = "CheckCanRemoveItem";
  customization_->failOn = ReqError(1421);
  VARIANT one = Long(2);
  EXPECT_EQ(test->RemoveCoverage(one), ReqError(1421));
  EXPECT_TRUE(Sent(u"RemoveReqCover").empty());
  EXPECT_EQ(requests_->Stored(u"REQ_COVER", kept, u"RC_REQ_ID"), u"2");
}

// Reads the list twice and stores another row between the rounds. The row of requirement 3 with
// test 13 is there from the start and must not appear in the first round, as it belongs to another
// test.
TEST_F(CoverageRows, TheCoverListIsReadAfreshInOneRequest) {
  Cover(2, 12, u"TEST");
  Cover(4, 12, u"TEST");
  Cover(3, 13, u"TEST");
  CComPtr<ITest3> test;
  ASSERT_EQ(Entity(10, 12)->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)), S_OK);
  // The second round adds requirement 3, placed between 2 and 4 although its row was stored last.
  const std::vector<std::u16string> expected[] = {{u"2", u"4"}, {u"2", u"3", u"4"}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::size_t before = Sent(u"GetReqValue").size();
    CComPtr<IList> list;
    // The description is fetched only if the assertion fails, since the streamed part isn't
    // evaluated otherwise.
    ASSERT_EQ(test->GetCoverList(&list), S_OK) << qv::text::Utf16ToUtf8(Description());
    LONG count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    std::vector<std::u16string> ids;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<IBaseField> requirement;
      // An entry that isn't an object leaves its id unset, so it shows up as a difference in the
      // comparison and no null pointer is called.
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&requirement));
      }
      VARIANT id;
      VariantInit(&id);
      if (requirement) requirement->get_ID(&id);
      ids.push_back(CBstr::FromVariant(id));
      VariantClear(&id);
      VariantClear(&item);
    }
    EXPECT_EQ(ids, expected[round]);
    // Never from the list cache: one request each time.
    EXPECT_EQ(Sent(u"GetReqValue").size(), before + 1);
    // Written straight to the store, so the client isn't told of it; the next round can learn of
    // it only by asking the gateway again.
    Cover(3, 12, u"TEST");
  }
}

}  // namespace
}  // namespace qv::testing
