#pragma once
// A calculator object for the runtime tests: ICalc with its dispatch face,
// error information for ICalc only, and a connection point for
// _DCalcEvents. Its members record what they received so that tests can
// check what late binding handed them.
#include <string>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "tests/platform/com/runtime/calc.h"

namespace qv::com::testing {

class CCalc : public CComObjectRootEx<CComMultiThreadModel>,
              public CComCoClass<CCalc, &CLSID_Calc>,
              public IDispatchImpl<ICalc>,
              public ISupportErrorInfo,
              public ConnectionPointContainer {
 public:
  QV_INTERFACE_MAP_BEGIN(CCalc)
    QV_INTERFACE(ICalc)
    QV_INTERFACE_AS(ICalcBase, ICalc)
    QV_INTERFACE_AS(IDispatch, ICalc)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IConnectionPointContainer)
  QV_INTERFACE_MAP_END()

  CCalc();
  ~CCalc();

  // ICalcBase
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Value(VARIANT index, VARIANT* pVal) override;
  // ICalc
  HRESULT Add(LONG a, LONG b, LONG* sum) override;
  HRESULT Scale(double value, LONG factor, BSTR label, BSTR* text) override;
  HRESULT get_Cell(LONG row, LONG column, VARIANT* pVal) override;
  HRESULT put_Cell(LONG row, LONG column, VARIANT newVal) override;
  HRESULT Divide(LONG a, LONG b, LONG* quotient, LONG* remainder) override;
  HRESULT Swap(BSTR* first, VARIANT* second) override;
  HRESULT Fail(LONG code) override;
  HRESULT Probe(VARIANT_BOOL* result) override;
  HRESULT Optional(VARIANT value, VARIANT_BOOL* missing) override;
  HRESULT get_Target(IDispatch** value) override;
  HRESULT putref_Target(IDispatch* value) override;
  HRESULT Round(double value, Rounding mode, LONG* result) override;
  HRESULT Mode(Rounding* mode) override;
  HRESULT Sum(SAFEARRAY* values, LONG* total) override;
  HRESULT Describe(ICalcBase* other, BSTR* name) override;
  HRESULT get__NewEnum(IUnknown** ppEnum) override;
  HRESULT Far(LONG* value) override;
  // Fails after putting a value in its result: 0 a number, 1 a text, 2
  // this object.
  HRESULT FailHolding(LONG kind, VARIANT* left) override;
  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // The interface error information is announced for (none: null).
  const IID* announce_errors_for = &IID_ICalc;
  // What the [out] parameters held when Divide and Mode were entered.
  LONG quotient_on_entry = -1;
  LONG mode_on_entry = -1;
  // The last factor and label Scale received.
  LONG last_factor = 0;
  std::u16string last_label;

  ConnectionPoint events{this, DIID__DCalcEvents};

 private:
  std::u16string name_ = u"calc";
  VARIANT cells_[3][3];
  IDispatch* target_ = nullptr;
  std::vector<VARIANT> items_;
};

}  // namespace qv::com::testing
