// The rest of the object model: the connection's helper objects, alerts and
// rules, history, fields, filters, lists, grouping and graphs, each reached
// from the connection through the members a program calls for it.
#include <dlfcn.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "client/idl/cache_manager.h"
#include "client/idl/zeph.h"
#include "platform/automation/bstr.h"
#include "shared/frec/record.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/client/construction/owner_roads.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/gateway/alerts/alert_server.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/gateway/sample_project/sample_permissions.h"
#include "tests/test_paths.h"

// The helpers in a namespace of their own: the area files are compiled as
// one unit, and each keeps its own small helpers.
namespace qv::construction_test::object_model_roads {
namespace {

// A VARIANT argument that frees itself.
class Arg {
 public:
  explicit Arg(std::u16string_view text) {
    VariantInit(&value_);
    value_.vt = VT_BSTR;
    value_.bstrVal = qv::AllocBstr(text);
  }
  explicit Arg(long number) {
    VariantInit(&value_);
    value_.vt = VT_I4;
    value_.lVal = number;
  }
  // A flag; a struct of its own, since a text literal would turn into a bool.
  struct Flag {
    bool on;
  };
  explicit Arg(Flag flag) {
    VariantInit(&value_);
    value_.vt = VT_BOOL;
    value_.boolVal = flag.on ? VARIANT_TRUE : VARIANT_FALSE;
  }
  explicit Arg(IDispatch* object) {
    VariantInit(&value_);
    value_.vt = VT_DISPATCH;
    value_.pdispVal = object;
    if (object) object->AddRef();
  }
  ~Arg() { VariantClear(&value_); }
  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;
  const VARIANT& operator*() const { return value_; }
  std::span<const VARIANT> One() const { return {&value_, 1}; }

 private:
  VARIANT value_;
};

IDispatch* Connection(OwnerRoadStart& start) { return start.connection; }

// A property set to `value` (with `index`), or without a value a method
// called (with `index` as its arguments), late-bound; false, with `why`
// naming the member and its failure, when it is refused.
bool Ask(IDispatch* object, std::u16string_view member, std::string& why, const VARIANT* value = nullptr,
         std::span<const VARIANT> index = {}) {
  qv::com::DispatchError error;
  const HRESULT hr = value ? qv::com::PutProperty(object, member, *value, index, &error)
                           : qv::com::CallMethod(object, member, index, nullptr, {}, &error);
  if (SUCCEEDED(hr)) return true;
  why = qv::text::Utf16ToUtf8(member) + " refused: " + qv::text::Utf16ToUtf8(error.description);
  return false;
}

// A road that is one member of the connection.
OwnerRoad ConnectionMember(const char16_t* className, const char16_t* member) {
  return {className, [member](OwnerRoadStart& start, std::string& why) {
            return Made(MemberObject(Connection(start), member, why));
          }};
}

// The sample project's defects, tests and the rest of its rows, served
// beside the project itself, with the statements of the command answered
// from the same store.
gateway::SampleDefects& ServedRows(OwnerRoadStart& start) {
  struct QueriesServed {};
  ServedOnce<QueriesServed>(start, [&] {
    start.entities.Requests().ServeQueries(start.gateway);
    return std::make_shared<QueriesServed>();
  });
  return start.entities;
}

// The account's alerts as the sample project keeps them, and one alert rule
// (the sample project keeps none).
void ServeAlertsAndRules(OwnerRoadStart& start) {
  ServedOnce<gateway::AlertServer>(start, [&] {
    auto server = std::make_shared<gateway::AlertServer>(start.gateway, gateway::SampleProject::Account().user);
    server->AddAlerts(gateway::SampleProject::Alerts());
    server->AddRules({{1, u"Defect changed", gateway::SampleProject::Account().user, true, false}});
    return server;
  });
}

CComPtr<IDispatch> BugFactory(OwnerRoadStart& start, std::string& why) {
  ServedRows(start);
  return MemberObject(Connection(start), u"BugFactory", why);
}

// Defect 4 with a change of its status posted, so that its history holds a
// record.
CComPtr<IDispatch> ChangedDefect(OwnerRoadStart& start, std::string& why) {
  const CComPtr<IDispatch> factory = BugFactory(start, why);
  const Arg id(4L);
  CComPtr<IDispatch> defect = MemberObject(factory.get(), u"Item", why, id.One());
  if (!defect) return {};
  const Arg status(u"Fixed");
  const Arg field(u"BG_STATUS");
  if (!Ask(defect.get(), u"Field", why, &*status, field.One()) || !Ask(defect.get(), u"Post", why)) return {};
  return defect;
}

CComPtr<IDispatch> GraphBuilderOf(OwnerRoadStart& start, std::string& why) {
  return MemberObject(Connection(start), u"GraphBuilder", why);
}

// The defect module (0), a summary (0).
CComPtr<IDispatch> DefectSummary(IDispatch* builder, std::string& why) {
  const Arg module(0L);
  const Arg type(0L);
  const VARIANT args[] = {*module, *type};
  return MemberObject(builder, u"CreateGraphDefinition", why, args, true);
}

CComPtr<IDispatch> DefectFields(OwnerRoadStart& start, std::string& why) {
  const Arg table(u"BUG");
  return ListItem(MemberObject(Connection(start), u"Fields", why, table.One()).get(), 1, why);
}

CComPtr<IDispatch> DefectGrouping(OwnerRoadStart& start, std::string& why) {
  return MemberObject(BugFactory(start, why).get(), u"GroupingManager", why);
}

// The component folders are a tree: their factory's filter keeps it.
CComPtr<IDispatch> FolderFilter(OwnerRoadStart& start, std::string& why) {
  ServedRows(start);
  return MemberObject(MemberObject(Connection(start), u"ComponentFolderFactory", why).get(), u"Filter", why);
}

// A list of texts, made through the module's own class.
CComPtr<IDispatch> TextList(std::initializer_list<std::u16string_view> texts, std::string& why) {
  CComPtr<IList> list;
  if (FAILED(CoCreateInstance(CLSID_List, nullptr, CLSCTX_INPROC_SERVER, IID_IList, reinterpret_cast<void**>(&list)))) {
    why = "no List class";
    return {};
  }
  for (std::u16string_view text : texts) {
    const Arg item(text);
    if (FAILED(list->Add(*item))) {
      why = "List.Add failed";
      return {};
    }
  }
  return CComPtr<IDispatch>(list.get());
}

// A defect field that holds several values: the project's Fields section
// changed to make "Found In Build" one, and the customization loaded again,
// which gives the client the new field metadata.
CComPtr<IDispatch> MultiValueOfDefect(OwnerRoadStart& start, std::string& why) {
  std::vector<customization::SectionRow> rows = gateway::SampleFieldRowsWithRights();
  for (customization::SectionRow& row : rows) {
    bool found = false;
    for (const auto& [column, value] : row) found = found || (column == u"SF_COLUMN_NAME" && value == u"BG_USER_01");
    if (found) row.emplace_back(u"SF_IS_MULTIVALUE", u"Y");
  }
  gateway::ServeSampleFields(start.project.Customization(), rows, u"f1e9a8-multi");
  const CComPtr<IDispatch> customization = MemberObject(Connection(start), u"Customization", why);
  if (!customization) return {};
  if (!Ask(customization.get(), u"Load", why)) return {};
  const Arg id(1L);
  const Arg field(u"BG_USER_01");
  const CComPtr<IDispatch> defect = MemberObject(BugFactory(start, why).get(), u"Item", why, id.One());
  return MemberObject(defect.get(), u"FieldMultiValue", why, field.One());
}

// A connection of its own, logged in where the site opens the command
// interface (the sample site keeps it to administrators), the sample
// project open. Let go of the server before the gateway stops.
struct CommandConnection {
  ~CommandConnection() {
    if (connection) {
      connection->DisconnectProject();
      connection->ReleaseConnection();
    }
  }
  CComPtr<IQvConnection13> connection;
  HRESULT opened = E_FAIL;
};

IDispatch* CommandSession(OwnerRoadStart& start, std::string& why) {
  const CommandConnection& session = ServedOnce<CommandConnection>(start, [&] {
    start.project.SetSiteParameter(u"DISABLE_COMMAND_INTERFACE", u"N");
    auto made = std::make_shared<CommandConnection>();
    HRESULT hr = CoCreateInstance(CLSID_QvConnection, nullptr, CLSCTX_INPROC_SERVER, IID_IQvConnection13,
                                  reinterpret_cast<void**>(&made->connection));
    using qv::testing::Bstr;
    const gateway::SampleAccount account = gateway::SampleProject::Account();
    IQvConnection13* c = made->connection.get();
    if (SUCCEEDED(hr)) hr = c->InitConnectionEx(Bstr(qv::text::Utf8ToUtf16(start.gateway.BaseUrl())));
    if (SUCCEEDED(hr)) hr = c->Login(Bstr(account.user), Bstr(account.password));
    if (SUCCEEDED(hr)) hr = c->Connect(Bstr(gateway::SampleProject::kDomain), Bstr(gateway::SampleProject::kProject));
    made->opened = hr;
    return made;
  });
  if (FAILED(session.opened)) {
    why = "a connection where the site opens the command interface did not open";
    return nullptr;
  }
  return session.connection.get();
}

// The cache manager is made only where the client ini beside the module
// enables it, which this program's module has not: a copy of the module in
// a folder of its own beside such an ini. It stays loaded, since the
// manager lives as long as its module.
struct CacheEnabledModule {
  qv::testing::ScratchFolder folder;
  void* library = nullptr;
};

CComPtr<IUnknown> CacheManager(OwnerRoadStart& start, std::string& why) {
  const CacheEnabledModule& copy = ServedOnce<CacheEnabledModule>(start, [] {
    auto made = std::make_shared<CacheEnabledModule>();
    const std::filesystem::path path = made->folder / "libZephClient.so";
    std::error_code failed;
    std::filesystem::copy_file(QV_ZEPH_CLIENT_PATH, path, failed);
    made->folder.Write("Orvalis-Platform-Client.ini", "[Qv-Cache-Manager]\nEnable=1\n");
    if (!failed) made->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return made;
  });
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  const auto entry =
      copy.library ? reinterpret_cast<GetClassObject>(dlsym(copy.library, "DllGetClassObject")) : nullptr;
  if (!entry) {
    why = "the module's copy beside an enabling ini did not load";
    return {};
  }
  CComPtr<IClassFactory> factory;
  CComPtr<IUnknown> made;
  if (FAILED(entry(CLSID_CacheMgr, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made)))) {
    why = "the object map of the module beside an enabling ini made no cache manager";
  }
  return made;
}

}  // namespace
}  // namespace qv::construction_test::object_model_roads

namespace qv::construction_test {

std::span<const OwnerRoad> SharedOwnerRoads() {
  using namespace object_model_roads;
  static const std::vector<OwnerRoad> roads = {
      ConnectionMember(u"ProductInfo", u"ProductInfo"),
      {u"BSTRMap",
       [](OwnerRoadStart& start, std::string& why) {
         // The map's maker is a face of the connection that late binding
         // does not reach.
         CComPtr<IQvConnection_CreateMap> maker;
         CComPtr<IDispatch> map;
         if (FAILED(start.connection->QueryInterface(IID_IQvConnection_CreateMap, reinterpret_cast<void**>(&maker))) ||
             FAILED(maker->CreateBSTRMap(&map))) {
           why = "the connection's CreateBSTRMap failed";
         }
         return Made(map);
       }},
      ConnectionMember(u"Settings", u"UserSettings"),
      ConnectionMember(u"ProjectProperties", u"ProjectProperties"),
      ConnectionMember(u"ProjectDescriptor", u"ConnectedProjectDescriptor"),
      ConnectionMember(u"AlertManager", u"AlertManager"),
      {u"CacheMgr", CacheManager},
      {u"Alert",
       [](OwnerRoadStart& start, std::string& why) {
         ServeAlertsAndRules(start);
         const Arg all(u"");
         const Arg refresh(Arg::Flag{true});
         const VARIANT args[] = {*all, *refresh};
         const CComPtr<IDispatch> manager = MemberObject(Connection(start), u"AlertManager", why);
         return Made(ListItem(MemberObject(manager.get(), u"AlertList", why, args).get(), 1, why));
       }},
      {u"Rule",
       [](OwnerRoadStart& start, std::string& why) {
         ServeAlertsAndRules(start);
         const Arg id(1L);
         const CComPtr<IDispatch> rules = MemberObject(Connection(start), u"Rules", why);
         return Made(MemberObject(rules.get(), u"GetRule", why, id.One(), true));
       }},
      {u"History",
       [](OwnerRoadStart& start, std::string& why) {
         return Made(MemberObject(BugFactory(start, why).get(), u"History", why));
       }},
      {u"HistoryRecord",
       [](OwnerRoadStart& start, std::string& why) {
         const CComPtr<IDispatch> history = MemberObject(ChangedDefect(start, why).get(), u"History", why);
         const Arg all(u"");
         return Made(ListItem(MemberObject(history.get(), u"NewList", why, all.One(), true).get(), 1, why));
       }},
      {u"Recordset",
       [](OwnerRoadStart& start, std::string& why) {
         ServedRows(start);
         const CComPtr<IDispatch> command = MemberObject(CommandSession(start, why), u"Command", why);
         if (!command) return CComPtr<IUnknown>();
         const Arg statement(u"SELECT BG_BUG_ID, BG_SUMMARY FROM BUG");
         if (!Ask(command.get(), u"CommandText", why, &*statement)) return CComPtr<IUnknown>();
         return Made(MemberObject(command.get(), u"Execute", why, {}, true));
       }},
      {u"QvField", [](OwnerRoadStart& start, std::string& why) { return Made(DefectFields(start, why)); }},
      {u"FieldProperty",
       [](OwnerRoadStart& start, std::string& why) {
         return Made(MemberObject(DefectFields(start, why).get(), u"Property", why));
       }},
      {u"HierarchyFilter", [](OwnerRoadStart& start, std::string& why) { return Made(FolderFilter(start, why)); }},
      {u"HierarchySupportList",
       [](OwnerRoadStart& start, std::string& why) {
         const CComPtr<IDispatch> filter = FolderFilter(start, why);
         if (!filter) return CComPtr<IUnknown>();
         const Arg keep(Arg::Flag{true});
         if (!Ask(filter.get(), u"KeepHierarchical", why, &*keep)) return CComPtr<IUnknown>();
         return Made(MemberObject(filter.get(), u"NewList", why, {}, true));
       }},
      {u"GraphDefinition",
       [](OwnerRoadStart& start, std::string& why) {
         return Made(DefectSummary(GraphBuilderOf(start, why).get(), why));
       }},
      {u"Graph",
       [](OwnerRoadStart& start, std::string& why) {
         ServedRows(start);
         const CComPtr<IDispatch> builder = GraphBuilderOf(start, why);
         const CComPtr<IDispatch> definition = DefectSummary(builder.get(), why);
         if (!definition) return CComPtr<IUnknown>();
         // Grouped by the defects' status (property 1).
         const Arg groupBy(u"BG_STATUS");
         const Arg property(1L);
         if (!Ask(definition.get(), u"Property", why, &*groupBy, property.One())) return CComPtr<IUnknown>();
         const Arg byDefinition(definition.get());
         return Made(MemberObject(builder.get(), u"BuildGraph", why, byDefinition.One(), true));
       }},
      {u"GroupingManager", [](OwnerRoadStart& start, std::string& why) { return Made(DefectGrouping(start, why)); }},
      {u"GroupingItem",
       [](OwnerRoadStart& start, std::string& why) {
         const CComPtr<IDispatch> grouping = DefectGrouping(start, why);
         if (!grouping) return CComPtr<IUnknown>();
         const Arg field(u"BG_STATUS");
         const Arg level(1L);
         if (!Ask(grouping.get(), u"Group", why, &*level, field.One())) return CComPtr<IUnknown>();
         return Made(ListItem(MemberObject(grouping.get(), u"GroupList", why).get(), 1, why));
       }},
      {u"FactoryList",
       [](OwnerRoadStart& start, std::string& why) {
         const Arg all(u"");
         return Made(MemberObject(BugFactory(start, why).get(), u"NewList", why, all.One(), true));
       }},
      {u"MultiValue", [](OwnerRoadStart& start, std::string& why) { return Made(MultiValueOfDefect(start, why)); }},
      {u"NamedListValue",
       [](OwnerRoadStart& start, std::string& why) {
         // The fields two projects' tests share, as the server answers them.
         qv::shared::TQvRecordW fields;
         fields.Add(std::u16string_view(u"FIELDS"), std::u16string_view(u"TS_NAME,TS_STATUS"));
         qv::shared::TQvRecordW answer;
         answer.Add(std::u16string(u"TEST"), fields.ToText());
         start.gateway.Serve(u"GetEntitiesFieldIntersection", gateway::Answer().Text(answer.ToText()));
         const CComPtr<IDispatch> projects = TextList({u"SAMPLE-PROJECT", u"OTHER-PROJECT"}, why);
         const CComPtr<IDispatch> types = TextList({u"TEST"}, why);
         if (!projects || !types) return CComPtr<IUnknown>();
         const Arg projectsArg(projects.get());
         const Arg typesArg(types.get());
         const Arg strategy(0L);
         const VARIANT args[] = {*projectsArg, *typesArg, *strategy};
         const CComPtr<IDispatch> api = MemberObject(Connection(start), u"CrossProjectAPI", why);
         return Made(
             ListItem(MemberObject(api.get(), u"GetEntitiesFieldIntersection", why, args, true).get(), 1, why));
       }},
      {u"TableProperties",
       [](OwnerRoadStart& start, std::string& why) {
         const CComPtr<IDispatch> customization = MemberObject(Connection(start), u"Customization", why);
         return Made(ListItem(MemberObject(customization.get(), u"CustomizableEntitiesTables", why).get(), 1, why));
       }},
  };
  return roads;
}

}  // namespace qv::construction_test
