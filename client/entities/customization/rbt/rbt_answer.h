#pragma once
// CCustomizationRBTAnswer: one weighted answer of an assessment question.
// Made only by its question (a load or AddAnswer). Its edits mark the
// set-up changed; they stay even when that fails.
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/rbt/rbt_change_mark.h"
#include "client/idl/rbt.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class [[gnu::visibility("hidden")]] CCustomizationRBTAnswer : public CComObjectRootEx<CComMultiThreadModel>,
                                public CComCoClass<CCustomizationRBTAnswer, &CLSID_CustomizationRBTAnswer>,
                                public ISupportErrorInfoImpl<&IID_ICustomizationRBTAnswer>,
                                public IDispatchImpl<ICustomizationRBTAnswer> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationRBTAnswer)
    QV_INTERFACE(ICustomizationRBTAnswer)
    QV_INTERFACE_AS(IDispatch, ICustomizationRBTAnswer)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  using Object = CComObject<CCustomizationRBTAnswer>;

  // A new answer: a temporary ID, empty text, weight 0.
  static HRESULT Create(const qv::customization::rbt::ChangeMarkRef& mark, CComPtr<Object>& answer);
  // A new answer with the record's ID, text and weight.
  static HRESULT Load(const qv::customization::rbt::ChangeMarkRef& mark, const CFrec& record, CComPtr<Object>& answer);

  LONG Id() const;
  CBstr Text() const;
  // The answer's record: RBT_ANSWER_ID, RBT_ANSWER_TEXT, RBT_ANSWER_WEIGHT.
  CBstr GetChanges() const;

  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_AnswerText(BSTR* pVal) override;
  HRESULT put_AnswerText(BSTR newVal) override;
  HRESULT get_AnswerWeight(LONG* pVal) override;
  HRESULT put_AnswerWeight(LONG newVal) override;

 private:
  void Init(const qv::customization::rbt::ChangeMarkRef& mark);
  HRESULT FailCaught() const;

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "RBT answer"};
  qv::customization::rbt::ChangeMarkRef mark_;
  LONG id_ = 0;
  CBstr text_;
  LONG weight_ = 0;
};
