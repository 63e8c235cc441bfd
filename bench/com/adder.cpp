// The object the late-binding benchmark calls.
#include "bench/com/bench.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

// Two callees for timing the same arithmetic: a COM object reached by name or through its virtual
// table, and a plain C++ object whose single virtual call takes a member id. The benchmark repeats
// this struct's declaration, so both must stay identical.
struct BaselineCallee {
  virtual ~BaselineCallee() = default;
  virtual HRESULT Call(int id, LONG a, LONG b, LONG* result) = 0;
};

namespace {

class CAdder : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IAdder> {
 public:
  QV_INTERFACE_MAP_BEGIN(CAdder)
    QV_INTERFACE(IAdder)
    QV_INTERFACE_AS(IDispatch, IAdder)
  QV_INTERFACE_MAP_END()
  HRESULT Add(LONG a, LONG b, LONG* sum) override { return *sum = a + b, S_OK; }
  HRESULT Member02(LONG* v) override { return *v = 2, S_OK; }
  HRESULT Member03(LONG* v) override { return *v = 3, S_OK; }
  HRESULT Member04(LONG* v) override { return *v = 4, S_OK; }
  HRESULT Member05(LONG* v) override { return *v = 5, S_OK; }
  HRESULT Member06(LONG* v) override { return *v = 6, S_OK; }
  HRESULT Member07(LONG* v) override { return *v = 7, S_OK; }
  HRESULT Member08(LONG* v) override { return *v = 8, S_OK; }
  HRESULT Member09(LONG* v) override { return *v = 9, S_OK; }
  HRESULT Member10(LONG* v) override { return *v = 10, S_OK; }
  HRESULT Member11(LONG* v) override { return *v = 11, S_OK; }
  HRESULT Member12(LONG* v) override { return *v = 12, S_OK; }
  // A null BSTR counts as an empty string, so the caller has nothing to free.
  HRESULT get_Label(BSTR* text) override { return *text = nullptr, S_OK; }
  HRESULT Sub(LONG a, LONG b, LONG* d) override { return *d = a - b, S_OK; }
};

}  // namespace

// The caller owns the returned reference and must Release it.
IAdder* NewAdder() {
  IAdder* adder = nullptr;
  qv::com::CreateObject<CAdder>(nullptr, IID_IAdder, reinterpret_cast<void**>(&adder));
  return adder;
}

namespace {

// The baseline's callee: one virtual call that picks the member by id.
struct BaselineAdder : BaselineCallee {
  // Id 14 is Sub in the benchmark's name table: (14, 5, 1) gives 4, while any other id adds and
  // gives 6.
  HRESULT Call(int id, LONG a, LONG b, LONG* result) override {
    *result = id == 14 ? a - b : a + b;
    return S_OK;
  }
};

}  // namespace

// The caller deletes the result through the virtual destructor.
BaselineCallee* NewBaselineCallee() { return new BaselineAdder(); }
