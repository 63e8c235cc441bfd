// The test factory as the project service the requirement coverage asks
// for (IProjectServiceMaker::CreateTestFactory), and the registration of
// the class.
#include <memory>
#include <utility>

#include "client/core/project/project_service_maker_over.h"
#include "client/core/records/frec.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr char16_t kClassName[] = u"CTestFactory";

// RegisterTestFactory installs this maker for the class and CreateTestFactory calls it directly,
// so both ways give the same kind of object.
HRESULT MakeTestFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<ITestFactory2, CTestFactory>>(row, factory);
}

// A test factory bound to a link, held by the service for as long as the
// caller keeps it.
class CTestFactoryService final : public ITestFactoryService {
 public:
  explicit CTestFactoryService(CComPtr<IFactoryTemplate> factory) : factory_(std::move(factory)) {}

  HRESULT FillFieldsRequest(CFrec& request, const VARIANT& fields) override {
    CTestFactory& tests = Tests();
    const CBstr asked(CBstr::FromVariant(fields));
    // A field list that reads as empty text asks for the factory's default fields, not for none.
    request.Add(u"FIELDS", asked.IsEmpty() ? tests.GetDefaultFieldsText() : asked);
    return S_OK;
  }
  HRESULT BuildList(const CBstr& answer, VARIANT* list) override {
    return Tests().CreateListFromAnswer(answer, CBstr(), list);
  }

 private:
  // The cast is unchecked: it holds because the object given to the constructor was made by
  // MakeTestFactory, whose core is a CTestFactory.
  CTestFactory& Tests() { return static_cast<CTestFactory&>(factory_->Core()); }
  CComPtr<IFactoryTemplate> factory_;
};

class CTestFactoryServiceMaker final : public CProjectServiceMakerOver {
 public:
  using CProjectServiceMakerOver::CProjectServiceMakerOver;

  // Makes the factory object, binds it to the link and only then wraps it. The result is reset
  // first, so a failure on the way leaves the caller with null.
  HRESULT CreateTestFactory(const CRemApiLinkXPtr& link, std::shared_ptr<ITestFactoryService>& factory) override {
    factory.reset();
    const FactoryClass* row = FindFactoryClass(kClassName);
    if (!row) return CLASS_E_CLASSNOTAVAILABLE;
    CComPtr<IUnknown> made;
    HRESULT hr = MakeTestFactory(*row, &made);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory3> bound;
    if (FAILED(hr = made->QueryInterface(IBaseFactory3::kIid, reinterpret_cast<void**>(&bound)))) return hr;
    VARIANT byAddress;
    VariantInit(&byAddress);
    // The link goes in as a bare address with the variant's type left empty, so there is nothing
    // to clear afterwards and the link has to outlive the call.
    byAddress.byref = const_cast<CRemApiLinkXPtr*>(&link);
    if (FAILED(hr = bound->InitializeFactoryEx(byAddress))) return hr;
    CComPtr<IFactoryTemplate> object;
    if (FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)))) return hr;
    try {
      factory = std::make_shared<CTestFactoryService>(std::move(object));
    } catch (const std::bad_alloc&) {
      // Running out of memory leaves as an HRESULT, like the other failures here, not as an
      // exception.
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
};

}  // namespace

void RegisterTestFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClassName)) SetFactoryObjectMaker(*row, &MakeTestFactory);
}

void InstallTestFactoryService() {
  // The new maker is built over the one installed at this moment, so the order of installs decides
  // what lies beneath it.
  InstallProjectServiceMaker(std::make_shared<CTestFactoryServiceMaker>(ProjectServiceMaker()));
}

void UnregisterTestFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClassName)) SetFactoryObjectMaker(*row, nullptr);
}
