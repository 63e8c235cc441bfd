// The "Test" records: the instances to run, read from the server in one
// request, each turned into the items the controller expects; the
// "<Any Host>" group when one is planned on any host; then the cleanup
// records (cleanup_records.cpp).
#include <map>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_map.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/scheduler_stream/late_calls.h"
#include "client/entities/test_lab/scheduler_stream/planned_time.h"
#include "client/entities/test_lab/scheduler_stream/stream_builder.h"
#include "client/idl/test_instances.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace qv::test_lab {
namespace {

using stream::LateGet;
using stream::Var;

// The columns the stream reads of each instance. The planned host
// (TC_HOST_NAME) is asked for too: without it an instance planned on a
// host would be sent to none.
constexpr char16_t kInstanceFields[] =
    u"TS_NAME,TS_TYPE,TS_PATH,TS_SUBJECT,TS_RESPONSIBLE,TS_STATUS,TC_TEST_INSTANCE,TC_TESTCYCL_ID,TC_TEST_ID,"
    u"TC_EPARAMS,TC_DATA_OBJ,TC_TESTER_NAME,TC_PLAN_SCHEDULING_DATE,TC_PLAN_SCHEDULING_TIME,TC_EXEC_EVENT_HANDLE,"
    u"TSC_ID,TSC_DATA_STATE,TC_HOST_NAME";

// Empty text counts as blank too. Only spaces are passed over, so a tab is content.
bool IsBlank(const CBstr& text) { return text.View().find_first_not_of(u' ') == std::u16string_view::npos; }

void AddUnlessBlank(CFrec& record, const char16_t* item, const CBstr& value) {
  if (!IsBlank(value)) record.Add(item, value);
}

// Absolute: at least 3 characters beginning with "\\" or a letter and
// ":\", or beginning with "http://".
bool IsAbsolutePath(std::u16string_view path) {
  if (path.substr(0, 7) == u"http://") return true;
  // Guards the indexing below. "C:\a" is absolute, while "C:a" lacks the backslash and counts as
  // relative.
  if (path.size() < 3) return false;
  if (path[0] == u'\\' && path[1] == u'\\') return true;
  const char16_t c = path[0];
  return ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) && path[1] == u':' && path[2] == u'\\';
}

// The ids text of TestData: a text as it is; a list's test instances'
// ids joined by ","; nothing for anything else.
HRESULT InstanceIdsText(const VARIANT& testData, CBstr& ids) {
  // Script callers often pass a variable by reference, which arrives as a VARIANT pointing to
  // another; one such level is unwrapped.
  const VARIANT& data = testData.vt == (VT_VARIANT | VT_BYREF) && testData.pvarVal ? *testData.pvarVal : testData;
  if (data.vt == VT_BSTR || data.vt == (VT_BSTR | VT_BYREF)) {
    ids = CBstr::FromVariant(data);
    return S_OK;
  }
  IDispatch* object = data.vt == VT_DISPATCH ? data.pdispVal
                      : data.vt == (VT_DISPATCH | VT_BYREF) && data.ppdispVal ? *data.ppdispVal
                                                                               : nullptr;
  CComPtr<IList> list;
  // Anything that is neither text nor list gives empty ids with S_OK, which FetchTestInstances
  // sends on as a request for the whole test set.
  if (!object || FAILED(object->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list))) || !list) {
    ids = CBstr();
    return S_OK;
  }
  return TestInstanceIds(list.get(), ids);
}

}  // namespace

// Goes from the link's session to the project data by project key and user name. A failed lookup
// gives an empty text, not an error.
CBstr TestRepositoryOf(const CRemApiLinkXPtr& link) {
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  RefPtr<CProjectData> data;
  if (!session || FAILED(FindProjectData(session->ProjectKey(), session->UserName(), data)) || !data) return CBstr();
  return data->TestRepository;
}

HRESULT TestInstanceIds(IDispatch* object, CBstr& ids) {
  ids = CBstr();
  if (!object) return S_OK;
  CComPtr<ITSTest> single;
  // The single instance is tried before the list. An object that is neither ends below with empty
  // ids and S_OK.
  if (SUCCEEDED(object->QueryInterface(ITSTest::kIid, reinterpret_cast<void**>(&single))) && single) {
    Var id;
    const HRESULT hr = single->get_ID(&id);
    if (SUCCEEDED(hr)) ids = CBstr(id.Text());
    return hr;
  }
  CComPtr<IList> list;
  if (FAILED(object->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list))) || !list) return S_OK;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  std::u16string joined;
  // List positions start at 1. The ids gather in a local text and are handed out only after the
  // last item, so a failed read leaves the output empty. Items 7, a folder and 12 give "7,12".
  for (LONG i = 1; i <= count; ++i) {
    Var item;
    if (FAILED(hr = list->get_Item(i, &item))) return hr;
    CComPtr<ITSTest> instance;
    if (!item.Object() ||
        FAILED(item.Object()->QueryInterface(ITSTest::kIid, reinterpret_cast<void**>(&instance))) || !instance) {
      continue;
    }
    Var id;
    if (FAILED(hr = instance->get_ID(&id))) return hr;
    const std::u16string text = id.Text();
    if (text.empty()) continue;
    if (!joined.empty()) joined += u',';
    joined += text;
  }
  ids = CBstr(std::move(joined));
  return S_OK;
}

HRESULT FetchTestInstances(const CRemApiLinkXPtr& link, const CBstr& ids, LONG testSetId, CBstr& answer) {
  CFrec request;
  request.Add(u"IDS", ids);
  request.AddLong(u"TESTSET", testSetId);
  request.Add(u"FIELDS", kInstanceFields);
  request.AddLong(u"LIMIT", -1);
  // ThrowIfFailed raises a failed call as ComError, and the handler turns it back into a result
  // code with error information, since callers test codes. The answer is written only after the
  // call has succeeded.
  try {
    const qv::core::InText in(request.WriteText());
    qv::core::OutText out;
    qv::ThrowIfFailed(link->GetTSTestValue(in, out.Out()));
    out.MoveTo(answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_TSScheduler, ITSScheduler::kIid);
  }
  return S_OK;
}

// Gathers everything the records share first, then writes one record per instance in the order the
// server answers. A failure before the loop ends the call with no record added; inside the loop a
// test's failure costs only part of its own record. Cleanup tests are collected along the way and
// written at the end.
HRESULT CSchedulerStreamBuilder::AddTestRecords(CTSScheduler& scheduler, const VARIANT& testData, CFrec& stream) {
  CComPtr<IDispatch> factory;
  HRESULT hr = scheduler.TestInstanceFactory(&factory);
  if (FAILED(hr)) return hr;
  ITestSet* testSet = scheduler.TestSet();
  const CRemApiLinkXPtr& link = scheduler.Link();
  CleanupSet cleanup;
  {
    Var settings;
    BSTR column = SysAllocString(u"CY_EXEC_EVENT_HANDLE");
    hr = testSet->get_Field(column, &settings);
    SysFreeString(column);
    if (FAILED(hr)) return hr;
    // Collected ahead of the instances' own cleanup tests, from the section holding the test set's
    // defaults.
    CollectCleanupTest(cleanup, u"DFLTDATA", CBstr(settings.Text()));
  }
  Var id;
  if (FAILED(hr = testSet->get_ID(&id))) return hr;
  CBstr ids;
  if (FAILED(hr = InstanceIdsText(testData, ids))) return hr;
  CBstr answer;
  if (FAILED(hr = FetchTestInstances(link, ids, StrToLong(id.Text()), answer))) return hr;

  // Settings and VM table are copied once, so every record of this call is built from the same
  // values.
  const CTSScheduler::Settings settings = scheduler.CurrentSettings();
  const CTSScheduler::Table vmConfig = scheduler.VmConfigTable();
  const CBstr testRepository = TestRepositoryOf(link);
  ConfigAnswers answers;
  bool anyHost = false;
  CFrec instances(answer);
  while (instances.ReadRecord() == 1) {
    const std::u16string instanceId = instances.Get(u"ID").Str();
    // The FIELDS item is itself a record text, so it gets its own reader. Its one record must be
    // read before Get can find the columns.
    CFrec fields(instances.Get(u"FIELDS"));
    fields.ReadRecord();
    stream.Add(u"Record_Type", u"Test");
    // A failure inside one test's items ends its record early; the record
    // still gets its host and is closed.
    AddTestItems(scheduler, fields, stream, testRepository, answers);

    const auto vm = vmConfig.find(instanceId);
    std::u16string host;
    // When all runs locally, this loop neither consults nor fills the run-on-host table, and no
    // "<Any Host>" group follows.
    if (settings.runAllLocally) {
      host = settings.qvHostName.Str();
    } else {
      const std::u16string entry = scheduler.RunOnHostOrPut(instanceId, fields.Get(u"TC_HOST_NAME").Str());
      // "localhost" in any case is replaced by QvHostName, so the controller gets a real name.
      // "<Any Host>" must match exactly and goes into the record as it is.
      host = qv::text::EqualsNoCase(entry, u"localhost") ? settings.qvHostName.Str() : entry;
      if (entry == u"<Any Host>") anyHost = true;
    }
    // Appended after the comparisons above, which need the bare entry: host "lab1" with machine
    // "vm3" becomes "lab1:vm3".
    if (vm != vmConfig.end() && !vm->second.empty()) host += u":" + vm->second;
    stream.Add(u"plann_host", host);
    // The columns are already parsed, so the instance's cleanup test is collected even when
    // AddTestItems stopped early.
    CollectCleanupTest(cleanup, u"THISDATA", fields.Get(u"TC_EXEC_EVENT_HANDLE"));
    stream.EndRecord();
  }
  if (anyHost) {
    // The group's failures leave the stream as it was.
    CFrec group;
    if (SUCCEEDED(AddAnyHostRecord(scheduler, group))) stream.AppendText(group.GetText());
  }
  // Has to come last: the set is complete only once every instance has been read.
  return AddCleanupRecords(scheduler, cleanup, stream);
}

// Writes straight into the open record, so items added before an early return stay in it. Only a
// failed clock read or a server time that is no calendar date makes it fail; blank columns do not.
HRESULT CSchedulerStreamBuilder::AddTestItems(CTSScheduler& scheduler, CFrec& fields, CFrec& record,
                                              const CBstr& testRepository, ConfigAnswers& answers) {
  const CBstr& type = fields.Get(u"TS_TYPE");
  record.Add(u"test_type", type);
  // Notes the type for the later "Test Type" records. try_emplace leaves the data of a type
  // already in the table untouched.
  scheduler.TestTypes().try_emplace(type.Str(), std::u16string());

  const CBstr& path = fields.Get(u"TS_PATH");
  // An empty path is sent empty; joined, it would point at the repository itself.
  if (!path.IsEmpty() && !IsAbsolutePath(path.View())) {
    // One separator between them, also when the repository ends in one.
    const bool ends = !testRepository.IsEmpty() && testRepository.View().back() == u'\\';
    // Repository "D:\repo" or "D:\repo\" with path "t1" gives "D:\repo\t1" either way.
    record.Add(u"test_path", CBstr(testRepository.Str() + (ends ? u"" : u"\\") + path.Str()));
  } else {
    record.Add(u"test_path", path);
  }
  // Blank values of these items are left out altogether, whereas names, ids and states are added
  // even when empty.
  AddUnlessBlank(record, u"subject", fields.Get(u"TS_SUBJECT"));
  AddUnlessBlank(record, u"responsible", fields.Get(u"TS_RESPONSIBLE"));
  AddUnlessBlank(record, u"plann_status", fields.Get(u"TS_STATUS"));
  const CBstr& name = fields.Get(u"TS_NAME");
  const CBstr& number = fields.Get(u"TC_TEST_INSTANCE");
  record.Add(u"test_name", name);
  // Instance 2 of test "Login" becomes "[2]Login", which tells apart several instances of one test
  // in a set.
  record.Add(u"tstest_name", CBstr(u"[" + number.Str() + u"]" + name.Str()));
  record.Add(u"testcycle_id", fields.Get(u"TC_TESTCYCL_ID"));
  const CBstr& configId = fields.Get(u"TSC_ID");
  const CBstr& testId = fields.Get(u"TC_TEST_ID");
  record.Add(u"test_config_id", configId);
  record.Add(u"test_config_data_state", fields.Get(u"TSC_DATA_STATE"));
  record.Add(u"test_config_has_data", TestConfigHasData(scheduler, configId, testId, answers) ? u"YES" : u"NO");
  record.Add(u"test_instance", number);
  record.Add(u"test_id", testId);
  AddUnlessBlank(record, u"test_exec_configuration", fields.Get(u"TC_EPARAMS"));
  AddUnlessBlank(record, u"test_data_obj", fields.Get(u"TC_DATA_OBJ"));
  AddUnlessBlank(record, u"tester_name", fields.Get(u"TC_TESTER_NAME"));
  // The two steps that can fail come late, so the items identifying the test are already in the
  // record by then.
  HRESULT hr = AddPlannedTime(scheduler, fields, record);
  if (FAILED(hr)) return hr;
  AddUnlessBlank(record, u"exec_events_handle", fields.Get(u"TC_EXEC_EVENT_HANDLE"));
  CBstr dir;
  if (FAILED(hr = MakeRunResultDir(scheduler, dir))) return hr;
  record.Add(u"runner_result_dir", dir);
  return S_OK;
}

bool CSchedulerStreamBuilder::TestConfigHasData(CTSScheduler& scheduler, const CBstr& configId, const CBstr& testId,
                                                ConfigAnswers& answers) {
  // An instance without a configuration has none to hold data.
  if (IsBlank(configId) || !services_.configData) return false;
  // Instances of one configuration share one answer within a run.
  const std::u16string key = configId.Str() + u"|" + testId.Str();
  // The separator keeps pairs apart: "1|27" and "12|7" would both read "127" without it. A "no" is
  // remembered as well, so a configuration whose asking failed is not asked again in this call.
  if (const auto known = answers.find(key); known != answers.end()) return known->second;
  const bool has = services_.configData->HasData(scheduler.Link(), configId, testId);
  answers.emplace(key, has);
  return has;
}

HRESULT CSchedulerStreamBuilder::AddPlannedTime(CTSScheduler& scheduler, const CFrec& fields, CFrec& record) {
  const DATE d = ServerDateValue(fields.Get(u"TC_PLAN_SCHEDULING_DATE").View());
  const DATE t = ServerDateValue(fields.Get(u"TC_PLAN_SCHEDULING_TIME").View());
  // An unplanned instance asks neither clock, so a clock failure cannot end its record here.
  if (d + t == 0) return S_OK;
  DATE local = 0, server = 0;
  HRESULT hr = services_.clocks->LocalNow(&local);
  // The server's clock is asked only if the local one answered, and hr holds the code of whichever
  // failed.
  if (FAILED(hr) || FAILED(hr = services_.clocks->ServerNow(scheduler.Link(), &server))) return hr;
  const std::optional<PlannedTime> planned = MovePlannedTime(d, t, local, server);
  // A moved time outside the calendar is no error: the record goes on without planned items.
  if (!planned) return S_OK;
  if (!planned->date.empty()) {
    record.Add(u"plann_date", planned->date);
    record.Add(u"plann_date_d", planned->dateNumber);
  }
  // Date and time are written independently. A moved value of exactly 45640 is midnight and gives
  // only the date items; one of 0.5 gives only the time items.
  if (!planned->time.empty()) {
    record.Add(u"plann_time", planned->time);
    record.Add(u"plann_time_d", planned->timeNumber);
  }
  return S_OK;
}

// The server's time is asked for anew for each instance, so records of one run can carry different
// folder names.
HRESULT CSchedulerStreamBuilder::MakeRunResultDir(CTSScheduler& scheduler, CBstr& dir) {
  DATE now = 0;
  const HRESULT hr = services_.clocks->ServerNow(scheduler.Link(), &now);
  if (FAILED(hr)) return hr;
  const std::optional<std::u16string> name = RunResultDirName(now);
  // Unlike a planned time, the folder name is required, so an unusable server time is a failure
  // and ends the test's items.
  if (!name) return E_INVALIDARG;
  dir = CBstr(*name);
  return S_OK;
}

}  // namespace qv::test_lab
