#pragma once
// The automation members the text parser and the step-parameter
// collection share, over the CBaseParamObject part of the class: each
// traces itself, clears its result first and turns a failure into its
// HRESULT with error information. Face is the class's dispatch interface;
// clsid names the class as the error's source.
#include <string>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/text/cbstr.h"
#include "client/entities/test_plan/step_params/base_param_object.h"
#include "platform/automation/bstr.h"
#include "platform/com/dispatch_impl.h"

namespace qv::test_plan {

#define QV_PARAM_TRACE(name) CLogRecord qvParamTrace(name, true, true, false, this, g_pLogMQ)

template <class Face, const CLSID* clsid>
class CParamObjectFaces : public IDispatchImpl<Face>, public CBaseParamObject {
 public:
  HRESULT get_Count(LONG* pVal) override {
    QV_PARAM_TRACE("get_Count");
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return Guarded([&] { *pVal = CountOf(); });
  }
  HRESULT get_ParamValue(VARIANT vParam, BSTR* pVal) override {
    QV_PARAM_TRACE("get_ParamValue");
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return Guarded([&] { *pVal = CBstr(ValueOf(vParam)).AllocSysString(); });
  }
  HRESULT put_ParamValue(VARIANT vParam, BSTR newVal) override {
    QV_PARAM_TRACE("put_ParamValue");
    return Guarded([&] { StoreValue(vParam, Text(newVal)); });
  }
  HRESULT ClearParam(VARIANT vParam) override {
    QV_PARAM_TRACE("ClearParam");
    return Guarded([&] { ClearValue(vParam); });
  }
  HRESULT get_Type(VARIANT vParam, LONG* pVal) override {
    QV_PARAM_TRACE("get_Type");
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return Guarded([&] { *pVal = KindOf(vParam); });
  }
  HRESULT get_ParamType(VARIANT vParam, BSTR* pVal) override {
    QV_PARAM_TRACE("get_ParamType");
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return Guarded([&] { *pVal = CBstr(TypeOf(vParam)).AllocSysString(); });
  }
  HRESULT get_ParamExist(BSTR ParamName, VARIANT_BOOL* pVal) override {
    QV_PARAM_TRACE("get_ParamExist");
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    return Guarded([&] { *pVal = Exists(Text(ParamName)) ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT get_ParamName(LONG nPosition, BSTR* pVal) override {
    QV_PARAM_TRACE("get_ParamName");
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return Guarded([&] { *pVal = CBstr(KeyAt(nPosition)).AllocSysString(); });
  }

 protected:
  ~CParamObjectFaces() override = default;

  static std::u16string_view Text(BSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

  // Runs a member's body; what it throws becomes the member's result.
  template <class Fn>
  HRESULT Guarded(Fn body) {
    try {
      body();
      return S_OK;
    } catch (...) {
      return FailCaught(*clsid, Face::kIid);
    }
  }
};

}  // namespace qv::test_plan
