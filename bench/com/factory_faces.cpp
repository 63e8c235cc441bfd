// The object the multi-face late-binding benchmark calls: a real defect
// factory, made from its class's row with its full list of dual faces (its
// own, IBaseFactory3, ISupportEntitySubtypes, ISupportCopyPaste4,
// ISearchableFactory, IMailableFactory), not bound to a project, so that
// its members answer at once and the figure is the dispatch.
#include "bench/com/factory_faces.h"

#include "client/framework/factory_template/factory_object.h"
#include "platform/com/com_ptr.h"

namespace {

// The baseline's callee: one virtual call that picks the member by id.
struct BaselineFactory : FactoryBaselineCallee {
  HRESULT Call(int id, BSTR, VARIANT_BOOL* result) override {
    *result = id > 2 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

}  // namespace

IDispatch* NewBenchFactory() {
  CComPtr<IUnknown> made;
  if (FAILED(CreateFactoryObjectOfClass(*FindFactoryClass(u"CBugFactory"), &made))) return nullptr;
  IDispatch* factory = nullptr;
  made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&factory));
  return factory;
}

FactoryBaselineCallee* NewFactoryBaselineCallee() { return new BaselineFactory; }
