// An in-process server built as its own shared library, used the way the
// system's programs use theirs: registered through its entry points,
// created by program identifier, called early-bound and late-bound, heard
// through its events, unregistered, and unloadable once nothing is left.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/progid.h"
#include "platform/com/registry_text.h"
#include "platform/text/utf.h"
#include "tests/platform/com/server/greeter.h"
#include "tests/platform/com/support/variants.h"
#include "tests/platform/system/scratch_folder.h"
#include "tests/test_paths.h"

namespace qv::com::testing {
namespace {

using EntryPoint = HRESULT (*)();

// A sink as a client writes one: IDispatch by hand, answering the event ids.
class Sink final : public IDispatch {
 public:
  explicit Sink(bool veto) : veto_(veto) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // One pointer serves all three, since an event interface adds no virtual methods to IDispatch.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__DGreeterEvents) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // lives on the test's stack
  HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id == 1 && p->cArgs == 2) {  // Leaving(name, cancel): rgvarg is reversed
      leaving.emplace_back(BstrView(p->rgvarg[1].bstrVal));
      // Writes through the pointer into the variable Leave lent. A sink that does not veto leaves
      // the flag alone, so it cannot undo another sink's veto.
      if (veto_) *p->rgvarg[0].pboolVal = VARIANT_TRUE;
      return S_OK;
    }
    if (id == 2 && p->cArgs == 1) {
      left.emplace_back(BstrView(p->rgvarg[0].bstrVal));
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // The names are copied, because the BSTR is only lent for the length of the call.
  std::vector<std::u16string> leaving;
  std::vector<std::u16string> left;
  // Starts at 0 and not 1, so it counts just the references others hold. Back at 0, nobody points
  // at the stack object any more.
  ULONG refs_ = 0;

 private:
  bool veto_;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Exactly S_OK is asked for: a thread already initialised would give S_FALSE, so an unbalanced
    // earlier call shows up here.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // What the set-up program does: load the file and call its entry points.
    library_ = dlopen(QV_TEST_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override { CoUninitialize(); }

  HRESULT Call(const char* entry) {
    // A name the library does not export gives E_FAIL, so a missing entry point fails the caller's
    // comparison instead of calling null.
    auto fn = reinterpret_cast<EntryPoint>(dlsym(library_, entry));
    return fn ? fn() : E_FAIL;
  }

  // ASSERT cannot be used in a function that returns a value, so failures are only recorded here.
  // The caller has to check for null and owns the reference returned.
  IGreeter* CreateByProgId() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"QvTest.Greeter", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Greeter);
    IGreeter* greeter = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter, reinterpret_cast<void**>(&greeter)),
              S_OK);
    return greeter;
  }

  void *library_ = nullptr;
};

// Relative to the classes root: used as it stands under HKEY_CLASSES_ROOT, and behind
// Software\Classes under the machine's or the user's key.
const std::u16string kClassKey = u"CLSID\\" + qv::GuidToU16String(CLSID_Greeter);

// Walks one object through its whole life, and the steps build on each other: the nickname set
// late-bound shapes the later greetings and the count, and the unload check needs every reference
// given back first.
TEST_F(ServerTest, RegisteredCreatedCalledHeardAndUnregistered) {
  ASSERT_EQ(Call("DllRegisterServer"), S_OK);
  EXPECT_EQ(detail::ReadString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\" + kClassKey + u"\\InprocServer32", u"ThreadingModel"),
            u"Both");
  // CurVer leads from the identifier without a version to the one with it.
  EXPECT_EQ(detail::ReadString(HKEY_CLASSES_ROOT, u"QvTest.Greeter\\CurVer"), u"QvTest.Greeter.1");

  IGreeter* greeter = CreateByProgId();
  ASSERT_NE(greeter, nullptr);
  // The greeter is alive here, so the library has to refuse unloading.
  EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);

  // Early-bound.
  BSTR text = nullptr;
  // Kept until after the events, where Leave takes it again.
  BSTR ann = AllocBstr(u"Ann");
  BSTR hi = AllocBstr(u"Hi");
  ASSERT_EQ(greeter->Greet(ann, hi, 2, &text), S_OK);
  EXPECT_EQ(BstrView(text), u"Hi, Ann! Hi, Ann!");
  // An [out] string belongs to the caller, who frees it.
  SysFreeString(text);
  SysFreeString(hi);

  // Late-bound by name: positional, defaults, named, parameterised
  // property, [out] and [retval].
  IDispatch* object = greeter;
  Var result;
  const Var name = Var::Str(u"Ann");
  const Var nick = Var::Str(u"Annie");
  // The name is the property's index and the nickname its new value. The lower-case spelling shows
  // that member names match without regard to case.
  ASSERT_EQ(PutProperty(object, u"nickname", nick.get(), std::vector<VARIANT>{name.get()}), S_OK);
  ASSERT_EQ(GetProperty(object, u"Nickname", result.out(), std::vector<VARIANT>{name.get()}), S_OK);
  EXPECT_EQ(result.text(), u"Annie");
  // Only the name is passed, so the expected text also shows the defaults: "Hello" as greeting and
  // 1 as times.
  ASSERT_EQ(CallMethod(object, u"Greet", std::vector<VARIANT>{name.get()}, result.out()), S_OK);
  EXPECT_EQ(result.text(), u"Hello, Annie!");
  const Var twice = Var::I4(2);
  // Naming times sets the third parameter while the greeting in between keeps its default.
  const NamedArgument named[] = {{u"TIMES", twice.get()}};
  ASSERT_EQ(CallMethod(object, u"greet", std::vector<VARIANT>{name.get()}, result.out(), named), S_OK);
  EXPECT_EQ(result.text(), u"Hello, Annie! Hello, Annie!");
  BSTR head = nullptr;
  Var tail;
  const Var sentence = Var::Str(u"good day");
  // The two [out] parameters are passed differently: head as a reference to a plain BSTR, tail as
  // a reference to a VARIANT. The length comes back as the return value, 8 for "good day".
  ASSERT_EQ(CallMethod(object, u"Split",
                       std::vector<VARIANT>{sentence.get(), Var::ByRef(VT_BSTR, &head).get(),
                                            Var::ByRef(VT_VARIANT, &tail.get()).get()},
                       result.out()),
            S_OK);
  EXPECT_EQ(BstrView(head), u"good");
  EXPECT_EQ(tail.text(), u"day");
  EXPECT_EQ(result.get().lVal, 8);
  // head is a bare BSTR and is freed by hand; tail and result clear themselves.
  SysFreeString(head);
  ASSERT_EQ(GetProperty(object, u"Count", result.out()), S_OK);
  // Only Ann was given a nickname. Greeting somebody adds no entry.
  EXPECT_EQ(result.get().lVal, 1);

  // A failure with error information announced for IGreeter.
  DispatchError error;
  const Var nobody = Var::Str(u"");
  // Late-bound, the failure arrives as DISP_E_EXCEPTION; the method's own code and description are
  // in error.
  EXPECT_EQ(CallMethod(object, u"Greet", std::vector<VARIANT>{nobody.get()}, result.out(), {}, &error),
            DISP_E_EXCEPTION);
  EXPECT_EQ(error.scode, E_INVALIDARG);
  EXPECT_EQ(error.description, u"a name is needed");

  // Events to two sinks; the second vetoes the first event.
  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(greeter->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(DIID__DGreeterEvents, &point), S_OK);
  container->Release();
  Sink listener(false), vetoer(true);
  DWORD listener_cookie = 0, vetoer_cookie = 0;
  ASSERT_EQ(point->Advise(&listener, &listener_cookie), S_OK);
  ASSERT_EQ(point->Advise(&vetoer, &vetoer_cookie), S_OK);
  // Starts as VARIANT_TRUE, so the VARIANT_FALSE expected below must have been written by Leave.
  VARIANT_BOOL gone = VARIANT_TRUE;
  ASSERT_EQ(greeter->Leave(ann, &gone), S_OK);
  EXPECT_EQ(gone, VARIANT_FALSE);
  // The veto does not keep either sink from hearing the first event; it only stops the second one,
  // so left stays empty.
  EXPECT_EQ(listener.leaving, std::vector<std::u16string>{u"Ann"});
  EXPECT_EQ(vetoer.leaving, std::vector<std::u16string>{u"Ann"});
  EXPECT_TRUE(listener.left.empty());
  // With the vetoer gone the same call goes through, and the listener hears the second event.
  ASSERT_EQ(point->Unadvise(vetoer_cookie), S_OK);
  ASSERT_EQ(CallMethod(object, u"Leave", std::vector<VARIANT>{name.get()}, result.out()), S_OK);
  EXPECT_EQ(result.get().boolVal, VARIANT_TRUE);
  EXPECT_EQ(listener.left, std::vector<std::u16string>{u"Ann"});
  ASSERT_EQ(point->Unadvise(listener_cookie), S_OK);
  point->Release();
  // The sinks live on the stack, so after Unadvise and the last Release no reference to them may
  // remain.
  EXPECT_EQ(listener.refs_, 0u);
  EXPECT_EQ(vetoer.refs_, 0u);
  SysFreeString(ann);

  // The container and the connection point were released above, so this is the last reference and
  // the library may be unloaded.
  greeter->Release();
  EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);

  ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
  EXPECT_FALSE(detail::KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  // Both program identifiers have to go, the one with the version and the one without.
  EXPECT_FALSE(detail::KeyExists(HKEY_CLASSES_ROOT, u"QvTest.Greeter"));
  EXPECT_FALSE(detail::KeyExists(HKEY_CLASSES_ROOT, u"QvTest.Greeter.1"));
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"QvTest.Greeter", &clsid), CO_E_CLASSSTRING);
  void* none = nullptr;
  // CLSCTX_ALL accepts any kind of server, so the error shows that none is registered for the
  // class.
  EXPECT_EQ(CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_ALL, IID_IGreeter, &none), REGDB_E_CLASSNOTREG);
}

// The same server registered for one user only: its keys appear under the user's classes, the
// machine's classes stay untouched, and creation by program identifier works just the same.
TEST_F(ServerTest, PerUserRegistrationStaysInTheUsersClasses) {
  ASSERT_EQ(Call("HKCUDllRegisterServer"), S_OK);
  EXPECT_TRUE(detail::KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\" + kClassKey + u"\\InprocServer32"));
  EXPECT_TRUE(detail::KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\QvTest.Greeter\\CurVer"));
  EXPECT_FALSE(detail::KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\" + kClassKey));
  EXPECT_FALSE(detail::KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\QvTest.Greeter"));

  IGreeter* greeter = CreateByProgId();  // found through the merged classes view
  ASSERT_NE(greeter, nullptr);
  // Starts at -1, so the 0 of a new object must have been written by the call.
  LONG count = -1;
  EXPECT_EQ(greeter->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  greeter->Release();
  EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);

  ASSERT_EQ(Call("HKCUDllUnregisterServer"), S_OK);
  EXPECT_FALSE(detail::KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\" + kClassKey));
  EXPECT_FALSE(detail::KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\QvTest.Greeter"));
  // Unregistering removes the server's own keys but leaves the parent they share with other
  // classes.
  EXPECT_TRUE(detail::KeyExists(HKEY_CURRENT_USER, u"Software\\Classes"));
  // The redirection is gone again: the machine's classes are written.
  ASSERT_EQ(Call("DllRegisterServer"), S_OK);
  EXPECT_TRUE(detail::KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\" + kClassKey));
  ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
}

// A set-up program may load the server by a path relative to its current
// folder; the registration names the file absolutely, so that the class is
// found from any folder later.
TEST(ServerLoadedByRelativePath, RegistersItsAbsolutePath) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // One folder is current while the library is loaded, the other while it registers itself.
  qv::sys::testing::ScratchFolder folder;
  qv::sys::testing::ScratchFolder elsewhere;
  const std::string name = "libgreeter-copy.so";
  // The copy is a separate file, so dlopen loads it anew even if the fixture's library is still
  // loaded.
  std::filesystem::copy_file(QV_TEST_SERVER_PATH, folder / name);
  // Restores the current folder even when an ASSERT leaves the test early. Declared after the
  // scratch folders, it is destroyed before them, so neither is removed while it is the current
  // one.
  struct BackHome {
    std::filesystem::path started = std::filesystem::current_path();
    ~BackHome() { std::filesystem::current_path(started); }
  } backHome;
  std::filesystem::current_path(folder.path());
  // The "./" makes dlopen take the name as a path from the current folder instead of searching the
  // library folders.
  void* library = dlopen(("./" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
  // Changed before registering: a relative name resolved only then would point into the wrong
  // folder.
  std::filesystem::current_path(elsewhere.path());
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = [library](const char* name) {
    auto fn = reinterpret_cast<EntryPoint>(dlsym(library, name));
    return fn ? fn() : E_FAIL;
  };

  ASSERT_EQ(entry("DllRegisterServer"), S_OK);
  // canonical resolves symbolic links as well, so the registered path must be free of them.
  EXPECT_EQ(detail::ReadString(HKEY_CLASSES_ROOT, kClassKey + u"\\InprocServer32"),
            text::Utf8ToUtf16(std::filesystem::canonical(folder / name).string()));
  IGreeter* greeter = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_INPROC_SERVER, IID_IGreeter,
                             reinterpret_cast<void**>(&greeter)),
            S_OK);
  // Creation was checked with EXPECT, so after a failure the test still gets here and unregisters
  // the class.
  if (greeter) greeter->Release();
  EXPECT_EQ(entry("DllUnregisterServer"), S_OK);
  CoUninitialize();
}

}  // namespace
}  // namespace qv::com::testing
