// Browsing an application-entity folder tree of 50,000 folders down to
// depth 8: from the root, each level's first sub-folder is opened and its
// sub-folders listed. The server is a stand-in answering from the rows in
// memory, so the figures are the client's work per opened folder, the
// requests a real server would see (one per opened folder) and the nodes
// the client made (those listed, not the whole tree).
//
// Searching the same tree below the root: the server finds the first 200
// folders; the first search reads the ones the client has not made yet
// (one request each, and one more for the sub-folders of each), the same
// search again asks the server once and takes every folder from the
// registry.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/project/project_data.h"
#include "client/core/project/project_map.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/entity_folders/folder_kind.h"
#include "client/entities/libraries/entity_folders/tree_manager.h"
#include "client/framework/fields/system_fields_service.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/fake_server_api.h"

namespace {

// Ids run from 1 to 50,000; the root is id 0 and is not counted among them. With four sub-folders
// each, depths 1 to 7 hold 4, 16, 64, 256, 1,024, 4,096 and 16,384 folders, 21,844 together, so
// the remaining 28,156 partly fill depth 8.
constexpr long kFolders = 50000;
constexpr int kFanOut = 4;
constexpr int kDepth = 8;
constexpr long kFound = 200;

// The folders by father, breadth first: each folder has up to kFanOut
// sub-folders until kFolders are made.
std::map<long, std::vector<long>> TreeOfFolders() {
  // A folder without sub-folders gets no entry here, because an entry is made only when a child is
  // pushed. Lookups must therefore accept a missing key.
  std::map<long, std::vector<long>> children;
  std::vector<long> level{0};
  long next = 1;
  while (next <= kFolders) {
    std::vector<long> below;
    for (const long father : level) {
      for (int i = 0; i < kFanOut && next <= kFolders; ++i) {
        children[father].push_back(next);
        below.push_back(next++);
      }
    }
    // The folders just made become the fathers of the next pass. Numbers run on across passes, so
    // folder 1 gets 5 to 8 and folder 5 gets 21 to 24.
    level = std::move(below);
  }
  return children;
}

// Builds the server's row for one folder: the four columns are written as a nested record under
// FIELDS, beside the ID. The rows of several folders can be joined by appending the returned
// texts, since each ends its own record.
CBstr Record(long id, long father, std::size_t sons) {
  const CBstr number(static_cast<LONG>(id));
  CFrec fields;
  fields.Add(u"AEF_ITEM_ID", number);
  fields.Add(u"AEF_ITEM_NAME", CBstr(u"Folder ") + number);
  fields.AddLong(u"AEF_FATHER_ID", static_cast<LONG>(father));
  fields.AddLong(u"AEF_NO_OF_SONS", static_cast<LONG>(sons));
  CFrec record;
  record.Add(u"ID", number);
  record.Add(u"FIELDS", fields.WriteText());
  record.EndRecord();
  return record.GetText();
}

void BrowseLoop(benchmark::State& state, const CRemApiLinkXPtr& link, const CBstr& projectKey, long& requests);
void SearchBelowTheRoot(benchmark::State& state, const CRemApiLinkXPtr& link, const CBstr& projectKey,
                        long& requests);

// Sets up process-wide state, runs the loop chosen by the argument and undoes the setup at the
// end. The library may call the function several times while it settles the iteration count, so
// each call must leave nothing installed. The setup lies outside the timed loops.
void BrowseToDepthEight(benchmark::State& state) {
  CoInitialize(nullptr);
  // The table replaced here is kept so that it can be put back before returning.
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  auto customization = std::make_shared<qv::testing::FactoryCustomization>();
  // These are the same four columns that Record fills; a column added to one belongs in the other.
  for (const char16_t* column : {u"AEF_ITEM_ID", u"AEF_ITEM_NAME", u"AEF_FATHER_ID", u"AEF_NO_OF_SONS"}) {
    customization->rows.push_back(qv::testing::Field(
        column, u"APPLICATION_ENTITY_FOLDER",
        {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
  }
  auto maker = std::make_shared<qv::testing::FakeServiceMaker>();
  maker->customization = customization;
  InstallProjectServiceMaker(maker);
  InstallSystemFields();

  const std::map<long, std::vector<long>> children = TreeOfFolders();
  const auto sonsOf = [&children](long id) {
    const auto found = children.find(id);
    return found == children.end() ? std::size_t{0} : found->second.size();
  };
  long requests = 0;
  qv::testing::FakeServerApi server;
  // The handler captures by reference, so the tree and the counter must outlive the server. The
  // loops zero this same counter to choose which requests are reported.
  QV_FAKE_SERVER_ON(server, GenericFRecCall, [&](BSTR function, BSTR request, BSTR* answer) {
    ++requests;
    CFrec asked{CBstr(request)};
    asked.ReadRecord();
    std::u16string text;
    if (qv::BstrView(function) == u"SearchInSimpleKeyEntityTree") {
      std::u16string ids;
      // The search answer is fixed: ids 1 to 200 joined by commas, whatever pattern was asked.
      for (long id = 1; id <= kFound; ++id) ids += (ids.empty() ? u"" : u",") + CBstr(static_cast<LONG>(id)).Str();
      CFrec found;
      found.Add(u"IDS", CBstr(ids));
      *answer = qv::AllocBstr(found.WriteText().View());
      return S_OK;
    }
    // OWNER_ID decides between the two kinds of row request: with it, the sub-folders of that
    // folder are answered; with IDS alone, a single row is.
    if (!asked.Exists(u"OWNER_ID") && asked.Exists(u"IDS")) {
      // One folder's row, as a node the client lacks is read.
      const long id = asked.GetLong(u"IDS");
      long father = 0;
      // The map goes from father to children, so finding a father means scanning it. For id 7 the
      // scan meets 5 to 8 under folder 1 and keeps 1. It runs to the end even after a match, and
      // this work falls inside the timed search.
      for (const auto& [above, below] : children) {
        for (const long child : below) father = child == id ? above : father;
      }
      text = Record(id, father, sonsOf(id)).Str();
    }
    if (asked.Exists(u"OWNER_ID")) {
      const long owner = asked.GetLong(u"OWNER_ID");
      // An owner without sub-folders leaves the text empty, which is the answer for a leaf.
      if (const auto found = children.find(owner); found != children.end()) {
        for (const long id : found->second) text += Record(id, owner, sonsOf(id)).View();
      }
    }
    *answer = qv::AllocBstr(text);
    return S_OK;
  });
  CRemApiLinkXPtr link;
  link.SetServer(&server);
  link.NewContext();
  link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"ann"), CBstr(), 0, 0,
                                                           CBstr(), CBstr(), CBstr(), CBstr());
  // The session is built from the login info held by the context, so the login info has to be set
  // first.
  link.Context()->userSession = std::make_unique<CQvUserSession>(link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"),
                                                                 CBstr(u"D"), CBstr(u"TREE"), CBstr(), CBstr(u"8"),
                                                                 CBstr(), 0, CBstr());
  // The key joins the host, domain and project names given to the session above; the two must stay
  // in step.
  const CBstr projectKey(u"h@@D@@TREE");

  if (state.range(0) == 1) {
    SearchBelowTheRoot(state, link, projectKey, requests);
  } else {
    BrowseLoop(state, link, projectKey, requests);
  }
  link = CRemApiLinkXPtr();
  InstallProjectServiceMaker(nullptr);
  SetObjectTypeTable(previous);
  CoUninitialize();
}

BENCHMARK(BrowseToDepthEight)->Arg(0)->Unit(benchmark::kMicrosecond);
// Argument 1: the search below the root.
BENCHMARK(BrowseToDepthEight)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

void BrowseLoop(benchmark::State& state, const CRemApiLinkXPtr& link, const CBstr& projectKey, long& requests) {
  long opened = 0;
  long madeNodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration attaches the project anew and detaches it at the end, so that nodes made by
    // one pass are not found by the next.
    const RefPtr<CProjectData> project = AttachProjectData(projectKey, CBstr(u"ann"), CBstr());
    CComPtr<IDispatch> made;
    qv::entity_folders::FolderTree tree{&qv::entity_folders::ApplicationEntityFolders(),
                                        project->GetHierarchyTreeManager(42)};
    qv::entity_folders::CEntityFolderTreeManager::Create(tree, link, &made);
    CComPtr<IBaseHierarchyTreeManager> manager;
    made->QueryInterface(IID_IBaseHierarchyTreeManager, reinterpret_cast<void**>(&manager));
    // Zeroed after the setup, so only requests made by the browsing below are counted. The
    // reported figures are those of the last iteration.
    requests = 0;
    opened = 0;
    state.ResumeTiming();

    CComPtr<IDispatch> root;
    manager->get_Root(&root);
    CComPtr<IBaseEntityFolder2> folder;
    root->QueryInterface(IID_IBaseEntityFolder2, reinterpret_cast<void**>(&folder));
    folder->Refresh();
    ++opened;
    // Seven steps below the root make eight opened folders. By the tree's numbering these are 1,
    // 5, 21, 85, 341, 1365 and 5461, the last listing folders at depth 8.
    for (int depth = 1; depth < kDepth; ++depth) {
      CComPtr<IDispatch> child;
      if (FAILED(folder->get_Child(1, &child))) break;
      // The pointer is let go before its address is handed out again; otherwise the reference it
      // holds would be overwritten and leak.
      folder.Release();
      child->QueryInterface(IID_IBaseEntityFolder2, reinterpret_cast<void**>(&folder));
      CComPtr<IList> list;
      folder->get_SubNodes(&list);
      ++opened;
    }

    state.PauseTiming();
    madeNodes = 0;
    // Asks the registry for every possible id, the root's 0 included. This has to happen before
    // the registry is released below.
    for (long id = 0; id <= kFolders; ++id) madeNodes += tree.registry->Contains(id) ? 1 : 0;
    // Released by hand while the clock is stopped; left to the end of the scope, these objects
    // would be torn down after timing resumes. The registry reference goes before the project is
    // detached.
    folder.Release();
    root.Release();
    manager.Release();
    made.Release();
    tree.registry = RefPtr<CBaseHierarchyTreeManager>(static_cast<CBaseHierarchyTreeManager*>(nullptr));
    DetachProjectData(projectKey, CBstr(u"ann"), 0);
    state.ResumeTiming();
  }
  // Divides by the folders really opened, so a walk that broke off early still gives a true ratio.
  state.counters["requests_per_opened_folder"] = static_cast<double>(requests) / static_cast<double>(opened);
  state.counters["nodes_made"] = static_cast<double>(madeNodes);
  state.counters["folders_in_tree"] = static_cast<double>(kFolders);
}

void SearchBelowTheRoot(benchmark::State& state, const CRemApiLinkXPtr& link, const CBstr& projectKey,
                        long& requests) {
  long first = 0;
  long again = 0;
  long found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const RefPtr<CProjectData> project = AttachProjectData(projectKey, CBstr(u"ann"), CBstr());
    CComPtr<IDispatch> made;
    qv::entity_folders::FolderTree tree{&qv::entity_folders::ApplicationEntityFolders(),
                                        project->GetHierarchyTreeManager(42)};
    qv::entity_folders::CEntityFolderTreeManager::Create(tree, link, &made);
    CComPtr<IBaseHierarchyTreeManager> manager;
    made->QueryInterface(IID_IBaseHierarchyTreeManager, reinterpret_cast<void**>(&manager));
    CComPtr<IDispatch> root;
    manager->get_Root(&root);
    CComPtr<IBaseEntityFolder2> folder;
    root->QueryInterface(IID_IBaseEntityFolder2, reinterpret_cast<void**>(&folder));
    // Runs before the clock starts and before the counter is zeroed, so its requests appear in
    // neither search's count.
    folder->Refresh();
    BSTR pattern = qv::AllocBstr(u"Folder");
    BSTR none = qv::AllocBstr(u"");
    state.ResumeTiming();

    // The same search runs twice on one folder with no teardown between, storing its requests
    // first in one counter, then in the other. The time reported covers both searches together.
    for (long* counted : {&first, &again}) {
      requests = 0;
      // Declared inside the loop so that the first result list is let go before the second search
      // begins.
      CComPtr<IList> list;
      folder->FindChildren(pattern, VARIANT_FALSE, none, &list);
      *counted = requests;
      LONG count = 0;
      if (list) list->get_Count(&count);
      // Overwritten by each pass, so the count reported is that of the repeated search; a search
      // that gives no list counts as 0.
      found = count;
    }

    state.PauseTiming();
    SysFreeString(pattern);
    SysFreeString(none);
    folder.Release();
    root.Release();
    manager.Release();
    made.Release();
    tree.registry = RefPtr<CBaseHierarchyTreeManager>(static_cast<CBaseHierarchyTreeManager*>(nullptr));
    DetachProjectData(projectKey, CBstr(u"ann"), 0);
    state.ResumeTiming();
  }
  state.counters["folders_found"] = static_cast<double>(found);
  state.counters["requests_first_search"] = static_cast<double>(first);
  state.counters["requests_same_search_again"] = static_cast<double>(again);
}

}  // namespace
