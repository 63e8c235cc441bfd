// Runs at the loopback gateway: the factory a test instance hands out and
// the connection's, the run made on the server and the virtual run, the
// cancellation of a run just created, the owner ids of the requests, the
// copies of steps, the step parameters, the removal, the last run, the
// automation object's columns, and the file storage's parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/entities/cache_paths.h"
#include "client/core/link/login_info.h"
#include "client/core/link/remote_context.h"
#include "client/core/text/value_text.h"
#include "platform/text/utf.h"
#include "client/core/values/date_conversions.h"
#include "client/idl/list.h"
#include "tests/client/entities/test_lab/runs/runs_fixture.h"
#include "tests/client/entities/test_lab/test_instances/parameter_values_fixture.h"
#include "tests/client/support/fake_asset_paths.h"
#include "tests/client/support/recording_storage.h"

namespace qv::testing {
namespace {

using Runs = RunsAtTheGateway;

// A BSTR argument, freed after the call.
class Bstr {
 public:
  explicit Bstr(const char16_t* text) : text_(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(text_); }
  // A copy would free the same BSTR twice.
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return text_; }  // NOLINT(google-explicit-constructor): passed where a BSTR goes

 private:
  BSTR text_;
};

// Puts a product code into the 0x80040000 range: 6100 is 0x17D4, so Product(6100) is 0x800417D4.
// The sum is made unsigned because the value does not fit a positive HRESULT.
constexpr HRESULT Product(LONG code) { return static_cast<HRESULT>(0x80040000u + static_cast<ULONG>(code)); }

// Follows one run from AddItem to CancelRun and checks both sides each time: the request the
// client sent and the row the gateway holds afterwards.
TEST_F(Runs, AddItemWithANameCreatesTheRunOnTheServerAndItMayBeCancelledOnce) {
  CComPtr<IRunFactory> runs = RunsOf(40);
  ASSERT_TRUE(runs);
  // The log is cleared right before the call under test, so that the requests read afterwards are
  // those of this call and not of the fixture's preparation.
  gateway_.Log().Clear();
  VARIANT name = TextArg(u"R1");
  CComPtr<IDispatch> item;
  ASSERT_EQ(runs->AddItem(name, &item), S_OK);
  VariantClear(&name);
  const CFrec sent = LastSent(u"PostRun");
  // With a bare name the client fills in LOCATION and TESTER itself, location first. The next test
  // shows the other order, when the caller gives both.
  EXPECT_EQ(Names(sent), (std::vector<std::u16string>{u"TESTKEY", u"TESTSET", u"TEST_INSTANCE", u"NAME", u"LOCATION",
                                                      u"TESTER", u"NEW_VALUES"}));
  EXPECT_EQ(sent.Get(u"TESTKEY"), u"12");
  EXPECT_EQ(sent.Get(u"TESTSET"), u"7");
  EXPECT_EQ(sent.Get(u"TEST_INSTANCE"), u"40");
  EXPECT_EQ(sent.Get(u"NAME"), u"R1");
  EXPECT_EQ(sent.Get(u"LOCATION"), u"<N/A>");
  EXPECT_EQ(sent.Get(u"TESTER").Str(), UserName());
  // NEW_VALUES is a record inside the record: its text goes into a CFrec of its own and is parsed
  // by ReadRecord before its entries are looked up.
  CFrec machine(sent.Get(u"NEW_VALUES"));
  machine.ReadRecord();
  EXPECT_TRUE(machine.Exists(u"RN_OS_NAME"));

  CComPtr<IRun5> run = AsRun(item.get());
  ASSERT_TRUE(run);
  BSTR text = nullptr;
  ASSERT_EQ(run->get_Name(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"R1");
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(run->get_ID(&id), S_OK);
  // The ID comes as a VARIANT. It is turned into text and then into a number, because Stored looks
  // a row up by its numeric key.
  const long long runId = StrToLong(CBstr(CBstr::FromVariant(id)).View());
  VariantClear(&id);
  // The owner column holds the instance's ID, 40, which the request carried as TEST_INSTANCE.
  EXPECT_EQ(requests_->Stored(u"RUN", runId, u"RN_TESTCYCL_ID"), u"40");

  // A status changed here but not posted does not stop the cancellation.
  ASSERT_EQ(run->put_Status(Bstr(u"Passed")), S_OK) << qv::text::Utf16ToUtf8(Description());
  gateway_.Log().Clear();
  ASSERT_EQ(run->CancelRun(), S_OK);
  const CFrec removal = LastSent(u"DeleteRun");
  EXPECT_EQ(Names(removal), (std::vector<std::u16string>{u"TESTSET", u"TESTKEY", u"TEST_INSTANCE", u"IDS"}));
  // IDS holds the one run's ID, although its name allows for more.
  EXPECT_EQ(removal.Get(u"IDS"), CBstr(static_cast<LONG>(runId)));
  // Stored answers this text for a row that is not there, so the run is gone from the server and
  // not merely from the client.
  EXPECT_EQ(requests_->Stored(u"RUN", runId, u"RN_RUN_NAME"), u"(no row)");
  // Once: the run is no longer one the client has just created.
  EXPECT_EQ(run->CancelRun(), Product(6100));
}

// The accepted array is tried first, then the refused forms of item data, and last the
// connection's factory, which refuses even a good name.
TEST_F(Runs, ItemDataIsANameOrOneToThreeTexts) {
  CComPtr<IRunFactory> runs = RunsOf(40);
  ASSERT_TRUE(runs);
  // Name, tester and location, in that order.
  VARIANT three = Texts({u"R3", u"carol", u"lab\\R3"});
  CComPtr<IDispatch> item;
  ASSERT_EQ(runs->AddItem(three, &item), S_OK);
  VariantClear(&three);
  const CFrec sent = LastSent(u"PostRun");
  // Given by the caller, TESTER comes before LOCATION, as in the array. NEW_VALUES still closes
  // the record.
  EXPECT_EQ(Names(sent), (std::vector<std::u16string>{u"TESTKEY", u"TESTSET", u"TEST_INSTANCE", u"NAME", u"TESTER",
                                                      u"LOCATION", u"NEW_VALUES"}));
  EXPECT_EQ(sent.Get(u"TESTER"), u"carol");
  EXPECT_EQ(sent.Get(u"LOCATION"), u"lab\\R3");

  struct Case {
    const char* what;
    VARIANT data;
    HRESULT expected;
    std::u16string description;
  };
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 5;
  // VT_DISPATCH is 9 and VT_BSTR is 8, so a test of the bit alone (9 & 8 = 8) would take an object
  // for a text. The pointer is borrowed from item without AddRef, hence this VARIANT must never be
  // cleared.
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = item.get();
  VARIANT mixed;
  VariantInit(&mixed);
  mixed.vt = VT_ARRAY | VT_VARIANT;
  mixed.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  {
    LONG at = 0;
    VARIANT first = TextArg(u"R4");
    SafeArrayPutElement(mixed.parray, &at, &first);
    VariantClear(&first);
    at = 1;
    // The array takes its own reference to the object, which clearing mixed gives back later.
    SafeArrayPutElement(mixed.parray, &at, &object);
  }
  VARIANT empty;
  VariantInit(&empty);
  // The cases hold plain bitwise copies of the VARIANTs. An array is thus shared between a case
  // and its local, and must be cleared through one of them, not both.
  std::vector<Case> cases = {
      {"four texts", Texts({u"a", u"b", u"c", u"d"}), Product(1541), u"Wrong number of array elements."},
      {"no texts", Texts({}), Product(1541), u"Wrong number of array elements."},
      {"a number", number, E_INVALIDARG, u""},
      // An object carries the text bit of its type but is no name.
      {"an object", object, E_INVALIDARG, u""},
      {"an object among the texts", mixed, E_INVALIDARG, u""},
      {"nothing", empty, E_INVALIDARG, u""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    gateway_.Log().Clear();
    CComPtr<IDispatch> refused;
    // Besides the code, each refusal must leave the out pointer empty and send no PostRun: the
    // data is checked before anything reaches the server.
    EXPECT_EQ(runs->AddItem(c.data, &refused), c.expected);
    EXPECT_FALSE(refused);
    if (!c.description.empty()) {
      EXPECT_EQ(Description(), c.description);
    }
    EXPECT_TRUE(Sent(u"PostRun").empty());
  }
  // The two arrays made inside the list have no local, so they are cleared through their cases;
  // mixed is cleared through its local. The number and the empty VARIANT own nothing.
  VariantClear(&cases[0].data);
  VariantClear(&cases[1].data);
  VariantClear(&mixed);

  // The connection's factory adds no run.
  CComPtr<IRunFactory> global = GlobalRuns();
  ASSERT_TRUE(global);
  VARIANT name = TextArg(u"R5");
  CComPtr<IDispatch> none;
  // The name is valid here, so the refusal comes from the factory having no test instance to add
  // the run to.
  EXPECT_EQ(global->AddItem(name, &none), Product(1002));
  EXPECT_EQ(Description(), u"Can not add run to global RunFactory.");
  VariantClear(&name);
}

// A virtual run lives on the client until Post. The test reads its defaults, tries an invalid
// owner and a post without a name, then names it, posts it and sees it turn into a real run.
TEST_F(Runs, AVirtualRunTakesTheDefaultsAndNeedsANameToBePosted) {
  CComPtr<IRunFactory> runs = RunsOf(40);
  ASSERT_TRUE(runs);
  gateway_.Log().Clear();
  VARIANT null;
  VariantInit(&null);
  // VT_NULL asks for a virtual run, while VT_EMPTY is refused as bad item data in the test above.
  // The two must not be treated alike.
  null.vt = VT_NULL;
  CComPtr<IDispatch> item;
  ASSERT_EQ(runs->AddItem(null, &item), S_OK) << qv::text::Utf16ToUtf8(Description());
  EXPECT_TRUE(Sent(u"PostRun").empty());
  CComPtr<IRun5> run = AsRun(item.get());
  ASSERT_TRUE(run);
  BSTR text = nullptr;
  ASSERT_EQ(run->get_Status(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"No Run");
  ASSERT_EQ(run->get_ResultLocation(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"<N/A>");
  LONG number = 0;
  // The owner is known before any post: the run takes test 12 from the instance whose factory made
  // it.
  ASSERT_EQ(run->get_TestId(&number), S_OK);
  EXPECT_EQ(number, 12);

  // An owner id of a virtual run is checked: the test set may be 0, the
  // test not.
  VARIANT zero;
  VariantInit(&zero);
  zero.vt = VT_I4;
  zero.lVal = 0;
  EXPECT_EQ(run->put_Field(Bstr(u"RN_TEST_ID"), zero), Product(6001));
  EXPECT_EQ(Description(), u"Invalid key value.");

  // The missing name is found on the client, so the post fails with the column's name in the text
  // and nothing is sent. The run remains usable: the same object is posted below.
  EXPECT_EQ(run->Post(), Product(1307));
  EXPECT_EQ(Description(), u"Required field <RN_RUN_NAME> can not be empty or SPACE filled.");
  EXPECT_TRUE(Sent(u"PostRun").empty());

  ASSERT_EQ(run->put_Name(Bstr(u"Manual")), S_OK) << qv::text::Utf16ToUtf8(Description());
  ASSERT_EQ(run->Post(), S_OK);
  const CFrec sent = LastSent(u"PostRun");
  EXPECT_EQ(sent.Get(u"LOCATION"), u"<N/A>");
  EXPECT_EQ(sent.Get(u"TESTKEY"), u"12");
  EXPECT_EQ(sent.Get(u"TESTSET"), u"7");
  EXPECT_EQ(sent.Get(u"TEST_INSTANCE"), u"40");
  EXPECT_EQ(sent.Get(u"NAME"), u"Manual");
  EXPECT_EQ(sent.Get(u"TESTER").Str(), UserName());
  // The request of a posted virtual run carries METHOD, which the record sent by AddItem with a
  // name does not have.
  EXPECT_EQ(sent.Get(u"METHOD"), u"CREATE");
  CFrec changed(sent.Get(u"NEW_VALUES"));
  changed.ReadRecord();
  // The location travels as the LOCATION entry alone and is not repeated among the changed
  // columns.
  EXPECT_FALSE(changed.Exists(u"RN_PATH"));
  EXPECT_TRUE(changed.Exists(u"RN_OS_NAME"));
  VARIANT_BOOL isVirtual = VARIANT_TRUE;
  // The variable starts as VARIANT_TRUE, so the check below passes only if the getter really
  // writes VARIANT_FALSE.
  ASSERT_EQ(run->get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_FALSE);
  // Posted by the client, not created by AddItem: no cancellation.
  EXPECT_EQ(run->CancelRun(), Product(6100));
}

// Run 70 existed before the client connected, so it covers what differs from a run just added: its
// owners are read from the row, it can't be cancelled, and its location is fixed.
TEST_F(Runs, AFetchedRunNamesItsOwnersAndIsNeverCancelled) {
  CComPtr<IRunFactory> global = GlobalRuns();
  ASSERT_TRUE(global);
  gateway_.Log().Clear();
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 70;
  CComPtr<IDispatch> item;
  ASSERT_EQ(global->get_Item(key, &item), S_OK);
  CComPtr<IRun5> run = AsRun(item.get());
  ASSERT_TRUE(run);
  // The three id columns are three different members.
  LONG testSet = 0;
  LONG instanceId = 0;
  LONG instanceNumber = 0;
  ASSERT_EQ(run->get_TestSetID(&testSet), S_OK);
  ASSERT_EQ(run->get_TestInstanceID(&instanceId), S_OK);
  ASSERT_EQ(run->get_TestInstance(&instanceNumber), S_OK);
  EXPECT_EQ(testSet, 7);
  EXPECT_EQ(instanceId, 40);
  EXPECT_EQ(instanceNumber, 3);
  // Reading names the test TESTID, whereas posting and deleting name it TESTKEY. The absence of
  // TESTKEY is checked so that the two are not mixed up.
  const CFrec read = LastSent(u"GetRunValue");
  EXPECT_TRUE(read.Exists(u"TESTID"));
  EXPECT_FALSE(read.Exists(u"TESTKEY"));
  EXPECT_TRUE(read.Exists(u"HAS_LINKAGE"));

  EXPECT_EQ(run->CancelRun(), Product(6100));
  EXPECT_EQ(Description(), u"You do not have the required permissions to execute this action.");
  // The refusal is the client's own: no DeleteRun goes out.
  EXPECT_TRUE(Sent(u"DeleteRun").empty());

  // The server chose the location: a posted run keeps it.
  VARIANT elsewhere = TextArg(u"..\\elsewhere");
  // The attempt must leave the location as it was; the post further down still sends repo\R70.
  EXPECT_EQ(run->put_Field(Bstr(u"RN_PATH"), elsewhere), Product(11112));
  VariantClear(&elsewhere);

  // The post of a posted run: the location as LOCATION, the owners before
  // the base's keys.
  ASSERT_EQ(run->put_Name(Bstr(u"Renamed")), S_OK) << qv::text::Utf16ToUtf8(Description());
  gateway_.Log().Clear();
  ASSERT_EQ(run->Post(), S_OK);
  const CFrec post = LastSent(u"PostRun");
  const std::vector<std::u16string> names = Names(post);
  // Guards the range below, which reads four names. Asking for five also makes sure that something
  // follows the owners.
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.begin() + 4),
            (std::vector<std::u16string>{u"LOCATION", u"TESTKEY", u"TESTSET", u"TEST_INSTANCE"}));
  EXPECT_EQ(post.Get(u"LOCATION"), u"repo\\R70");
  EXPECT_EQ(requests_->Stored(u"RUN", 70, u"RN_RUN_NAME"), u"Renamed");
}

// Run 71 belongs to instance 41 of the same test and test set, so only a filter by instance can
// tell it from run 70.
TEST_F(Runs, TheInstancesFactoryListsItsRunsAndAnswersTheLastRun) {
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"RUN", 71, {{u"RN_CYCLE_ID", u"7"}, {u"RN_TESTCYCL_ID", u"41"}, {u"RN_TEST_ID", u"12"},
                              {u"RN_RUN_NAME", u"Other instance"}, {u"RN_STATUS", u"Failed"}, {u"RN_DRAFT", u"N"},
                              {u"RN_RUN_VER_STAMP", u"1"}});
  });
  CComPtr<IRunFactory> runs = RunsOf(40);
  ASSERT_TRUE(runs);
  gateway_.Log().Clear();
  CComPtr<IList> list;
  ASSERT_EQ(runs->NewList(Bstr(u""), &list), S_OK) << qv::text::Utf16ToUtf8(Description());
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  // One run and not two: run 71 is left out although its test and test set match.
  EXPECT_EQ(count, 1);
  const CFrec asked = LastSent(u"GetRunValue");
  EXPECT_EQ(asked.Get(u"TESTSET"), u"7");
  EXPECT_EQ(asked.Get(u"TESTID"), u"12");
  EXPECT_EQ(asked.Get(u"TEST_INSTANCE"), u"40");

  // The connection's factory names no owner.
  gateway_.Log().Clear();
  CComPtr<IList> all;
  ASSERT_EQ(GlobalRuns()->NewList(Bstr(u""), &all), S_OK);
  const CFrec everything = LastSent(u"GetRunValue");
  // Here -1 stands for "no owner given" in all three keys, where the instance's factory sends 7,
  // 12 and 40.
  EXPECT_EQ(everything.Get(u"TESTSET"), u"-1");
  EXPECT_EQ(everything.Get(u"TESTID"), u"-1");
  EXPECT_EQ(everything.Get(u"TEST_INSTANCE"), u"-1");

  // The instance's last run is its own.
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 40;
  CComPtr<IDispatch> instanceItem;
  ASSERT_EQ(Instances(7)->get_Item(key, &instanceItem), S_OK);
  CComPtr<ITSTest> instance;
  ASSERT_EQ(instanceItem->QueryInterface(ITSTest::kIid, reinterpret_cast<void**>(&instance)), S_OK);
  CComPtr<IDispatch> last;
  ASSERT_EQ(instance->get_LastRun(&last), S_OK) << qv::text::Utf16ToUtf8(Description());
  // Run 71 has the higher ID, so an answer taken over the whole test would be 71.
  EXPECT_EQ(IdOf(last.get()), u"70");
}

// Run 72 is given to the logged-in user and is not finished, so the server lets it go. Run 70,
// passed and run by bob, is the counterpart that must stay.
TEST_F(Runs, RemovingARunTellsItsInstanceTheNewStatus) {
  requests_->Update([this](gateway::ProjectStore& store) {
    store.Insert(u"RUN", 72, {{u"RN_CYCLE_ID", u"7"}, {u"RN_TESTCYCL_ID", u"41"}, {u"RN_TEST_ID", u"12"},
                              {u"RN_RUN_NAME", u"Mine"}, {u"RN_STATUS", u"Not Completed"},
                              {u"RN_TESTER_NAME", UserName()}, {u"RN_DRAFT", u"N"}, {u"RN_RUN_VER_STAMP", u"1"}});
    // The instance's stored status is set to match its run, so that the change to "No Run" after
    // the removal can be seen.
    store.Update(u"TESTCYCL", 41, u"TC_STATUS", u"Not Completed");
  });
  // The instance is loaded, so that it takes the fields the removal sends.
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 41;
  CComPtr<IDispatch> instanceItem;
  ASSERT_EQ(Instances(7)->get_Item(key, &instanceItem), S_OK);
  CComPtr<ITSTest> instance;
  ASSERT_EQ(instanceItem->QueryInterface(ITSTest::kIid, reinterpret_cast<void**>(&instance)), S_OK);
  BSTR status = nullptr;
  ASSERT_EQ(instance->get_Status(&status), S_OK);
  // Reading the status first proves that the loaded instance holds the old value; without it the
  // last check could pass for the wrong reason.
  EXPECT_EQ(TextOf(status), u"Not Completed");
  CComPtr<IRunFactory> runs = RunsOf(41);
  ASSERT_TRUE(runs);
  gateway_.Log().Clear();
  VARIANT run;
  VariantInit(&run);
  run.vt = VT_I4;
  run.lVal = 72;
  ASSERT_EQ(runs->RemoveItem(run), S_OK);
  const CFrec sent = LastSent(u"DeleteRun");
  EXPECT_EQ(Names(sent), (std::vector<std::u16string>{u"TESTSET", u"TESTKEY", u"TEST_INSTANCE", u"IDS"}));
  EXPECT_EQ(sent.Get(u"TEST_INSTANCE"), u"41");
  // Asks the same instance object as before, not a newly fetched one: the removal itself has to
  // bring the new status to it.
  ASSERT_EQ(instance->get_Status(&status), S_OK);
  EXPECT_EQ(TextOf(status), u"No Run");

  // Another user's finished run stays: the server's own rule.
  VARIANT other;
  VariantInit(&other);
  other.vt = VT_I4;
  other.lVal = 70;
  // The code is the one CancelRun gives for a run that may not be cancelled. The row is then
  // looked up, since the refusal must also leave it untouched.
  EXPECT_EQ(RunsOf(40)->RemoveItem(other), Product(6100));
  EXPECT_EQ(requests_->Stored(u"RUN", 70, u"RN_RUN_NAME"), u"Old run");
}

// Steps go both ways here: from the test's design steps to the run, then back from the run to the
// test. A third call repeats the first copy with an option.
TEST_F(Runs, DesignStepsBecomeTheRunsStepsAndGoBackToTheTest) {
  CComPtr<IRunFactory> runs = RunsOf(40);
  ASSERT_TRUE(runs);
  VARIANT name = TextArg(u"Smoke");
  CComPtr<IDispatch> item;
  ASSERT_EQ(runs->AddItem(name, &item), S_OK);
  VariantClear(&name);
  CComPtr<IRun5> run = AsRun(item.get());
  ASSERT_TRUE(run);
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(run->get_ID(&id), S_OK);
  // Kept as text, because both the request's entry and the stored column are compared as text.
  const std::u16string runId = CBstr::FromVariant(id);
  VariantClear(&id);

  gateway_.Log().Clear();
  ASSERT_EQ(run->CopyDesignSteps(), S_OK);
  const CFrec copy = LastSent(u"CopyDesignSteps");
  EXPECT_EQ(Names(copy), (std::vector<std::u16string>{u"DATE", u"TIME", u"DATA"}));
  // The client's local date and time (their texts: RunCopyRequest below).
  const std::u16string date = copy.Get(u"DATE").Str();
  const std::u16string time = copy.Get(u"TIME").Str();
  // The clock's value is unknown here, so just the shape is checked: two slashes in the date and
  // two colons in the time.
  EXPECT_EQ(std::count(date.begin(), date.end(), u'/'), 2);
  EXPECT_EQ(std::count(time.begin(), time.end(), u':'), 2);
  // The owners are packed into a record of their own within DATA, which needs its own ReadRecord.
  CFrec data(copy.Get(u"DATA"));
  data.ReadRecord();
  EXPECT_EQ(Names(data), (std::vector<std::u16string>{u"TESTKEY", u"TEST_INSTANCE", u"RUNKEY", u"TESTSET"}));
  EXPECT_EQ(data.Get(u"RUNKEY").Str(), runId);
  // The step table was empty, so the copies get the IDs 1 and 2, in the order of design steps 90
  // and 91.
  EXPECT_EQ(requests_->Stored(u"STEP", 1, u"ST_STEP_NAME"), u"Step 1");
  EXPECT_EQ(requests_->Stored(u"STEP", 2, u"ST_RUN_ID"), runId);

  // The run's step is changed in the store, behind the client's back. Since the request back holds
  // nothing but the two keys, the new text can reach design step 90 only from the server's own
  // rows.
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"STEP", 1, u"ST_EXPECTED", u"Logged in"); });
  gateway_.Log().Clear();
  ASSERT_EQ(run->CopyStepsToTest(), S_OK);
  const CFrec back = LastSent(u"CopyStepsToTest");
  EXPECT_EQ(Names(back), (std::vector<std::u16string>{u"TESTKEY", u"RUNKEY"}));
  EXPECT_EQ(requests_->Stored(u"DESSTEPS", 90, u"DS_EXPECTED"), u"Logged in");

  // Without the components' steps, the same request and one entry more.
  gateway_.Log().Clear();
  ASSERT_EQ(run->CreateBptRunSteps(VARIANT_FALSE), S_OK);
  const CFrec flow = LastSent(u"CopyDesignSteps");
  // The option is appended at the end, so the entries of the plain copy keep their places.
  EXPECT_EQ(Names(flow).back(), u"SHOULD_CREATE_COMP_DESIGN_STEPS");
  EXPECT_EQ(flow.Get(u"SHOULD_CREATE_COMP_DESIGN_STEPS"), u"N");
}

class RunsWithoutDesignStepRights : public RunsAtTheGateway {
 protected:
  void SetUp() override {
    // FieldRows reads this flag when it describes the design step columns, so it has to be cleared
    // before the base SetUp and not in the test's body.
    grantDesignSteps_ = false;
    RunsAtTheGateway::SetUp();
  }
};

// The right is missing on the columns, not on the run: run 70 is fetched as usual, and the copy is
// refused on the client before a request is made.
TEST_F(RunsWithoutDesignStepRights, CopyStepsToTestIsRefusedBeforeAnythingIsSent) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 70;
  CComPtr<IDispatch> item;
  ASSERT_EQ(GlobalRuns()->get_Item(key, &item), S_OK);
  CComPtr<IRun5> run = AsRun(item.get());
  ASSERT_TRUE(run);
  gateway_.Log().Clear();
  EXPECT_EQ(run->CopyStepsToTest(), Product(1563));
  EXPECT_EQ(Description(), u"You do not have the required permissions to change some design steps fields. The "
                           u"steps won't be copied to the corresponding test.");
  EXPECT_TRUE(Sent(u"CopyStepsToTest").empty());
}

// The order of calls is the point: ResolveStepsParameters fails as long as get_Params has not
// succeeded on this run.
TEST_F(Runs, StepParametersAreAskedForBeforeTheyAreResolved) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 70;
  CComPtr<IDispatch> item;
  ASSERT_EQ(GlobalRuns()->get_Item(key, &item), S_OK);
  CComPtr<IRun5> run = AsRun(item.get());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->ResolveStepsParameters(VARIANT_TRUE), Product(5021));
  EXPECT_EQ(Description(), u"You must call param interface before calling UpdateStepParamValue ");
  CComPtr<IDispatch> params;
  // 3 is outside the values get_Params accepts. The call fails and leaves the out pointer empty.
  EXPECT_EQ(run->get_Params(3, &params), Product(5105));
  EXPECT_EQ(Description(), u"The parameter value is not in the predefined value set.");
  EXPECT_FALSE(params);
}

// The name comes from the login's time and not from the local clock, so the test swaps in login
// information with a known time.
TEST_F(Runs, TheUniqueRunNameIsMadeOfTheServersDateAndTime) {
  CComPtr<IRunFactory> runs = RunsOf(40);
  ASSERT_TRUE(runs);
  // The server's time as the login told it: 09:05:07 on 3 April.
  DATE serverTime = 0;
  ASSERT_TRUE(MakeDate(2024, 4, 3, 9, 5, 7, serverTime));
  const auto context = connectionObject_->Link().Context();
  ASSERT_TRUE(context);
  const std::shared_ptr<CLoginInfo> before = context->loginInfo.Get();
  ASSERT_TRUE(before);
  // A new object replaces the shared one instead of changing it, so the one held in before stays
  // intact and can be put back.
  context->loginInfo = std::make_shared<CLoginInfo>(CBstr(u"http://gateway"), CBstr(UserName()), CBstr(), 0,
                                                    serverTime, CBstr(), CBstr(), CBstr(), CBstr());
  BSTR name = nullptr;
  const HRESULT hr = runs->get_UniqueRunName(&name);
  // Put back before the result is asserted: a failing ASSERT returns at once and would leave the
  // false login in place for the teardown.
  context->loginInfo = before;
  ASSERT_EQ(hr, S_OK);
  // Month, day, hour, minute and second, without the year and without padding: 3 April 09:05:07
  // gives 4-3 and 9-5-7.
  EXPECT_EQ(TextOf(name), u"Run_4-3_9-5-7");
  EXPECT_EQ(runs->DeleteDuplicateRuns(), E_NOTIMPL);
}

// Passes a fixed time straight to the function that writes the copy request's texts, which the
// gateway test can check by shape alone. The date runs month, day, year.
TEST(RunCopyRequest, DateAndTimeHaveNoLeadingZeros) {
  SYSTEMTIME local{};
  local.wYear = 2024;
  local.wMonth = 4;
  local.wDay = 3;
  local.wHour = 9;
  local.wMinute = 5;
  local.wSecond = 7;
  CBstr date;
  CBstr time;
  CopyRequestDateTime(local, date, time);
  EXPECT_EQ(date, u"4/3/2024");
  EXPECT_EQ(time, u"9:5:7");
}

// The storages of runs 70 ("repo\\R70") and 71 (a location leading out of
// the folder), each made through a storage that records its folders.
class RunStorages : public Runs {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Runs::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.Insert(u"RUN", 71, {{u"RN_CYCLE_ID", u"7"}, {u"RN_TESTCYCL_ID", u"40"}, {u"RN_TEST_ID", u"12"},
                                {u"RN_TEST_INSTANCE", u"3"}, {u"RN_RUN_NAME", u"Moved"}, {u"RN_PATH", u"..\\x"},
                                {u"RN_DRAFT", u"N"}, {u"RN_RUN_VER_STAMP", u"1"}});
    });
    // From here on the storages are made by the recording maker, which adds a record to storages_
    // for each one, so a test can count them and read their folders.
    maker_->makeStorage = RecordingStorage::Maker(storages_);
  }
  // The test's files lie where its path says.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    // Adds to the runs' rows instead of replacing them; the run columns are still needed to fetch
    // runs 70 and 71.
    std::vector<std::vector<CBstr>> rows = Runs::FieldRows();
    rows.push_back(Field(u"TS_PATH", u"TEST", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
    return rows;
  }
  CComPtr<IRun5> Run(LONG id) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    CComPtr<IDispatch> item;
    // A run that cannot be fetched is reported here and comes back as an empty pointer, which the
    // tests assert.
    EXPECT_EQ(GlobalRuns()->get_Item(key, &item), S_OK);
    return AsRun(item.get());
  }
  // The project's folder in the cache, as the client names it.
  CBstr CacheRoot() {
    const auto session = UserSessionOf(connectionObject_->Link());
    // Without a session the project's part is empty, and the path ends in the backslash.
    return GetCacheFolderForLink(connectionObject_->Link()) + u'\\' + (session ? session->ProjectFolder() : CBstr());
  }
  // Shared with the maker given out in SetUp, so both look at the same list.
  std::shared_ptr<RecordingStorage::Records> storages_ = std::make_shared<RecordingStorage::Records>();
};

// get_ExtendedStorage takes the way through the test: it makes the test's storage first and
// derives the run's folders from it.
TEST_F(RunStorages, TheRunsStorageLiesBelowItsTestsAndFallsBackToTheTestsServerFolder) {
  // Provides the asset library for this scope. The next test shows the error that comes without
  // it.
  InstalledAssetPaths assets;
  CComPtr<IRun5> run = Run(70);
  ASSERT_TRUE(run);
  CComPtr<IDispatch> storage;
  ASSERT_EQ(run->get_ExtendedStorage(&storage), S_OK) << qv::text::Utf16ToUtf8(Description());
  ASSERT_TRUE(storage);
  // The test's storage first (its repository folder, no root), then the
  // run's below it.
  ASSERT_EQ(storages_->size(), 2u);
  const RecordingStorage::Record& test = *(*storages_)[0];
  const RecordingStorage::Record& own = *(*storages_)[1];
  const std::u16string testFolder = u"\\\\sample\\repository\\tests";
  EXPECT_EQ(test.serverPath, testFolder);
  EXPECT_EQ(test.root, u"");
  EXPECT_EQ(test.clientPath, CacheRoot().Str() + u"\\Test\\12\\12\\tests");
  // One question for two storages: the asset library is asked for the test's path, and the run's
  // path is built from the answer.
  ASSERT_EQ(assets.paths->asked.size(), 1u);
  EXPECT_EQ(assets.paths->asked[0].member, u"TestStoragePath");
  EXPECT_EQ(assets.paths->asked[0].arguments[2], testFolder);
  EXPECT_EQ(own.serverPath, u"repo\\R70");
  EXPECT_EQ(own.clientPath, test.clientPath + u"\\Run_70");
  // The root is the test's server folder followed by the last part of the run's location, so
  // repo\R70 gives ...\tests\R70.
  EXPECT_EQ(own.root, testFolder + u"\\R70");

  // The same storage to both members from now on.
  CComPtr<IDispatch> again;
  ASSERT_EQ(run->get_ExtendedStorageEx(&again), S_OK);
  // The first storage made is kept with the run. Asking through the other member returns the same
  // object and makes no third record.
  EXPECT_EQ(again.get(), storage.get());
  EXPECT_EQ(storages_->size(), 2u);
  EXPECT_EQ(assets.paths->asked.size(), 1u);
}

// get_ExtendedStorageEx asks the asset library for the run's own folder, without making the test's
// storage. Whichever member is called first decides where the storage lies.
TEST_F(RunStorages, ExtendedStorageExPlacesTheRunInTheAssetCachesFolderOfRuns) {
  CComPtr<IRun5> run = Run(70);
  ASSERT_TRUE(run);
  CComPtr<IDispatch> storage;
  // Until the asset library is there the run has no such folder, and
  // keeps no storage.
  EXPECT_EQ(run->get_ExtendedStorageEx(&storage), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(storage);
  EXPECT_TRUE(storages_->empty());

  InstalledAssetPaths assets;
  ASSERT_EQ(run->get_ExtendedStorageEx(&storage), S_OK) << qv::text::Utf16ToUtf8(Description());
  ASSERT_EQ(storages_->size(), 1u);
  const RecordingStorage::Record& own = *(*storages_)[0];
  EXPECT_EQ(own.serverPath, u"repo\\R70");
  // Made this way, the storage has no root to fall back to, unlike the one placed below the
  // test's.
  EXPECT_EQ(own.root, u"");
  EXPECT_EQ(own.clientPath, CacheRoot().Str() + u"\\Run\\12\\12\\R70\\Run_70");
  ASSERT_EQ(assets.paths->asked.size(), 1u);
  // The library is given the cache root, the run's location, the test's ID and the run's ID, in
  // that order.
  EXPECT_EQ(assets.paths->asked[0].arguments,
            (std::vector<std::u16string>{CacheRoot().Str(), u"repo\\R70", u"12", u"70"}));
  CComPtr<IDispatch> again;
  ASSERT_EQ(run->get_ExtendedStorage(&again), S_OK);
  // The plain member now returns this storage too, rather than one below the test's folder.
  EXPECT_EQ(again.get(), storage.get());
  EXPECT_EQ(storages_->size(), 1u);

  // A location leading out of the folder names no folder, in either way.
  CComPtr<IRun5> moved = Run(71);
  ASSERT_TRUE(moved);
  CComPtr<IDispatch> refused;
  // The location ..\x is refused before the asset library is asked or a storage made, which is why
  // both counts below still stand at one.
  EXPECT_EQ(moved->get_ExtendedStorageEx(&refused), E_INVALIDARG);
  EXPECT_EQ(moved->get_ExtendedStorage(&refused), E_INVALIDARG);
  EXPECT_FALSE(refused);
  EXPECT_EQ(assets.paths->asked.size(), 1u);
  EXPECT_EQ(storages_->size(), 1u);
}

// Checks the pure path building without a gateway. The client folder comes from the run's ID and
// the root from the location, so the two last parts may differ: Run_17 and R17.
TEST(RunStorage, TheLocationsLastPartNamesAFolderBelowTheTestsStorage) {
  CBstr client;
  CBstr root;
  // The closing backslash of the client path is not doubled: the result is the same Run_17 folder
  // as for the paths without one.
  ASSERT_EQ(RunStorageParts(CBstr(u"C:\\cache\\T\\"), CBstr(u"srv\\T"), CBstr(u"repo\\R17"), 17, client, root), S_OK);
  EXPECT_EQ(client, u"C:\\cache\\T\\Run_17");
  EXPECT_EQ(root, u"srv\\T\\R17");
  // The location is appended from its last backslash on. With none in it the whole text is
  // appended as it stands, so srv\T and R17 give srv\TR17.
  ASSERT_EQ(RunStorageParts(CBstr(u"C:\\cache\\T"), CBstr(u"srv\\T"), CBstr(u"R17"), 17, client, root), S_OK);
  EXPECT_EQ(root, u"srv\\TR17");
  // The server's own absolute folder, as the repository loads it.
  ASSERT_EQ(RunStorageParts(CBstr(u"C:\\cache\\T"), CBstr(u"\\\\srv\\T"), CBstr(u"\\\\srv\\T\\3_17"), 17, client,
                            root),
            S_OK);
  EXPECT_EQ(client, u"C:\\cache\\T\\Run_17");
  EXPECT_EQ(root, u"\\\\srv\\T\\3_17");
  ASSERT_EQ(RunStorageParts(CBstr(u"C:\\cache\\T"), CBstr(u"C:\\T"), CBstr(u"C:\\T\\R17"), 17, client, root), S_OK);
  EXPECT_EQ(root, u"C:\\T\\R17");
  // A location that would lead out of the folder is refused, nothing named.
  for (const char16_t* location : {u"..\\x", u"C:x", u"\\x", u"repo\\..", u"a:b", u"\\\\server\\..\\x",
                                   u"\\\\server\\share\\..", u"\\\\"}) {
    SCOPED_TRACE(CBstr(location).Str().size());
    EXPECT_EQ(RunStorageParts(CBstr(u"C:\\cache\\T"), CBstr(u"srv"), CBstr(location), 17, client, root),
              E_INVALIDARG);
    // Both texts still hold the results of the call before the loop, so finding them empty shows
    // that a refusal clears them.
    EXPECT_TRUE(client.IsEmpty());
    EXPECT_TRUE(root.IsEmpty());
  }
}

// A run's parameter values are those its test instance gives its test's
// parameters: the factory it hands out is bound to both.
using RunParameterValues = WithParameterValues<RunsAtTheGateway>;

// The run is taken from a list, then asked for its parameter value factory. The request that
// factory sends shows what it is bound to.
TEST_F(RunParameterValues, TheFactoryListsTheParametersOfTheRunsTestAndInstance) {
  CComPtr<IList> runs;
  ASSERT_EQ(RunsOf(40)->NewList(Bstr(u""), &runs), S_OK);
  VARIANT item;
  VariantInit(&item);
  // The list counts from 1, so this is its first run, number 70.
  ASSERT_EQ(runs->get_Item(1, &item), S_OK);
  CComPtr<ISupportParameterValues> values;
  ASSERT_EQ(item.pdispVal->QueryInterface(ISupportParameterValues::kIid, reinterpret_cast<void**>(&values)), S_OK);
  // The interface queried above holds its own reference, so the item can be released here.
  VariantClear(&item);
  CComPtr<IDispatch> made;
  ASSERT_EQ(values->get_ParameterValueFactory(&made), S_OK);
  // Each entry is a parameter's name and its value. Both values are empty, yet the parameters are
  // listed.
  EXPECT_EQ(ListedValues(made.get()), (std::vector<std::u16string>{u"user=", u"password="}));
  const CFrec sent = LastSent(u"GetSimpleKeyEntity");
  // The keys are the test, the run and the test instance, in that order. With 12, 70 and 40 all
  // different, a swapped key would be noticed.
  EXPECT_EQ(sent.Get(u"KEY1").Str(), u"12");
  EXPECT_EQ(sent.Get(u"KEY2").Str(), u"70");
  EXPECT_EQ(sent.Get(u"KEY3").Str(), u"40");
  EXPECT_EQ(sent.Get(u"SP_ENTITY").Str(), u"RUN");
}

}  // namespace
}  // namespace qv::testing
