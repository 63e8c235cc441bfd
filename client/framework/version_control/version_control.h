#pragma once
// CVersionControl: the object an entity of a versioned table hands out to
// check itself in and out (IVersionControl). It is bound to the entity,
// the column prefix of the entity's table and the caller's link; what each member does on
// the server is the version-control subsystem's, which installs it here
// (IVersionControlService) when it loads.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/versions.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CQvBaseField;

// What a version-control object is bound to.
struct VersionControlBinding {
  std::shared_ptr<CQvBaseField> entity;
  // The prefix of the table's version columns ("TS" names TS_VC_...).
  CBstr columnPrefix;
  CRemApiLinkXPtr link;
};

class IVersionControlService {
 public:
  virtual ~IVersionControlService() = default;
  virtual HRESULT CheckIn(const VersionControlBinding& bound, const CBstr& comment) = 0;
  virtual HRESULT CheckOut(const VersionControlBinding& bound, const CBstr& comment) = 0;
  virtual HRESULT UndoCheckout(const VersionControlBinding& bound) = 0;
  // A new list of the entity's versions.
  virtual HRESULT Versions(const VersionControlBinding& bound, IList** versions) = 0;
  virtual HRESULT CheckInAndOverrideLastVersion(const VersionControlBinding& bound, const CBstr& comment) = 0;
  virtual HRESULT VersionsRelationsToBaselines(const VersionControlBinding& bound, CBstr& text) = 0;
};

// Replaces the service; null removes it.
void SetVersionControlService(std::shared_ptr<IVersionControlService> service);

class CVersionControl : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CVersionControl, &CLSID_VersionControl>,
                        public IDispatchImpl<IVersionControl>,
                        public ISupportErrorInfoImpl<&IID_IVersionControl> {
 public:
  QV_INTERFACE_MAP_BEGIN(CVersionControl)
    QV_INTERFACE(IVersionControl)
    QV_INTERFACE_AS(IDispatch, IVersionControl)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new object bound to the entity, its column prefix and the link, handed
  // out as IDispatch.
  static HRESULT Create(VersionControlBinding binding, IDispatch** object);

  // Each member hands the call to the installed service
  // (REGDB_E_CLASSNOTREG while none is installed).
  HRESULT CheckIn(BSTR Comment) override;
  HRESULT CheckOut(BSTR Comment) override;
  HRESULT UndoCheckout() override;
  HRESULT get_Versions(IList** pVal) override;
  HRESULT CheckInAndOverrideLastVersion(BSTR Comment) override;
  HRESULT VersionsRelationsToBaselines(BSTR* pVal) override;

 private:
  // Set once by Create, before the object is handed out.
  VersionControlBinding bound_;
};
