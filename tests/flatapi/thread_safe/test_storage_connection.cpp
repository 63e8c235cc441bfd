/*
 * Wraps a real connection so that one name, TestFactory, is answered here and the rest is
 * forwarded. CreateInstance makes the wrapper; GetIDsOfNames turns the name into a private id, and
 * Invoke recognises that id and returns a new factory. The factory's Item makes a test object,
 * whose ExtendedStorage goes back to the same real connection. Each object holds its own reference
 * to that connection, so a test stays usable after the wrapper and factory are released.
 */
#include "tests/flatapi/thread_safe/test_storage_connection.h"

#include <string>

#include "flatapi/late_binding/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "tests/client/support/scripted_object.h"
#include "tests/flatapi/support/forwarding_connection.h"

namespace qv::testing {
namespace {

// Far from the ids the object model hands out.
constexpr DISPID kTestFactoryId = 0x7F00F00E;

IDispatch* NewTest(IDispatch* real, const std::u16string& tests_folder, long id) {
  auto* test = new ScriptedObject();
  CComPtr<IDispatch> connection(real);
  test->members[u"ExtendedStorage"] = [connection, tests_folder, id](const std::vector<VARIANT>&, VARIANT* result) {
    try {
      qv::flatapi::Variant storage = qv::flatapi::GetObjectProperty(connection.get(), u"ExtendedStorage");
      // Set on every read, before the caller sees the storage: folder \\sample\repository\tests
      // and id 2 give \\sample\repository\tests\2.
      qv::flatapi::PutProperty(
          storage.AsObject(), u"ServerPath",
          qv::flatapi::Variant::Text(qv::text::Utf16ToUtf8(tests_folder) + "\\" + std::to_string(id)));
      return VariantCopy(result, &storage.Raw());
    } catch (...) {
      // An exception must not cross a COM call, so the caller gets a failure code instead.
      return E_FAIL;
    }
  };
  test->members[u"ID"] = [id](const std::vector<VARIANT>&, VARIANT* result) {
    result->vt = VT_I4;
    result->lVal = id;
    return S_OK;
  };
  // This reference passes to the caller, whose VARIANT releases it when cleared.
  test->AddRef();
  return test;
}

IDispatch* NewTestFactory(IDispatch* real, const std::u16string& tests_folder) {
  auto* factory = new ScriptedObject();
  CComPtr<IDispatch> connection(real);
  factory->members[u"Item"] = [connection, tests_folder](const std::vector<VARIANT>& args, VARIANT* result) {
    if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
    VARIANT id;
    VariantInit(&id);
    // Other types are converted, so the text "2" works as 2. No lookup follows: an id the project
    // doesn't hold still yields a test object.
    if (FAILED(VariantChangeType(&id, &args[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
    result->vt = VT_DISPATCH;
    result->pdispVal = NewTest(connection.get(), tests_folder, id.lVal);
    return S_OK;
  };
  factory->AddRef();
  return factory;
}

class TestStorageConnection final : public CountedObject<IDispatch> {
 public:
  TestStorageConnection(IDispatch* real, std::u16string tests_folder)
      : real_(real), tests_folder_(std::move(tests_folder)) {}

  HRESULT GetTypeInfoCount(UINT* count) override { return real_->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return real_->GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    // Matches in any letter case, but only when the name is asked for alone; a request that also
    // carries argument names goes to the real connection.
    if (count == 1 && qv::text::EqualsNoCase(std::u16string_view(names[0]), std::u16string_view(u"TestFactory"))) {
      ids[0] = kTestFactoryId;
      return S_OK;
    }
    return real_->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override {
    if (id != kTestFactoryId) return real_->Invoke(id, riid, lcid, flags, params, result, exception, arg_error);
    if (!result) return E_POINTER;
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = NewTestFactory(real_.get(), tests_folder_);
    return S_OK;
  }

 private:
  CComPtr<IDispatch> real_;
  std::u16string tests_folder_;
};

}  // namespace

HRESULT TestStorageClass::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // No AddRef is needed on success: this class's counts are constants, so its owner must keep it
  // alive while it is registered.
  if (riid != IID_IUnknown && riid != IClassFactory::kIid) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  return S_OK;
}

HRESULT TestStorageClass::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  CComPtr<IDispatch> real = NewRealConnection(path_);
  if (!real) return CO_E_SERVER_EXEC_FAILURE;
  auto* made = new TestStorageConnection(real.get(), tests_folder_);
  // Holds the object through QueryInterface. After the Release below, only the caller's reference
  // remains, or none if the interface was refused.
  made->AddRef();
  const HRESULT hr = made->QueryInterface(riid, ppv);
  made->Release();
  return hr;
}

}  // namespace qv::testing
