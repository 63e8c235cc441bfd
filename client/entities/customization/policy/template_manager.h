#pragma once
// The operations run from a template project (class TemplateManager): the
// projects linked to it, and the analysis and enforcement of its policy on
// one of them. The connection keeps one; it holds the connection without a
// reference and uses it only while the link says the connection is there.
#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/link/server_link.h"
#include "client/idl/customization_users.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::customization {

class [[gnu::visibility("hidden")]] CTemplateManager : public CComObjectRootEx<CComMultiThreadModel>,
                                                       public CComCoClass<CTemplateManager, &CLSID_TemplateManager>,
                                                       public ISupportErrorInfoImpl<&IID_ITemplateManager2>,
                                                       public IDispatchImpl<ITemplateManager2>,
                                                       public IConnectionObjectRefresh {
 public:
  QV_INTERFACE_MAP_BEGIN(CTemplateManager)
    QV_INTERFACE(ITemplateManager2)
    QV_INTERFACE_AS(ITemplateManager, ITemplateManager2)
    QV_INTERFACE_AS(IDispatch, ITemplateManager2)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IConnectionObjectRefresh)
  QV_INTERFACE_MAP_END()

  void Initialize(const CRemApiLinkXPtr& link, IDispatch* connection);

  // ---- IConnectionObjectRefresh: the manager keeps nothing to refresh.
  HRESULT Refresh() override { return S_OK; }

  // ---- ITemplateManager
  HRESULT get_LinkedProjects(IList** pVal) override;
  HRESULT get_AnalyzePolicy(BSTR DomainName, BSTR ProjectName, int* pVal) override;
  HRESULT get_EnforcePolicy(BSTR DomainName, BSTR ProjectName, int* pVal) override;
  // ---- ITemplateManager2
  HRESULT get_EnforcePolicy2(BSTR DomainName, BSTR ProjectName, int* pVal) override;

 private:
  HRESULT FailCaught() const;
  // Sends the operation for the project and reads its status number.
  HRESULT Propagate(std::u16string_view operation, BSTR domain, BSTR project, bool analysing, int* status);

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "template manager"};
  CRemApiLinkXPtr link_;
  IDispatch* connection_ = nullptr;
};

// The status an analysis or enforcement answer stands for: "0" to "5" as
// they are, anything else QvAPI_PROPAGATION_FAILURE_ON_ANALYSIS (6).
int PropagationStatusOf(const CBstr& answer);

}  // namespace qv::customization
