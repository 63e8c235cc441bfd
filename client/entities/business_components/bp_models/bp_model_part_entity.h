#pragma once
// CQvBaseBPModelPath (BPM_PATHS, 71) and CQvBaseBPModelElement
// (BPM_ELEMENTS, 74): the paths and elements of a model, each under its
// model (the parent column) and named by a column of its own. Neither is
// locked by itself: locking one asks its model to lock (14), unlocking and
// posting one ask it to unlock (15), and one is locked when its model is.
// Their alerts come with their fields (ALERT_DATA).
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/framework/key_entities/child_entity.h"
#include "platform/locks/ranked.h"

class CBPModelPartBase : public CQvBaseChildField, public qv::alerts::CBaseAlertAndFollowUpManager {
 public:
  struct Columns {
    const char16_t* table;
    const char16_t* parent;
    const char16_t* name;
    const char16_t* representative;
  };

  CBPModelPartBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, const Columns& columns)
      : CQvBaseChildField(std::move(binding)), link_(std::move(link)), columns_(columns) {}

  const char16_t* RepReqColumn() const { return columns_.representative; }

  CBstr GetOwnerIdColumn() override { return CBstr(columns_.parent); }
  CBstr GetNameColumn() override { return CBstr(columns_.name); }
  // The connection's model factory.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;

  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  // Whether the model the parent column names is locked.
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  bool LocksOwnRowOnChange() const override { return false; }
  // The first change of a posted part asks its model to lock first.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // A refresh reads the alerts again on their next use.
  HRESULT RefreshWithAlerts();

 protected:
  HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link) override;
  // Keeps the answer of the post for the model's unlock request.
  HRESULT OnPostAnswer(const CBstr& answer) override;
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  const CRemApiLinkXPtr link_;
  const Columns columns_;
  qv::locks::Mutex answerLock_{qv::locks::Rank::kLeaf, "bp model part post answer"};
  CBstr postAnswer_;
};

class CQvBaseBPModelPath final : public CBPModelPartBase {
 public:
  CQvBaseBPModelPath(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CBPModelPartBase(std::move(binding), std::move(link),
                         {u"BPM_PATHS", u"BPMP_PARENT_ID", u"BPMP_NAME", u"BPMP_REP_REQ_ID"}) {}
};

class CQvBaseBPModelElement final : public CBPModelPartBase {
 public:
  CQvBaseBPModelElement(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CBPModelPartBase(std::move(binding), std::move(link),
                         {u"BPM_ELEMENTS", u"BPME_PARENT_ID", u"BPME_NAME", u"BPME_REP_REQ_ID"}) {}
};
