#pragma once
// CCustomizationRBTQuestion: one assessment question (criterion) of the
// risk-based testing set-up with its weighted answers. Made only by the
// set-up (a load or one of its Add members). Its edits, and its answers',
// mark the set-up changed; they stay even when that fails.
//
// Its lock guards its own fields and its answer map; an answer's members
// are called with it let go, so the two locks never nest.
#include <map>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/rbt/rbt_answer.h"
#include "client/entities/customization/rbt/rbt_change_mark.h"
#include "client/idl/rbt.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class [[gnu::visibility("hidden")]] CCustomizationRBTQuestion : public CComObjectRootEx<CComMultiThreadModel>,
                                  public CComCoClass<CCustomizationRBTQuestion, &CLSID_CustomizationRBTQuestion>,
                                  public ISupportErrorInfoImpl<&IID_ICustomizationRBTQuestion>,
                                  public IDispatchImpl<ICustomizationRBTQuestion> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationRBTQuestion)
    QV_INTERFACE(ICustomizationRBTQuestion)
    QV_INTERFACE_AS(IDispatch, ICustomizationRBTQuestion)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  using Object = CComObject<CCustomizationRBTQuestion>;

  // A new question: a temporary ID, empty texts, order and risk kind 0, no
  // answers.
  static HRESULT Create(const qv::customization::rbt::ChangeMarkRef& mark, CComPtr<Object>& question);
  // A new question from its record, answers included (a repeated answer ID
  // keeps the first); an answer that fails ends the load with its error.
  // The risk kind is the record's, unchecked. Sends no notification.
  static HRESULT Load(const qv::customization::rbt::ChangeMarkRef& mark, const CFrec& record,
                      CComPtr<Object>& question);

  // 1, 2 or 3 is stored and marks the set-up; anything else: 5100 "The
  // specified RBQM Risk Kind does not exist.".
  HRESULT SetRiskKind(LONG kind);
  LONG AnswerCount() const;
  // The ID of an answer whose text another answer repeats (letter case
  // ignored), -1 when none does, 0 when there are no answers.
  LONG FindDuplicateAnswer() const;
  // The question's record with its answers' records (ascending ID).
  CBstr GetChanges() const;
  LONG Id() const;
  LONG Order() const;
  LONG RiskKind() const;
  CBstr Text() const;

  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Answers(IList** pVal) override;
  HRESULT get_AnswerByID(LONG ID, IDispatch** pVal) override;
  HRESULT AddAnswer(IDispatch** pVal) override;
  HRESULT DeleteAnswer(LONG ID) override;
  HRESULT get_QuestionText(BSTR* pVal) override;
  HRESULT put_QuestionText(BSTR newVal) override;
  HRESULT get_QuestionDescription(BSTR* pVal) override;
  HRESULT put_QuestionDescription(BSTR newVal) override;
  HRESULT get_QuestionOrder(LONG* pVal) override;
  HRESULT put_QuestionOrder(LONG newVal) override;

 private:
  using AnswerMap = std::map<LONG, CComPtr<CCustomizationRBTAnswer::Object>>;

  void Init(const qv::customization::rbt::ChangeMarkRef& mark);
  // The answers as they are now, ascending ID.
  std::vector<CComPtr<CCustomizationRBTAnswer::Object>> Answers() const;
  qv::customization::rbt::ChangeMarkRef Mark() const;
  HRESULT Fail(LONG code, UINT messageId) const;
  HRESULT FailCaught() const;

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "RBT question"};
  qv::customization::rbt::ChangeMarkRef mark_;
  AnswerMap answers_;
  LONG id_ = 0;
  CBstr text_;
  CBstr description_;
  LONG order_ = 0;
  LONG riskKind_ = 0;
};
