// Finding a folder ten levels down a test-lab folder tree of 20,000
// folders by its path (the test-set tree manager's NodeByPath), then the
// number of sub-folders of every folder on the way (Count). The server is a
// stand-in answering from the rows in memory; the counters give what a real
// server would see: the folder lists asked for per level of the path, the
// folder rows sent per level, and whether any request asked for the whole
// table (full_lists; it must stay 0).
//
// Beside it, in alternating batches of one run, the baseline reads the
// same answers the server sent for the walk with the record reader and
// finds each part's name among them: the client's least work for the same
// answers. Both sides are timed by the thread's CPU time; the ratio is ours
// over the baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/thread_clock.h"
#include "client/core/link/login_info.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_data.h"
#include "client/core/project/project_map.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/test_lab_folders/test_lab_folder_factory.h"
#include "client/entities/test_lab/test_set_tree/tree_manager.h"
#include "client/entities/test_lab/test_sets/test_set_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/fields/system_fields_service.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/list.h"
#include "client/idl/test_set_tree.h"
#include "client/idl/tree_node.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::bench::ThreadSeconds;

constexpr long kFolders = 20000;
constexpr int kFanOut = 2;
constexpr int kDepth = 10;

// The folders by father, breadth first from the root (0): each folder has
// kFanOut sub-folders until kFolders are made, which is 14 levels deep.
std::map<long, std::vector<long>> TreeOfFolders() {
  std::map<long, std::vector<long>> children;
  std::vector<long> level{0};
  long next = 1;
  while (next < kFolders) {
    std::vector<long> below;
    for (const long father : level) {
      for (int i = 0; i < kFanOut && next < kFolders; ++i) {
        children[father].push_back(next);
        below.push_back(next++);
      }
    }
    level = std::move(below);
  }
  return children;
}

std::u16string NameOf(long id) { return id == 0 ? std::u16string(u"Root") : u"Folder " + CBstr(static_cast<LONG>(id)).Str(); }

struct FolderServer {
  const std::map<long, std::vector<long>>* children = nullptr;
  std::map<long, long> fathers;
  long folderLists = 0;
  long fetches = 0;
  long fullLists = 0;
  long rowsSent = 0;
  long others = 0;
  std::vector<CBstr> listAnswers;  // the answers of the folder lists, in order

  CBstr Record(long id) {
    const auto found = children->find(id);
    const long sons = found == children->end() ? 0 : static_cast<long>(found->second.size());
    CFrec fields;
    fields.AddLong(u"CF_ITEM_ID", static_cast<LONG>(id));
    fields.Add(u"CF_ITEM_NAME", CBstr(NameOf(id)));
    fields.AddLong(u"CF_FATHER_ID", static_cast<LONG>(id == 0 ? -1 : fathers[id]));
    fields.AddLong(u"CF_NO_OF_SONS", static_cast<LONG>(sons));
    fields.Add(u"CF_VER_STAMP", u"1");
    CFrec record;
    record.AddLong(u"ID", static_cast<LONG>(id));
    record.Add(u"FIELDS", fields.WriteText());
    record.EndRecord();
    ++rowsSent;
    return record.GetText();
  }

  // A request of the folders' own road (GetTestSetFolderValue, which the
  // test-lab folder factory sends) or of the simple-key road naming
  // CYCL_FOLD: both ask with NEW for rows by id and with OWNER_ID for a
  // father's folders.
  HRESULT Answer(std::u16string_view name, BSTR request, BSTR* answer) {
    CFrec asked{CBstr(qv::BstrView(request))};
    asked.ReadRecord();
    std::u16string text;
    const bool folderRoad = name == u"GetTestSetFolderValue" ||
                            (name == u"GetSimpleKeyEntity" && asked.Get(u"TABLE_NAME") == u"CYCL_FOLD");
    if (!folderRoad) {
      ++others;
    } else if (asked.Exists(u"NEW")) {
      ++fetches;
      for (const std::u16string& part : Split(asked.Get(u"IDS").Str())) text += Record(StrToLong(part)).View();
    } else if (asked.Exists(u"OWNER_ID")) {
      ++folderLists;
      if (const auto found = children->find(asked.GetLong(u"OWNER_ID")); found != children->end()) {
        for (const long id : found->second) text += Record(id).View();
      }
      listAnswers.emplace_back(text);
    } else {
      ++fullLists;
      for (long id = 0; id < kFolders; ++id) text += Record(id).View();
    }
    *answer = qv::AllocBstr(text);
    return S_OK;
  }

  static std::vector<std::u16string> Split(const std::u16string& text) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find(u',', start), text.size());
      if (end > start) parts.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  }
};

// The baseline: each level's answer read with the record reader, the
// path's next part found among its names.
double Baseline(const std::vector<CBstr>& answers, const std::vector<std::u16string>& parts, long& found) {
  const double start = ThreadSeconds();
  found = 0;
  for (std::size_t level = 0; level < answers.size() && level + 1 < parts.size(); ++level) {
    CFrec reader(answers[level]);
    while (reader.ReadRecord() == 1) {
      CFrec fields(reader.Get(u"FIELDS"));
      fields.ReadRecord();
      if (fields.Get(u"CF_ITEM_NAME").View() == parts[level + 1]) {
        ++found;
        break;
      }
    }
  }
  return ThreadSeconds() - start;
}

void NodeByPathTenDeepAndCountOnTheWay(benchmark::State& state) {
  CoInitialize(nullptr);
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  auto customization = std::make_shared<qv::testing::FactoryCustomization>();
  const qv::testing::Properties system{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
  for (const char16_t* column : {u"CF_ITEM_ID", u"CF_ITEM_NAME", u"CF_FATHER_ID", u"CF_ITEM_PATH", u"CF_NO_OF_SONS",
                                 u"CF_VER_STAMP", u"CF_ASSIGN_RCYC", u"CF_DESCR"}) {
    customization->rows.push_back(qv::testing::Field(column, u"CYCL_FOLD", system));
  }
  for (const char16_t* column : {u"CY_CYCLE_ID", u"CY_CYCLE", u"CY_FOLDER_ID"}) {
    customization->rows.push_back(qv::testing::Field(column, u"CYCLE", system));
  }
  auto maker = std::make_shared<qv::testing::FakeServiceMaker>();
  maker->customization = customization;
  InstallProjectServiceMaker(maker);
  InstallSystemFields();
  RegisterFactoryClasses();
  InstallTestLabFolderFactory();
  RegisterTestSetFactory();

  const std::map<long, std::vector<long>> children = TreeOfFolders();
  FolderServer server;
  server.children = &children;
  for (const auto& [father, sons] : children) {
    for (const long son : sons) server.fathers[son] = father;
  }
  // The path: from the root, each level's last sub-folder, ten levels down.
  std::vector<std::u16string> parts{NameOf(0)};
  for (long at = 0; static_cast<int>(parts.size()) <= kDepth;) {
    at = children.at(at).back();
    parts.push_back(NameOf(at));
  }
  std::u16string path;
  for (const std::u16string& part : parts) path += (path.empty() ? u"" : u"\\") + part;

  qv::testing::FakeServerApi fake;
  QV_FAKE_SERVER_ON(fake, GenericFRecCall, [&server](BSTR name, BSTR request, BSTR* answer) {
    return server.Answer(qv::BstrView(name), request, answer);
  });
  QV_FAKE_SERVER_ON(fake, GetTestSetFolderValue, [&server](BSTR request, BSTR* answer) {
    return server.Answer(u"GetTestSetFolderValue", request, answer);
  });
  QV_FAKE_SERVER_ON(fake, GetTestSetValue, [&server](BSTR, BSTR* answer) {
    ++server.others;
    *answer = qv::AllocBstr(u"");
    return S_OK;
  });
  CRemApiLinkXPtr link;
  link.SetServer(&fake);
  link.NewContext();
  link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"ann"), CBstr(), 0, 0,
                                                           CBstr(), CBstr(), CBstr(), CBstr());
  link.Context()->userSession = std::make_unique<CQvUserSession>(link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"),
                                                                 CBstr(u"D"), CBstr(u"LAB"), CBstr(), CBstr(u"8"),
                                                                 CBstr(), 0, CBstr());
  const CBstr projectKey(u"h@@D@@LAB");

  double ours = 0;
  double baseline = 0;
  bool oursFirst = true;
  long walkLists = 0;
  long walkOthers = 0;
  long walkRows = 0;
  long countLists = 0;
  std::vector<CBstr> answers;
  for (auto _ : state) {
    state.PauseTiming();
    const RefPtr<CProjectData> project = AttachProjectData(projectKey, CBstr(u"ann"), CBstr());
    CComPtr<IDispatch> folders;
    CComPtr<IDispatch> made;
    CComPtr<ITestSetTreeManager> manager;
    CComPtr<IUnknown> folderObject;
    CComPtr<IFactoryTemplate> folderCore;
    if (FAILED(CreateFactoryObjectOfClass(*FindFactoryClass(u"CTestLabFolderFactory"), &folderObject)) ||
        FAILED(folderObject->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&folderCore))) ||
        FAILED(folderCore->Core().InitializeFactory(-1, qv::testing::Key(-1), false, link)) ||
        FAILED(folderObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&folders))) ||
        FAILED(qv::test_set_tree::CTestSetTreeManager::Create(folders.get(), link, &made)) ||
        FAILED(made->QueryInterface(IID_ITestSetTreeManager, reinterpret_cast<void**>(&manager)))) {
      state.SkipWithError("the tree manager cannot be made");
      break;
    }
    const std::vector<CBstr> lastAnswers = answers;
    server.listAnswers.clear();
    server.folderLists = server.rowsSent = server.fullLists = server.fetches = server.others = 0;
    state.ResumeTiming();

    long baselineFound = static_cast<long>(parts.size()) - 1;
    if (!oursFirst && !lastAnswers.empty()) baseline += Baseline(lastAnswers, parts, baselineFound);
    const double start = ThreadSeconds();
    CComPtr<IDispatch> node;
    const HRESULT found = manager->get_NodeByPath(CBstr(path), &node);
    const long listsForPath = server.folderLists;
    const long rowsForPath = server.rowsSent;
    // Count of every folder on the way, from the root down, each next
    // folder taken from its father's list by name.
    long counted = 0;
    CComPtr<IDispatch> at;
    if (found == S_OK) manager->get_Root(&at);
    for (std::size_t depth = 0; at && depth < parts.size(); ++depth) {
      CComPtr<ISysTreeNode> tree;
      LONG count = -1;
      if (at->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&tree)) != S_OK ||
          tree->get_Count(&count) != S_OK) {
        break;
      }
      counted += count >= 0 ? 1 : 0;
      at.Release();
      if (depth + 1 == parts.size()) break;
      CComPtr<IList> list;
      LONG items = 0;
      if (tree->NewList(&list) != S_OK || list->get_Count(&items) != S_OK) break;
      for (LONG i = 1; i <= items && !at; ++i) {
        VARIANT item;
        VariantInit(&item);
        CComPtr<ISysTreeNode> child;
        BSTR name = nullptr;
        if (list->get_Item(i, &item) == S_OK && item.vt == VT_DISPATCH &&
            item.pdispVal->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&child)) == S_OK &&
            child->get_Name(&name) == S_OK && qv::BstrView(name) == parts[depth + 1]) {
          at = item.pdispVal;
        }
        SysFreeString(name);
        VariantClear(&item);
      }
    }
    const double run = ThreadSeconds() - start;
    ours += run;
    if (found != S_OK || counted != static_cast<long>(parts.size())) {
      // The HRESULT as its 32 bits in hexadecimal, as the codes are written.
      char code[16];
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(found));
      const std::string why = "the path was not found or a folder on it was not counted: " + std::string(code) +
                              " counted " +
                              std::to_string(counted) + " lists " + std::to_string(server.folderLists) + " fetches " +
                              std::to_string(server.fetches) + " full " + std::to_string(server.fullLists) +
                              " others " + std::to_string(server.others);
      state.SkipWithError(why.c_str());
      break;
    }
    const std::size_t walked = std::min(static_cast<std::size_t>(listsForPath), server.listAnswers.size());
    answers.assign(server.listAnswers.begin(), server.listAnswers.begin() + static_cast<std::ptrdiff_t>(walked));
    if (oursFirst || lastAnswers.empty()) baseline += Baseline(answers, parts, baselineFound);
    if (baselineFound != static_cast<long>(parts.size()) - 1) {
      state.SkipWithError("the baseline did not find the path");
      break;
    }
    oursFirst = !oursFirst;
    walkOthers = server.others;
    walkLists = listsForPath;
    walkRows = rowsForPath;
    countLists = server.folderLists - listsForPath;
    state.SetIterationTime(run);

    state.PauseTiming();
    node.Release();
    manager.Release();
    made.Release();
    folders.Release();
    DetachProjectData(projectKey, CBstr(u"ann"), 0);
    state.ResumeTiming();
  }
  state.counters["folders_in_tree"] = static_cast<double>(kFolders);
  state.counters["path_depth"] = static_cast<double>(kDepth);
  state.counters["folder_lists_for_path"] = static_cast<double>(walkLists);
  state.counters["folder_rows_for_path"] = static_cast<double>(walkRows);
  state.counters["folder_lists_for_counts"] = static_cast<double>(countLists);
  state.counters["full_lists"] = static_cast<double>(server.fullLists);
  // The rest: the test sets of each folder listed (a folder's list holds
  // its sub-folders, then its test sets), answered empty.
  state.counters["other_requests"] = static_cast<double>(walkOthers);
  const double runs = static_cast<double>(state.iterations());
  state.counters["us_per_walk"] = ours / runs * 1e6;
  state.counters["baseline_us_per_walk"] = baseline / runs * 1e6;
  state.counters["ratio"] = ours / baseline;
  link = CRemApiLinkXPtr();
  UnregisterTestSetFactory();
  InstallTestLabFolderFactory(false);
  UnregisterFactoryClasses();
  InstallProjectServiceMaker(nullptr);
  SetObjectTypeTable(previous);
  CoUninitialize();
}

BENCHMARK(NodeByPathTenDeepAndCountOnTheWay)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
