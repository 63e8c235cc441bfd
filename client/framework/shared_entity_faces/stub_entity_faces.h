#pragma once
// The faces of the automation objects of entities whose type an extension
// defines: mail and attachments (IBaseFieldExMail's members), the version
// columns (IVersionedEntity) and the assets (three internal faces). W is
// the automation class (see tree_node_face.h); the version face also needs
// its wrapper extensions (ExtensionsAggregator& WrapperExtensions()).
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/entity_records_service.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"
#include "client/framework/shared_entity_faces/asset_support_faces.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/extensions/extensions_aggregator.h"
#include "client/framework/template_support/stub_column_prefix.h"
#include "client/idl/entity_shared_faces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"

// The own face of these automation objects is IBaseFieldExMail: field
// access, the history and attachments every entity's IBaseFieldEx answers,
// and mail. What differs from other entities W answers with these bodies:
// mail, and whether the entity has attachments, which the records
// subsystem tells, as an extension's type may have no attachment column.
template <class W>
class CBaseFieldExMailMembers {
 protected:
  ~CBaseFieldExMailMembers() = default;

  HRESULT MailMember(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("Mail", &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->Mail(CBstr(SendTo), CBstr(SendCc), Option, CBstr(Subject), CBstr(Comment));
  }
  HRESULT HasAttachmentMember(VARIANT_BOOL* pVal) {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("get_HasAttachment", &self);
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    if (!self.InnerEntity()) return W::kNotAttached;
    const std::shared_ptr<IEntityRecordsService> service = EntityRecordsService();
    if (!service) return REGDB_E_CLASSNOTREG;
    return service->HasAttachment(*self.InnerEntity(), self.AutomationObject(), self.ServerLink(), pVal);
  }
};

// Versioning of an extension's type exists only where one of the wrapper's
// extensions gives the type's version text (IStubColumnPrefix): without
// one the members other than IsViewOnly answer E_NOTIMPL before they
// trace; a failing extension's answer is the member's. The entity's
// version getters get that text.
template <class W>
class CStubVersionedEntityFace : public IDispatchImpl<IVersionedEntity> {
 public:
  HRESULT get_VersionNumber(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return Versioned("get_VersionNumber", [&](W& self, const CBstr& key) {
      return self.InnerEntity()->get_VersionNumber(self.InnerEntityRef(), key, pVal, self.ServerLink());
    });
  }
  HRESULT get_IsViewOnly(VARIANT_BOOL* pVal) override {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("get_IsViewOnly", &self);
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->get_IsViewOnly(pVal);
  }
  HRESULT get_VC(IDispatch** pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return Versioned("get_VC", [&](W& self, const CBstr& key) {
      return self.InnerEntity()->get_VC(self.InnerEntityRef(), key, pVal, self.ServerLink());
    });
  }
  HRESULT get_VersionData(IDispatch** pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return Versioned("get_VersionData", [&](W& self, const CBstr& key) {
      return self.InnerEntity()->get_VersionData(self.InnerEntityRef(), key, pVal, self.ServerLink());
    });
  }

 protected:
  ~CStubVersionedEntityFace() = default;

 private:
  template <class Getter>
  HRESULT Versioned(const char* member, Getter getter) {
    W& self = static_cast<W&>(*this);
    CComPtr<IStubColumnPrefix> contract;
    if (FAILED(self.WrapperExtensions().QueryInterfaceOnExtensions(IStubColumnPrefix::kIid,
                                                                    reinterpret_cast<void**>(&contract))) ||
        !contract) {
      return E_NOTIMPL;
    }
    BSTR answer = nullptr;
    const HRESULT hr = contract->GetColumnPrefix(&answer);
    const CBstr version(answer, false);
    if (FAILED(hr)) return hr;
    const CLogRecord trace = WrapperTrace(member, &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    // The version text is what the type's versions are known by: the
    // version objects are bound to it, as the fixed classes bind theirs to
    // their column prefix.
    return getter(self, version);
  }
};

template <class W>
class CEntityAssetFaces : public _IEntityAssetFactories, public _IEntityAssetDownload, public _IEntityAssetRelations {
 public:
  HRESULT GetUserAssetFactory(IDispatch** pVal) override {
    return Forward("GetUserAssetFactory", pVal, &IEntityAssetService::UserAssetFactory);
  }
  HRESULT GetAssetRepositoryItemFactory(IDispatch** pVal) override {
    return Forward("GetAssetRepositoryItemFactory", pVal, &IEntityAssetService::RepositoryItemFactory);
  }
  HRESULT GetAssetRelationFactory(IDispatch** pVal) override {
    return Forward("GetAssetRelationFactory", pVal, &IEntityAssetService::RelationFactory);
  }
  HRESULT Download(BSTR LocalPath) override {
    W& self = static_cast<W&>(*this);
    const CLogRecord trace = WrapperTrace("Download", &self);
    if (!self.InnerEntity()) return W::kNotAttached;
    const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
    if (!service) return REGDB_E_CLASSNOTREG;
    return service->Download(*self.InnerEntity(), self.AutomationObject(), self.ServerLink(), CBstr(LocalPath));
  }
  HRESULT GetUsing(IList** pVal) override {
    return Forward("GetUsing", pVal, &IEntityAssetService::Using);
  }
  HRESULT GetUsedBy(IList** pVal) override {
    return Forward("GetUsedBy", pVal, &IEntityAssetService::UsedBy);
  }
  HRESULT ContainsBrokenRelation(VARIANT_BOOL* pVal) override {
    return Forward("ContainsBrokenRelation", pVal, &IEntityAssetService::ContainsBrokenRelation);
  }

 protected:
  ~CEntityAssetFaces() = default;

 private:
  template <class Out, class Call>
  HRESULT Forward(const char* member, Out* out, Call call) {
    return ForwardToAssetService(static_cast<W&>(*this), member, out, call);
  }
};
