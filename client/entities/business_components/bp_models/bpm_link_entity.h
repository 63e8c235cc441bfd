#pragma once
// CQvBaseBPMLink: a link (BPM_LINKS, 93) from the requirement that
// represents a model, a path or an element (BPML_FROM_REQ_ID, its owner)
// to another requirement (BPML_TO_REQ_ID).
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/owned_entity.h"

class CQvBaseBPMLink final : public CQvBaseOwnedField {
 public:
  CQvBaseBPMLink(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseOwnedField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"BPML_FROM_REQ_ID"); }
  // The connection's requirement factory: the owner is a requirement.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;

  // The requirement whose id the column holds. A requirement that cannot
  // be found is that failure, not an empty success.
  HRESULT GetRequirement(const char16_t* column, IDispatch** requirement);

 private:
  const CRemApiLinkXPtr link_;
};
