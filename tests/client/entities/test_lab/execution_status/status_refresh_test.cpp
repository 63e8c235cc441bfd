// The execution status over a controller: what a refresh asks for and how
// often, the tests and the finished flag it reads from the answer, and
// the events, each handed out once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/entities/test_lab/execution_status/execution_status.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/system/fake_clock.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {
namespace {

// Answers each status query with the next scripted answer (the last one
// again once they run out) and notes what it was asked.
class ScriptedController final : public IExecutionController {
 public:
  // Answers two interface ids. For another id it returns before writing, so the caller's pointer
  // keeps the value it had.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IExecutionController::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IExecutionController*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Counts down but deletes nothing: the controller is a plain member of the fixture and lives
  // exactly as long as it does, so a delete at zero would free memory that was not allocated on
  // its own.
  ULONG Release() override { return --refs; }
  HRESULT SetExecutionData(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT RunTests(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT StopTests(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT GetExecutionLog(BSTR*) override { return E_NOTIMPL; }
  // Notes the request before looking at failure, so a query that fails is counted in asked too. A
  // nonzero force shows as a suffix: a forced request for "40" is noted as "40 forced".
  HRESULT QueryExecutionStatus(BSTR request, LONG force, BSTR* answer) override {
    asked.push_back(std::u16string(qv::BstrView(request)) + (force ? u" forced" : u""));
    if (failure != S_OK) return failure;
    // The current request is already in asked, so the first call reads index 0. With two answers
    // scripted, a third call takes min(2, 1) = 1, which is the last answer again.
    const std::u16string& next = answers.at(std::min(asked.size() - 1, answers.size() - 1));
    *answer = SysAllocString(next.c_str());
    return S_OK;
  }

  ULONG refs = 1;
  // Holds one empty answer from the start, because at() would throw on an empty list. A test that
  // replaces the list has to leave at least one entry in it.
  std::vector<std::u16string> answers{u""};
  std::vector<std::u16string> asked;
  HRESULT failure = S_OK;
};

// A controller answer: the status text and the event text as one record.
std::u16string Answer(const std::u16string& status, const std::u16string& events = u"") {
  CFrec record;
  // The status records are themselves record text, stored here as the value of one field, so a
  // reader has to unpack the outer record before it can split the inner ones.
  record.Add(u"teststatus", status);
  record.Add(u"execevents", events);
  return record.WriteText().Str();
}

// One test's part of the status text. A null testId, tsTestId or instance leaves that field out of
// the record altogether, which is different from an empty text; status and message are written in
// every case and must not be null.
struct TestRow {
  const char16_t* testId;
  const char16_t* tsTestId;
  const char16_t* status;
  const char16_t* message;
  const char16_t* instance;
};

std::u16string StatusRecords(const std::vector<TestRow>& rows, const char16_t* setStatus = nullptr) {
  CFrec records;
  for (const TestRow& row : rows) {
    if (row.testId) records.Add(u"status_test_id", row.testId);
    if (row.tsTestId) records.Add(u"status_tstest_id", row.tsTestId);
    records.Add(u"status_status", row.status);
    records.Add(u"status_message", row.message);
    if (row.instance) records.Add(u"status_test_instance", row.instance);
    records.EndRecord();
  }
  // The state of the whole set goes last, in a record of its own, so three rows and a set status
  // make four records, of which three describe tests.
  if (setStatus) {
    records.Add(u"testsetstatus", setStatus);
    records.EndRecord();
  }
  return records.GetText().Str();
}

std::u16string Event(const char16_t* name, const char16_t* time, const CFrec* params = nullptr) {
  CFrec record;
  record.Add(u"event", name);
  record.Add(u"execeventtime", time);
  record.Add(u"execeventdate", u"2026-12-16");
  // Event parameters are nested as text, like the status records; without parameters the field is
  // present but empty. Since the result is a complete record, several events are joined by plain
  // concatenation.
  record.Add(u"execeventdata", params ? params->WriteText().Str() : std::u16string());
  return record.WriteText().Str();
}

// Takes over the BSTR: the text is copied first and then freed, so the caller must not use or free
// it afterwards.
std::u16string Bstr(BSTR text) {
  std::u16string copy(qv::BstrView(text));
  SysFreeString(text);
  return copy;
}

// Binds a fresh status object to the scripted controller under a fake clock. Members are destroyed
// in reverse order, so status_ gives up its reference before the controller it was bound to goes
// away.
class StatusOverController : public ::testing::Test {
 protected:
  StatusOverController() {
    EXPECT_EQ(CExecutionStatus::Create(&status_), S_OK);
    static_cast<CExecutionStatus*>(status_.get())->Bind(&controller_, CRemApiLinkXPtr());
  }
  HRESULT Refresh(const char16_t* data, bool force) {
    VARIANT testData;
    VariantInit(&testData);
    // Null data leaves the VARIANT as VT_EMPTY, which lets a test tell a missing argument from an
    // empty text.
    if (data) testData = TextArg(data);
    const HRESULT hr = status_->RefreshExecStatusInfo(testData, force ? VARIANT_TRUE : VARIANT_FALSE);
    VariantClear(&testData);
    return hr;
  }
  LONG Count() {
    // Starts at -1 so that a failed get_Count is not mistaken for an empty collection.
    LONG count = -1;
    status_->get_Count(&count);
    return count;
  }
  bool Finished() {
    VARIANT_BOOL finished = VARIANT_FALSE;
    EXPECT_EQ(status_->get_Finished(&finished), S_OK);
    return finished != VARIANT_FALSE;
  }
  // Gives an empty pointer when the position is refused or the item is no object. The interface is
  // queried before the item is cleared, so the returned pointer holds a reference of its own.
  CComPtr<ITestExecStatus> Test(LONG position) {
    VARIANT item;
    VariantInit(&item);
    CComPtr<ITestExecStatus> test;
    if (SUCCEEDED(status_->get_Item(position, &item)) && item.vt == VT_DISPATCH) {
      item.pdispVal->QueryInterface(ITestExecStatus::kIid, reinterpret_cast<void**>(&test));
    }
    VariantClear(&item);
    return test;
  }
  // The events of one EventsList call, as "type time param".
  std::vector<std::u16string> Events() {
    CComPtr<IList> list;
    EXPECT_EQ(status_->EventsList(&list), S_OK);
    std::vector<std::u16string> events;
    LONG count = 0;
    // A missing list leaves count at 0 and the result empty, so a failed call shows up in the
    // expectation above and not as a crash.
    if (list) list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<IExecEventInfo> event;
      if (item.vt == VT_DISPATCH) item.pdispVal->QueryInterface(IExecEventInfo::kIid, reinterpret_cast<void**>(&event));
      VariantClear(&item);
      if (!event) continue;
      LONG type = 0;
      BSTR time = nullptr;
      BSTR param = nullptr;
      BSTR name = SysAllocString(u"host");
      event->get_EventType(&type);
      event->get_EventTime(&time);
      event->get_EventParam(name, &param);
      SysFreeString(name);
      // The type becomes a single character, which works for types 0 to 9: type 3 at 10:02 without
      // a host parameter reads "3 10:02 ", with the trailing space kept.
      events.push_back(std::u16string(1, static_cast<char16_t>(u'0' + type)) + u" " + Bstr(time) + u" " +
                       Bstr(param));
    }
    return events;
  }

  // Must be declared before useClock_, which is built from it and has to be destroyed first.
  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock useClock_{clock_};
  ScriptedController controller_;
  CComPtr<IExecutionStatus> status_;
};

TEST_F(StatusOverController, AnUnforcedRefreshWithinTheIntervalDoesNotAskAgain) {
  controller_.answers = {Answer(StatusRecords({{u"12", u"40", u"Running", u"", u"1"}}))};
  ASSERT_EQ(Refresh(nullptr, false), S_OK);
  // An unforced refresh exactly 50 ms after the last query still counts as within the interval;
  // further down, 51 ms after the forced one is enough to ask again.
  clock_.Advance(std::chrono::milliseconds(50));
  ASSERT_EQ(Refresh(u"ALL", false), S_OK);
  EXPECT_EQ(controller_.asked, (std::vector<std::u16string>{u"all"}));
  // The elements stay those of the last answer read.
  EXPECT_EQ(Count(), 1);
  // Force overrides the interval: the clock still stands at 50 ms, yet the controller is asked,
  // this time for one test.
  ASSERT_EQ(Refresh(u"40", true), S_OK);
  clock_.Advance(std::chrono::milliseconds(51));
  ASSERT_EQ(Refresh(u"", false), S_OK);
  EXPECT_EQ(controller_.asked, (std::vector<std::u16string>{u"all", u"40 forced", u"all"}));
}

// Numbers that cannot be read become -1, as with "x" and "two" in the second row. The third row
// lacks status_tstest_id: it still counts as an item, but its test id 13, its "No Run" and its
// instance 1 are all dropped.
TEST_F(StatusOverController, TheTestsAndTheFinishedFlagComeFromTheStatusRecords) {
  controller_.answers = {Answer(StatusRecords({{u"12", u"40", u"Passed", u"done", u"3"},
                                               {u"x", u"41", u"Running", u"step 2", u"two"},
                                               {u"13", nullptr, u"No Run", u"", u"1"}},
                                              u"FINISH"))};
  ASSERT_EQ(Refresh(nullptr, false), S_OK);
  // Read from the testsetstatus record, which adds no item: four records give a count of 3.
  EXPECT_TRUE(Finished());
  ASSERT_EQ(Count(), 3);
  const struct {
    LONG position;
    LONG testId;
    const char16_t* tsTestId;
    const char16_t* status;
    const char16_t* message;
    LONG instance;
  } expected[] = {{1, 12, u"40", u"Passed", u"done", 3},
                  {2, -1, u"41", u"Running", u"step 2", -1},
                  // No instance id: nothing of the record is taken.
                  {3, -1, u"", u"", u"", -1}};
  for (const auto& row : expected) {
    CComPtr<ITestExecStatus> test = Test(row.position);
    ASSERT_TRUE(test) << row.position;
    LONG number = 0;
    test->get_TestId(&number);
    EXPECT_EQ(number, row.testId) << row.position;
    test->get_TestInstance(&number);
    EXPECT_EQ(number, row.instance) << row.position;
    VARIANT id;
    VariantInit(&id);
    ASSERT_EQ(test->get_TSTestId(&id), S_OK);
    EXPECT_EQ(id.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(qv::BstrView(id.bstrVal)), row.tsTestId);
    VariantClear(&id);
    BSTR text = nullptr;
    test->get_Status(&text);
    EXPECT_EQ(Bstr(text), row.status) << row.position;
    test->get_Message(&text);
    EXPECT_EQ(Bstr(text), row.message) << row.position;
    EXPECT_EQ(test->get_Status(nullptr), E_POINTER);
  }
}

// The answer is the bare word, not a record. The forced refresh that fetches it leaves the flag
// unset; the unforced one that follows reads the same stored text without a query and sets it.
TEST_F(StatusOverController, AFinishAnswerEndsAnUnforcedRefreshButNotAForcedOne) {
  controller_.answers = {u"finish"};
  ASSERT_EQ(Refresh(nullptr, true), S_OK);
  EXPECT_FALSE(Finished());
  EXPECT_EQ(Count(), 0);
  ASSERT_EQ(Refresh(nullptr, false), S_OK);  // within the interval: the same text
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(controller_.asked.size(), 1u);
}

// Event names are matched without regard to case and become numbers: testfail 1, testsetfinish 2,
// envirfail 3, launch_manual 5. The runtimeout event is left out of the list, so four events in
// the answer yield three entries.
TEST_F(StatusOverController, EachKnownEventIsHandedOutOnce) {
  CFrec params;
  params.Add(u"host", u"lab-01");
  const std::u16string events = Event(u"EXECEVENT_TESTFAIL", u"10:00", &params) +
                                Event(u"execevent_runtimeout", u"10:01") + Event(u"execevent_envirfail", u"10:02") +
                                Event(u"execevent_launch_manual", u"10:03");
  controller_.answers = {Answer(StatusRecords({{u"12", u"40", u"Failed", u"", u"1"}}), events),
                         Answer(StatusRecords({{u"12", u"40", u"Failed", u"", u"1"}}),
                                Event(u"execevent_testsetfinish", u"10:04"))};
  ASSERT_EQ(Refresh(nullptr, false), S_OK);
  // The list's own refresh comes within the interval: nothing new is asked.
  EXPECT_EQ(Events(), (std::vector<std::u16string>{u"1 10:00 lab-01", u"3 10:02 ", u"5 10:03 "}));
  // Reading the list used up its events, and within the interval no new answer arrives to bring
  // others.
  EXPECT_EQ(Events(), std::vector<std::u16string>{});
  // Moves past the interval, so the next EventsList call queries the controller itself and gets
  // the second scripted answer.
  clock_.Advance(std::chrono::milliseconds(100));
  EXPECT_EQ(Events(), (std::vector<std::u16string>{u"2 10:04 "}));
  EXPECT_EQ(controller_.asked.size(), 2u);
}

TEST_F(StatusOverController, AControllerFailureIsTheRefreshsResult) {
  controller_.failure = static_cast<HRESULT>(0x800706BA);
  EXPECT_EQ(Refresh(nullptr, false), static_cast<HRESULT>(0x800706BA));
  CComPtr<IList> list;
  // EventsList passes on the failure of its own refresh and leaves the caller's list pointer
  // empty.
  EXPECT_EQ(status_->EventsList(&list), static_cast<HRESULT>(0x800706BA));
  EXPECT_FALSE(list);
  EXPECT_EQ(status_->get_Finished(nullptr), E_POINTER);
}

}  // namespace
}  // namespace qv::testing
