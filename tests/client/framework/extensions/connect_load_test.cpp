// A project's extensions as opening it loads them: the connect answer's
// enabled extensions, their modules from the project's customization,
// their data providers from classes registered in the component runtime
// and allowed on the machine.
#include <gtest/gtest.h>

#include "client/core/connection/connection.h"
#include "shared/settings/provider_allow_list.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "tests/client/connection/session/session_fixture.h"
#include "tests/client/framework/extensions/extensions_fixture.h"
#include "tests/client/support/scripted_object.h"
#include "tests/shared/temp_folder.h"

namespace qv::testing {
namespace {

constexpr GUID kAllowed = qv::GuidFrom("0F3C8E57-41B2-4D7A-9C61-2E5B8A7D3F14");
constexpr GUID kNotAllowed = qv::GuidFrom("7A21D4E9-5C3B-4F86-A0D2-9B4E6C1F8A35");

// A customization whose modules are value lists holding their number; a
// module it lacks is refused.
class ModuleCustomization final : public FakeCustomization {
 public:
  HRESULT Module(LONG id, IDispatch** module) override {
    asked.push_back(id);
    if (!module) return E_POINTER;
    *module = nullptr;
    const auto found = modules.find(id);
    if (found == modules.end()) return DISP_E_BADINDEX;
    *module = found->second.get();
    (*module)->AddRef();
    return S_OK;
  }
  void AddModule(LONG id) {
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    modules[id] = CComPtr<IDispatch>(static_cast<IDispatch*>(list.get()));
  }

  std::map<LONG, CComPtr<IDispatch>> modules;
  std::vector<LONG> asked;
};

ProviderScript ProviderOf(std::u16string name) {
  ProviderScript script;
  script.name = std::move(name);
  return script;
}

// One extension record of the connect answer.
struct Enabled {
  const char16_t* name;
  std::u16string providerId;
  const char16_t* moduleIds;
};

CBstr EnabledText(const std::vector<Enabled>& extensions) {
  CFrec list;
  for (const Enabled& extension : extensions) {
    list.Add(u"EXTENSION_NAME", extension.name);
    list.Add(u"EXTENSION_ZEPH_DATA_PROVIDER_ID", CBstr(extension.providerId));
    list.Add(u"EXTENSION_REPOSITORY_ROOT", u"ext");
    list.Add(u"EXTENSION_MODULE_IDS", extension.moduleIds);
    list.EndRecord();
  }
  return list.GetText();
}

class ConnectLoad : public ConnectionSession {
 protected:
  ConnectLoad() : registryRoot_("QV_REGISTRY_ROOT", registryFolder_.path()) {
    qv::registry::ResetForTesting();
    AllowProviders(ClassText(kAllowed));
    maker_->customization = customization_;
    InstallExtensions();
    QV_FAKE_SERVER_ON(fake_, PingToServer, [](BSTR, BSTR* response) {
      *response = nullptr;
      return S_OK;
    });
  }
  ~ConnectLoad() override {
    // The connection goes first: its project's registry holds the
    // providers.
    connection_.Release();
    SetExtensionServiceProviderCreator({});
    SetExtensionRegistryLoader({});
    qv::registry::ResetForTesting();
  }

  static void AllowProviders(const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, std::u16string(qv::extensions::kExtensionsRegistryKey).c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, std::u16string(qv::extensions::kAllowedProvidersValue).c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Logs in and opens the project (each test its own, so that no project
  // store of another test is met), the connect answer enabling the
  // extensions given.
  HRESULT Open(const char16_t* project, const std::vector<Enabled>& extensions) {
    CFrec answer;
    answer.Add(u"PROJECT_SESSION_ID", u"7");
    answer.Add(u"SESSION", u"{DBPath:db}");
    answer.Add(u"GetExtensionsEnabled", EnabledText(extensions));
    answer.EndRecord();
    const CBstr text = answer.GetText();
    QV_FAKE_SERVER_ON(fake_, ConnectProject, [text](BSTR, BSTR* out) {
      *out = text.AllocSysString();
      return S_OK;
    });
    HRESULT hr = S_OK;
    if (!loggedIn_) {
      if (FAILED(hr = Bind())) return hr;
      BSTR user = SysAllocString(u"alice");
      BSTR password = SysAllocString(u"pw");
      hr = connection_->Login(user, password);

      SysFreeString(user);
      SysFreeString(password);
      if (FAILED(hr)) return hr;
      loggedIn_ = true;
    }
    BSTR domain = SysAllocString(u"D");
    BSTR name = SysAllocString(project);
    hr = connection_->Connect(domain, name);

    SysFreeString(domain);
    SysFreeString(name);
    return hr;
  }

  CExtensionRegistry& Registry() { return *object_->Link().ExtensionRegistry(); }

  // The modules of the loaded extension of a name.
  std::vector<IDispatch*> ModulesOf(const char16_t* name) {
    std::vector<IDispatch*> found;
    const CExtensionRegistry::Extension* extension = Registry().FindExtension(CBstr(name));
    if (!extension) return found;
    CComPtr<IExtensionData> data;
    extension->data->QueryInterface(IExtensionData::kIid, reinterpret_cast<void**>(&data));
    CComPtr<IList> modules;
    if (!data || FAILED(data->get_Modules(&modules)) || !modules) return found;
    LONG count = 0;
    modules->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      modules->get_Item(i, &item);
      found.push_back(item.vt == VT_DISPATCH ? item.pdispVal : nullptr);
      VariantClear(&item);  // the customization keeps the module
    }
    return found;
  }

  bool loggedIn_ = false;
  TempFolder registryFolder_;
  qv::sys::ScopedEnv registryRoot_;
  std::shared_ptr<ModuleCustomization> customization_ = std::make_shared<ModuleCustomization>();
  std::shared_ptr<FakeServiceMaker> maker_ = std::make_shared<FakeServiceMaker>();
  InstalledServices installed_{maker_};
};

TEST_F(ConnectLoad, OpeningAProjectLoadsItsEnabledExtensions) {
  ProviderClass allowed(kAllowed, ProviderOf(u"alpha"));
  ProviderClass notAllowed(kNotAllowed, ProviderOf(u"beta"));
  customization_->AddModule(3);
  customization_->AddModule(1);
  ASSERT_EQ(Open(u"P1", {{u"alpha", ClassText(kAllowed), u"3,1"},
                         {u"no object model part", u"", u""},
                         {u"beta", ClassText(kNotAllowed), u""}}),
            S_OK);

  EXPECT_EQ(object_->Link().GetActiveExtensions(), &Registry());
  ASSERT_EQ(Registry().ExtensionsByName().size(), 1u);
  EXPECT_EQ(Registry().ExtensionsByName().begin()->first, u"alpha");
  EXPECT_EQ(allowed.Created(), 1);
  EXPECT_EQ(notAllowed.Created(), 0);
  EXPECT_EQ(customization_->asked, (std::vector<LONG>{3, 1}));
  EXPECT_EQ(ModulesOf(u"alpha"),
            (std::vector<IDispatch*>{customization_->modules[3].get(), customization_->modules[1].get()}));
  // The one left out for the machine's sake is noted; the one without a
  // part in the object model is not.
  ASSERT_EQ(Registry().loadProblems.size(), 1u);
  EXPECT_NE(Registry().loadProblems[0].Str().find(ClassText(kNotAllowed)), std::u16string::npos);
}

// The project opens all the same, without extensions, and the registry
// keeps why.
TEST_F(ConnectLoad, ExtensionsThatCannotBeListedLeaveTheProjectWithoutAny) {
  ProviderClass allowed(kAllowed, ProviderOf(u"alpha"));
  struct Case {
    const char16_t* project;
    HRESULT creation;  // of the customization
    HRESULT expected;
  } cases[] = {
      // A process without the customization subsystem.
      {u"P2", CLASS_E_CLASSNOTAVAILABLE, CLASS_E_CLASSNOTAVAILABLE},
      // A module the customization does not have.
      {u"P3", S_OK, DISP_E_BADINDEX},
  };
  for (const Case& c : cases) {
    maker_->createResult = c.creation;
    ASSERT_EQ(Open(c.project, {{u"alpha", ClassText(kAllowed), u"9"}}), S_OK);
    EXPECT_EQ(object_->Link().GetActiveExtensions(), nullptr);
    EXPECT_EQ(Registry().loadResult, c.expected);
    EXPECT_EQ(Registry().loadProblems.size(), 1u);
    EXPECT_EQ(allowed.Created(), 0);
    ASSERT_EQ(connection_->Disconnect(), S_OK);
  }
}

// A customization that does not answer modules itself is asked through its
// automation object.
TEST(CustomizationModules, ByDefaultTheAutomationObjectsModules) {
  class Plain final : public FakeCustomization {
   public:
    explicit Plain(IDispatch* object) : object_(object) {}
    HRESULT QueryDispatch(IDispatch** customization) override { return object_.CopyTo(customization); }

   private:
    CComPtr<IDispatch> object_;
  };
  CComPtr<IList> module;
  CVariantList::CreateList(&module);
  auto* modules = new ScriptedObject();
  std::vector<LONG> numbers;
  modules->members[u"Module"] = [&](const std::vector<VARIANT>& args, VARIANT* result) {
    numbers.push_back(args.at(0).lVal);
    if (args.at(0).lVal != 4) return DISP_E_BADINDEX;
    result->vt = VT_DISPATCH;
    result->pdispVal = static_cast<IDispatch*>(module.get());
    result->pdispVal->AddRef();
    return S_OK;
  };
  VARIANT modulesValue;
  VariantInit(&modulesValue);
  modulesValue.vt = VT_DISPATCH;
  modulesValue.pdispVal = modules;  // the property object copies it
  CComPtr<IDispatch> customization;
  customization.Attach(NewPropertyObject(u"Modules", modulesValue));

  Plain plain(customization.get());
  CComPtr<IDispatch> got;
  ASSERT_EQ(plain.Module(4, &got), S_OK);
  EXPECT_EQ(got.get(), static_cast<IDispatch*>(module.get()));
  got = CComPtr<IDispatch>();
  EXPECT_EQ(plain.Module(5, &got), DISP_E_BADINDEX);
  EXPECT_EQ(got.get(), nullptr);
  EXPECT_EQ(numbers, (std::vector<LONG>{4, 5}));
  EXPECT_EQ(plain.Module(4, nullptr), E_POINTER);

  // An automation object without modules.
  Plain without(module.get());
  EXPECT_TRUE(FAILED(without.Module(4, &got)));
  EXPECT_EQ(got.get(), nullptr);
}

}  // namespace
}  // namespace qv::testing
