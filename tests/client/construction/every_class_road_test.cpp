// Every class the type library declares is made through the road the code
// registers for it, or, where no creator makes it, through the member of its
// owner that hands it out (owner_roads.h), and answers what its declaration
// promises: each interface it lists, and late binding for each member of its
// default interface. The classes are read from the generated tables, so a
// class added to an IDL file later is checked here without editing this file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/core/link/server_link.h"
#include "client/entities/customization/customization_maker.h"
#include "client/entities/customization/fields/fields_section.h"
#include "client/entities/customization/permissions/install_sections.h"
#include "client/entities/customization/policy/policy_install.h"
#include "client/entities/defects/mail_conditions/mail_conditions.h"
#include "client/entities/defects/rules/rule_manager.h"
#include "client/entities/libraries/cross_project/cross_project_api.h"
#include "client/entities/libraries/entity_folders/tree_manager.h"
#include "client/entities/releases/analysis_object/analysis_object.h"
#include "client/entities/releases/excel_reports/install.h"
#include "client/entities/releases/graphs/graph_builder.h"
#include "client/entities/releases/report_manager/install.h"
#include "client/entities/test_lab/hosts/host_factories.h"
#include "client/entities/test_lab/test_set_tree/tree_manager.h"
#include "client/entities/test_plan/step_params/install.h"
#include "client/framework/command/command_creators.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/fields/system_fields_service.h"
#include "client/framework/filter_objects/project_filter.h"
#include "client/framework/subject_tree/tree_manager.h"
#include "client/idl/all_coclasses.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/client/construction/owner_roads.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/test_paths.h"

namespace {

using qv::com::CoclassInfo;

// Where a class's registered name differs from "C" and its declared name.
const std::map<std::u16string, std::u16string> kRegisteredAs = {
    {u"RuleManager", u"CQvRuleManager"},
    {u"QvFilter", u"CFilter"},
};

// Classes whose registered creator reads the project the link has open:
// their road is given the link of a session of this program's own.
const std::set<std::u16string> kCreatedInSession = {u"QvFilter"};

// Classes known not to be made, or not to answer all they declare, yet.
// The list is kept exact: a class that starts to pass must leave it. Every
// class has its road now (owner roads: owner_roads_*.cpp).
const std::map<std::u16string, const char*> kKnownGaps = {};

// The loaded module's entry point that hands out class objects.
class LoadedModule {
 public:
  LoadedModule() {
    library_ = dlopen(QV_ZEPH_CLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library_) getClassObject_ = reinterpret_cast<GetClassObject>(dlsym(library_, "DllGetClassObject"));
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  // Left loaded: objects of the module's singletons outlive the test.

  std::string Error() const { return library_ ? (getClassObject_ ? "" : "no DllGetClassObject") : dlerror(); }

  // Null when the module's map has no entry for the class.
  CComPtr<IUnknown> Create(REFCLSID clsid, HRESULT& hr) const {
    CComPtr<IClassFactory> factory;
    hr = getClassObject_(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return {};
    CComPtr<IUnknown> made;
    hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made));
    return made;
  }

 private:
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  void* library_ = nullptr;
  GetClassObject getClassObject_ = nullptr;
};

std::string Narrow(std::u16string_view text) { return qv::text::Utf16ToUtf8(text); }

std::string Hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

class EveryClassRoad : public qv::testing::ConnectionSession {
 protected:
  static void SetUpTestSuite() {
    // What the module's load-time constructors install, for the roads this
    // program reaches in its own copy of the libraries.
    RegisterHostFactories();
    InstallCommandCreators();
    InstallFilterCreators();
    InstallSubjectTreeManager();
    qv::test_set_tree::InstallTestSetTreeManager();
    InstallGraphBuilder();
    InstallExcelReportManagers();
    InstallReportManager();
    InstallAnalysisObject();
    InstallCrossProjectAPI();
    qv::entity_folders::InstallEntityFolderTreeManagers();
    qv::mail::InstallMailConditions();
    qv::rules::InstallRuleManager();
    qv::test_plan::InstallTextParserCreator();
    qv::customization::InstallPolicyObjects();
    // The project services a session of this program's own reads its
    // project's fields through.
    qv::customization::InstallCustomization();
    qv::customization::InstallFieldsSection();
    qv::customization::InstallPermissionSections();
    InstallSystemFields();
  }

  // The road its owner offers, or null when no table has one.
  static const qv::construction_test::OwnerRoad* OwnerRoadOf(std::u16string_view name) {
    for (const auto table : qv::construction_test::AllOwnerRoads()) {
      for (const auto& road : table) {
        if (name == road.className) return &road;
      }
    }
    return nullptr;
  }

  // The object of the class by the first road that knows it, with the road
  // named in `road`; null and the reasons when none does.
  CComPtr<IUnknown> Make(const CoclassInfo& info, std::string& road) {
    HRESULT hr = S_OK;
    if (CComPtr<IUnknown> made = module_.Create(*info.clsid, hr)) {
      road = "object map";
      return made;
    }
    std::string tried = "object map " + Hex(hr);
    const auto alias = kRegisteredAs.find(info.name);
    const std::u16string registered = alias != kRegisteredAs.end() ? alias->second : u"C" + std::u16string(info.name);
    if (const FactoryClass* row = FindFactoryClass(registered)) {
      CComPtr<IUnknown> made;
      hr = CreateFactoryObjectOfClass(*row, &made);
      road = "factory row " + Narrow(registered);
      if (SUCCEEDED(hr) && made) return made;
      road += " " + Hex(hr);
      return {};
    }
    RefPtr<CBaseHierarchyTreeManager> tree(new CBaseHierarchyTreeManager());
    CComPtr<IDispatch> object;
    const bool inSession = kCreatedInSession.count(info.name) != 0;
    if (inSession && !SessionLink()) {
      road = "connection object " + Narrow(registered) + ": the session of this program did not open";
      return {};
    }
    hr = CreateConnectionObject(registered, CConnectionObjectArgs{inSession ? SessionLink()->Link() : link_, nullptr, tree},
                                &object);
    if (hr != REGDB_E_CLASSNOTREG) {
      road = "connection object " + Narrow(registered);
      if (SUCCEEDED(hr) && object) return CComPtr<IUnknown>(object.get());
      road += " " + Hex(hr);
      return {};
    }
    hr = CreateTreeManager(registered, nullptr, link_, &object);
    if (hr != REGDB_E_CLASSNOTREG) {
      road = "tree manager " + Narrow(registered);
      if (SUCCEEDED(hr) && object) return CComPtr<IUnknown>(object.get());
      road += " " + Hex(hr);
      return {};
    }
    if (const auto* owner = OwnerRoadOf(info.name)) {
      if (!opened_) {
        // As the sample session runs it: the project keeps versions of its
        // tests, which hand out their version-control objects only then.
        project_.SetVersionControl(true);
        opened_ = Opened();
      }
      if (!opened_) {
        road = "owner road: the sample session did not open";
        return {};
      }
      qv::construction_test::OwnerRoadStart start{opened_.get(), gateway_, project_, entities_, &served_};
      std::string why;
      CComPtr<IUnknown> made = owner->make(start, why);
      road = "owner road";
      if (made) return made;
      road += ": " + why;
      return {};
    }
    road = "no road (" + tried + "; no factory row, connection object, tree manager " + Narrow(registered) +
           " or owner road)";
    return {};
  }

  // What the object fails to answer of its declaration; empty when nothing.
  static std::vector<std::string> Unanswered(const CoclassInfo& info, IUnknown* object) {
    std::vector<std::string> faults;
    for (const qv::com::CoclassInterface& itf : info.interfaces) {
      if (itf.outgoing) continue;
      CComPtr<IUnknown> face;
      if (FAILED(object->QueryInterface(*itf.iid, reinterpret_cast<void**>(&face))) || !face) {
        faults.push_back("QueryInterface " + Narrow(itf.name));
      }
    }
    if (info.defaultMembers.empty()) return faults;
    const qv::com::CoclassInterface* def = nullptr;
    for (const qv::com::CoclassInterface& itf : info.interfaces) {
      if (std::u16string_view(itf.name) == info.defaultInterface) def = &itf;
    }
    CComPtr<IDispatch> dispatch;
    if (!def || FAILED(object->QueryInterface(*def->iid, reinterpret_cast<void**>(&dispatch))) || !dispatch) {
      return faults;  // already named above
    }
    for (const char16_t* member : info.defaultMembers) {
      LPOLESTR name = const_cast<LPOLESTR>(member);
      DISPID id = DISPID_UNKNOWN;
      if (FAILED(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)) || id == DISPID_UNKNOWN) {
        faults.push_back("GetIDsOfNames " + Narrow(member));
      }
    }
    return faults;
  }

  ~EveryClassRoad() override {
    // The projects are closed while what the roads serve from still
    // answers; a bound connection holds itself until it lets go of the
    // server.
    if (opened_) opened_->DisconnectProject();
    if (session_) {
      session_->DisconnectProject();
      session_->ReleaseConnection();
    }
  }

  // A connection of this program's own libraries with the sample project
  // open, made at the first call; null when it does not open.
  CQvConnection* SessionLink() {
    if (!session_) {
      qv::testing::OpenSampleProject(gateway_, session_, sessionObject_);
      if (::testing::Test::HasFatalFailure()) sessionObject_ = nullptr;
    }
    return sessionObject_;
  }

  LoadedModule module_;
  // The sample project's entities (tests, libraries, comparisons, ...), as
  // the sample session finds them.
  qv::gateway::SampleDefects entities_{gateway_};
  CRemApiLinkXPtr link_;
  // What the roads serve from, kept until the projects are closed.
  std::map<std::string, std::shared_ptr<void>> served_;
  CComPtr<IQvConnection13> opened_;
  CComPtr<IQvConnection13> session_;
  CQvConnection* sessionObject_ = nullptr;
};

TEST_F(EveryClassRoad, EachDeclaredClassIsMadeAndAnswersItsDeclaration) {
  ASSERT_EQ(module_.Error(), "");
  std::set<std::u16string> declared;
  std::size_t classes = 0;
  for (std::span<const CoclassInfo> table : kAllClientCoclassTables) {
    for (const CoclassInfo& info : table) {
      ++classes;
      declared.insert(info.name);
      std::string road;
      std::vector<std::string> faults;
      {
        CComPtr<IUnknown> object = Make(info, road);
        if (!object) {
          faults.push_back(road);
        } else {
          faults = Unanswered(info, object.get());
        }
      }
      const auto gap = kKnownGaps.find(info.name);
      if (gap == kKnownGaps.end()) {
        std::string all;
        for (const std::string& f : faults) all += "\n  " + f;
        EXPECT_TRUE(faults.empty()) << Narrow(info.name) << " by " << road << ":" << all;
      } else {
        EXPECT_FALSE(faults.empty()) << Narrow(info.name) << " is made by " << road
                                     << " and answers its declaration: take it off the known gaps";
      }
    }
  }
  // The tables are read, not empty by a generator fault.
  EXPECT_GT(classes, 100u);
  for (const auto& [name, reason] : kKnownGaps) {
    EXPECT_TRUE(declared.count(name)) << Narrow(name) << " is listed as a gap but declares no class";
  }
  for (const auto table : qv::construction_test::AllOwnerRoads()) {
    for (const auto& road : table) {
      EXPECT_TRUE(declared.count(road.className)) << Narrow(road.className) << " has an owner road but no class";
    }
  }
}

}  // namespace
