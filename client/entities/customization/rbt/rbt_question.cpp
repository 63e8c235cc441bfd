/*
 * Implements an assessment question and the map of answers it owns, from loading its record to
 * writing it back for the commit. Load and GetChanges mirror each other: the answers' records
 * travel as one text inside a field of the question's record. Methods that need the answers'
 * contents work on a snapshot of references, so no answer is called under the question's lock.
 * Edits follow one order: change the fields or the map under the lock, let it go, then mark the
 * set-up changed. Loading leaves the mark alone.
 */
#include "client/entities/customization/rbt/rbt_question.h"

#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/rbt/rbt_list_order.h"
#include "client/entities/customization/rbt/rbt_temp_ids.h"
#include "platform/text/case.h"

using qv::customization::rbt::ChangeMarkRef;
using qv::customization::rbt::MarkChanged;

namespace {

// The code of each error raised through Fail here; the message ID tells the cases apart.
constexpr LONG kInvalidParam = 5100;
constexpr UINT kNoSuchAnswer = 466;
constexpr UINT kNoSuchRiskKind = 470;

}  // namespace

HRESULT CCustomizationRBTQuestion::Create(const ChangeMarkRef& mark, CComPtr<Object>& question) {
  Object* made = nullptr;
  const HRESULT hr = Object::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // Holding a reference before Init means an exception there still frees the object.
  question = made;
  made->Init(mark);
  return S_OK;
}

void CCustomizationRBTQuestion::Init(const ChangeMarkRef& mark) {
  const LONG id = qv::customization::rbt::NextQuestionId();
  // Declared before the guard, so it is destroyed after the lock is let go: answers swapped into
  // it are released outside the lock.
  AnswerMap dropped;
  const std::lock_guard guard(lock_);
  mark_ = mark;
  id_ = id;
  text_ = CBstr();
  description_ = CBstr();
  order_ = 0;
  riskKind_ = 0;
  dropped.swap(answers_);
}

HRESULT CCustomizationRBTQuestion::Load(const ChangeMarkRef& mark, const CFrec& record, CComPtr<Object>& question) {
  if (const HRESULT hr = Create(mark, question); FAILED(hr)) return hr;
  Object& made = *question;
  {
    // Scoped to the question's own fields, because the answers loaded below take their own locks.
    const std::lock_guard guard(made.lock_);
    made.id_ = record.GetLong(u"RBT_QUESTION_ID");
    made.text_ = record.Get(u"RBT_QUESTION_TEXT");
    made.description_ = record.Get(u"RBT_QUESTION_DESCR");
    made.order_ = record.GetLong(u"RBT_QUESTION_ORDER");
    made.riskKind_ = record.GetLong(u"RBT_QUESTION_RISK_KIND");
  }
  // The field's text is itself a run of records, one per answer, so a second reader walks it. An
  // empty run leaves the question without answers.
  CFrec answers(record.Get(u"RBT_QUESTION_ANSWERS"));
  while (answers.ReadRecord() == 1) {
    CComPtr<CCustomizationRBTAnswer::Object> answer;
    // On this return the caller's pointer already holds the question with the answers read so far,
    // so callers must go by the result, not by the pointer.
    if (const HRESULT hr = CCustomizationRBTAnswer::Load(mark, answers, answer); FAILED(hr)) return hr;
    // Asked before the question's lock is taken: the two never nest.
    const LONG id = answer->Id();
    const std::lock_guard guard(made.lock_);
    made.answers_.try_emplace(id, std::move(answer));
  }
  return S_OK;
}

// Hands out a copy so that MarkChanged can run without the question's lock, which raising its
// error requires.
ChangeMarkRef CCustomizationRBTQuestion::Mark() const {
  const std::lock_guard guard(lock_);
  return mark_;
}

HRESULT CCustomizationRBTQuestion::SetRiskKind(LONG kind) {
  // Checked before anything is stored, so a bad kind leaves both the old kind and the mark as they
  // were.
  if (kind < 1 || kind > 3) return Fail(kInvalidParam, kNoSuchRiskKind);
  {
    const std::lock_guard guard(lock_);
    riskKind_ = kind;
  }
  return MarkChanged(Mark());
}

LONG CCustomizationRBTQuestion::AnswerCount() const {
  const std::lock_guard guard(lock_);
  return static_cast<LONG>(answers_.size());
}

// The copied references keep each answer alive even if it is deleted from the map meanwhile. The
// map's order makes the result ascend by ID, which get_Answers relies on for equal weights.
std::vector<CComPtr<CCustomizationRBTAnswer::Object>> CCustomizationRBTQuestion::Answers() const {
  std::vector<CComPtr<CCustomizationRBTAnswer::Object>> answers;
  const std::lock_guard guard(lock_);
  for (const auto& [id, answer] : answers_) answers.push_back(answer);
  return answers;
}

LONG CCustomizationRBTQuestion::FindDuplicateAnswer() const {
  const auto answers = Answers();
  if (answers.empty()) return 0;
  std::vector<CBstr> texts;
  // Texts are copied once up front, so the pairwise comparison works on fixed values and takes no
  // answer's lock.
  for (const auto& answer : answers) texts.push_back(answer->Text());
  for (std::size_t a = 0; a < answers.size(); ++a) {
    for (std::size_t other = 0; other < answers.size(); ++other) {
      // An answer never repeats itself, whatever its ID.
      if (other == a) continue;
      // The ID returned is that of the match, not of the answer being compared. With texts "Low"
      // (ID 4), "High" (ID 7) and "low" (ID 9), the first pass meets index 2 and returns 9.
      if (qv::text::CompareNoCase(texts[a].View(), texts[other].View()) == 0) return answers[other]->Id();
    }
  }
  return -1;
}

CBstr CCustomizationRBTQuestion::GetChanges() const {
  std::u16string answers;
  // Done before the question's lock is taken, since each answer locks itself while writing its
  // record. The records are joined without a separator, the form Load reads back.
  for (const auto& answer : Answers()) answers += answer->GetChanges().Str();
  CFrec record;
  const std::lock_guard guard(lock_);
  record.AddLong(u"RBT_QUESTION_ID", id_);
  record.Add(u"RBT_QUESTION_TEXT", text_);
  record.Add(u"RBT_QUESTION_DESCR", description_);
  record.AddLong(u"RBT_QUESTION_RISK_KIND", riskKind_);
  record.AddLong(u"RBT_QUESTION_ORDER", order_);
  record.Add(u"RBT_QUESTION_ANSWERS", answers);
  return record.WriteText();
}

LONG CCustomizationRBTQuestion::Id() const {
  const std::lock_guard guard(lock_);
  return id_;
}

LONG CCustomizationRBTQuestion::Order() const {
  const std::lock_guard guard(lock_);
  return order_;
}

LONG CCustomizationRBTQuestion::RiskKind() const {
  const std::lock_guard guard(lock_);
  return riskKind_;
}

CBstr CCustomizationRBTQuestion::Text() const {
  const std::lock_guard guard(lock_);
  return text_;
}

HRESULT CCustomizationRBTQuestion::Fail(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, CLSID_CustomizationRBTQuestion, IID_ICustomizationRBTQuestion);
}

HRESULT CCustomizationRBTQuestion::FailCaught() const {
  return qv::customization::CaughtError(CLSID_CustomizationRBTQuestion, IID_ICustomizationRBTQuestion);
}

HRESULT CCustomizationRBTQuestion::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    *pVal = Id();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTQuestion::get_Answers(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const auto answers = Answers();
    std::vector<LONG> weights;
    for (const auto& answer : answers) {
      // Weights are read once before sorting, so an edit made meanwhile cannot change the
      // comparisons halfway.
      LONG weight = 0;
      answer->get_AnswerWeight(&weight);
      weights.push_back(weight);
    }
    // Descending weight; equal weights keep ascending ID.
    const auto order =
        qv::customization::rbt::InsertionOrder(weights, [](LONG own, LONG placed) { return placed < own; });
    // These are borrowed pointers; the snapshot in answers holds the references until the list is
    // made.
    std::vector<IDispatch*> objects;
    for (const std::size_t i : order) objects.push_back(answers[i].get());
    return qv::customization::rbt::MakeObjectList(objects, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTQuestion::get_AnswerByID(LONG ID, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    // Taking a reference under the lock keeps the answer alive through QueryInterface, even if
    // another thread deletes it from the map in between.
    CComPtr<CCustomizationRBTAnswer::Object> answer;
    {
      const std::lock_guard guard(lock_);
      const auto found = answers_.find(ID);
      if (found != answers_.end()) answer = found->second;
    }
    // Errors are raised with the lock let go: raising takes leaf locks.
    if (!answer) return Fail(kInvalidParam, kNoSuchAnswer);
    return answer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTQuestion::AddAnswer(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    ChangeMarkRef mark = Mark();
    CComPtr<CCustomizationRBTAnswer::Object> answer;
    if (const HRESULT hr = CCustomizationRBTAnswer::Create(mark, answer); FAILED(hr)) return hr;
    // Asked before the answer joins the map, so a failure here leaves the question as it was.
    if (const HRESULT hr = answer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal)); FAILED(hr)) {
      return hr;
    }
    // Read before the question's lock is taken, because Id locks the answer.
    const LONG id = answer->Id();
    {
      const std::lock_guard guard(lock_);
      answers_.try_emplace(id, answer);
    }
    return MarkChanged(mark);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTQuestion::DeleteAnswer(LONG ID) {
  try {
    // Lives outside the locked block, so the map's reference is released after the lock is let go.
    // It also tells whether the ID was found. An answer that a client still holds survives its
    // removal, and its edits go on marking the set-up.
    CComPtr<CCustomizationRBTAnswer::Object> dropped;
    {
      const std::lock_guard guard(lock_);
      const auto found = answers_.find(ID);
      if (found != answers_.end()) {
        dropped = std::move(found->second);
        answers_.erase(found);
      }
    }
    if (!dropped) return Fail(kInvalidParam, kNoSuchAnswer);
    return MarkChanged(Mark());
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTQuestion::get_QuestionText(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    return TextOut(Text(), pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTQuestion::put_QuestionText(BSTR newVal) {
  try {
    {
      const std::lock_guard guard(lock_);
      text_ = CBstr(newVal);
    }
    // Runs after the block above has released the lock; Mark takes the same lock again, so calling
    // it inside would lock twice.
    return MarkChanged(Mark());
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTQuestion::get_QuestionDescription(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    // Copied out under the lock so that TextOut runs without it.
    CBstr description;
    {
      const std::lock_guard guard(lock_);
      description = description_;
    }
    return TextOut(description, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTQuestion::put_QuestionDescription(BSTR newVal) {
  try {
    {
      const std::lock_guard guard(lock_);
      description_ = CBstr(newVal);
    }
    return MarkChanged(Mark());
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTQuestion::get_QuestionOrder(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    *pVal = Order();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBTQuestion::put_QuestionOrder(LONG newVal) {
  try {
    {
      const std::lock_guard guard(lock_);
      // Only the number is stored: nothing is rearranged here, and neither range nor uniqueness is
      // checked.
      order_ = newVal;
    }
    return MarkChanged(Mark());
  } catch (...) {
    return FailCaught();
  }
}
