#pragma once
// One traceability notification rule (class Rule): whether it raises
// alerts and whether they are mailed. Changes stay in the object until
// Post; a user without the modify grant on RULES may change nothing. It
// keeps no lock: it is used on the caller's thread.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/alerts.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::rules {

struct RuleValues {
  LONG id = 0;
  VARIANT_BOOL isActive = VARIANT_FALSE;
  VARIANT_BOOL toMail = VARIANT_FALSE;
  CBstr description;
  CBstr recipient;
};

class [[gnu::visibility("hidden")]] CRule : public CComObjectRootEx<CComMultiThreadModel>,
                                            public CComCoClass<CRule, &CLSID_Rule>,
                                            public ISupportErrorInfoImpl<&IID_IRule2>,
                                            public IDispatchImpl<IRule2> {
 public:
  QV_INTERFACE_MAP_BEGIN(CRule)
    QV_INTERFACE(IRule2)
    QV_INTERFACE_AS(IRule, IRule2)
    QV_INTERFACE_AS(IDispatch, IRule2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A rule as loaded (unchanged), as IDispatch.
  static HRESULT Create(const RuleValues& values, const CRemApiLinkXPtr& link, IDispatch** rule);

  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_IsActive(VARIANT_BOOL* pVal) override;
  HRESULT put_IsActive(VARIANT_BOOL newVal) override;
  HRESULT get_ToMail(VARIANT_BOOL* pVal) override;
  HRESULT put_ToMail(VARIANT_BOOL newVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  // Sends the flags when a put changed them (and again at every later
  // Post).
  HRESULT Post() override;
  HRESULT get_Recipient(BSTR* pVal) override;

 private:
  HRESULT Put(VARIANT_BOOL RuleValues::*flag, VARIANT_BOOL value);
  HRESULT CheckModifyGranted() const;
  HRESULT FailCaught() const;

  CRemApiLinkXPtr link_;
  RuleValues values_;
  bool changed_ = false;
};

}  // namespace qv::rules
