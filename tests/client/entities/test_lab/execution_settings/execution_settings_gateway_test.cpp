// The execution settings, event actions and notification settings of a
// test set at the loopback gateway, as its automation object hands them
// out, and those of one of its test instances: the stored texts' sections
// and event records, the restart parameters' minimums, the refusals, and
// the mail and report settings written back and posted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/entities/test_lab/execution_settings/exec_settings.h"
#include "client/entities/test_lab/test_sets/test_set.h"
#include "client/idl/execution_settings.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/test_sets/test_sets_fixture.h"

namespace qv::testing {
namespace {

// Adds to the test set fixture what the settings need: a served TESTCYCL table, the columns that
// hold the settings, and helpers that unpack the nested record texts. Tests change settings
// through the automation objects, then compare either the text held by the client object or the
// row kept by the gateway.
class ExecutionSettings : public TestSetsAtTheGateway {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp only returns from that function. The wrapper stops
    // this one too, since the next lines use the gateway and store.
    ASSERT_NO_FATAL_FAILURE(TestSetsAtTheGateway::SetUp());
    // The test instances' own fetch and post.
    instances_ = std::make_unique<gateway::EntityRequests>(
        gateway_, store_, std::vector<gateway::FetchFunction>{{u"GetTSTestValue", u"TESTCYCL"}},
        gateway::RowLock{u"alice", u"alice-pc"});
    instances_->ServePosts(gateway_, {{u"PostTSTest", u"TESTCYCL", u"", {}}});
  }
  // Extends the base rows instead of replacing them, so the columns the test set fixture already
  // describes stay available.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = TestSetsAtTheGateway::FieldRows();
    const Properties system{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    // The settings texts of a test set: events and planned values in the first column, mail and
    // report settings in the other two.
    for (const char16_t* column : {u"CY_EXEC_EVENT_HANDLE", u"CY_MAIL_SETTINGS", u"CY_REPORT_SETTINGS"}) {
      rows.push_back(Field(column, u"CYCLE", system));
    }
    // A test instance has its own event text, but its planned date and time are separate columns,
    // not entries of that text.
    for (const char16_t* column : {u"TC_TESTCYCL_ID", u"TC_CYCLE_ID", u"TC_STATUS", u"TC_EXEC_EVENT_HANDLE",
                                   u"TC_PLAN_SCHEDULING_DATE", u"TC_PLAN_SCHEDULING_TIME"}) {
      rows.push_back(Field(column, u"TESTCYCL", system));
    }
    return rows;
  }

  // Gives null when the factory or the item is missing. The expectation on get_Item does not stop
  // the test, so callers assert the pointer before using it.
  CComPtr<ITestSet4> Item(LONG id) {
    CComPtr<ITestSetFactory2> factory = TestSets();
    if (!factory) return {};
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(Key(id), &item), S_OK);
    return As<ITestSet4>(item.get());
  }
  // The settings text the test set holds now: one section's event record,
  // or a section's item.
  static std::u16string Stored(IDispatch* holder, const char16_t* column, const char16_t* section,
                               const char16_t* item) {
    // Records are nested: the field's entries are sections, and a section's value is again a
    // record. Each level is parsed with ReadRecord before an entry is looked up. For THISDATA and
    // EVENT_1 the result is the event's own record text, which the caller has to parse once more.
    CFrec stored{CBstr(FieldText(holder, column))};
    stored.ReadRecord();
    CFrec part{stored.Get(section)};
    part.ReadRecord();
    return part.Get(item).Str();
  }
  // The entries of a record text, in order.
  static std::vector<std::pair<std::u16string, std::u16string>> Entries(const std::u16string& text) {
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    CFrec record{CBstr(text)};
    record.ReadRecord();
    // Keeping the stored order, and every entry, makes a comparison with an EntryList also catch a
    // wrong order or a leftover entry.
    for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
    return entries;
  }
  using EntryList = std::vector<std::pair<std::u16string, std::u16string>>;
  // A VT_I4 value owns no memory, so these variants need no VariantClear, unlike those that hold a
  // string.
  static VARIANT Number(LONG number) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return value;
  }
  // Only reads the value; the caller still has to clear the variant.
  static std::u16string TextOf(const VARIANT& value) { return CBstr::FromVariant(value); }

  std::unique_ptr<gateway::EntityRequests> instances_;
};

TEST_F(ExecutionSettings, AnEmptyHandleReadsNoActionAndTheRestartParametersTheirMinimums) {
  CComPtr<ITestSet4> testSet = Item(10);
  ASSERT_TRUE(testSet);
  CComPtr<IDispatch> object;
  ASSERT_EQ(testSet->get_ExecutionSettings(&object), S_OK);
  CComPtr<IExecutionSettings> settings = As<IExecutionSettings>(object.get());
  ASSERT_TRUE(settings);
  // Events are numbered from 1 to 4. Starting at -1 shows that the 0 for "no action" was really
  // written.
  for (LONG event = 1; event <= 4; ++event) {
    LONG action = -1;
    EXPECT_EQ(settings->get_OnExecEventSchedulerActionType(event, &action), S_OK);
    EXPECT_EQ(action, 0) << event;
  }
  // Action 3 is the restart: with it set, the parameters object for event 1 offers the restart
  // interface asked for below.
  ASSERT_EQ(settings->put_OnExecEventSchedulerActionType(1, 3), S_OK);
  CComPtr<IDispatch> paramsObject;
  ASSERT_EQ(settings->get_OnExecEventSchedulerActionParams(1, &paramsObject), S_OK);
  CComPtr<IOnExecEventSchedulerRestartParams> restart = As<IOnExecEventSchedulerRestartParams>(paramsObject.get());
  ASSERT_TRUE(restart);
  LONG retries = -1;
  EXPECT_EQ(restart->get_NumberOfRetries(&retries), S_OK);
  EXPECT_EQ(retries, 0);
  VARIANT third;
  VariantInit(&third);
  // Parameter indexes start at 0, so index 2 is the third one. Its minimum is -1, while the
  // minimum of the first two is 0.
  EXPECT_EQ(restart->get_Parameter(2, &third), S_OK);
  EXPECT_EQ(third.vt, VT_I4);
  EXPECT_EQ(third.lVal, -1);

  // Below the minimum, empty or no number: stored as the minimum.
  struct Case {
    // The parameter's index, which also forms the name of its stored entry: index 2 is kept as
    // PARAM_2.
    LONG index;
    VARIANT value;
    // The text expected in the event record, where numbers are stored as text too.
    const char16_t* stored;
  };
  // At index 0, -5 is raised to 0 but 4 is kept. At index 2, both the empty text and -7 become -1.
  // Index 5 has no minimum, so its text is stored as given.
  Case cases[] = {{0, Number(-5), u"0"}, {1, TextArg(u"abc"), u"0"}, {2, TextArg(u""), u"-1"},
                  {2, Number(-7), u"-1"}, {0, Number(4), u"4"},    {5, TextArg(u"free"), u"free"}};
  for (Case& c : cases) {
    EXPECT_EQ(restart->put_Parameter(c.index, c.value), S_OK) << c.index;
    // The put has already changed the test set's field before any Post, so the text is read again
    // in each round.
    CFrec event{CBstr(Stored(testSet.get(), u"CY_EXEC_EVENT_HANDLE", u"THISDATA", u"EVENT_1"))};
    event.ReadRecord();
    EXPECT_EQ(event.Get(CBstr(u"PARAM_") + CBstr(c.index)).Str(), c.stored) << c.index;
    // Frees the string a TextArg case holds, which is why the loop takes its cases by reference
    // that is not const.
    VariantClear(&c.value);
  }
  // The named property obeys the same minimum as index 0, and the getter returns the adjusted
  // value, not the -5 passed in.
  EXPECT_EQ(restart->put_NumberOfRetries(-5), S_OK);
  EXPECT_EQ(restart->get_NumberOfRetries(&retries), S_OK);
  EXPECT_EQ(retries, 0);
  // Posted, the server keeps what was set.
  ASSERT_EQ(testSet->Post(), S_OK);
  // Reads the gateway's row rather than the client object, then unpacks three levels: field,
  // THISDATA section, event record.
  CFrec kept{CBstr(requests_->Stored(u"CYCLE", 10, u"CY_EXEC_EVENT_HANDLE"))};
  kept.ReadRecord();
  CFrec own{kept.Get(u"THISDATA")};
  own.ReadRecord();
  CFrec event{own.Get(u"EVENT_1")};
  event.ReadRecord();
  EXPECT_EQ(event.Get(u"ACTION").Str(), u"3");
  // The loop left 4 in this entry, so the 0 shows that put_NumberOfRetries writes the same
  // parameter as index 0.
  EXPECT_EQ(event.Get(u"PARAM_0").Str(), u"0");
}

TEST_F(ExecutionSettings, ANewActionDropsTheParametersAndOnlyARestartHasAny) {
  CComPtr<ITestSet4> testSet = Item(10);
  ASSERT_TRUE(testSet);
  CComPtr<IDispatch> object;
  ASSERT_EQ(testSet->get_ExecutionSettings(&object), S_OK);
  CComPtr<IExecutionSettings> settings = As<IExecutionSettings>(object.get());
  ASSERT_TRUE(settings);
  ASSERT_EQ(settings->put_OnExecEventSchedulerActionType(1, 3), S_OK);
  CComPtr<IDispatch> params;
  ASSERT_EQ(settings->get_OnExecEventSchedulerActionParams(1, &params), S_OK);
  // Stores a parameter first, so that there is something for the change of action to drop.
  EXPECT_EQ(As<IOnExecEventSchedulerRestartParams>(params.get())->put_NumberOfRetries(2), S_OK);
  ASSERT_EQ(settings->put_OnExecEventSchedulerActionType(1, 2), S_OK);
  // The exact list proves that PARAM_0 went away when the action changed from 3 to 2, and that
  // nothing else stayed in the record.
  EXPECT_EQ(Entries(Stored(testSet.get(), u"CY_EXEC_EVENT_HANDLE", u"THISDATA", u"EVENT_1")), (EntryList{{u"ACTION", u"2"}}));

  // Lets go of the restart object before the pointer receives the one that belongs to action 2.
  params.Release();
  ASSERT_EQ(settings->get_OnExecEventSchedulerActionParams(1, &params), S_OK);
  CComPtr<IOnExecEventSchedulerActionParams> stop = As<IOnExecEventSchedulerActionParams>(params.get());
  ASSERT_TRUE(stop);
  // The object for action 2 answers the common parameters interface but not the restart one, so
  // callers can tell the kinds apart by QueryInterface.
  EXPECT_FALSE(As<IOnExecEventSchedulerRestartParams>(params.get()));
  LONG action = 0;
  EXPECT_EQ(stop->get_OnExecEventSchedulerAction(&action), S_OK);
  EXPECT_EQ(action, 2);
  VARIANT value;
  VariantInit(&value);
  // Index 0 is valid for a restart; here there are no parameters, so both reading and writing it
  // are refused.
  EXPECT_EQ(stop->get_Parameter(0, &value), E_INVALIDARG);
  VARIANT one = Number(1);
  EXPECT_EQ(stop->put_Parameter(0, one), E_INVALIDARG);

  // The same action again writes nothing: the posted test set stays
  // unchanged.
  ASSERT_EQ(testSet->Post(), S_OK);
  ASSERT_EQ(settings->put_OnExecEventSchedulerActionType(1, 2), S_OK);
  // Starts as true, so the false has to come from get_Modified. The Post before it cleared the
  // change made earlier, leaving only the repeated put to be judged.
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(testSet->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);

  // Out of range: refused, nothing written.
  EXPECT_EQ(settings->put_OnExecEventSchedulerActionType(0, 1), E_INVALIDARG);
  EXPECT_EQ(settings->put_OnExecEventSchedulerActionType(5, 1), E_INVALIDARG);
  EXPECT_EQ(settings->put_OnExecEventSchedulerActionType(1, 4), E_INVALIDARG);
  EXPECT_EQ(settings->get_OnExecEventSchedulerActionType(5, &action), E_INVALIDARG);
  EXPECT_EQ(settings->get_OnExecEventSchedulerActionType(1, nullptr), E_POINTER);
  EXPECT_EQ(settings->get_OnExecEventSchedulerActionParams(0, &params), E_INVALIDARG);
  // Checked again after the refusals: a refused put must not mark the test set as changed, or a
  // later Post would send it needlessly.
  EXPECT_EQ(testSet->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
}

TEST_F(ExecutionSettings, TheDefaultsAndTheTestSetsOwnSettingsKeepTheirSectionsOfOneField) {
  CComPtr<ITestSet4> testSet = Item(10);
  ASSERT_TRUE(testSet);
  CComPtr<IDispatch> ownObject, defaultsObject;
  ASSERT_EQ(testSet->get_ExecutionSettings(&ownObject), S_OK);
  ASSERT_EQ(testSet->get_TestDefaultExecutionSettings(&defaultsObject), S_OK);
  CComPtr<IExecutionSettings> own = As<IExecutionSettings>(ownObject.get());
  CComPtr<IExecutionSettings> defaults = As<IExecutionSettings>(defaultsObject.get());
  ASSERT_TRUE(own && defaults);
  // Both objects work on one test set and on the same event number, but with different actions. If
  // one overwrote the other's section, the two comparisons below would not both hold.
  ASSERT_EQ(own->put_OnExecEventSchedulerActionType(2, 1), S_OK);
  ASSERT_EQ(defaults->put_OnExecEventSchedulerActionType(2, 2), S_OK);
  VARIANT date = TextArg(u"2026-12-20");
  ASSERT_EQ(own->put_PlannedExecutionDate(date), S_OK);
  VariantClear(&date);
  // The defaults' planned values are the test set's own text too, in
  // their section.
  VARIANT duration = TextArg(u"45");
  ASSERT_EQ(defaults->put_PlannedRunDuration(duration), S_OK);
  VariantClear(&duration);
  EXPECT_EQ(Entries(Stored(testSet.get(), u"CY_EXEC_EVENT_HANDLE", u"THISDATA", u"EVENT_2")), (EntryList{{u"ACTION", u"1"}}));
  EXPECT_EQ(Entries(Stored(testSet.get(), u"CY_EXEC_EVENT_HANDLE", u"DFLTDATA", u"EVENT_2")), (EntryList{{u"ACTION", u"2"}}));
  // A planned value is an entry of the section itself, beside the event records, so no further
  // parsing is needed.
  EXPECT_EQ(Stored(testSet.get(), u"CY_EXEC_EVENT_HANDLE", u"THISDATA", u"PLANNEDDATE"), u"2026-12-20");
  EXPECT_EQ(Stored(testSet.get(), u"CY_EXEC_EVENT_HANDLE", u"DFLTDATA", u"PLANNEDDURATION"), u"45");
  VARIANT read;
  VariantInit(&read);
  EXPECT_EQ(own->get_PlannedExecutionDate(&read), S_OK);
  EXPECT_EQ(read.vt, VT_BSTR);
  EXPECT_EQ(TextOf(read), u"2026-12-20");
  VariantClear(&read);
  // The time was never set: an absent entry reads as empty text with S_OK, not as an error.
  EXPECT_EQ(own->get_PlannedExecutionTime(&read), S_OK);
  EXPECT_EQ(TextOf(read), u"");
  VariantClear(&read);
  EXPECT_EQ(own->get_PlannedExecutionDate(nullptr), E_POINTER);
}

TEST_F(ExecutionSettings, ATestInstancesSettingsAreItsOwnFields) {
  // The row has to be in the store before the settings are created, because they are opened by the
  // instance's number.
  store_.Insert(u"TESTCYCL", 32, {{u"TC_CYCLE_ID", u"10"}, {u"TC_STATUS", u"No Run"}});
  VARIANT owner = Number(10);
  VARIANT instance = Number(32);
  CComPtr<IDispatch> object;
  // Kind 1 with both numbers addresses instance 32 of test set 10. A failure prints the thread's
  // error description, as the status alone says little.
  ASSERT_EQ(CExecSettings::Create(1, owner, instance, connectionObject_->Link(), &object), S_OK)
      << text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IExecutionSettings> settings = As<IExecutionSettings>(object.get());
  ASSERT_TRUE(settings);
  ASSERT_EQ(settings->put_OnExecEventSchedulerActionType(4, 1), S_OK);
  VARIANT date = TextArg(u"2026-12-21");
  ASSERT_EQ(settings->put_PlannedExecutionDate(date), S_OK);
  VariantClear(&date);
  // The instance the settings wrote to, as its test set's factory has it.
  CComPtr<ITestSet4> testSet = Item(10);
  ASSERT_TRUE(testSet);
  CComPtr<IDispatch> factory;
  ASSERT_EQ(testSet->get_TSTestFactory(&factory), S_OK);
  CComPtr<IDispatch> held;
  // The same number is looked up through the test set's factory, and the test itself posts nothing
  // before this, so the item found must already carry the settings' changes.
  ASSERT_EQ(As<IBaseFactory>(factory.get())->get_Item(instance, &held), S_OK);
  EXPECT_EQ(Entries(Stored(held.get(), u"TC_EXEC_EVENT_HANDLE", u"THISDATA", u"EVENT_4")), (EntryList{{u"ACTION", u"1"}}));
  // For an instance the planned date goes to its own column, where a test set would keep it as
  // PLANNEDDATE inside the event text.
  EXPECT_EQ(FieldText(held.get(), u"TC_PLAN_SCHEDULING_DATE"), u"2026-12-21");
  // The owning test set's event text stays empty: the settings did not spill over from instance to
  // owner.
  EXPECT_EQ(FieldText(testSet.get(), u"CY_EXEC_EVENT_HANDLE"), u"");

  // A kind other than 1 or 2 is refused.
  CComPtr<IDispatch> none;
  EXPECT_EQ(CExecSettings::Create(3, owner, instance, connectionObject_->Link(), &none), E_INVALIDARG);
  EXPECT_EQ(none.get(), nullptr);
}

TEST_F(ExecutionSettings, MailSettingsAreReadFromTheTestSetAndSavedBackWithAPost) {
  // The text is placed in the store before the test set is fetched. The keys, MESSEGE included,
  // are the stored names and have to match letter for letter.
  store_.Update(u"CYCLE", 10, u"CY_MAIL_SETTINGS",
                u"{MAIL:alice,CC:bob,MESSEGE:\"Run done\",ENABLE-0:Y,ENABLE-1:N,ENABLE-2:Y,ENABLE-3:N}");
  CComPtr<ITestSet4> testSet = Item(10);
  ASSERT_TRUE(testSet);
  CComPtr<IDispatch> object;
  ASSERT_EQ(testSet->get_ExecEventNotifyByMailSettings(&object), S_OK);
  CComPtr<IExecEventNotifyByMailSettings2> mail = As<IExecEventNotifyByMailSettings2>(object.get());
  ASSERT_TRUE(mail);
  BSTR to = nullptr, message = nullptr;
  EXPECT_EQ(mail->get_EMailTo(&to), S_OK);
  EXPECT_EQ(mail->get_UserMessage(&message), S_OK);
  EXPECT_EQ(std::u16string(to), u"alice");
  // The quotes around the stored message delimit the value and are not part of what is read.
  EXPECT_EQ(std::u16string(message), u"Run done");
  SysFreeString(to);
  SysFreeString(message);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  // Event 2 maps to the entry ENABLE-2, which is Y in the text above.
  EXPECT_EQ(mail->get_Enabled(2, &enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  // Valid events are 1 to 3. Zero is refused even though the stored text has an ENABLE-0 entry.
  for (LONG refused : {0, 4}) {
    EXPECT_EQ(mail->get_Enabled(refused, &enabled), E_INVALIDARG) << refused;
    EXPECT_EQ(mail->put_Enabled(refused, VARIANT_TRUE), E_INVALIDARG) << refused;
  }
  EXPECT_EQ(mail->get_Enabled(1, nullptr), E_POINTER);
  EXPECT_EQ(mail->put_Enabled(3, VARIANT_TRUE), S_OK);
  BSTR cc = SysAllocString(u"carol");
  EXPECT_EQ(mail->put_CCTo(cc), S_OK);
  SysFreeString(cc);
  // Counted just before Save, so the difference of one is the post that Save makes, whatever was
  // sent earlier.
  const std::size_t posts = Sent(u"PostTestSet").size();
  ASSERT_EQ(mail->Save(VARIANT_TRUE), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(Sent(u"PostTestSet").size(), posts + 1);
  // Only CC and ENABLE-3 differ from the text first stored. The untouched entries, ENABLE-0 among
  // them, keep their values and places.
  EXPECT_EQ(Entries(requests_->Stored(u"CYCLE", 10, u"CY_MAIL_SETTINGS")),
            (EntryList{{u"MAIL", u"alice"}, {u"CC", u"carol"}, {u"MESSEGE", u"Run done"}, {u"ENABLE-0", u"Y"},
                       {u"ENABLE-1", u"N"}, {u"ENABLE-2", u"Y"}, {u"ENABLE-3", u"Y"}}));
}

TEST_F(ExecutionSettings, ReportSettingsOfAnEmptyTextAreTheDefaultsAndSaveWritesThem) {
  CComPtr<ITestSet4> testSet = Item(10);
  ASSERT_TRUE(testSet);
  CComPtr<IDispatch> object;
  ASSERT_EQ(testSet->get_ExecutionReportSettings(&object), S_OK);
  CComPtr<ITestSetExecutionReportSettings2> report = As<ITestSetExecutionReportSettings2>(object.get());
  ASSERT_TRUE(report);
  BSTR fields = nullptr;
  // Test set 10 has no report text here, so this list comes from the defaults.
  EXPECT_EQ(report->get_RunFields(&fields), S_OK);
  EXPECT_EQ(std::u16string(fields),
            u"RN_RUN_NAME,RN_TEST_ID,RN_STATUS,RN_TESTER_NAME,RN_EXECUTION_DATE,RN_EXECUTION_TIME");
  SysFreeString(fields);
  // Starts as true, so reading the default has to overwrite it with false.
  VARIANT_BOOL enabled = VARIANT_TRUE;
  EXPECT_EQ(report->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  BSTR to = SysAllocString(u"alice,bob");
  EXPECT_EQ(report->put_EMailTo(to), S_OK);
  SysFreeString(to);
  EXPECT_EQ(report->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(report->Save(VARIANT_TRUE), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // Taken from the gateway's row, so it shows what Save posted and not just what the object holds.
  CFrec stored{CBstr(requests_->Stored(u"CYCLE", 10, u"CY_REPORT_SETTINGS"))};
  ASSERT_EQ(stored.ReadRecord(), 1);
  // Fatal on a mismatch, because the loop below reads exactly four entries by position.
  ASSERT_EQ(stored.GetCount(), 4);
  const char16_t* order[] = {u"MAIL", u"CC", u"FIELDS", u"ENABLE"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(stored.GetNameAt(i).Str(), order[i]);
  EXPECT_EQ(stored.Get(u"MAIL").Str(), u"alice,bob");
  EXPECT_EQ(stored.Get(u"ENABLE").Str(), u"Y");
  // The fields were never set in this test, so Save writes the default list out in full instead of
  // leaving the entry empty.
  EXPECT_EQ(stored.Get(u"FIELDS").Str(),
            u"RN_RUN_NAME,RN_TEST_ID,RN_STATUS,RN_TESTER_NAME,RN_EXECUTION_DATE,RN_EXECUTION_TIME");
}

}  // namespace
}  // namespace qv::testing
