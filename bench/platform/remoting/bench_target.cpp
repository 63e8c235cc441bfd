// The object the remoting benchmark calls, made in its own translation
// unit so that the in-process call goes through the virtual table as a
// client's does.
#include "bench/platform/remoting/bench_target.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

namespace {

class CBenchTarget : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IBenchTarget> {
 public:
  QV_INTERFACE_MAP_BEGIN(CBenchTarget)
    QV_INTERFACE(IBenchTarget)
    QV_INTERFACE_AS(IDispatch, IBenchTarget)
  QV_INTERFACE_MAP_END()

  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    *sum = a + b;
    return S_OK;
  }
};

}  // namespace

IBenchTarget* NewBenchTarget() {
  CComObject<CBenchTarget>* object = nullptr;
  CComObject<CBenchTarget>::CreateInstance(&object);
  object->AddRef();
  return object;
}
