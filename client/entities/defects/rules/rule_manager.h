#pragma once
// The project's traceability notification rules (class RuleManager), which
// the connection makes anew at every Rules request: the rules of the table
// RULES by id, read with GetRuleValue on first use. Rules are neither made
// nor deleted here. Its lock (a component object's) is held for a whole
// member, the server call included.
#include <map>

#include "client/core/link/server_link.h"
#include "client/idl/alerts.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::rules {

class [[gnu::visibility("hidden")]] CQvRuleManager : public CComObjectRootEx<CComMultiThreadModel>,
                                                     public CComCoClass<CQvRuleManager, &CLSID_RuleManager>,
                                                     public ISupportErrorInfoImpl<&IID_IRuleManager>,
                                                     public IDispatchImpl<IRuleManager> {
 public:
  QV_INTERFACE_MAP_BEGIN(CQvRuleManager)
    QV_INTERFACE(IRuleManager)
    QV_INTERFACE_AS(IDispatch, IRuleManager)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  void Initialize(const CRemApiLinkXPtr& link);

  // S_FALSE and null for an id the server did not list.
  HRESULT GetRule(LONG ID, IDispatch** pVal) override;
  // Loaded again unless NeedRefresh is set and the rules are loaded (the
  // flag keeps what is loaded); in ascending id order.
  HRESULT get_Rules(VARIANT_BOOL NeedRefresh, IList** pVal) override;

 private:
  // Under the lock.
  HRESULT LoadRules();
  HRESULT FailCaught() const;

  mutable qv::locks::CriticalSection lock_{qv::locks::Rank::kComponentObject, "rule manager"};
  CRemApiLinkXPtr link_;
  std::map<LONG, CComPtr<IDispatch>> rules_;
  bool loaded_ = false;
};

// Installs the connection's creator of the class ("CQvRuleManager").
void InstallRuleManager();

}  // namespace qv::rules
