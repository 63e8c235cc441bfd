// The "Cleanup" records: the tests the execution settings name to run
// before a failed test is run again. Their instances live in the test set
// named "default" (the project's default test set), found through the
// connection's test-set factory; instances missing there are added to it.
#include <algorithm>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/scheduler_stream/late_calls.h"
#include "client/entities/test_lab/scheduler_stream/stream_builder.h"
#include "platform/automation/safearray.h"
#include "platform/automation/variant_convert.h"

namespace qv::test_lab {
namespace {

using stream::LateCall;
using stream::LateGet;
using stream::LatePut;
using stream::TextArg;
using stream::Var;

// A new list of `factory` whose filter has `value` for `column`.
HRESULT FilteredList(IDispatch* factory, const char16_t* column, const std::u16string& value, Var& list) {
  Var filter;
  HRESULT hr = LateGet(factory, u"Filter", &filter);
  if (FAILED(hr)) return hr;
  if (!filter.Object()) return E_FAIL;
  TextArg name(column);
  TextArg text(value);
  const VARIANT index[] = {name.get()};
  if (FAILED(hr = LatePut(filter.Object(), u"Filter", text.get(), index))) return hr;
  return LateCall(filter.Object(), u"NewList", {}, &list);
}

// The list's first item, which must be an object; null (with S_OK) when the
// list is empty.
HRESULT FirstItem(IDispatch* list, CComPtr<IDispatch>& item) {
  Var count;
  HRESULT hr = LateGet(list, u"Count", &count);
  if (FAILED(hr)) return hr;
  if (StrToLong(count.Text()) < 1) return S_OK;
  Var first;
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_I4;
  one.lVal = 1;
  const VARIANT index[] = {one};
  if (FAILED(hr = LateGet(list, u"Item", &first, index))) return hr;
  if (!first.Object()) return E_FAIL;
  item = first.Object();
  return S_OK;
}

}  // namespace

void CollectCleanupTest(std::vector<std::u16string>& cleanup, std::u16string_view section, const CBstr& settingsText) {
  CFrec settings(settingsText);
  if (settings.ReadRecord() != 1) return;
  CFrec sectionRecord(settings.Get(CBstr(section)));
  if (sectionRecord.ReadRecord() != 1) return;
  // Event 1: a test fails; action 3: run it again, with PARAM_1 naming
  // the test to run first.
  CFrec event(sectionRecord.Get(u"EVENT_1"));
  if (event.ReadRecord() != 1 || event.GetLong(u"ACTION") != 3) return;
  const LONG test = event.GetLong(u"PARAM_1");
  if (test <= 0) return;
  const std::u16string id = CBstr(test).Str();
  if (std::find(cleanup.begin(), cleanup.end(), id) == cleanup.end()) cleanup.push_back(id);
}

HRESULT CSchedulerStreamBuilder::AddCleanupRecords(CTSScheduler& scheduler, CleanupSet& cleanup, CFrec& stream) {
  if (cleanup.empty()) return S_OK;
  // A copy shares the connection's session and its kept factories.
  CRemApiLinkXPtr link = scheduler.Link();
  CComPtr<IDispatch> testSets;
  HRESULT hr = link.GetTestSetFactory(&testSets);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> testSet;
  {
    Var found;
    if (FAILED(hr = FilteredList(testSets.get(), u"CY_CYCLE", u"default", found))) return hr;
    if (FAILED(hr = FirstItem(found.Object(), testSet))) return hr;
  }
  if (!testSet) {
    // No test set goes by that name: the project's default test set (ID 0)
    // is the one meant. A new test set "default" cannot be made: the name
    // is the default test set's, which every project has.
    Var found;
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = 0;
    const VARIANT index[] = {id};
    if (FAILED(hr = LateGet(testSets.get(), u"Item", &found, index))) return hr;
    if (!found.Object()) return E_FAIL;
    testSet = found.Object();
  }
  Var instances;
  if (FAILED(hr = LateGet(testSet.get(), u"TSTestFactory", &instances))) return hr;
  if (!instances.Object()) return E_FAIL;
  std::u16string tests = u"0";
  for (const std::u16string& id : cleanup) tests += u" OR " + id;
  Var existing;
  if (FAILED(hr = FilteredList(instances.Object(), u"TC_TEST_ID", tests, existing))) return hr;
  Var name, folder, path;
  if (FAILED(hr = LateGet(testSet.get(), u"Name", &name))) return hr;
  if (FAILED(hr = LateGet(testSet.get(), u"TestSetFolder", &folder))) return hr;
  if (FAILED(hr = LateGet(folder.Object(), u"Path", &path))) return hr;
  cleanup.erase(std::remove(cleanup.begin(), cleanup.end(), u"0"), cleanup.end());
  const CBstr testSetName(name.Text());
  const CBstr folderPath(path.Text());
  const CBstr testRepository = TestRepositoryOf(link);
  if (FAILED(hr = WriteCleanupRecords(scheduler, existing.Object(), cleanup, testSetName, folderPath, testRepository,
                                      stream))) {
    return hr;
  }
  if (cleanup.empty()) return S_OK;

  // The cleanup tests the default test set lacks are added to it at once.
  SAFEARRAY* ids = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(cleanup.size()));
  if (!ids) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(cleanup.size()); ++i) {
    VARIANT id;
    VariantInit(&id);
    LONG number = 0;
    if (SUCCEEDED(VarI4FromStr(cleanup[static_cast<std::size_t>(i)].c_str(), LOCALE_INVARIANT, 0, &number))) {
      id.vt = VT_I4;
      id.lVal = number;
    }
    SafeArrayPutElement(ids, &i, &id);
  }
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = ids;
  Var added;
  const VARIANT args[] = {array};
  hr = LateCall(instances.Object(), u"AddItem", args, &added);
  VariantClear(&array);
  if (FAILED(hr)) return hr;
  return WriteCleanupRecords(scheduler, added.Object(), cleanup, testSetName, folderPath, testRepository, stream);
}

HRESULT CSchedulerStreamBuilder::WriteCleanupRecords(CTSScheduler& scheduler, IDispatch* list, CleanupSet& cleanup,
                                                     const CBstr& testSetName, const CBstr& folderPath,
                                                     const CBstr& testRepository, CFrec& stream) {
  CBstr ids;
  HRESULT hr = TestInstanceIds(list, ids);
  if (FAILED(hr)) return hr;
  if (ids.IsEmpty()) return S_OK;
  CBstr answer;
  if (FAILED(hr = FetchTestInstances(scheduler.Link(), ids, 0, answer))) return hr;
  ConfigAnswers answers;
  CFrec instances(answer);
  while (instances.ReadRecord() == 1) {
    CFrec fields(instances.Get(u"FIELDS"));
    fields.ReadRecord();
    const auto test = std::find(cleanup.begin(), cleanup.end(), fields.Get(u"TC_TEST_ID").Str());
    if (test == cleanup.end()) continue;
    cleanup.erase(test);
    stream.Add(u"Record_Type", u"Cleanup");
    AddTestItems(scheduler, fields, stream, testRepository, answers);
    stream.Add(u"test_set_id", u"0");
    stream.Add(u"test_set", testSetName);
    stream.Add(u"test_set_folder_path", folderPath);
    stream.EndRecord();
  }
  return S_OK;
}

}  // namespace qv::test_lab
