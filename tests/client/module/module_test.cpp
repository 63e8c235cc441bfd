// The ZephClient library as a host sees it: loaded from a folder of its own,
// registered in a registry of the test's own, its classes created through
// the registry.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "client/idl/cache_manager.h"
#include "client/idl/filter.h"
#include "client/idl/hash.h"
#include "client/idl/zeph.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/progid.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/test_paths.h"

namespace {

using qv::testing::ScratchFolder;

// One registry for the whole program, named before anything reads it:
// every loaded copy of the library reads it from its load on.
ScratchFolder& RegistryFolder() {
  // Built on first use, so the initializer below can call this during static initialization
  // without depending on the order of globals.
  static ScratchFolder folder;
  return folder;
}
// The initializer runs for its effect before main starts any test. The variable stays in the
// environment, so a program started from here inherits the same registry.
[[maybe_unused]] const bool kRegistryReady = [] {
  setenv("QV_REGISTRY_ROOT", RegistryFolder().path().c_str(), 1);
  return true;
}();

using EntryPoint = HRESULT (*)();

// A copy of the library in a folder of its own, loaded.
class LoadedModule {
 public:
  // With `ini`, the client ini file beside the library holds it.
  explicit LoadedModule(const std::string& name = "libZephClient.so", const std::string& ini = "") {
    path_ = folder_ / name;
    // The loader treats the same file as the same library, so only a separate copy gets globals,
    // trace state and object counts of its own.
    std::filesystem::copy_file(QV_ZEPH_CLIENT_PATH, path_);
    // Written before dlopen, so the settings are already in place when the library's load code
    // runs.
    if (!ini.empty()) folder_.Write("Orvalis-Platform-Client.ini", ini);
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test. RTLD_LOCAL
    // keeps the symbols of one copy from being used to resolve those of the next.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle_, nullptr) << dlerror();
  }
  // Stays loaded: objects the test made may still live.
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // For an exported variable this is the variable's address, so T is the variable's own type. The
  // result is null when the library does not export the name.
  template <class T>
  T* Symbol(const char* name) const {
    return reinterpret_cast<T*>(dlsym(handle_, name));
  }
  // Fits only entry points without arguments that return an HRESULT. A missing one fails the test
  // and yields E_FAIL, so a null pointer is never called.
  HRESULT Call(const char* entry) const {
    auto* f = reinterpret_cast<EntryPoint>(dlsym(handle_, entry));
    EXPECT_NE(f, nullptr) << entry;
    return f ? f() : E_FAIL;
  }
  std::u16string Path() const { return qv::text::Utf8ToUtf16(path_.string()); }
  const ScratchFolder& Folder() const { return folder_; }

 private:
  ScratchFolder folder_;
  std::filesystem::path path_;
  void* handle_ = nullptr;
};

// The text of a value (the default value for an empty name); nothing when
// the key or the value is missing.
std::optional<std::u16string> ReadText(HKEY root, const std::u16string& key, const char16_t* value = u"") {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  // The size passed below is in bytes, 2048 for 1024 code units. Zero filling ends any shorter
  // text even if the stored value has no terminator.
  char16_t buffer[1024] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  const LSTATUS rc = RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  // Closed before the result is examined, so both ways out release the key.
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return std::u16string(buffer);
}

bool KeyExists(HKEY root, const std::u16string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// Registration is compared with these literal texts, while the creation tests compare the
// looked-up class ids with the CLSID constants of the headers.
const std::u16string kSettingsClsid = u"{6AC3694C-553B-4B2E-91C6-B97536B35B2B}";
const std::u16string kUtilsClsid = u"{977FEB6A-82DF-4F53-ADA2-F722F7E07D23}";
const std::u16string kWarningClsid = u"{0A3D3A7A-A798-4437-91B6-870D71DB0C10}";
const std::u16string kCacheMgrClsid = u"{21DB8AA3-957F-4ACE-9CA7-AECFF8085BB4}";
const std::u16string kHashClsid = u"{61C395DB-BDD5-4431-995D-E5F38E8FAC70}";
const std::u16string kLibid = u"{F645BD06-E1B4-4E6A-82FB-E97D027FD456}";
const std::u16string kSearchOptionsClsid = u"{5A90C2D7-1E3B-4F6C-8D24-B7E1A35C9F60}";

// What registration writes under a classes key.
void ExpectRegistered(HKEY root, const std::u16string& classes, const std::u16string& modulePath) {
  // Keys are relative to the classes key, which must end with a backslash because the two are
  // simply joined. An empty name means the key's default value.
  struct Value {
    std::u16string key;
    const char16_t* name;
    std::u16string text;
  } values[] = {
      {u"QvClient80.ConnectionSettings.1", u"", u"ConnectionSettings Class"},
      {u"QvClient80.ConnectionSettings.1\\CLSID", u"", kSettingsClsid},
      {u"QvClient80.ConnectionSettings", u"", u"ConnectionSettings Class"},
      {u"QvClient80.ConnectionSettings\\CLSID", u"", kSettingsClsid},
      {u"QvClient80.ConnectionSettings\\CurVer", u"", u"QvClient80.ConnectionSettings.1"},
      {u"CLSID\\" + kSettingsClsid, u"", u"ConnectionSettings Class"},
      {u"CLSID\\" + kSettingsClsid + u"\\ProgID", u"", u"QvClient80.ConnectionSettings.1"},
      {u"CLSID\\" + kSettingsClsid + u"\\VersionIndependentProgID", u"", u"QvClient80.ConnectionSettings"},
      {u"CLSID\\" + kSettingsClsid + u"\\InprocServer32", u"", modulePath},
      {u"CLSID\\" + kSettingsClsid + u"\\TypeLib", u"", kLibid},
      {u"QvClient.QvUtils\\CurVer", u"", u"QvClient.QvUtils.1"},
      {u"CLSID\\" + kUtilsClsid + u"\\InprocServer32", u"", modulePath},
      {u"CLSID\\" + kUtilsClsid + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {u"ReRezIre80.List\\CurVer", u"", u"ReRezIre80.List.1"},
      {u"ReRezIre80.List\\CLSID", u"", u"{9007A7F1-AC71-4563-A943-CFF4051E7E3D}"},
      {u"ReRezIre80.WarningInfo\\CurVer", u"", u"ReRezIre80.WarningInfo.1"},
      {u"ReRezIre80.WarningInfo\\CLSID", u"", kWarningClsid},
      {u"CLSID\\" + kWarningClsid, u"", u"WarningInfo Class"},
      {u"CLSID\\" + kWarningClsid + u"\\InprocServer32", u"", modulePath},
      {u"CLSID\\" + kWarningClsid + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {u"ReRezIre80.SearchOptions\\CurVer", u"", u"ReRezIre80.SearchOptions.1"},
      {u"ReRezIre80.SearchOptions.1\\CLSID", u"", kSearchOptionsClsid},
      {u"CLSID\\" + kSearchOptionsClsid, u"", u"SearchOptions Class"},
      {u"CLSID\\" + kSearchOptionsClsid + u"\\InprocServer32", u"", modulePath},
      {u"CLSID\\" + kSearchOptionsClsid + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {u"TypeLib\\" + kLibid + u"\\1.0", u"", u"Zeph Client Type Library"},
      {u"TypeLib\\" + kLibid + u"\\1.0\\0\\win64", u"", modulePath},
  };
  // A missing key or value reads as nullopt, which never equals a text, so an absent entry fails
  // just as a wrong one does.
  for (const Value& v : values) {
    EXPECT_EQ(ReadText(root, classes + v.key, v.name), v.text) << qv::text::Utf16ToUtf8(classes + v.key);
  }
  // The settings class has no threading model and is not programmable.
  EXPECT_EQ(ReadText(root, classes + u"CLSID\\" + kSettingsClsid + u"\\InprocServer32", u"ThreadingModel"),
            std::nullopt);
  EXPECT_FALSE(KeyExists(root, classes + u"CLSID\\" + kSettingsClsid + u"\\Programmable"));
  // The utilities class carries the programmable mark, so the key's absence from the settings
  // class is a difference between the two classes and not a general omission.
  EXPECT_TRUE(KeyExists(root, classes + u"CLSID\\" + kUtilsClsid + u"\\Programmable"));
  // The cache manager is free-threaded; the hash object has neither a
  // threading model nor the programmable mark.
  EXPECT_EQ(ReadText(root, classes + u"ReRezIre80.CacheMgr\\CurVer"), u"ReRezIre80.CacheMgr.1");
  EXPECT_EQ(ReadText(root, classes + u"CLSID\\" + kCacheMgrClsid + u"\\InprocServer32", u"ThreadingModel"),
            u"Free");
  EXPECT_EQ(ReadText(root, classes + u"QvClient80.VarnholmHash\\CurVer"), u"QvClient80.VarnholmHash.1");
  EXPECT_EQ(ReadText(root, classes + u"CLSID\\" + kHashClsid), u"VarnholmHash Class");
  // This also proves that the InprocServer32 key exists, so the nullopt expected next can only
  // mean that the threading model value is missing.
  EXPECT_EQ(ReadText(root, classes + u"CLSID\\" + kHashClsid + u"\\InprocServer32"), modulePath);
  EXPECT_EQ(ReadText(root, classes + u"CLSID\\" + kHashClsid + u"\\InprocServer32", u"ThreadingModel"),
            std::nullopt);
  EXPECT_FALSE(KeyExists(root, classes + u"CLSID\\" + kHashClsid + u"\\Programmable"));
}

// Looking at the top keys is enough for these entries, since a key that is gone has no subkeys
// left.
void ExpectUnregistered(HKEY root, const std::u16string& classes) {
  for (const std::u16string& key :
       {std::u16string(u"QvClient80.ConnectionSettings.1"), std::u16string(u"QvClient80.ConnectionSettings"),
        u"CLSID\\" + kSettingsClsid, std::u16string(u"QvClient.QvUtils"), u"CLSID\\" + kUtilsClsid,
        std::u16string(u"ReRezIre80.WarningInfo"), u"CLSID\\" + kWarningClsid,
        std::u16string(u"ReRezIre80.SearchOptions"), u"CLSID\\" + kSearchOptionsClsid,
        u"TypeLib\\" + kLibid}) {
    EXPECT_FALSE(KeyExists(root, classes + key)) << qv::text::Utf16ToUtf8(classes + key);
  }
}

TEST(ZephClientModule, MachineRegistration) {
  LoadedModule module;
  ASSERT_EQ(module.Call("DllRegisterServer"), S_OK);
  // The path registered must be that of this very copy, which proves the library finds its own
  // location instead of using a fixed one.
  ExpectRegistered(HKEY_LOCAL_MACHINE, u"Software\\Classes\\", module.Path());
  // The other root must stay untouched; the per-user test makes the same check the other way
  // round.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\QvClient80.ConnectionSettings"));
  ASSERT_EQ(module.Call("DllUnregisterServer"), S_OK);
  ExpectUnregistered(HKEY_LOCAL_MACHINE, u"Software\\Classes\\");
}

TEST(ZephClientModule, PerUserRegistration) {
  LoadedModule module;
  ASSERT_EQ(module.Call("HKCUDllRegisterServer"), S_OK);
  // The same table holds for both kinds of registration; only the root changes.
  ExpectRegistered(HKEY_CURRENT_USER, u"Software\\Classes\\", module.Path());
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\QvClient80.ConnectionSettings"));
  // HKEY_CLASSES_ROOT of the process is the merged view again.
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"QvClient80.ConnectionSettings\\CLSID"), kSettingsClsid);
  ASSERT_EQ(module.Call("HKCUDllUnregisterServer"), S_OK);
  ExpectUnregistered(HKEY_CURRENT_USER, u"Software\\Classes\\");
}

TEST(ZephClientModule, ClassesAreCreatedThroughTheRegistry) {
  LoadedModule module;
  ASSERT_EQ(module.Call("DllRegisterServer"), S_OK);
  CoInitialize(nullptr);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QvClient80.ConnectionSettings", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_ConnectionSettings);

  // Sets the starting point: registering must leave no live object behind, or the S_FALSE below
  // would prove nothing.
  EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);
  CComPtr<IDispatch> settings;
  // The registry leads to the path of the copy already loaded, so the object is counted in the
  // same module that the test asks through its exports.
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&settings)),
            S_OK);
  EXPECT_EQ(module.Call("DllCanUnloadNow"), S_FALSE) << "an object of the module lives";
  VARIANT mode;
  VariantInit(&mode);
  mode.vt = VT_I4;
  mode.lVal = 2;
  // Setting and reading go through IDispatch by name, as a script does it, and the value read back
  // shows that the property was stored.
  EXPECT_EQ(qv::com::PutProperty(settings.get(), u"BasicAuthHeaderMode", mode), S_OK);
  VARIANT read;
  VariantInit(&read);
  EXPECT_EQ(qv::com::GetProperty(settings.get(), u"BasicAuthHeaderMode", &read), S_OK);
  EXPECT_EQ(read.lVal, 2);

  CComPtr<IDispatch> utils;
  ASSERT_EQ(CoCreateInstance(CLSID_QvUtils, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&utils)),
            S_OK);
  VARIANT stamp;
  VariantInit(&stamp);
  EXPECT_EQ(qv::com::CallMethod(utils.get(), u"CurrentTimeStamp", {}, &stamp), S_OK);
  // Only the length is checked, since the text itself changes with the clock.
  EXPECT_EQ(qv::BstrView(stamp.bstrVal).size(), 24u);
  VariantClear(&stamp);

  // Released by hand because the smart pointers would otherwise let go only at the end of the
  // scope, after CoUninitialize, and the unload check needs both objects gone.
  settings.Release();
  utils.Release();
  EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);
  // All tests share one registry, so each removes its entries to leave nothing for the next one to
  // find.
  module.Call("DllUnregisterServer");
  CoUninitialize();
}

TEST(ZephClientModule, ScriptsCreateSearchOptionsByName) {
  LoadedModule module;
  ASSERT_EQ(module.Call("DllRegisterServer"), S_OK);
  CoInitialize(nullptr);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"ReRezIre80.SearchOptions", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_SearchOptions);

  CComPtr<IDispatch> options;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&options)),
            S_OK);
  // The object a script gets by name must also offer its typed interface. This is a second
  // reference and has to be released along with the first.
  CComPtr<ISearchOptions> face;
  EXPECT_EQ(options->QueryInterface(IID_ISearchOptions, reinterpret_cast<void**>(&face)), S_OK);
  VARIANT inSteps;
  VariantInit(&inSteps);
  inSteps.vt = VT_I4;
  inSteps.lVal = SEARCH_IN_STEPS;
  VARIANT on;
  VariantInit(&on);
  on.vt = VT_BOOL;
  on.boolVal = VARIANT_TRUE;
  // Property takes an index: the option goes in as the one extra argument, and the value to store
  // is passed separately. The read below must give the same index to reach the same option.
  ASSERT_EQ(qv::com::PutProperty(options.get(), u"Property", on, {&inSteps, 1}), S_OK);
  VARIANT read;
  VariantInit(&read);
  ASSERT_EQ(qv::com::GetProperty(options.get(), u"Property", &read, {&inSteps, 1}), S_OK);
  EXPECT_EQ(read.vt, VT_BOOL);
  EXPECT_EQ(read.boolVal, VARIANT_TRUE);
  VARIANT text;
  VariantInit(&text);
  ASSERT_EQ(qv::com::GetProperty(options.get(), u"Text", &text), S_OK);
  ASSERT_EQ(text.vt, VT_BSTR);
  // Switching the option on must show in the text form too, so the two views share one state.
  EXPECT_NE(qv::BstrView(text.bstrVal).find(u"SearchInSteps"), std::u16string_view::npos);
  VariantClear(&text);

  face.Release();
  options.Release();
  EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);
  module.Call("DllUnregisterServer");
  CoUninitialize();
}

TEST(ZephClientModule, ScriptsHashTextsThroughTheHashObjectByName) {
  LoadedModule module;
  ASSERT_EQ(module.Call("DllRegisterServer"), S_OK);
  CoInitialize(nullptr);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QvClient80.VarnholmHash", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_VarnholmHash);
  CComPtr<IDispatch> hash;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&hash)),
            S_OK);
  // The method fills this through the by-reference argument, so the string belongs to the test and
  // is freed directly.
  BSTR digest = nullptr;
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_BSTR;
  args[0].bstrVal = qv::AllocBstr(u"");
  args[1].vt = VT_BYREF | VT_BSTR;
  args[1].pbstrVal = &digest;
  EXPECT_EQ(qv::com::CallMethod(hash.get(), u"GenerateHash", args, nullptr), S_OK);
  // The digest is returned as 40 lower-case hex digits, and callers that compare texts depend on
  // that case.
  EXPECT_EQ(qv::BstrView(digest), u"da39a3ee5e6b4b0d3255bfef95601890afd80709");
  SysFreeString(digest);
  // Only the input argument owns its string. The other one merely points at digest, which is
  // already freed.
  VariantClear(&args[0]);
  hash.Release();
  EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);
  module.Call("DllUnregisterServer");
  CoUninitialize();
}

// The cache manager is made only where the client ini enables it, and then
// once per process.
TEST(ZephClientModule, TheCacheManagerIsCreatedByNameWhereTheIniEnablesIt) {
  // No ini text is given, so this copy registers the class like any other and refuses only when an
  // object is asked for.
  LoadedModule plain("libZephClient-nocache.so");
  ASSERT_EQ(plain.Call("DllRegisterServer"), S_OK);
  CoInitialize(nullptr);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"ReRezIre80.CacheMgr", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_CacheMgr);
  CComPtr<IDispatch> refused;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&refused)),
            E_FAIL);
  // Removed before the second copy registers the same names, so that the creations below can lead
  // only to the enabled one.
  plain.Call("DllUnregisterServer");

  // A sweep ran a moment ago: Run has nothing to do for the hour.
  char stamp[16];
  // LastRunTime is written as eight hex digits of the current time in seconds; with the terminator
  // that takes 9 of the 16 characters.
  std::snprintf(stamp, sizeof stamp, "%08x", static_cast<unsigned>(time(nullptr)));
  // With a period of 3600 seconds and a last run just now, no sweep is due until an hour has
  // passed, so the test never starts real cleanup work.
  LoadedModule enabled("libZephClient-cache.so", std::string("[Qv-Cache-Manager]\nEnable=1\nCleanupPeriod=3600\n"
                                                             "LastRunTime=") + stamp + "\n");
  ASSERT_EQ(enabled.Call("DllRegisterServer"), S_OK);
  CComPtr<IDispatch> manager;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&manager)),
            S_OK);
  CComPtr<IDispatch> again;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&again)),
            S_OK);
  // Two creations give one object, so each pointer holds its own reference and both must be
  // released.
  EXPECT_EQ(manager.get(), again.get());
  VARIANT result;
  VariantInit(&result);
  // S_FALSE tells the caller that nothing was started. It is a success code, so it differs from
  // the E_FAIL of a refused creation.
  EXPECT_EQ(qv::com::CallMethod(manager.get(), u"Run", {}, &result), S_FALSE);
  // Cleared before the next call reuses it, so a value left by Run cannot leak.
  VariantClear(&result);
  EXPECT_EQ(qv::com::GetProperty(manager.get(), u"IsRunning", &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 0);
  manager.Release();
  again.Release();
  enabled.Call("DllUnregisterServer");
  CoUninitialize();
}

TEST(ZephClientModule, EveryWarningInfoCreatedThroughTheRegistryIsTheSameObject) {
  LoadedModule module;
  ASSERT_EQ(module.Call("DllRegisterServer"), S_OK);
  CoInitialize(nullptr);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"ReRezIre80.WarningInfo", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_WarningInfo);

  // Asks for the typed interface at creation, without the detour through IDispatch that the tests
  // for scripts take.
  CComPtr<IWarningInfo> first;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWarningInfo,
                             reinterpret_cast<void**>(&first)),
            S_OK);
  CComPtr<IWarningInfo> second;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWarningInfo,
                             reinterpret_cast<void**>(&second)),
            S_OK);
  EXPECT_EQ(first.get(), second.get());

  // A warning left through one reference is read through the other.
  BSTR message = qv::AllocBstr(u"disk nearly full");
  // The text is freed right after this call, yet the second reference reads it later, so the
  // object must keep a copy of its own.
  ASSERT_EQ(first->SetWarning(17, message, nullptr), S_OK);
  SysFreeString(message);
  LONG code = 0;
  BSTR read = nullptr;
  ASSERT_EQ(second->GetWarning(&code, &read), S_OK);
  EXPECT_EQ(code, 17);
  EXPECT_EQ(qv::BstrView(read), u"disk nearly full");
  SysFreeString(read);
  // The warning lives in the shared object, so it is cleared here and not left for the next
  // creator to find.
  EXPECT_EQ(second->ClearWarning(), S_OK);

  first.Release();
  second.Release();
  module.Call("DllUnregisterServer");
  CoUninitialize();
}

TEST(ZephClientModule, TraceSwitchesAreReadAtLoad) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pellanor Interactive\\Zeph", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD errorsOnly = 1;
  // The value has to be in the registry before the copy is loaded, because the switch takes effect
  // only during the load.
  RegSetValueExW(key, u"TraceLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&errorsOnly), sizeof errorsOnly);
  LoadedModule tracing("libZephClient-tracing.so");
  // Removed between the two loads. The first copy keeps its queue although the switch is gone, and
  // the second, loaded without it, never gets one.
  RegDeleteValueW(key, u"TraceLog");
  RegCloseKey(key);
  LoadedModule quiet("libZephClient-quiet.so");

  // The symbol is the variable, not the queue: a null address would mean it is not exported, while
  // a null content means that tracing is off. Each copy has its own variable.
  auto* queue = tracing.Symbol<std::atomic<void*>>("g_pLogMQ");
  ASSERT_NE(queue, nullptr);
  EXPECT_NE(queue->load(), nullptr);
  auto* none = quiet.Symbol<std::atomic<void*>>("g_pLogMQ");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->load(), nullptr);
}

// What a program writes to standard error and how it ends.
struct Finished {
  std::string errors;
  // Stays -1 when the pipe or the spawn fails. WIFEXITED is false for that value, so a program
  // that never ran cannot pass for one that ended cleanly.
  int status = -1;
};

Finished RunHost(const std::string& library) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error goes into the pipe, and its copy of the read end is closed because
  // only this process reads.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  // argv needs writable characters, so the path is held in a string that lives until the spawn is
  // done.
  std::string program = QV_EXIT_HOST_PATH;
  char* argv[] = {program.data(), const_cast<char*>(library.c_str()), nullptr};
  pid_t pid = -1;
  // Passing environ hands the registry root and the debug output switch on to the child.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The pipe reports its end only when no writer is left, so the loop below would wait forever if
  // this process kept its own write end open.
  close(pipe_fds[1]);
  Finished finished;
  char buffer[4096];
  // Reads to the end before waiting. Done the other way round, a child that fills the pipe would
  // block on writing while this process blocks on its exit.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) finished.errors.append(buffer, n);
  close(pipe_fds[0]);
  // Without a child, pid would still be -1, which tells waitpid to wait for any child process.
  if (spawned == 0) waitpid(pid, &finished.status, 0);
  return finished;
}

// The search moves on by one character after a hit, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The trace writer started at load is ended once, by the library's unload,
// which at process exit comes after the program's own exit handlers and
// the destructors of the statics; the process then ends cleanly.
TEST(ZephClientModule, ATracingModuleEndsItsWriterOnceWhenTheProcessExits) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pellanor Interactive\\Zeph", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD on = 1;
  // The child reads these switches from the registry folder it inherits through the environment,
  // so they must be set before it starts.
  RegSetValueExW(key, u"TraceLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegSetValueExW(key, u"LogOutput", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  ScratchFolder folder;
  const std::filesystem::path library = folder.path() / "libZephClient.so";
  // Copied by hand and not through LoadedModule, which would load the library into the test
  // process and start a trace writer here too.
  std::filesystem::copy_file(QV_ZEPH_CLIENT_PATH, library);
  Finished host;
  {
    // Set only around the run: the child takes the variable from the environment at the moment it
    // is spawned, and the rest of the test does not need it.
    const qv::sys::ScopedEnv debugOutput("QV_DEBUG_OUTPUT", "1");
    host = RunHost(library.string());
  }
  // Both switches are removed before anything is checked, so a failed expectation cannot leave
  // tracing on for the next library that is loaded.
  RegDeleteValueW(key, u"TraceLog");
  RegDeleteValueW(key, u"LogOutput");
  RegCloseKey(key);

  // The host returns 2 for a wrong argument count and 3 when the library does not load, so a zero
  // status also proves that the load worked.
  EXPECT_TRUE(WIFEXITED(host.status) && WEXITSTATUS(host.status) == 0) << host.errors;
  constexpr std::string_view kEnded = "CLog::Cleanup - ThreadLogProc completed.";
  // Exactly one is required: none would mean the writer was never ended, and two that the cleanup
  // ran twice.
  EXPECT_EQ(Count(host.errors, kEnded), 1u) << host.errors;
  // Compares positions in the output. If the host's line were missing, find would give npos, the
  // largest value, and the comparison would fail as well.
  EXPECT_LT(host.errors.find("host exit handler"), host.errors.find(kEnded)) << host.errors;
}

TEST(ZephClientModule, ExportsTheTableNamesButNotItsInternals) {
  LoadedModule module;
  struct Case {
    const char* symbol;
    std::u16string value;
  } cases[] = {{"BUG_TABLE", u"BUG"}, {"TSTEST_TABLE", u"TESTCYCL"}, {"PV_DATA_TYPE", u"STEP_PARAMS"},
               {"AUDITLOG_TIME", u"AU_TIME"}};
  for (const Case& c : cases) {
    // Each export is a pointer variable and not an array, so dlsym returns the address of the
    // pointer and one dereference gives the text.
    auto* constant = module.Symbol<const char16_t* const>(c.symbol);
    ASSERT_NE(constant, nullptr) << c.symbol;
    EXPECT_EQ(std::u16string(*constant), c.value);
  }
  // dlsym knows C++ functions by their mangled names, which contain the parameter types, so a
  // changed signature needs a new string here.
  EXPECT_NE(module.Symbol<void>("_ZN6Global11MakeQvErrorEiPKDsRK4GUIDS4_"), nullptr);
  // Null is what dlsym gives for any name it cannot find, so the strings of the hidden functions
  // must follow their signatures for these checks to keep their meaning.
  EXPECT_EQ(module.Symbol<void>("_ZN2qv4core8SettingsEv"), nullptr) << "module internals stay hidden";
  EXPECT_EQ(module.Symbol<void>("_ZN2qv3com17RunRegistryScriptERKNS0_14RegistryScriptEbRKSt6vectorISt4pairINSt7"
                                "__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEESB_ESaISC_EE"),
            nullptr)
      << "the runtime compiled into the module stays hidden";
}

TEST(ZephClientModule, WithoutAnIniFileNothingIsWrittenBesideTheModule) {
  LoadedModule module("libZephClient-alone.so");
  // Registering and unregistering make the library do real work before the folder is counted, so a
  // file written on first use would show up too.
  ASSERT_EQ(module.Call("DllRegisterServer"), S_OK);
  module.Call("DllUnregisterServer");
  std::size_t files = 0;
  // The constructor put one file here, the copied library, so any further entry was created by the
  // module itself.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(module.Folder().path())) ++files;
  EXPECT_EQ(files, 1u) << "only the library itself";
}

}  // namespace
