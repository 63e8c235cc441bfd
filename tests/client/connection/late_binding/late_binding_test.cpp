// The connection as scripts and the flat API reach it: created by its
// program identifier from the registered library and driven only by
// member names through IDispatch, against the loopback gateway.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/progid.h"
#include "platform/text/utf.h"
#include "tests/test_paths.h"
#include "tests/transport/support/isolated_gateway.h"

namespace {

using qv::com::DispatchError;

// Drives a connection as a script would: both libraries are registered, the class is found by its
// program identifier, and the tests then reach the object only through IDispatch and member names.
// The fixture registers first because the lookup and the creation depend on it, and it prepares
// the gateway's settings answer before a test binds. One test binds and releases; the other
// provokes failures on a connection that was never bound.
HRESULT Register(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library, nullptr) << dlerror();
  if (!library) return E_FAIL;
  auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
  return entry ? entry() : E_FAIL;
}

// The variant borrows the string without copying it, so the caller still owns it. Clearing the
// variant would free server_, which TearDown frees too.
VARIANT Text(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

class LateBoundConnection : public qv::transport::testing::IsolatedGateway {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(Register(QV_ZEPH_CLIENT_PATH), S_OK);
    ASSERT_EQ(Register(QV_WIRESPAN_PATH), S_OK);
    PutSetting(u"PING_ENABLE", u"N");
    gateway_.Serve(u"GetServerSettings", qv::gateway::Answer().Text(u"{BRAND:Late}"));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"ReRezIre80.QvConnection", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&connection_)),
              S_OK);
    server_ = qv::AllocBstr(qv::text::Utf8ToUtf16(gateway_.BaseUrl()));
  }
  // The connection is released by hand: the member's own destructor runs only after TearDown, when
  // COM is already uninitialized.
  void TearDown() override {
    SysFreeString(server_);
    connection_.Release();
    CoUninitialize();
  }

  // The text is copied before VariantClear frees it. A value of another type yields a marker, so
  // the comparison fails readably and no wrong union member is read.
  std::u16string TextProperty(const char16_t* name) {
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(qv::com::GetProperty(connection_.get(), name, &value), S_OK) << qv::text::Utf16ToUtf8(name);
    std::u16string text = value.vt == VT_BSTR ? std::u16string(qv::BstrView(value.bstrVal)) : u"<not text>";
    VariantClear(&value);
    return text;
  }
  bool Connected() {
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(qv::com::GetProperty(connection_.get(), u"Connected", &value), S_OK);
    return value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE;
  }

  CComPtr<IDispatch> connection_;
  BSTR server_ = nullptr;
};

TEST_F(LateBoundConnection, BindsAndLetsGoByName) {
  const VARIANT server = Text(server_);
  // The domain and its password are left out: they have defaults.
  ASSERT_EQ(qv::com::CallMethod(connection_.get(), u"InitConnection", {&server, 1}, nullptr), S_OK);
  EXPECT_TRUE(Connected());
  EXPECT_EQ(TextProperty(u"DomainName"), u"DEFAULT");
  EXPECT_EQ(TextProperty(u"ServerURL"), qv::BstrView(server_));
  EXPECT_EQ(TextProperty(u"Brand"), u"Late");
  // Counted after the property reads above: binding took one request and the reads added none.
  ASSERT_EQ(Requests().size(), 1u);

  ASSERT_EQ(qv::com::CallMethod(connection_.get(), u"ReleaseConnection", {}, nullptr), S_OK);
  EXPECT_FALSE(Connected());
}

TEST_F(LateBoundConnection, FailuresArriveAsExceptionsWithTheirText) {
  VARIANT value;
  VariantInit(&value);
  DispatchError error;
  EXPECT_EQ(qv::com::GetProperty(connection_.get(), u"RootsDashboardFolderFactory", &value, {}, &error),
            DISP_E_EXCEPTION);
  EXPECT_EQ(error.scode, static_cast<HRESULT>(0x800403EA));
  EXPECT_EQ(error.description, u"Unsupported factory.");

  // Reset so that the checks below cannot pass on what the first failure left.
  error = DispatchError{};
  EXPECT_EQ(qv::com::GetProperty(connection_.get(), u"BugFactory", &value, {}, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.scode, static_cast<HRESULT>(0x80040640));
  EXPECT_EQ(error.description, u"Zeph server is not connected.");

  // An unknown name fails at the lookup, with its own code and not as an exception.
  EXPECT_EQ(qv::com::GetProperty(connection_.get(), u"NoSuchMember", &value), DISP_E_UNKNOWNNAME);
}

}  // namespace
