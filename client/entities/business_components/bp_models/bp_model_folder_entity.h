#pragma once
// CBPModelFolderBase: a folder of business-process models
// (BPM_MODEL_FOLDERS, 72) under its parent folder (BPMF_PARENT_ID), named
// by BPMF_NAME. The root is folder 1, "Models", which keeps its name but
// for case (1304). Its children are its sub-folders, then its models, from
// factories made anew on every request.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/tree_entity.h"

inline constexpr LONG kBPModelRootFolderId = 1;

class CBPModelFolderBase final : public CQvBaseTreeField {
 public:
  CBPModelFolderBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseTreeField(std::move(binding)), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"BPMF_PARENT_ID"); }
  CBstr GetNameColumn() override { return CBstr(u"BPMF_NAME"); }
  // The connection's folder factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;

  HRESULT GetModelFactory(IDispatch** factory);
  HRESULT GetFolderFactory(IDispatch** factory);

  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

 private:
  const CRemApiLinkXPtr link_;
};
