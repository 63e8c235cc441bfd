#pragma once
// CBPModelBase: a business-process model (BPM_MODELS, 73) in a model
// folder (BPMM_PARENT_ID), named by BPMM_NAME. Its children are its paths,
// then its elements, from factories made anew on every request. A model is
// locked through its paths and elements: their lock requests (14) lock it,
// their unlock requests and posts (15) unlock it unless some field of the
// model is changed. Its alerts come with its fields (ALERT_DATA). The model reaches the server for the folder of the
// requirements that stand for models and for the import's post-processing.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/framework/key_entities/tree_entity.h"
#include "client/idl/list.h"

class CBPModelBase final : public CQvBaseTreeField, public qv::alerts::CBaseAlertAndFollowUpManager {
 public:
  CBPModelBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseTreeField(std::move(binding)), link_(std::move(link)) {}

  const char16_t* RepReqColumn() const { return u"BPMM_REP_REQ_ID"; }

  CBstr GetOwnerIdColumn() override { return CBstr(u"BPMM_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"BPMM_NAME"); }
  // The connection's folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;

  HRESULT GetPathFactory(IDispatch** factory);
  HRESULT GetElementFactory(IDispatch** factory);

  // The answer of "GetRepReqRootFolder", as the server gives it.
  HRESULT GetRepReqRootFolderId(CBstr& folder);
  // "ImportModelPostProcess" for this model: with the update flag (exactly
  // VARIANT_TRUE), the requirement parent, and whether only the
  // representative requirements are handled. The answer is not read.
  HRESULT ImportPostProcess(VARIANT_BOOL update, bool representativesOnly, LONG requirementParentId);

  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

  // A refresh reads the alerts again on their next use.
  HRESULT RefreshWithAlerts();

 protected:
  HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link) override;

 private:
  HRESULT FailServer(const class qv::ComError& error) const;

  const CRemApiLinkXPtr link_;
};
