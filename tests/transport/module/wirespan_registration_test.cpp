// The Wirespan library as the set-up program and the client core use it:
// loaded by file, registered through its entry points (machine-wide or for
// the current user), its classes created by program identifier, and
// unregistered.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/com/activation.h"
#include "platform/com/progid.h"
#include "platform/com/registry_text.h"
#include "tests/test_paths.h"
#include "transport/idl/dom_api.h"

namespace qv::transport::testing {
namespace {

using EntryPoint = HRESULT (*)();
using qv::com::detail::KeyExists;
using qv::com::detail::ReadString;

// Relative to a hive root and ending in a backslash, so key names are appended to it directly.
const std::u16string kClasses = u"Software\\Classes\\";

struct ClassKeys {
  std::u16string name;
  CLSID clsid;
};

// The loops over this table check its rows and nothing else. A class added to the library needs a
// row here, or its registration goes unchecked.
const ClassKeys kClassesOfLibrary[] = {
    {u"JWebRemApiLink", CLSID_JWebRemApiLink},
    {u"JWebDomApi", CLSID_JWebDomApi},
};

// Yields a path below kClasses, not below the hive; callers put kClasses in front.
std::u16string ClsidKey(const CLSID& clsid) { return u"CLSID\\" + qv::GuidToU16String(clsid); }

class WirespanRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only S_OK passes. COM answers S_FALSE on a thread that is already initialised, so an
    // initialisation left over from another test stops this one here.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // RTLD_NOW makes an unresolved symbol fail the load here instead of in the middle of a test.
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so the tests reach its entry
    // points through this handle.
    library_ = dlopen(QV_WIRESPAN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    // Both hives are cleared whichever one the test used, since a failed ASSERT can leave a test
    // before its own unregistration. The results are ignored because there may be nothing left to
    // remove.
    Call("DllUnregisterServer");
    Call("HKCUDllUnregisterServer");
    CoUninitialize();
  }
  // A name the library does not export yields E_FAIL, so a caller expecting S_OK fails its check
  // instead of jumping through a null pointer.
  HRESULT Call(const char* entry) {
    auto fn = reinterpret_cast<EntryPoint>(dlsym(library_, entry));
    return fn ? fn() : E_FAIL;
  }
  // Every key the registration of one class writes, under one hive's classes.
  static void ExpectRegistered(HKEY hive, const ClassKeys& c) {
    // For JWebDomApi, p is Software\Classes\WIRESPAN.JWebDomApi and versioned is
    // WIRESPAN.JWebDomApi.9. The first is a key path, the second a bare name as stored in the
    // values.
    const std::u16string p = kClasses + u"WIRESPAN." + c.name;
    const std::u16string versioned = u"WIRESPAN." + c.name + u".9";
    const std::u16string clsid = qv::GuidToU16String(c.clsid);
    EXPECT_EQ(ReadString(hive, p + u"\\CurVer"), versioned);
    EXPECT_EQ(ReadString(hive, kClasses + ClsidKey(c.clsid) + u"\\ProgID"), versioned);
    EXPECT_EQ(ReadString(hive, kClasses + ClsidKey(c.clsid) + u"\\VersionIndependentProgID"), u"WIRESPAN." + c.name);
    EXPECT_EQ(ReadString(hive, kClasses + ClsidKey(c.clsid) + u"\\Version"), u"9");
    // The alias of the family names the current version; the server's own
    // versioned name is that version and has none.
    EXPECT_EQ(ReadString(hive, kClasses + u"QvWIRESPANMP." + c.name + u"\\CurVer"), versioned);
    EXPECT_EQ(ReadString(hive, kClasses + u"QvWIRESPANMP." + c.name + u"\\Clsid"), clsid);
    EXPECT_EQ(ReadString(hive, kClasses + versioned + u"\\Clsid"), clsid);
    EXPECT_FALSE(KeyExists(hive, kClasses + versioned + u"\\CurVer"));
  }
  // Looks for the keys themselves, so a key left behind without values still fails.
  static void ExpectGone(HKEY hive, const ClassKeys& c) {
    for (const std::u16string& key : {u"WIRESPAN." + c.name, u"WIRESPAN." + c.name + u".9",
                                      u"QvWIRESPANMP." + c.name, ClsidKey(c.clsid)})
      EXPECT_FALSE(KeyExists(hive, kClasses + key)) << std::string(key.begin(), key.end());
  }

  void* library_ = nullptr;
};

TEST_F(WirespanRegistration, MachineWideRegistrationWritesVersionedNamesAndRemovesThem) {
  ASSERT_EQ(Call("DllRegisterServer"), S_OK);
  for (const ClassKeys& c : kClassesOfLibrary) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    ExpectRegistered(HKEY_LOCAL_MACHINE, c);
  }
  // Unregisters explicitly because TearDown runs too late for the checks below and ignores the
  // result.
  ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
  for (const ClassKeys& c : kClassesOfLibrary) ExpectGone(HKEY_LOCAL_MACHINE, c);
}

TEST_F(WirespanRegistration, TheLinkClassNamesItsLocalServerBesideTheLibrary) {
  ASSERT_EQ(Call("DllRegisterServer"), S_OK);
  const std::string library = QV_WIRESPAN_PATH;
  // Keeps the slash: /a/b/lib.so gives /a/b/qv_link_server. Without a slash, npos + 1 wraps to 0
  // and the bare program name remains.
  const std::string program = library.substr(0, library.rfind('/') + 1) + "qv_link_server";
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kClasses + ClsidKey(CLSID_JWebRemApiLink) + u"\\LocalServer32"),
            std::u16string(program.begin(), program.end()));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClasses + ClsidKey(CLSID_JWebDomApi) + u"\\LocalServer32"));
  ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClasses + ClsidKey(CLSID_JWebRemApiLink)));
}

TEST_F(WirespanRegistration, ClassesAreCreatedByEveryProgramIdentifier) {
  ASSERT_EQ(Call("DllRegisterServer"), S_OK);
  for (const char16_t* progId : {u"WIRESPAN.JWebRemApiLink", u"WIRESPAN.JWebRemApiLink.9", u"QvWIRESPANMP.JWebRemApiLink"}) {
    // Traces the length of the name, which tells the three apart: 23, 25 and 27 characters.
    SCOPED_TRACE(std::u16string(progId).size());
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_JWebRemApiLink);
    IQvServerApi4* api = nullptr;
    // The in-process context alone is asked for, so the registered local server cannot stand in
    // for the library.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IQvServerApi4::kIid,
                               reinterpret_cast<void**>(&api)),
              S_OK);
    IQvServerApi* base = nullptr;
    EXPECT_EQ(api->QueryInterface(IQvServerApi::kIid, reinterpret_cast<void**>(&base)), S_OK);
    if (base) base->Release();
    api->Release();
  }
  IDomApi4* dom = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_JWebDomApi, nullptr, CLSCTX_INPROC_SERVER, IDomApi4::kIid,
                             reinterpret_cast<void**>(&dom)),
            S_OK);
  IDispatch* dispatch = nullptr;
  EXPECT_EQ(dom->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  if (dispatch) dispatch->Release();
  dom->Release();
  // By COM convention S_OK means that no object of the library is alive, so each reference taken
  // above has to be released first.
  EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
}

TEST_F(WirespanRegistration, PerUserRegistrationLeavesTheMachineUntouched) {
  ASSERT_EQ(Call("HKCUDllRegisterServer"), S_OK);
  for (const ClassKeys& c : kClassesOfLibrary) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    ExpectRegistered(HKEY_CURRENT_USER, c);
    // Relies on the earlier tests having cleared the machine hive, which TearDown does after each
    // of them.
    ExpectGone(HKEY_LOCAL_MACHINE, c);
  }
  ASSERT_EQ(Call("HKCUDllUnregisterServer"), S_OK);
  for (const ClassKeys& c : kClassesOfLibrary) ExpectGone(HKEY_CURRENT_USER, c);
}

}  // namespace
}  // namespace qv::transport::testing
