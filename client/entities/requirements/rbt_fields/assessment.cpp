/*
 * Turns a requirement's answers text into three maps from question to answer and back, and rates a
 * kind by the weights of its answers. GetAnswer, PutAnswer and Assess first run the inherited
 * Load, which gets the set-up through BeforeLoad, empties the maps and refills them through Parse
 * or LoadDefaults. PutAnswer then saves through ToText, while Assess writes a separate column and
 * leaves the answers text alone. The kind indexes the key names, the column names and the maps
 * alike, so all of them must keep the enum's order.
 */
#include "client/entities/requirements/rbt_fields/assessment.h"

#include "client/core/records/frec.h"
#include "client/entities/requirements/rbt_records/must_record.h"

namespace qv::requirements {
namespace {

constexpr const char16_t* kKeys[] = {u"RBT_REQ_ANSWERS_BI", u"RBT_REQ_ANSWERS_FP", u"RBT_REQ_ANSWERS_FC"};
constexpr const char16_t* kAssessed[] = {u"RQ_RBT_BSNS_IMPACT", u"RQ_RBT_FAIL_PROB", u"RQ_RBT_FUNC_CMPLX"};

// The face is emptied first, so a failure leaves no earlier pointer in it. A null object is a
// failure here, because a look-up can succeed and still hand back nothing.
template <class Face>
HRESULT As(IDispatch* object, CComPtr<Face>& face) {
  face = CComPtr<Face>();
  if (!object) return E_FAIL;
  return object->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
}

}  // namespace

CRBTAssessmentData::CRBTAssessmentData(IFrecFieldOwner& owner) : CFrecField(u"RQ_RBT_ASSESSMENT_DATA", owner) {}

const char16_t* CRBTAssessmentData::AssessedColumn(RbtKind kind) { return kAssessed[kind]; }

void CRBTAssessmentData::Clear() {
  for (auto& answers : answers_) answers.clear();
}

HRESULT CRBTAssessmentData::BeforeLoad() {
  // The set-up is fetched once and kept; later loads reuse the same object.
  if (rbt_) return S_OK;
  const HRESULT hr = Owner().CustomizationRbt(rbt_);
  if (FAILED(hr)) return hr;
  // Success without an object becomes a failure, since Question and Assess use rbt_ without
  // testing it.
  return rbt_ ? S_OK : E_FAIL;
}

// Load has already called Clear, so the default is three empty maps and only the assessed columns
// are left to empty.
HRESULT CRBTAssessmentData::LoadDefaults() {
  // Read, not changed: an assessment nobody made leaves the requirement
  // as the server has it, so a post after a read sends nothing.
  for (const char16_t* column : kAssessed) Owner().SetColumnAsLoaded(CBstr(column), CBstr());
  return S_OK;
}

HRESULT CRBTAssessmentData::Question(RbtKind kind, LONG id, CComPtr<ICustomizationRBTQuestion>& question) {
  CComPtr<IDispatch> object;
  // Stays the result when the kind matches no case.
  HRESULT hr = E_FAIL;
  switch (kind) {
    case kBusinessImpact:
      hr = rbt_->get_BIQuestionByID(id, &object);
      break;
    case kFailureProbability:
      hr = rbt_->get_FPQuestionByID(id, &object);
      break;
    case kFunctionalComplexity:
      hr = rbt_->get_FCQuestionByID(id, &object);
      break;
  }
  if (FAILED(hr)) return hr;
  return As(object.get(), question);
}

HRESULT CRBTAssessmentData::Answer(ICustomizationRBTQuestion& question, LONG id,
                                   CComPtr<ICustomizationRBTAnswer>& answer) {
  CComPtr<IDispatch> object;
  const HRESULT hr = question.get_AnswerByID(id, &object);
  if (FAILED(hr)) return hr;
  return As(object.get(), answer);
}

HRESULT CRBTAssessmentData::Parse(const CBstr& text) {
  CFrec record;
  // Load sends an empty text to LoadDefaults, so a text without a record is an error here; the
  // load fails and Save then refuses to write.
  if (!qv::rbt::ReadFirstRecord(text, record)) return E_FAIL;
  for (int kind = 0; kind < 3; ++kind) {
    CFrec pairs(record.Get(kKeys[kind]));
    int read = 0;
    // Anything but 1 ends the loop, and a negative result is told apart after it. Pairs read
    // before the error stay in the map until the next load clears it.
    while ((read = pairs.ReadRecord()) == 1) {
      const LONG question = pairs.GetLong(u"Q");
      const LONG answer = pairs.GetLong(u"A");
      CComPtr<ICustomizationRBTQuestion> asked;
      CComPtr<ICustomizationRBTAnswer> chosen;
      // A stale pair must stay out: Assess compares the map's size with the number of questions,
      // so it would pass for an answer to an open one.
      if (FAILED(Question(static_cast<RbtKind>(kind), question, asked)) || !asked ||
          FAILED(Answer(*asked, answer, chosen)) || !chosen) {
        continue;
      }
      // If a question occurs twice, the later pair wins.
      answers_[kind][question] = answer;
    }
    if (read < 0) return E_FAIL;
  }
  return S_OK;
}

HRESULT CRBTAssessmentData::ToText(CBstr& text) {
  CFrec record;
  for (int kind = 0; kind < 3; ++kind) {
    CFrec pairs;
    // The map runs by ascending ID, so the same answers give the same text in whatever order they
    // were put.
    for (const auto& [question, answer] : answers_[kind]) {
      pairs.AddLong(u"Q", question);
      pairs.AddLong(u"A", answer);
      pairs.EndRecord();
    }
    record.Add(kKeys[kind], pairs.GetText());
  }
  text = record.WriteText();
  return S_OK;
}

HRESULT CRBTAssessmentData::GetAnswer(RbtKind kind, LONG question, LONG& answer) {
  answer = -1;
  HRESULT hr = Load();
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationRBTQuestion> asked;
  // Looked up before the map, so an unknown question gives the set-up's failure and not the
  // S_FALSE of an unanswered one.
  if (FAILED(hr = Question(kind, question, asked))) return hr;
  const auto found = answers_[kind].find(question);
  if (found == answers_[kind].end()) return S_FALSE;
  answer = found->second;
  return S_OK;
}

HRESULT CRBTAssessmentData::PutAnswer(RbtKind kind, LONG question, LONG answer) {
  HRESULT hr = Load();
  if (FAILED(hr)) return hr;
  // Removal needs neither look-up. For a question without an answer the erase below does nothing,
  // and the save still runs.
  if (answer != -1) {
    CComPtr<ICustomizationRBTQuestion> asked;
    if (FAILED(hr = Question(kind, question, asked))) return hr;
    CComPtr<ICustomizationRBTAnswer> chosen;
    if (FAILED(hr = Answer(*asked, answer, chosen))) return hr;
  }
  // The answers kept change only once the column took them: a refused
  // save must leave nothing a later save would send.
  std::map<LONG, LONG> kept = answers_[kind];
  if (answer == -1) {
    answers_[kind].erase(question);
  } else {
    answers_[kind][question] = answer;
  }
  if (FAILED(hr = Save())) answers_[kind].swap(kept);
  return hr;
}

HRESULT CRBTAssessmentData::Assess(RbtKind kind) {
  HRESULT hr = Load();
  if (FAILED(hr)) return hr;
  CComPtr<IList> questions;
  switch (kind) {
    case kBusinessImpact:
      hr = rbt_->get_BIQuestions(&questions);
      break;
    case kFailureProbability:
      hr = rbt_->get_FPQuestions(&questions);
      break;
    case kFunctionalComplexity:
      hr = rbt_->get_FCQuestions(&questions);
      break;
  }
  if (FAILED(hr)) return hr;
  LONG count = 0;
  // A null list leaves the count at 0; no answer is then required and the level comes from a
  // weight of 0.
  if (questions && FAILED(hr = questions->get_Count(&count))) return hr;
  const CBstr column(kAssessed[kind]);
  // With 5 questions and 4 answers, 4 < 5 empties the column. Parse and PutAnswer admit only pairs
  // the set-up knows, which is what lets the two sizes be compared.
  if (static_cast<LONG>(answers_[kind].size()) < count) {
    hr = Owner().WriteColumn(column, CBstr());
    return FAILED(hr) ? hr : S_FALSE;
  }
  // Answers weighing 1, 3 and 2 give 6; the set-up turns that sum into a level and the level into
  // the name stored below.
  LONG weight = 0;
  for (const auto& [question, answer] : answers_[kind]) {
    CComPtr<ICustomizationRBTQuestion> asked;
    CComPtr<ICustomizationRBTAnswer> chosen;
    if (FAILED(hr = Question(kind, question, asked)) || FAILED(hr = Answer(*asked, answer, chosen))) return hr;
    LONG one = 0;
    if (FAILED(hr = chosen->get_AnswerWeight(&one))) return hr;
    weight += one;
  }
  LONG level = 0;
  BSTR name = nullptr;
  switch (kind) {
    case kBusinessImpact:
      if (SUCCEEDED(hr = rbt_->CalcBILevelByAnswersWeight(weight, &level))) hr = rbt_->TranslateBILevel(level, &name);
      break;
    case kFailureProbability:
      if (SUCCEEDED(hr = rbt_->CalcFPLevelByAnswersWeight(weight, &level))) hr = rbt_->TranslateFPLevel(level, &name);
      break;
    case kFunctionalComplexity:
      if (SUCCEEDED(hr = rbt_->CalcFCLevelByAnswersWeight(weight, &level))) hr = rbt_->TranslateFCLevel(level, &name);
      break;
  }
  const CBstr text(name, false);
  if (FAILED(hr)) return hr;
  return Owner().WriteColumn(column, text);
}

}  // namespace qv::requirements
