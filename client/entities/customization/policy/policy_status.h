#pragma once
// The template policy status of one project (class PolicyStatus): its
// template flag, the template it is linked to, the customization versions
// applied and verified, when propagation and verification last ran,
// whether policy updates are blocked, and its administrators. The
// connection keeps one for its project and refreshes it on every hand-out;
// the template manager makes one per linked project.
//
// The object holds its connection without a reference (the connection
// keeps the object), and uses it only while the link says the connection
// is still there. Its fields are read and changed under a leaf lock, never
// held across a server call; a load builds the new fields first and swaps
// them in.
#include <map>
#include <optional>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/idl/customization_users.h"
#include "platform/automation/guid.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::customization {

// What a status object asks of the status of the template it is linked
// to; not reachable through IDispatch.
struct IPolicyStatusInternal : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("6B1F3C52-9D47-4E08-A2B5-7C9E0D1F4A36");
  virtual HRESULT GetCustomizationVersion(LONG* version) = 0;

 protected:
  ~IPolicyStatusInternal() = default;
};

// Users load levels: what the users map holds.
enum class PolicyUsers : int { kNone = 0, kAll = 1, kAdministrators = 2 };

struct PolicyFields {
  CBstr domain;
  CBstr project;
  bool blocked = false;
  CBstr blockComment;
  CBstr lastPropagation;
  CBstr lastVerification;
  bool active = false;
  CBstr projectType{u"Standard"};
  bool isTemplate = false;
  LONG customizationVersion = -1;
  LONG appliedTemplateVersion = -1;
  LONG verifiedProjectVersion = -1;
  LONG verifiedTemplateVersion = -1;
  bool verifiedWithWarnings = false;
  bool hasLinkedTemplate = false;
  std::map<LONG, CComPtr<IProjectUser>> users;
  PolicyUsers usersLevel = PolicyUsers::kNone;
};

class [[gnu::visibility("hidden")]] CPolicyStatus : public CComObjectRootEx<CComMultiThreadModel>,
                                                    public CComCoClass<CPolicyStatus, &CLSID_PolicyStatus>,
                                                    public ISupportErrorInfoImpl<&IID_IPolicyStatus3>,
                                                    public IDispatchImpl<IPolicyStatus3>,
                                                    public IPolicyStatusInternal,
                                                    public IConnectionObjectRefresh {
 public:
  QV_INTERFACE_MAP_BEGIN(CPolicyStatus)
    QV_INTERFACE(IPolicyStatus3)
    QV_INTERFACE_AS(IPolicyStatus2, IPolicyStatus3)
    QV_INTERFACE_AS(IPolicyStatus, IPolicyStatus3)
    QV_INTERFACE_AS(IDispatch, IPolicyStatus3)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IPolicyStatusInternal)
    QV_INTERFACE(IConnectionObjectRefresh)
  QV_INTERFACE_MAP_END()

  // A new status object on the link and connection, its fields cleared.
  static HRESULT Create(const CRemApiLinkXPtr& link, IDispatch* connection, CComPtr<CComObject<CPolicyStatus>>& made);

  void Initialize(const CRemApiLinkXPtr& link, IDispatch* connection);
  // GetPolicyStatus for the domain and project (the connected project when
  // either is empty), with the users of the mode.
  HRESULT LoadStatus(const CBstr& domain, const CBstr& project, PolicyUsers mode);
  // The fields of a status record; a linked template's own record is read
  // one level deep only.
  HRESULT LoadFromRecord(const CFrec& record);
  HRESULT SetLinkedTemplate(IDispatch* linked);

  // ---- IPolicyStatusInternal
  HRESULT GetCustomizationVersion(LONG* version) override;

  // ---- IPolicyStatus
  HRESULT get_DomainName(BSTR* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_BlockPolicyUpdate(VARIANT_BOOL* pVal) override;
  HRESULT put_BlockPolicyUpdate(VARIANT_BOOL newVal) override;
  HRESULT get_PolicyUpdateBlockComment(BSTR* pVal) override;
  HRESULT put_PolicyUpdateBlockComment(BSTR newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_IsUpToDate(VARIANT_BOOL* pVal) override;
  HRESULT get_LastPropagationTime(DATE* pVal) override;
  HRESULT get_LastPropagationReport(BSTR* pVal) override;
  HRESULT get_VerificationStatus(int* pVal) override;
  HRESULT get_LastVerificationTime(DATE* pVal) override;
  HRESULT get_LastVerificationReport(BSTR* pVal) override;
  HRESULT get_Administrators(IList** pVal) override;
  HRESULT get_LinkedTemplate(IDispatch** pVal) override;
  // ---- IPolicyStatus2, and the connection's refresh on every hand-out
  HRESULT Refresh() override;
  // ---- IPolicyStatus3
  HRESULT get_IsActive(VARIANT_BOOL* pVal) override;

 private:
  HRESULT FailCaught() const;
  PolicyFields Fields() const;
  CRemApiLinkXPtr Link() const;
  CComPtr<IPolicyStatusInternal> Linked() const;
  // The customization version of the linked template, which both the
  // up-to-date and the verification questions measure against; none for a
  // template itself or a project without a linked template.
  HRESULT LinkedTemplateVersion(const PolicyFields& fields, std::optional<LONG>& version) const;
  HRESULT ReadRecord(const CFrec& record, bool nested);
  // The report of a type ("PROPAGATION", "VERIFICATION").
  HRESULT Report(std::u16string_view type, BSTR* pVal);
  // The request of the status object's own project.
  CFrec ProjectRequest() const;

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "policy status"};
  PolicyFields fields_;
  CComPtr<IPolicyStatusInternal> linked_;
  CRemApiLinkXPtr link_;
  IDispatch* connection_ = nullptr;
};

// A date text "year-month-day hour:minute:second" (fields not there read
// as 0) as an OLE date; 0 when it forms no date.
DATE PolicyDateOf(const CBstr& text);

}  // namespace qv::customization
