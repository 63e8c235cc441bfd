// Test instances at the loopback gateway: the keys that name an instance
// by its test and number, the factory's lists and additions, the post of a
// new instance, its field rules, its part in a list's lock, the
// automation object's cached ids, the design step's parent, and what the
// connection's run purge tells the instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/connection/mail/connection_mail_purge.h"
#include "client/entities/test_lab/test_instances/purge_announcer.h"
#include "client/entities/test_plan/design_steps/design_step_wrapper.h"
#include "client/framework/factory/factory_list_faces.h"
#include "client/idl/design_steps.h"
#include "client/idl/execution_settings.h"
#include "client/idl/factory_base.h"
#include "client/idl/list.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/test_instances/parameter_values_fixture.h"
#include "tests/client/entities/test_lab/test_instances/test_instances_fixture.h"
#include "client/framework/automation_wrappers/keyed_history_service.h"
#include "tests/client/framework/automation_wrappers/fake_records_service.h"

namespace qv::testing {
namespace {

using TestInstances = TestInstancesAtTheGateway;

// Builds the failure code for a product error number, for example 5103 (0x13EF) gives 0x800413EF.
// The sum is done unsigned, since the base does not fit a positive HRESULT.
constexpr HRESULT Product(LONG code) { return static_cast<HRESULT>(0x80040000u + static_cast<ULONG>(code)); }

// The reads of one instance by its test and number.
std::vector<CFrec> CompositeReads(const std::vector<std::u16string>& sent) {
  // Reads that go by ID lack one or both of the two fields and are left out, so an empty result
  // means that no instance was asked for by test and number. The first record of each request is
  // the one looked at.
  std::vector<CFrec> reads;
  for (const std::u16string& text : sent) {
    CFrec record{CBstr(text)};
    record.ReadRecord();
    if (record.Exists(u"TESTID") && record.Exists(u"TEST_INSTANCE")) reads.push_back(record);
  }
  return reads;
}

TEST_F(TestInstances, ACompositeTextKeyReadsTheInstanceByItsTestAndNumber) {
  CComPtr<IBaseFactory> factory = Instances(7);
  ASSERT_TRUE(factory);
  // Clearing the log leaves just the requests sent from here on for the checks below.
  gateway_.Log().Clear();
  VARIANT key = TextArg(u"12~3");
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(key, &item), S_OK);
  VariantClear(&key);
  const std::vector<CFrec> reads = CompositeReads(Sent(u"GetTSTestValue"));
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].Get(u"TESTID"), u"12");
  EXPECT_EQ(reads[0].Get(u"TEST_INSTANCE"), u"3");
  EXPECT_EQ(reads[0].Get(u"TESTSET"), u"7");
  // The instance's ID is not known yet, so the request names test set, test and number and carries
  // no ID list.
  EXPECT_FALSE(reads[0].Exists(u"IDS"));
  CComPtr<ITSTest4> instance;
  ASSERT_EQ(item->QueryInterface(ITSTest4::kIid, reinterpret_cast<void**>(&instance)), S_OK);
  // The flag starts at the opposite of the expected answer, which makes a getter that writes
  // nothing fail the check.
  VARIANT_BOOL isVirtual = VARIANT_TRUE;
  EXPECT_EQ(instance->get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_FALSE);
  // It learnt its ID, which it shows as text.
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(instance->get_ID(&id), S_OK);
  EXPECT_EQ(id.vt, VT_BSTR);
  EXPECT_EQ(CBstr::FromVariant(id), u"40");
  VariantClear(&id);
  LONG number = 0;
  EXPECT_EQ(instance->get_Instance(&number), S_OK);
  EXPECT_EQ(number, 3);

  // The same text again finds the instance by the key it learnt.
  gateway_.Log().Clear();
  VARIANT again = TextArg(u"12~3");
  CComPtr<IDispatch> second;
  ASSERT_EQ(factory->get_Item(again, &second), S_OK);
  VariantClear(&again);
  // The entities behind the two automation objects are compared, not the objects themselves: both
  // lookups have to end at the same instance.
  EXPECT_EQ(EntityOf(second.get()), EntityOf(item.get()));
  EXPECT_TRUE(CompositeReads(Sent(u"GetTSTestValue")).empty());

  // Test set, test and ID: the ID's instance.
  VARIANT full = TextArg(u"5~12~41");
  // The factory has no test set of its own, so the text has to bring it. The last part is an ID
  // here, 41, and not the number within the test set.
  CComPtr<IDispatch> byId;
  ASSERT_EQ(Instances(-1)->get_Item(full, &byId), S_OK);
  VariantClear(&full);
  EXPECT_EQ(IdOf(byId.get()), u"41");
  ASSERT_TRUE(EntityOf(byId.get()));
  // The cached ids are the first two parts of the key. Instance 41 is listed in test set 7 by the
  // other tests, so the 5 shows that the text was used and not the list it belongs to.
  EXPECT_EQ(EntityOf(byId.get())->CachedTestSetId().load(), 5);
  EXPECT_EQ(EntityOf(byId.get())->CachedTestId().load(), 12);
}

TEST_F(TestInstances, ATestAndNumberTheServerDoesNotHoldIsNotFound) {
  CComPtr<IBaseFactory> factory = Instances(7);
  VARIANT key = TextArg(u"13~9");
  CComPtr<IDispatch> item;
  EXPECT_TRUE(FAILED(factory->get_Item(key, &item)));
  VariantClear(&key);
  EXPECT_FALSE(item);
}

TEST_F(TestInstances, ListedInstancesAreFoundByEveryFormOfTheirTestAndNumber) {
  CComPtr<IBaseFactory> factory = Instances(7);
  CComPtr<IList> list;
  // Listing comes first because it makes both instances known to the project; the lookups below
  // depend on that to be answered without a read by test and number.
  ASSERT_EQ(factory->NewList(nullptr, &list), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  gateway_.Log().Clear();
  struct Case {
    const char* name;
    VARIANT key;
  };
  const std::vector<Case> cases{{"array of test and number", NumbersArg({12, 3})},
                                {"array with the test set", NumbersArg({12, 3, 7})},
                                {"text", TextArg(u"12~3")}};
  // Each case is a shallow copy of a variant in the constant vector. Clearing the copy frees the
  // array or text that the vector's element still points at, so the vector's keys must not be used
  // after this loop.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(c.key, &item), S_OK);
    EXPECT_EQ(IdOf(item.get()), u"40");
    VariantClear(&c.key);
  }
  // The project's map answered all three: nothing was read by test and
  // number.
  EXPECT_TRUE(CompositeReads(Sent(u"GetTSTestValue")).empty());

  // Two and three elements have a meaning, four have none. The count is refused with its own code
  // and description, while for the negative id below just the failure is checked.
  VARIANT four = NumbersArg({12, 3, 7, 1});
  CComPtr<IDispatch> none;
  EXPECT_EQ(factory->get_Item(four, &none), Product(5103));
  EXPECT_EQ(Description(), u"Wrong number of array elements.");
  VariantClear(&four);
  VARIANT negative = NumbersArg({-12, 3});
  EXPECT_TRUE(FAILED(factory->get_Item(negative, &none)));
  VariantClear(&negative);
  EXPECT_FALSE(none);
}

TEST_F(TestInstances, TheStepParameterFormListsTheIdsWithoutALimit) {
  CComPtr<IBaseFactory> factory = Instances(7);
  gateway_.Log().Clear();
  CComPtr<IList> list;
  // The bracketed word in front of the filter is taken off and sent as a field of its own; the
  // rest, "40,41", goes out as the ID list, with the limit -1 and the factory's test set 7.
  BSTR filter = SysAllocString(u"[include_step_params]40,41");
  ASSERT_EQ(factory->NewList(filter, &list), S_OK);
  SysFreeString(filter);
  const CFrec sent = LastSent(u"GetTSTestValue");
  EXPECT_EQ(sent.Get(u"IDS"), u"40,41");
  EXPECT_EQ(sent.Get(u"LIMIT"), u"-1");
  EXPECT_TRUE(sent.Exists(u"include_step_params"));
  EXPECT_EQ(sent.Get(u"TESTSET"), u"7");
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
}

TEST_F(TestInstances, AddingTestsMakesTheirInstancesInOneRequest) {
  CComPtr<IBaseFactory> factory = Instances(7);
  gateway_.Log().Clear();
  CComPtr<IDispatch> one;
  // A single test id gives back the new instance itself, already posted. Its name can be read at
  // once.
  ASSERT_EQ(factory->AddItem(Key(13), &one), S_OK);
  CComPtr<ITSTest4> added;
  ASSERT_EQ(one->QueryInterface(ITSTest4::kIid, reinterpret_cast<void**>(&added)), S_OK);
  BSTR name = nullptr;
  EXPECT_EQ(added->get_TestName(&name), S_OK);
  EXPECT_EQ(std::u16string(name ? name : u""), u"Logout test");
  SysFreeString(name);
  const CFrec posted = LastSent(u"PostTSTest");
  EXPECT_EQ(posted.Get(u"TESTSET"), u"7");
  EXPECT_EQ(posted.Get(u"TESTID"), u"13");

  gateway_.Log().Clear();
  // An array of test ids gives back a list in place of one instance. The single add above took ID
  // 42, so this request's instance of test 12 is stored as 43.
  VARIANT both = NumbersArg({12, 13});
  CComPtr<IDispatch> listed;
  ASSERT_EQ(factory->AddItem(both, &listed), S_OK);
  VariantClear(&both);
  EXPECT_EQ(Sent(u"PostTSTest").size(), 1u);
  CComPtr<IList> list;
  ASSERT_EQ(listed->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)), S_OK);
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  // Test 12 had the numbers 2 and 3 in the set: the server numbers the new
  // one after them.
  EXPECT_EQ(requests_->Stored(u"TESTCYCL", 43, u"TC_TEST_INSTANCE"), u"4");

  struct Refusal {
    const char* name;
    VARIANT data;
    HRESULT expected;
  };
  // An empty variant counts as missing data and is refused. It must not be confused with VT_NULL,
  // which makes an instance that is not posted yet.
  VARIANT empty;
  VariantInit(&empty);
  for (Refusal r : {Refusal{"unknown test", Key(99), Product(10750)}, Refusal{"no data", empty, E_INVALIDARG}}) {
    SCOPED_TRACE(r.name);
    CComPtr<IDispatch> refused;
    EXPECT_EQ(factory->AddItem(r.data, &refused), r.expected);
    EXPECT_FALSE(refused);
  }
  // The description belongs to the latest error, which after the loop is that of the missing data.
  // The unknown test is refused once more to read its own text.
  CComPtr<IDispatch> unknown;
  factory->AddItem(Key(99), &unknown);
  EXPECT_EQ(Description(), u"The test is not found.");
}

TEST_F(TestInstances, ANewInstanceNeedsATestAndHasNoRunsUntilPosted) {
  CComPtr<IBaseFactory> factory = Instances(7);
  gateway_.Log().Clear();
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> item;
  // VT_NULL makes the instance in memory alone: no post is sent, and the status already reads "No
  // Run".
  ASSERT_EQ(factory->AddItem(null, &item), S_OK);
  EXPECT_TRUE(Sent(u"PostTSTest").empty());
  CComPtr<ITSTest4> instance;
  ASSERT_EQ(item->QueryInterface(ITSTest4::kIid, reinterpret_cast<void**>(&instance)), S_OK);
  BSTR status = nullptr;
  EXPECT_EQ(instance->get_Status(&status), S_OK);
  EXPECT_EQ(std::u16string(status ? status : u""), u"No Run");
  SysFreeString(status);

  CComPtr<IDispatch> runs;
  // A run belongs to an instance the server holds, so the run factory is refused while the
  // instance is virtual.
  EXPECT_EQ(instance->get_RunFactory(&runs), Product(6020));
  EXPECT_EQ(Description(), u"Can not get RunFactory for virtual TSTest.");
  // The missing test is found before anything is sent, which is why the log still holds no post
  // afterwards.
  EXPECT_EQ(instance->Post(), Product(1307));
  EXPECT_EQ(Description(), u"Test ID was not set, or has an invalid value, so TsTest cannot be created.");
  EXPECT_TRUE(Sent(u"PostTSTest").empty());

  // A test that is not positive is refused; a real one is taken.
  BSTR column = SysAllocString(u"TC_TEST_ID");
  // The value is checked as it is put, not at the post: 0 is refused here with 6001, and the
  // following put of 13 is then accepted on the same object.
  EXPECT_EQ(instance->put_Field(column, Key(0)), Product(6001));
  ASSERT_EQ(instance->put_Field(column, Key(13)), S_OK);
  SysFreeString(column);
  ASSERT_EQ(instance->Post(), S_OK);
  const CFrec posted = LastSent(u"PostTSTest");
  EXPECT_EQ(posted.Get(u"TESTSET"), u"7");
  EXPECT_EQ(posted.Get(u"TESTID"), u"13");
  // A first post goes out as CREATE; one of an instance that already exists goes out as POST, as
  // the execution settings test shows.
  EXPECT_EQ(posted.Get(u"METHOD"), u"CREATE");
  // The object that was virtual takes on the ID the server gave, 42, the next after the stored 40
  // and 41. The caller keeps using the same object.
  EXPECT_EQ(IdOf(item.get()), u"42");
  EXPECT_EQ(requests_->Stored(u"TESTCYCL", 42, u"TC_TEST_ID"), u"13");
}

// An instance's execution settings are kept in its own row: the test set's
// settings and its defaults for its instances stay as they were, and a
// second object over the instance reads what the first wrote. An instance
// not yet created has no row to keep them in.
TEST_F(TestInstances, AnInstancesExecutionSettingsAreKeptInItsOwnRow) {
  CComPtr<IDispatch> item;
  ASSERT_EQ(Instances(7)->get_Item(Key(40), &item), S_OK);
  CComPtr<ITSTest4> instance;
  ASSERT_EQ(item->QueryInterface(ITSTest4::kIid, reinterpret_cast<void**>(&instance)), S_OK);
  // Asks the instance for its settings anew on each call. A failure at either step gives a null
  // pointer, which the callers check before they use it.
  const auto settingsOf = [](ITSTest4* of) {
    CComPtr<IDispatch> object;
    CComPtr<IExecutionSettings> settings;
    if (SUCCEEDED(of->get_ExecutionSettings(&object)) && object) {
      object->QueryInterface(IExecutionSettings::kIid, reinterpret_cast<void**>(&settings));
    }
    return settings;
  };
  CComPtr<IExecutionSettings> settings = settingsOf(instance.get());
  ASSERT_TRUE(settings);
  const HRESULT putHr = settings->put_OnExecEventSchedulerActionType(2, 1);
  // The description is read straight after the put, before another call can replace it, and is
  // shown if the put failed.
  const std::u16string why = Description();
  ASSERT_EQ(putHr, S_OK) << std::string(why.begin(), why.end());
  VARIANT time = TextArg(u"10:30:00");
  ASSERT_EQ(settings->put_PlannedExecutionTime(time), S_OK);
  VariantClear(&time);
  gateway_.Log().Clear();
  ASSERT_EQ(instance->Post(), S_OK);
  EXPECT_EQ(LastSent(u"PostTSTest").Get(u"METHOD"), u"POST");
  EXPECT_EQ(requests_->Stored(u"TESTCYCL", 40, u"TC_PLAN_SCHEDULING_TIME"), u"10:30:00");
  // The column holds records within records: the outer one has THISDATA, whose text is a record
  // with EVENT_2, whose text is a record with ACTION. Each level has to be read with ReadRecord
  // before its fields can be asked for.
  CFrec stored{CBstr(requests_->Stored(u"TESTCYCL", 40, u"TC_EXEC_EVENT_HANDLE"))};
  stored.ReadRecord();
  CFrec own{stored.Get(u"THISDATA")};
  own.ReadRecord();
  CFrec event{own.Get(u"EVENT_2")};
  event.ReadRecord();
  EXPECT_EQ(event.Get(u"ACTION"), u"1");
  // DFLTDATA is absent from the instance's row, and the rows of test set 7 and of instance 41 have
  // no event settings at all: the post touched row 40 alone.
  EXPECT_FALSE(stored.Exists(u"DFLTDATA"));
  EXPECT_EQ(requests_->Stored(u"CYCLE", 7, u"CY_EXEC_EVENT_HANDLE"), u"");
  EXPECT_EQ(requests_->Stored(u"TESTCYCL", 41, u"TC_EXEC_EVENT_HANDLE"), u"");

  CComPtr<IExecutionSettings> again = settingsOf(instance.get());
  ASSERT_TRUE(again);
  // The second settings object has to be another one, or the action read below could come from the
  // first object's own state and prove nothing about the instance.
  EXPECT_NE(again.get(), settings.get());
  LONG action = -1;
  EXPECT_EQ(again->get_OnExecEventSchedulerActionType(2, &action), S_OK);
  EXPECT_EQ(action, 1);
  CComPtr<IDispatch> otherItem;
  ASSERT_EQ(Instances(7)->get_Item(Key(41), &otherItem), S_OK);
  CComPtr<ITSTest4> other;
  ASSERT_EQ(otherItem->QueryInterface(ITSTest4::kIid, reinterpret_cast<void**>(&other)), S_OK);
  CComPtr<IExecutionSettings> otherSettings = settingsOf(other.get());
  ASSERT_TRUE(otherSettings);
  // The start value -1 is neither a match for the 1 written to instance 40 nor left over from the
  // read before. Instance 41 has to answer S_OK with something other than 1.
  action = -1;
  EXPECT_EQ(otherSettings->get_OnExecEventSchedulerActionType(2, &action), S_OK);
  EXPECT_NE(action, 1);

  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> fresh;
  ASSERT_EQ(Instances(7)->AddItem(null, &fresh), S_OK);
  CComPtr<ITSTest4> unposted;
  ASSERT_EQ(fresh->QueryInterface(ITSTest4::kIid, reinterpret_cast<void**>(&unposted)), S_OK);
  CComPtr<IDispatch> none;
  EXPECT_EQ(unposted->get_ExecutionSettings(&none), Product(6020));
  EXPECT_FALSE(none);
  // A null result pointer is reported as E_POINTER even for a virtual instance, so that check
  // comes before the refusal with 6020.
  EXPECT_EQ(unposted->get_ExecutionSettings(nullptr), E_POINTER);
}

TEST_F(TestInstances, NameAndReadOnlyColumnsFollowTheInstancesRules) {
  CComPtr<IDispatch> item;
  ASSERT_EQ(Instances(7)->get_Item(Key(41), &item), S_OK);
  CComPtr<ITSTest4> instance;
  ASSERT_EQ(item->QueryInterface(ITSTest4::kIid, reinterpret_cast<void**>(&instance)), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(instance->get_Name(&name), S_OK);
  // The shown name is the instance's number in brackets followed by the test's name: instance 41
  // is number 2 of "Login".
  EXPECT_EQ(std::u16string(name ? name : u""), u"[2]Login");
  SysFreeString(name);

  BSTR testName = SysAllocString(u"TS_NAME");
  VARIANT renamed = TextArg(u"renamed");
  // The test's name cannot be changed through an instance. The put fails with 11112, and its
  // description names the column.
  EXPECT_EQ(instance->put_Field(testName, renamed), Product(11112));
  VariantClear(&renamed);
  EXPECT_NE(Description().find(u"TS_NAME"), std::u16string::npos);
  SysFreeString(testName);
  BSTR notify = SysAllocString(u"ts_stepsnotify");
  // The column name is given in lower case and still found. Putting 3 here is accepted and changes
  // another column, TS_STEPS, which is read back below.
  EXPECT_EQ(instance->put_Field(notify, Key(3)), S_OK);
  SysFreeString(notify);
  LONG steps = 0;
  CQvBaseTSTest* entity = EntityOf(item.get());
  ASSERT_TRUE(entity);
  EXPECT_EQ(entity->GetFieldLong(CBstr(u"TS_STEPS"), &steps), S_OK);
  EXPECT_EQ(steps, 3);
  VARIANT_BOOL hasSteps = VARIANT_FALSE;
  EXPECT_EQ(instance->get_HasSteps(&hasSteps), S_OK);
  // With a step count of 3 the instance says that it has steps.
  EXPECT_EQ(hasSteps, VARIANT_TRUE);
  EXPECT_EQ(instance->get_HasSteps(nullptr), E_POINTER);
  EXPECT_EQ(instance->get_Instance(nullptr), E_POINTER);
}

TEST_F(TestInstances, TheLockOfAListNamesEachInstancesTestSetTestAndId) {
  CComPtr<IBaseFactory> factory = Instances(7);
  CComPtr<IList> list;
  ASSERT_EQ(factory->NewList(nullptr, &list), S_OK);
  CComPtr<_IFactorySupportBatchLock> lock;
  ASSERT_EQ(factory->QueryInterface(_IFactorySupportBatchLock::kIid, reinterpret_cast<void**>(&lock)), S_OK);
  gateway_.Log().Clear();
  // The whole list is locked with one request: a header record first, then one record for each
  // instance.
  ASSERT_EQ(lock->LockList(list.get()), S_OK);
  const std::vector<std::u16string> sent = Sent(u"ObjectLock");
  ASSERT_EQ(sent.size(), 1u);
  CFrec records{CBstr(sent[0])};
  ASSERT_EQ(records.ReadRecord(), 1);  // the header
  std::vector<std::u16string> instances;
  // ReadRecord gives 1 for as long as it has read a record, so the loop ends after the last
  // instance.
  while (records.ReadRecord() == 1) {
    EXPECT_EQ(records.Get(u"TESTSET"), u"7");
    EXPECT_EQ(records.Get(u"TESTID"), u"12");
    // In a lock, TEST_INSTANCE carries the instance's ID, the same as KEY: 40 and 41. In the reads
    // by test and number the field of that name carries the number, 3 for instance 40.
    EXPECT_EQ(records.Get(u"TEST_INSTANCE"), records.Get(u"KEY"));
    instances.push_back(records.Get(u"TEST_INSTANCE").Str());
  }
  EXPECT_EQ(instances, (std::vector<std::u16string>{u"40", u"41"}));
}

TEST_F(TestInstances, TheTestIsReadFromItsColumnOnlyForTheFirstCall) {
  CComPtr<IDispatch> item;
  ASSERT_EQ(Instances(7)->get_Item(Key(40), &item), S_OK);
  CComPtr<ITSTest4> instance;
  ASSERT_EQ(item->QueryInterface(ITSTest4::kIid, reinterpret_cast<void**>(&instance)), S_OK);
  CComPtr<IDispatch> test;
  // This first call reads the test from its column and keeps the id for the later ones.
  ASSERT_EQ(instance->get_Test(&test), S_OK);
  EXPECT_EQ(IdOf(test.get()), u"12");
  // The column changes; the cached id does not.
  CQvBaseTSTest* entity = EntityOf(item.get());
  ASSERT_TRUE(entity);
  // The value is set on the entity directly, as a loaded one, without going through put_Field.
  // Column and cached id now differ, 13 against 12, which shows which of them a getter uses.
  entity->SetLoadedFieldValue(CBstr(u"TC_TEST_ID"), CBstr(u"13"));
  CComPtr<IDispatch> again;
  ASSERT_EQ(instance->get_Test(&again), S_OK);
  EXPECT_EQ(IdOf(again.get()), u"12");
  VARIANT testId;
  VariantInit(&testId);
  // The test id is answered from the same cached value as the test, so the two getters cannot
  // disagree after the column has changed.
  EXPECT_EQ(instance->get_TestId(&testId), S_OK);
  EXPECT_EQ(CBstr::FromVariant(testId), u"12");
  VariantClear(&testId);
  CComPtr<IDispatch> testSet;
  ASSERT_EQ(instance->get_TestSet(&testSet), S_OK);
  EXPECT_EQ(IdOf(testSet.get()), u"7");
}

TEST_F(TestInstances, AStepWithoutATestHasNoParent) {
  CComPtr<IBaseFactory3> steps = Bound(u"CDesignStepFactory");
  ASSERT_TRUE(steps);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> item;
  ASSERT_EQ(steps->AddItem(null, &item), S_OK);
  CComPtr<IDesignStep> step;
  ASSERT_EQ(item->QueryInterface(IDesignStep::kIid, reinterpret_cast<void**>(&step)), S_OK);
  CComPtr<IDispatch> parent;
  // S_FALSE passes a SUCCEEDED check although no object is handed out, so a caller has to look at
  // the pointer as well.
  EXPECT_EQ(step->get_ParentTest(&parent), S_FALSE);
  EXPECT_FALSE(parent);
  EXPECT_EQ(step->get_ParentTest(nullptr), E_POINTER);
}

// The project's own purge services, with the permission checks answered
// yes: the announcer the test instances install tells them.
class AllowingPurge final : public IPurgeServices {
 public:
  // Keeps a reference to the project's services and does not own them: they have to outlive this
  // object.
  explicit AllowingPurge(IPurgeServices& project) : project_(project) {}
  HRESULT CanDeleteItems(const CRemApiLinkXPtr&, const CBstr&) override { return S_OK; }
  HRESULT CanModifyFieldNotOwnerOnly(const CRemApiLinkXPtr&, const CBstr&, const CBstr&, bool* allowed) override {
    *allowed = true;
    return S_OK;
  }
  // The announcement is passed on unchanged, so the real announcer does the work and just the
  // permission answers are replaced.
  void AnnounceTestInstanceChanged(CProjectData& data, LONG first, LONG second, LONG third) override {
    project_.AnnounceTestInstanceChanged(data, first, second, third);
  }

 private:
  IPurgeServices& project_;
};

// Copied instances name the test set they come from; a paste goes into
// the factory's test set (whatever target the caller names) at the place
// the caller gives.
TEST_F(TestInstances, CopiesNameTheirTestSetAndAPasteGoesIntoTheFactorysSetAtItsPlace) {
  // The copy is made by the factory of test set 7, which puts its own id into the text as
  // SOURCEID. The paste relies on it to name where the instances come from.
  CComPtr<ISupportCopyPaste4> source;
  ASSERT_EQ(Instances(7)->QueryInterface(ISupportCopyPaste4::kIid, reinterpret_cast<void**>(&source)), S_OK);
  BSTR copied = nullptr;
  ASSERT_EQ(source->CopyToClipBoard(CBstr(u"40,41"), 0, CBstr(u""), &copied), S_OK);
  const CBstr text(copied, false);
  CFrec record(text);
  ASSERT_EQ(record.ReadRecord(), 1);
  EXPECT_EQ(record.Get(u"TYPE"), u"TESTCYCL");
  EXPECT_EQ(record.Get(u"IDS"), u"40,41");
  EXPECT_EQ(record.Get(u"SOURCEID"), u"7");

  CComPtr<ISupportCopyPaste4> target;
  // The pasting factory belongs to test set 5. The caller names 99 as the target, but the request
  // carries 5; the place, 3, is taken from the caller and sent as ORDER.
  ASSERT_EQ(Instances(5)->QueryInterface(ISupportCopyPaste4::kIid, reinterpret_cast<void**>(&target)), S_OK);
  gateway_.Log().Clear();
  BSTR answered = nullptr;
  ASSERT_EQ(target->PasteFromClipBoardEx(text, CBstr(u"99"), 0, 3, &answered), S_OK);
  CFrec answer{CBstr(answered, false)};
  const CFrec sent = LastSent(u"PasteData");
  EXPECT_EQ(sent.Get(u"SOURCEID"), u"7");
  EXPECT_EQ(sent.Get(u"TARGET"), u"5");
  EXPECT_EQ(sent.Get(u"ORDER"), u"3");
  EXPECT_EQ(sent.Get(u"ISSAME"), u"Y");
  EXPECT_EQ(sent.Get(u"COPY_PASTE_MODE"), u"0");
  // The copies are the target set's.
  int copies = 0;
  // The answer has one record for each copy, with its new ID. Every ID is looked up in the store
  // to see that the row lies in test set 5.
  while (answer.ReadRecord() == 1) {
    ++copies;
    EXPECT_EQ(requests_->Stored(u"TESTCYCL", answer.GetLong(u"ID"), u"TC_CYCLE_ID"), u"5");
  }
  EXPECT_EQ(copies, 2);

  // The early-bound paste without an answer says the same.
  CComPtr<ISupportCopyPaste> early;
  ASSERT_EQ(Instances(5)->QueryInterface(ISupportCopyPaste::kIid, reinterpret_cast<void**>(&early)), S_OK);
  gateway_.Log().Clear();
  // ORDER is taken from the last argument, 1, not from the 4 before it.
  ASSERT_EQ(early->PasteFromClipBoard(text, CBstr(u""), 4, 1), S_OK);
  EXPECT_EQ(LastSent(u"PasteData").Get(u"ORDER"), u"1");
  EXPECT_EQ(LastSent(u"PasteData").Get(u"TARGET"), u"5");
}

// The server keeps an instance's history under its planning test too; a
// new instance has none, and nothing is asked for it.
// The records service as the records subsystem will offer it: its keyed
// history noted as "NewKeyedHistory table [key +second key]".
class KeyedRecordsService final : public FakeRecordsService, public IKeyedHistoryService {
 public:
  HRESULT NewKeyedHistory(const CBstr& table, const CBstr& keyText, const CBstr& additionalKey,
                          const CRemApiLinkXPtr& link, IDispatch** history) override {
    // For instance 40 this notes "NewKeyedHistory TESTCYCL [", the key text, then " +12]". No
    // history object is made, so the noted text is what the test has to go by.
    calls.push_back({u"NewKeyedHistory " + table.Str() + u" [" + keyText.Str() + u" +" + additionalKey.Str() + u"]",
                     nullptr, nullptr, &link});
    *history = nullptr;
    return S_OK;
  }
};

TEST_F(TestInstances, AnInstancesHistoryNamesItsTestAndANewOneHasNone) {
  // The pointer is kept here as well as handed over, so that the test can look at the noted calls.
  auto records = std::make_shared<KeyedRecordsService>();
  SetEntityRecordsService(records);
  CComPtr<IBaseFactory> factory = Instances(7);
  VARIANT key = TextArg(u"12~3");
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(key, &item), S_OK);
  VariantClear(&key);
  CComPtr<IBaseFieldEx> stored;
  ASSERT_EQ(item->QueryInterface(IBaseFieldEx::kIid, reinterpret_cast<void**>(&stored)), S_OK);
  // A value that is not null shows whether the getter writes its result even when there is nothing
  // to hand out. It points at no object, so it is held in a plain pointer and must not be released
  // or used.
  IDispatch* history = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(stored->get_History(&history), S_OK);
  ASSERT_EQ(records->calls.size(), 1u);
  // The second key is the id of the instance's test, 12, beside the key text of the instance
  // itself.
  EXPECT_EQ(records->calls[0].text,
            u"NewKeyedHistory TESTCYCL [" + EntityOf(item.get())->GetKeyText().Str() + u" +12]");

  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> made;
  ASSERT_EQ(factory->AddItem(none, &made), S_OK);
  CComPtr<IBaseFieldEx> fresh;
  ASSERT_EQ(made->QueryInterface(IBaseFieldEx::kIid, reinterpret_cast<void**>(&fresh)), S_OK);
  history = reinterpret_cast<IDispatch*>(1);
  // The new instance answers S_FALSE and null, and the count of calls stays at 1: the records
  // service is not asked.
  EXPECT_EQ(fresh->get_History(&history), S_FALSE);
  EXPECT_EQ(history, nullptr);
  EXPECT_EQ(records->calls.size(), 1u);
  // A records service without the keyed history hands out none.
  SetEntityRecordsService(std::make_shared<FakeRecordsService>());
  history = reinterpret_cast<IDispatch*>(1);
  // The plain service does not offer the keyed history interface. The getter reports an
  // unregistered class and still sets the result to null.
  EXPECT_EQ(stored->get_History(&history), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(history, nullptr);
  // The service is set for the whole process, so it is taken away again before the next test.
  SetEntityRecordsService(nullptr);
}

TEST_F(TestInstances, ThePurgeTellsTheInstancesItChangedToReadThemselvesAgain) {
  qv::test_lab::InstallTestInstanceAnnouncer();
  // The wrapper is built around the current services before it takes their place; the other order
  // would make it forward to itself.
  AllowingPurge allowing(PurgeServices());
  // The former services are kept to be put back at the end. The wrapper lives on this function's
  // stack, so it must not stay installed after the test.
  IPurgeServices* previous = SetPurgeServices(&allowing);
  CComPtr<IBaseFactory> factory = Instances(7);
  CComPtr<IList> list;
  ASSERT_EQ(factory->NewList(nullptr, &list), S_OK);
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(Key(40), &item), S_OK);
  CComPtr<ITSTest4> instance;
  ASSERT_EQ(item->QueryInterface(ITSTest4::kIid, reinterpret_cast<void**>(&instance)), S_OK);
  BSTR status = nullptr;
  // Reading the status before the store changes gives the object a loaded value, "Passed", that is
  // out of date after the next step.
  ASSERT_EQ(instance->get_Status(&status), S_OK);
  EXPECT_EQ(std::u16string(status ? status : u""), u"Passed");
  SysFreeString(status);

  // The row is changed in the store behind the object's back. Nothing has told the instance yet.
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"TESTCYCL", 40, u"TC_STATUS", u"No Run"); });
  CFrec purged;
  // The purge names a changed instance as test set, test and number: 7, 12 and 3 stand for
  // instance 40. The record has to be ended before its text is put into the answer as the value of
  // TSTESTS.
  purged.Add(u"ID", u"7~12~3");
  purged.EndRecord();
  CFrec answer;
  answer.Add(u"RUNS", u"");
  answer.Add(u"TSTESTS", purged.GetText());
  // The gateway answers the purge with this prepared text and does no purging itself; the changed
  // status comes from the store update above.
  gateway_.Serve(u"PurgeRuns", gateway::Answer().Text(answer.WriteText().Str()));
  VARIANT unit;
  VariantInit(&unit);
  unit.vt = VT_I4;
  unit.lVal = 5;
  BSTR runs = SysAllocString(u"1");
  BSTR sets = SysAllocString(u"7");
  EXPECT_EQ(connection_->PurgeRuns2(runs, sets, 0, unit, 5, VARIANT_FALSE), S_OK);
  SysFreeString(runs);
  SysFreeString(sets);
  status = nullptr;
  // The same object now answers "No Run": the announcement made it drop what it had loaded and
  // read its row again.
  ASSERT_EQ(instance->get_Status(&status), S_OK);
  EXPECT_EQ(std::u16string(status ? status : u""), u"No Run");
  SysFreeString(status);
  // The former services go back in before the wrapper is destroyed at the end of the scope.
  SetPurgeServices(previous);
  qv::test_lab::UninstallTestInstanceAnnouncer();
}

// An instance's parameter values are those it gives its test's parameters:
// the factory it hands out lists them, each with the instance's own value.
using InstanceParameterValues = WithParameterValues<TestInstancesAtTheGateway>;

TEST_F(InstanceParameterValues, TheFactoryListsTheTestsParametersWithTheInstancesValues) {
  CComPtr<IDispatch> item;
  VARIANT key = TextArg(u"40");
  // A text without a separator is not a composite key, so "40" finds the instance by its ID.
  ASSERT_EQ(Instances(7)->get_Item(key, &item), S_OK);
  VariantClear(&key);
  CComPtr<ISupportParameterValues> values;
  ASSERT_EQ(item->QueryInterface(ISupportParameterValues::kIid, reinterpret_cast<void**>(&values)), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(values->get_ParameterValueFactory(&made), S_OK) << qv::text::Utf16ToUtf8(Description());
  // Both parameters of test 12 are listed. "password" has no value in instance 40 and is shown
  // with an empty one, not left out; "other" belongs to test 13 and does not appear.
  EXPECT_EQ(ListedValues(made.get()), (std::vector<std::u16string>{u"user=bob", u"password="}));
  const CFrec sent = LastSent(u"GetSimpleKeyEntity");
  // The parameters are asked for by the test, 12, and the values by their owner: the instance's
  // table and its ID, 40. Both are needed, since the owner alone would not name the parameters
  // without a value.
  EXPECT_EQ(sent.Get(u"KEY1").Str(), u"12");
  EXPECT_EQ(sent.Get(u"SP_ENTITY").Str(), u"TESTCYCL");
  EXPECT_EQ(sent.Get(u"SP_OWNER_ID").Str(), u"40");
}

}  // namespace
}  // namespace qv::testing
