/*
 * Implements one weighted answer: its making, its record for the commit text and its client
 * properties. Create draws a temporary ID, and Load builds on Create and overwrites the new fields
 * from a record. Property setters store under the answer's own lock, let it go and only then mark
 * the set-up changed through the weak mark. Client calls turn exceptions into error results, so
 * none crosses the COM boundary.
 */
#include "client/entities/customization/rbt/rbt_answer.h"

#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/rbt/rbt_temp_ids.h"

using qv::customization::rbt::ChangeMarkRef;

HRESULT CCustomizationRBTAnswer::Create(const ChangeMarkRef& mark, CComPtr<Object>& answer) {
  Object* made = nullptr;
  const HRESULT hr = Object::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // The smart pointer takes its reference before Init runs, so the object is released properly
  // should Init throw.
  answer = made;
  made->Init(mark);
  return S_OK;
}

HRESULT CCustomizationRBTAnswer::Load(const ChangeMarkRef& mark, const CFrec& record, CComPtr<Object>& answer) {
  if (const HRESULT hr = Create(mark, answer); FAILED(hr)) return hr;
  // Taken only after Create, whose Init locks the same mutex. The temporary ID drawn there is
  // replaced here.
  const std::lock_guard guard(answer->lock_);
  answer->id_ = record.GetLong(u"RBT_ANSWER_ID");
  answer->text_ = record.Get(u"RBT_ANSWER_TEXT");
  answer->weight_ = record.GetLong(u"RBT_ANSWER_WEIGHT");
  return S_OK;
}

void CCustomizationRBTAnswer::Init(const ChangeMarkRef& mark) {
  const LONG id = qv::customization::rbt::NextAnswerId();
  const std::lock_guard guard(lock_);
  mark_ = mark;
  id_ = id;
  text_ = CBstr();
  weight_ = 0;
}

LONG CCustomizationRBTAnswer::Id() const {
  const std::lock_guard guard(lock_);
  return id_;
}

CBstr CCustomizationRBTAnswer::Text() const {
  const std::lock_guard guard(lock_);
  return text_;
}

CBstr CCustomizationRBTAnswer::GetChanges() const {
  CFrec record;
  // One lock spans all three fields, so the record never mixes values from before and after an
  // edit.
  const std::lock_guard guard(lock_);
  record.AddLong(u"RBT_ANSWER_ID", id_);
  record.Add(u"RBT_ANSWER_TEXT", text_);
  record.AddLong(u"RBT_ANSWER_WEIGHT", weight_);
  return record.WriteText();
}

HRESULT CCustomizationRBTAnswer::FailCaught() const {
  return qv::customization::CaughtError(CLSID_CustomizationRBTAnswer, IID_ICustomizationRBTAnswer);
}

HRESULT CCustomizationRBTAnswer::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    *pVal = Id();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTAnswer::get_AnswerText(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    return TextOut(Text(), pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTAnswer::put_AnswerText(BSTR newVal) {
  try {
    // The mark is copied with the lock held and used with it released, because a failing
    // MarkChanged raises an error, which takes leaf locks.
    ChangeMarkRef mark;
    {
      const std::lock_guard guard(lock_);
      text_ = CBstr(newVal);
      mark = mark_;
    }
    return qv::customization::rbt::MarkChanged(mark);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTAnswer::get_AnswerWeight(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    const std::lock_guard guard(lock_);
    *pVal = weight_;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTAnswer::put_AnswerWeight(LONG newVal) {
  try {
    ChangeMarkRef mark;
    {
      const std::lock_guard guard(lock_);
      weight_ = newVal;
      mark = mark_;
    }
    return qv::customization::rbt::MarkChanged(mark);
  } catch (...) {
    return FailCaught();
  }
}
