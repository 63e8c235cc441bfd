#pragma once
// The rows that hang under a flow row:
//   - CQvBaseBPIteration (BP_ITERATION, 26): one run of the row, at
//     BPI_ORDER (0 first), owned by the row (BPI_BPC_ID).
//   - CQvBaseBPIterationParam (BP_ITER_PARAM, 27): an iteration's value
//     (BPIP_VALUE) of a flow parameter (BPIP_BPP_ID), owned by the
//     iteration (BPIP_BPI_ID). A braced value keeps at most 255 characters
//     between its braces; a change needs the modify grant on flow rows too
//     (6100). A value made for a flow parameter not yet on the server reads
//     that parameter's id again once posted.
//   - CQvBaseBPParameter (BP_PARAM, 28): a component parameter's instance
//     in the row (BPP_PARAM_ID), input or output (BPP_IS_OUT "Y"), a
//     constant or a reference to an earlier row's output (BPP_TYPE
//     "REF_BPPARAM", BPP_REF_ID). A put of BPP_REF_ID sets BPP_TYPE first.
// Each keeps the row (and the parameter its other objects) it found once.
#include <memory>
#include <mutex>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/dependent_entity.h"
#include "client/idl/component_params.h"
#include "client/idl/flows.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

// What the three share: the owner's table as a value, the owning flow
// row found once.
class CFlowChildEntity : public CQvBaseDependentField {
 public:
  CFlowChildEntity(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, const char16_t* ownerIdColumn,
                   const char16_t* ownerTable);

  const CRemApiLinkXPtr& Link() const { return link_; }
  CBstr GetOwnerIdColumn() override { return CBstr(ownerIdColumn_); }
  bool GetOwnerTypeValue(CBstr& table) override;

  // The owning flow row (of an iteration or a flow parameter).
  HRESULT FlowRow(IDispatch* wrapper, IDispatch** row);

 protected:
  qv::locks::Mutex& CacheLock() { return cacheLock_; }
  // The owner: in this item's baseline or version when it is of one.
  HRESULT OwnerInContext(IDispatch* wrapper, IDispatch** owner);
  // The item of an id of the table from the connection's kept factory the
  // getter gives, in this item's baseline or version when it is of one.
  HRESULT ItemOf(HRESULT (CRemApiLinkXPtr::*factoryGetter)(IDispatch**), LONG id, const char16_t* table,
                 IDispatch** item);
  // The item the id column names, kept in cache once found: null (S_FALSE)
  // for an id below 1.
  template <class I>
  HRESULT CachedItemOf(CComPtr<I>& cache, const char16_t* idColumn,
                       HRESULT (CRemApiLinkXPtr::*factoryGetter)(IDispatch**), const char16_t* table,
                       IDispatch** item) {
    if (!item) return E_POINTER;
    *item = nullptr;
    {
      const std::lock_guard guard(cacheLock_);
      if (cache) return cache->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(item));
    }
    LONG id = 0;
    HRESULT hr = GetFieldLong(CBstr(idColumn), &id);
    if (FAILED(hr)) return hr;
    if (id < 1) return S_FALSE;
    CComPtr<IDispatch> found;
    if (FAILED(hr = ItemOf(factoryGetter, id, table, &found)) || !found) return FAILED(hr) ? hr : E_FAIL;
    CComPtr<I> typed;
    if (FAILED(hr = found->QueryInterface(I::kIid, reinterpret_cast<void**>(&typed)))) return hr;
    {
      const std::lock_guard guard(cacheLock_);
      if (!cache) cache = typed;
    }
    *item = found.Detach();
    return S_OK;
  }

 private:
  const CRemApiLinkXPtr link_;
  const char16_t* const ownerIdColumn_;
  const char16_t* const ownerTable_;
  qv::locks::Mutex cacheLock_{qv::locks::Rank::kLeaf, "flow child caches"};
  CComPtr<IBPComponent> row_;
};

class CQvBaseBPIteration final : public CFlowChildEntity {
 public:
  CQvBaseBPIteration(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CFlowChildEntity(std::move(binding), std::move(link), u"BPI_BPC_ID", u"BPTEST_TO_COMPONENTS") {}
};

class CQvBaseBPIterationParam final : public CFlowChildEntity {
 public:
  CQvBaseBPIterationParam(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CFlowChildEntity(std::move(binding), std::move(link), u"BPIP_BPI_ID", u"BP_ITERATION") {}

  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  // The flow parameter of BPIP_BPP_ID: null (S_FALSE) for none.
  HRESULT Parameter(IDispatch** param);

 protected:
  HRESULT PreparePostUnlocked() override;
  HRESULT OnPostAnswer(const CBstr& answer) override;

 private:
  // Under the entity's lock: BPIP_BPP_ID named an unposted parameter when
  // the post was sent.
  bool parameterWasNew_ = false;
  CComPtr<IBPParam> parameter_;
};

class CQvBaseBPParameter final : public CFlowChildEntity {
 public:
  CQvBaseBPParameter(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CFlowChildEntity(std::move(binding), std::move(link), u"BPP_BPC_ID", u"BPTEST_TO_COMPONENTS") {}

  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // 1 for "REF_BPPARAM" in any case, else 0; a failed read is the call's.
  HRESULT Type(LONG& type);
  // 1 for BPP_IS_OUT "Y" in any case, else 0.
  HRESULT IsOutput(LONG& isOut);
  // The referenced output: E_FAIL and none for a constant or no id; 5100
  // when the id names no flow parameter.
  HRESULT Reference(IDispatch** param);
  // An output refuses (5100); a flow parameter makes this one refer to it,
  // anything else (or null) makes it a constant.
  HRESULT SetReference(IDispatch* param, IDispatch* wrapper);
  // The component parameter of BPP_PARAM_ID: null (S_FALSE) for none.
  HRESULT ComponentParam(IDispatch** param);

 private:
  CComPtr<IBPParam> reference_;
  CComPtr<IComponentParam> componentParam_;
};
