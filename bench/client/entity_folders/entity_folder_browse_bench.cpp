// Browsing an application-entity folder tree of 50,000 folders down to
// depth 8: from the root, each level's first sub-folder is opened and its
// sub-folders listed. The server is a stand-in answering from the rows in
// memory, so the figures are the client's work per opened folder, the
// requests a real server would see (one per opened folder) and the nodes
// the client made (those listed, not the whole tree).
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

constexpr long kFolders = 50000;
constexpr int kFanOut = 4;
constexpr int kDepth = 8;

// The folders by father, breadth first: each folder has up to kFanOut
// sub-folders until kFolders are made.
std::map<long, std::vector<long>> TreeOfFolders() {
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
    level = std::move(below);
  }
  return children;
}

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

void BrowseToDepthEight(benchmark::State& state) {
  CoInitialize(nullptr);
  IObjectTypeTable* previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  auto customization = std::make_shared<qv::testing::FactoryCustomization>();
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
  QV_FAKE_SERVER_ON(server, GenericFRecCall, [&](BSTR, BSTR request, BSTR* answer) {
    ++requests;
    CFrec asked{CBstr(request)};
    asked.ReadRecord();
    std::u16string text;
    if (asked.Exists(u"OWNER_ID")) {
      const long owner = asked.GetLong(u"OWNER_ID");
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
  link.Context()->userSession = std::make_unique<CQvUserSession>(link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"),
                                                                 CBstr(u"D"), CBstr(u"TREE"), CBstr(), CBstr(u"8"),
                                                                 CBstr(), 0, CBstr());
  const CBstr projectKey(u"h@@D@@TREE");

  long opened = 0;
  long madeNodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const RefPtr<CProjectData> project = AttachProjectData(projectKey, CBstr(u"ann"), CBstr());
    CComPtr<IDispatch> made;
    qv::entity_folders::FolderTree tree{&qv::entity_folders::ApplicationEntityFolders(),
                                        project->GetHierarchyTreeManager(42)};
    qv::entity_folders::CEntityFolderTreeManager::Create(tree, link, &made);
    CComPtr<IBaseHierarchyTreeManager> manager;
    made->QueryInterface(IID_IBaseHierarchyTreeManager, reinterpret_cast<void**>(&manager));
    requests = 0;
    opened = 0;
    state.ResumeTiming();

    CComPtr<IDispatch> root;
    manager->get_Root(&root);
    CComPtr<IBaseEntityFolder2> folder;
    root->QueryInterface(IID_IBaseEntityFolder2, reinterpret_cast<void**>(&folder));
    folder->Refresh();
    ++opened;
    for (int depth = 1; depth < kDepth; ++depth) {
      CComPtr<IDispatch> child;
      if (FAILED(folder->get_Child(1, &child))) break;
      folder.Release();
      child->QueryInterface(IID_IBaseEntityFolder2, reinterpret_cast<void**>(&folder));
      CComPtr<IList> list;
      folder->get_SubNodes(&list);
      ++opened;
    }

    state.PauseTiming();
    madeNodes = 0;
    for (long id = 0; id <= kFolders; ++id) madeNodes += tree.registry->Contains(id) ? 1 : 0;
    folder.Release();
    root.Release();
    manager.Release();
    made.Release();
    tree.registry = RefPtr<CBaseHierarchyTreeManager>(static_cast<CBaseHierarchyTreeManager*>(nullptr));
    DetachProjectData(projectKey, CBstr(u"ann"), 0);
    state.ResumeTiming();
  }
  state.counters["requests_per_opened_folder"] = static_cast<double>(requests) / static_cast<double>(opened);
  state.counters["nodes_made"] = static_cast<double>(madeNodes);
  state.counters["folders_in_tree"] = static_cast<double>(kFolders);
  link = CRemApiLinkXPtr();
  InstallProjectServiceMaker(nullptr);
  SetObjectTypeTable(previous);
  CoUninitialize();
}

BENCHMARK(BrowseToDepthEight)->Unit(benchmark::kMicrosecond);

}  // namespace
