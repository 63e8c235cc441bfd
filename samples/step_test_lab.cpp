// Step "test lab and runs": a test set with a run condition, tests added to
// it, a run with its steps' statuses and its result files, the test set
// started on the scheduler; the subject tree walked and a folder of it
// converted into a test-set folder; a group of hosts.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "samples/sample_calls.h"
#include "samples/session_steps.h"

namespace sample {
namespace {

// A test set made on the server by its name alone (it belongs to no
// folder), a run condition between two of its tests saved into it, and the
// project's test sets as the connection's test-set factory lists them.
bool AddTestSetWithCondition(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> factory = ObjectStep("TestSetFactory", connection, u"TestSetFactory");
  if (!factory) return false;
  VARIANT name = TextArg(u"Smoke");
  CComPtr<IDispatch> testSet = ObjectStep("add test set Smoke", factory.get(), u"AddItem", DISPATCH_METHOD, {name});
  VariantClear(&name);
  if (!testSet) return false;
  CComPtr<IDispatch> conditions = ObjectStep("ConditionFactory", testSet.get(), u"ConditionFactory");
  if (!conditions) return false;
  // A run condition: test 2's first instance waits until test 1's has
  // passed (2).
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_ARRAY | VT_VARIANT;
  data.parray = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  VARIANT parts[] = {NumberArg(1), TextArg(u"1~1"), TextArg(u"2~1"), NumberArg(2)};
  for (LONG i = 0; i < 4; ++i) {
    SafeArrayPutElement(data.parray, &i, &parts[i]);
    VariantClear(&parts[i]);
  }
  const HRESULT condition = Invoke(conditions.get(), u"AddItem", DISPATCH_METHOD, {data}, &value);
  VariantClear(&data);
  VariantClear(&value);
  if (!Step("add run condition", condition)) return false;
  if (!Step("save conditions", Invoke(conditions.get(), u"Save", DISPATCH_METHOD, {}, nullptr))) return false;
  VARIANT all = TextArg(u"");
  CComPtr<IDispatch> list = ObjectStep("test sets", factory.get(), u"NewList", DISPATCH_METHOD, {all});
  VariantClear(&all);
  if (!list) return false;
  long count = 0;
  if (!Step("Count", CountOf(list.get(), count))) return false;
  for (long i = 1; i <= count; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> item = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!item) continue;
    VARIANT id, title;
    Invoke(item.get(), u"ID", DISPATCH_PROPERTYGET, {}, &id);
    Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &title);
    VariantChangeType(&id, &id, 0, VT_I4);
    std::printf("    test set %-11ld %s\n", id.vt == VT_I4 ? static_cast<long>(id.lVal) : -1L,
                TextOf(title).c_str());
    VariantClear(&id);
    VariantClear(&title);
  }
  return true;
}

// The sample tests 1 and 2 added to the test set "Smoke" in one request,
// and the names of their new instances with the tests they run; the test
// set into `found`, the first instance into `first`.
bool AddTestsToSmoke(IQvConnection* connection, CComPtr<IDispatch>& found, CComPtr<IDispatch>& first) {
  VARIANT value;
  CComPtr<IDispatch> factory = ObjectStep("TestSetFactory of Smoke", connection, u"TestSetFactory");
  if (!factory) return false;
  VARIANT all = TextArg(u"");
  CComPtr<IDispatch> sets = ObjectStep("find Smoke", factory.get(), u"NewList", DISPATCH_METHOD, {all});
  VariantClear(&all);
  if (!sets) return false;
  long count = 0;
  CountOf(sets.get(), count);
  CComPtr<IDispatch> smoke;
  for (long i = 1; i <= count && !smoke; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> item = ObjectOf(Invoke(sets.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!item) continue;
    VARIANT title;
    Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &title);
    if (title.vt == VT_BSTR && qv::BstrView(title.bstrVal) == u"Smoke") smoke = item;
    VariantClear(&title);
  }
  if (!Step("Smoke", smoke ? S_OK : E_FAIL)) return false;
  found = smoke;
  CComPtr<IDispatch> instances = ObjectStep("TSTestFactory", smoke.get(), u"TSTestFactory");
  if (!instances) return false;
  VARIANT tests;
  VariantInit(&tests);
  tests.vt = VT_ARRAY | VT_VARIANT;
  tests.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    VARIANT id = NumberArg(i + 1);
    SafeArrayPutElement(tests.parray, &i, &id);
  }
  CComPtr<IDispatch> list = ObjectStep("add tests to Smoke", instances.get(), u"AddItem", DISPATCH_METHOD, {tests});
  VariantClear(&tests);
  if (!list) return false;
  long made = 0;
  CountOf(list.get(), made);
  for (long i = 1; i <= made; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> item = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!item) continue;
    if (!first) first = item;
    VARIANT name, test;
    Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
    Invoke(item.get(), u"TestName", DISPATCH_PROPERTYGET, {}, &test);
    std::printf("    test instance %s %s\n",
                TextOf(name).c_str(),
                TextOf(test).c_str());
    VariantClear(&name);
    VariantClear(&test);
  }
  return Step("instances of Smoke", made == 2 ? S_OK : E_FAIL);
}

// The steps of the run: one more added by name beside those copied from
// the test, then the first three given a status each and posted; each is
// printed with its status and the execution date the status stamped.
bool SetRunStepStatuses(IDispatch* run) {
  VARIANT value;
  CComPtr<IDispatch> steps = ObjectStep("StepFactory", run, u"StepFactory");
  if (!steps) return false;
  VARIANT name = TextArg(u"See the welcome page");
  CComPtr<IDispatch> made = ObjectStep("add run step", steps.get(), u"AddItem", DISPATCH_METHOD, {name});
  VariantClear(&name);
  if (!made) return false;
  VARIANT all = TextArg(u"");
  CComPtr<IDispatch> list = ObjectStep("run steps", steps.get(), u"NewList", DISPATCH_METHOD, {all});
  VariantClear(&all);
  if (!list) return false;
  long count = 0;
  CountOf(list.get(), count);
  if (!Step("three run steps", count >= 3 ? S_OK : E_FAIL)) return false;
  const char16_t* const statuses[] = {u"Passed", u"Passed", u"Failed"};
  for (long i = 1; i <= 3; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> item = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!Step("step of the run", item ? S_OK : E_FAIL)) return false;
    VARIANT status = TextArg(statuses[i - 1]);
    const HRESULT put = Invoke(item.get(), u"Status", DISPATCH_PROPERTYPUT, {status}, nullptr);
    VariantClear(&status);
    if (!Step("step status", put)) return false;
    if (!Step("post step", Invoke(item.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) return false;
    VARIANT stepName, stepStatus, date;
    VARIANT column = TextArg(u"ST_EXECUTION_DATE");
    Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &stepName);
    Invoke(item.get(), u"Status", DISPATCH_PROPERTYGET, {}, &stepStatus);
    Invoke(item.get(), u"Field", DISPATCH_PROPERTYGET, {column}, &date);
    VariantClear(&column);
    const auto text = [](const VARIANT& v) {
      return v.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(v.bstrVal)) : std::string();
    };
    std::printf("    run step %s | %s | %s\n", text(stepName).c_str(), text(stepStatus).c_str(), text(date).c_str());
    VariantClear(&stepName);
    VariantClear(&stepStatus);
    VariantClear(&date);
  }
  return true;
}

// A run of the first instance of "Smoke": made on the server by name, its
// steps copied from the test's design steps, its status set and posted,
// and the instance's runs listed with their statuses.
bool RunSmoke(IDispatch* instance, CComPtr<IDispatch>& smokeRun) {
  VARIANT value;
  CComPtr<IDispatch> runs = ObjectStep("RunFactory", instance, u"RunFactory");
  if (!runs) return false;
  VARIANT name = TextArg(u"Smoke run");
  CComPtr<IDispatch> run = ObjectStep("add run", runs.get(), u"AddItem", DISPATCH_METHOD, {name});
  VariantClear(&name);
  if (!run) return false;
  if (!Step("CopyDesignSteps", Invoke(run.get(), u"CopyDesignSteps", DISPATCH_METHOD, {}, nullptr))) return false;
  VARIANT status = TextArg(u"Passed");
  const HRESULT put = Invoke(run.get(), u"Status", DISPATCH_PROPERTYPUT, {status}, nullptr);
  VariantClear(&status);
  if (!Step("run status", put)) return false;
  if (!Step("post run", Invoke(run.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) return false;
  smokeRun = run;
  VARIANT all = TextArg(u"");
  CComPtr<IDispatch> list = ObjectStep("runs of the instance", runs.get(), u"NewList", DISPATCH_METHOD, {all});
  VariantClear(&all);
  if (!list) return false;
  long count = 0;
  CountOf(list.get(), count);
  for (long i = 1; i <= count; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> item = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!item) continue;
    VARIANT runName, runStatus;
    Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &runName);
    Invoke(item.get(), u"Status", DISPATCH_PROPERTYGET, {}, &runStatus);
    std::printf("    run %s %s\n",
                TextOf(runName).c_str(),
                TextOf(runStatus).c_str());
    VariantClear(&runName);
    VariantClear(&runStatus);
  }
  if (!Step("runs of Smoke", count == 1 ? S_OK : E_FAIL)) return false;
  return SetRunStepStatuses(run.get());
}

// "Smoke" started on this machine: the execution controller beside the
// client library is started for it and hands back a scheduler, whose
// defaults are printed with the host the first instance is planned on;
// then the execution's status is followed until the test set has
// finished. Letting the scheduler go ends the controller.
bool StartSmoke(IDispatch* smoke, IDispatch* instance) {
  VARIANT value;
  VARIANT here = TextArg(u"");
  CComPtr<IDispatch> scheduler = ObjectStep("StartExecution", smoke, u"StartExecution", DISPATCH_METHOD, {here});
  VariantClear(&here);
  if (!scheduler) return false;
  VARIANT log, local, timeOut;
  Invoke(scheduler.get(), u"LogEnabled", DISPATCH_PROPERTYGET, {}, &log);
  Invoke(scheduler.get(), u"RunAllLocally", DISPATCH_PROPERTYGET, {}, &local);
  Invoke(scheduler.get(), u"HostTimeOut", DISPATCH_PROPERTYGET, {}, &timeOut);
  std::printf("    %-20s LogEnabled %s, RunAllLocally %s, HostTimeOut %ld\n", "scheduler",
              log.vt == VT_BOOL && log.boolVal ? "true" : "false",
              local.vt == VT_BOOL && local.boolVal ? "true" : "false",
              timeOut.vt == VT_I4 ? static_cast<long>(timeOut.lVal) : -1L);
  VARIANT id;
  if (!Step("instance ID", Invoke(instance, u"ID", DISPATCH_PROPERTYGET, {}, &id))) return false;
  const HRESULT read = Invoke(scheduler.get(), u"RunOnHost", DISPATCH_PROPERTYGET, {id}, &value);
  VariantClear(&id);
  if (!Step("RunOnHost", read)) return false;
  std::printf("    %-20s %s\n", "run on host",
              value.vt == VT_BSTR && SysStringLen(value.bstrVal) ? qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str()
                                                                  : "(any)");
  VariantClear(&value);
  CComPtr<IDispatch> status = ObjectStep("ExecutionStatus", scheduler.get(), u"ExecutionStatus");
  if (!status) return false;
  // Nothing was handed to the controller to run: it reports the test set
  // finished at once.
  bool finished = false;
  for (int refresh = 1; refresh <= 10 && !finished; ++refresh) {
    VARIANT all = TextArg(u"all");
    VARIANT unforced = BoolArg(false);
    const HRESULT refreshed =
        Invoke(status.get(), u"RefreshExecStatusInfo", DISPATCH_METHOD, {all, unforced}, nullptr);
    VariantClear(&all);
    if (!Step("RefreshExecStatusInfo", refreshed)) return false;
    VARIANT done, count;
    Invoke(status.get(), u"Finished", DISPATCH_PROPERTYGET, {}, &done);
    Invoke(status.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
    finished = done.vt == VT_BOOL && done.boolVal;
    std::printf("    %-20s %s, %ld tests\n", "execution status", finished ? "finished" : "running",
                count.vt == VT_I4 ? static_cast<long>(count.lVal) : 0L);
  }
  return Step("Smoke finished", finished ? S_OK : E_FAIL);
}

// A result of the run: a folder of result files uploaded, downloaded into
// a new folder and compared file by file. A result's files go through the
// project's repository, so a site that keeps it closed skips this step.
bool UploadAndDownloadResult(IQvConnection* connection, IDispatch* run) {
  VARIANT value;
  const HRESULT open = Invoke(connection, u"ExtendedStorage", DISPATCH_PROPERTYGET, {}, &value);
  VariantClear(&value);
  if (FAILED(open)) {
    std::printf("%-28s skipped: the repository is closed\n", "result files");
    return true;
  }
  CComPtr<IDispatch> results = ObjectStep("ResultFactory", run, u"ResultFactory");
  if (!results) return false;
  VARIANT none = NullArg();
  CComPtr<IDispatch> result = ObjectStep("add result", results.get(), u"AddItem", DISPATCH_METHOD, {none});
  if (!result) return false;
  VARIANT name = TextArg(u"Smoke logs");
  HRESULT hr = Invoke(result.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (!Step("result name", hr) || !Step("post result", Invoke(result.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) {
    return false;
  }
  // The result's default face is IResult: its files are moved through
  // IResultStorage.
  CComPtr<IResultStorage> storage;
  if (!Step("IResultStorage",
            result->QueryInterface(IResultStorage::kIid, reinterpret_cast<void**>(&storage)))) {
    return false;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-demo-results-XXXXXX").string();
  if (!Step("result folder", mkdtemp(pattern.data()) ? S_OK : E_FAIL)) return false;
  const std::filesystem::path folder(pattern);
  const char* const files[][2] = {{"summary.txt", "Smoke run: 2 steps passed."},
                                  {"logs/steps.log", "Log in: passed\nLog out: passed\n"}};
  std::error_code error;
  std::filesystem::create_directories(folder / "out" / "logs", error);
  for (const auto& [file, text] : files) std::ofstream(folder / "out" / file, std::ios::binary) << text;
  const auto transfer = [&](HRESULT (IResultStorage::*member)(BSTR), const char* where) {
    BSTR path = qv::AllocBstr(qv::text::Utf8ToUtf16((folder / where).string()));
    const HRESULT done = (storage.get()->*member)(path);
    SysFreeString(path);
    return done;
  };
  bool same = Step("UploadResult", transfer(&IResultStorage::UploadResult, "out")) &&
              Step("DownloadResult", transfer(&IResultStorage::DownloadResult, "back"));
  for (const auto& file : files) {
    if (!same) break;
    std::ifstream in(folder / "back" / file[0], std::ios::binary);
    const std::string loaded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    same = loaded == file[1];
  }
  std::filesystem::remove_all(folder, error);
  if (!Step("result files compared", same ? S_OK : E_FAIL)) return false;
  std::printf("    %-20s Smoke logs: %zu files uploaded, downloaded and the same\n", "result",
              sizeof files / sizeof files[0]);
  return true;
}

// The subject tree to depth 3 as its node faces show it: from the subject
// root (folder 2) of the connection's tree manager, each folder's path,
// its sub-folders after it. Then the server makes a new test-set folder
// from the tests of one folder (the conversion by name, which the object
// model offers only through the process models and release cycles), and
// the test-set tree shows it by its id.
bool WalkSubjectTreeAndConvert(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> manager = ObjectOf(Invoke(connection, u"TreeManager", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!Step("TreeManager", manager ? S_OK : E_FAIL)) return false;
  CComPtr<IDispatch> root = ObjectStep("NodeById 2", manager.get(), u"NodeById", DISPATCH_PROPERTYGET, {NumberArg(2)});
  if (!root) return false;
  HRESULT walked = S_OK;
  std::function<void(IDispatch*, int)> walk = [&](IDispatch* node, int depth) {
    VARIANT path;
    VariantInit(&path);
    if (FAILED(walked = Invoke(node, u"Path", DISPATCH_PROPERTYGET, {}, &path))) return;
    std::printf("    %-20s %s\n", "subject path",
                TextOf(path).c_str());
    VariantClear(&path);
    if (depth == 3) return;
    VARIANT listed;
    CComPtr<IDispatch> children = ObjectOf(walked = Invoke(node, u"NewList", DISPATCH_METHOD, {}, &listed), listed);
    if (!children) return;
    VARIANT count;
    if (FAILED(walked = Invoke(children.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count))) return;
    VariantChangeType(&count, &count, 0, VT_I4);
    for (LONG i = 1; i <= count.lVal && SUCCEEDED(walked); ++i) {
      VARIANT item;
      CComPtr<IDispatch> child =
          ObjectOf(walked = Invoke(children.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &item), item);
      if (child) walk(child.get(), depth + 1);
    }
  };
  walk(root.get(), 1);
  if (!Step("walk subject tree", walked)) return false;
  CComPtr<IQvConnection5> connection5;
  if (!Step("query IQvConnection5",
            connection->QueryInterface(IQvConnection5::kIid, reinterpret_cast<void**>(&connection5)))) {
    return false;
  }
  Text answer;
  // The filter's text is length-prefixed, as record texts carry long values.
  const Text request("{\nFATHERID:0,\nName:\"Account regression\",\nTestFilter:\\00000016\\[Filter]{TS_SUBJECT:3}\n}\n");
  if (!Step("ConvertEntityToTestSet",
            connection5->GenericOneParamCall(Text("ConvertEntityToTestSet"), request, answer.Out()))) {
    return false;
  }
  const std::string text = answer.Utf8();
  const std::size_t at = text.find("ID:");
  const long id = at == std::string::npos ? 0 : std::strtol(text.c_str() + at + 3, nullptr, 10);
  CComPtr<IDispatch> testSets =
      ObjectOf(Invoke(connection, u"TestSetTreeManager", DISPATCH_PROPERTYGET, {}, &value), value);
  if (!Step("TestSetTreeManager", testSets ? S_OK : E_FAIL)) return false;
  CComPtr<IDispatch> folder =
      ObjectStep("NodeById new folder", testSets.get(), u"NodeById", DISPATCH_PROPERTYGET, {NumberArg(id)});
  if (!folder) return false;
  if (!Step("Name", Invoke(folder.get(), u"Name", DISPATCH_PROPERTYGET, {}, &value))) return false;
  std::printf("    %-20s %s\n", "test-set folder",
              TextOf(value).c_str());
  VariantClear(&value);
  return true;
}

// Two hosts made in one request (each kept as it is should it exist
// already), a new host group, the two hosts added to it by name, then the
// group's hosts printed by name.
bool AddHostGroup(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"HostFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> hosts = ObjectOf(got, value);
  if (!Step("HostFactory", hosts ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  const char16_t* rows[2][3] = {{u"lab-01", u"Build box", u"Y"}, {u"lab-02", u"Test box", u"Y"}};
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_ARRAY | VT_VARIANT;
  data.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    VARIANT host;
    VariantInit(&host);
    host.vt = VT_ARRAY | VT_VARIANT;
    host.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    for (LONG j = 0; j < 3; ++j) {
      VARIANT text = TextArg(rows[i][j]);
      SafeArrayPutElement(host.parray, &j, &text);
      VariantClear(&text);
    }
    SafeArrayPutElement(data.parray, &i, &host);
    VariantClear(&host);
  }
  got = Invoke(hosts.get(), u"AddItem", DISPATCH_METHOD, {data}, &value);
  VariantClear(&data);
  VariantClear(&value);
  if (!Step("add hosts", got)) return false;
  CComPtr<IDispatch> groups = ObjectStep("HostGroupFactory", connection, u"HostGroupFactory");
  if (!groups) return false;
  VARIANT name = TextArg(u"Nightly hosts");
  CComPtr<IDispatch> group = ObjectStep("add host group", groups.get(), u"AddItem", DISPATCH_METHOD, {name});
  VariantClear(&name);
  if (!group) return false;
  VARIANT names;
  VariantInit(&names);
  names.vt = VT_ARRAY | VT_VARIANT;
  names.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    VARIANT text = TextArg(rows[i][0]);
    SafeArrayPutElement(names.parray, &i, &text);
    VariantClear(&text);
  }
  got = Invoke(group.get(), u"AddHost", DISPATCH_METHOD, {names}, nullptr);
  VariantClear(&names);
  if (!Step("AddHost", got)) return false;
  CComPtr<IDispatch> list = ObjectStep("hosts in group", group.get(), u"NewList", DISPATCH_METHOD);
  if (!list) return false;
  long count = 0;
  if (FAILED(CountOf(list.get(), count))) return Step("Count", E_FAIL);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> host = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    if (!host || FAILED(Invoke(host.get(), u"Name", DISPATCH_PROPERTYGET, {}, &value))) return Step("Name", E_FAIL);
    if (value.vt == VT_BSTR) {
      std::printf("    %-20s %s\n", "host in group", qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal)).c_str());
    }
    VariantClear(&value);
  }
  return true;
}

}  // namespace

bool TestLabAndRuns(const SessionArgs& session) {
  IQvConnection* connection = session.connection;
  if (!AddTestSetWithCondition(connection)) return false;
  CComPtr<IDispatch> smoke, smokeInstance;
  if (!AddTestsToSmoke(connection, smoke, smokeInstance)) return false;
  CComPtr<IDispatch> smokeRun;
  if (!RunSmoke(smokeInstance.get(), smokeRun)) return false;
  if (!UploadAndDownloadResult(connection, smokeRun.get())) return false;
  if (!StartSmoke(smoke.get(), smokeInstance.get())) return false;
  return WalkSubjectTreeAndConvert(connection) && AddHostGroup(connection);
}

}  // namespace sample
