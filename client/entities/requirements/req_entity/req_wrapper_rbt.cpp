// The risk-based testing members of the requirement's automation object:
// the analysis of a parent requirement with its testing policy, and the
// assessment answers of a single requirement. Each hands the call to the
// requirement, which keeps the records.
#include "client/entities/requirements/req_entity/req_wrapper.h"

namespace qv::requirements {
namespace {

// One member: its trace, the out slot cleared (null: E_POINTER), the
// call when the requirement is attached.
template <class Out, class Call>
HRESULT Member(CReq& self, const char* member, Out* out, Call call) {
  // The record is a named local, so it lives until the call has returned; refused calls are traced
  // too.
  const CLogRecord trace = WrapperTrace(member, &self);
  // This test comes before the clearing because the clearing writes through the pointer. A null
  // slot therefore gives E_POINTER even when no requirement is attached.
  if (!out) return E_POINTER;
  *out = Out{};
  // By now the slot holds its zero value, so a caller of a detached object reads 0, a null pointer
  // or VARIANT_FALSE beside kNotAttached.
  if (!self.InnerEntity()) return CReq::kNotAttached;
  // The requirement gets a reference to the caller's own slot, with no copy between, unless the
  // lambda puts a local in front of it.
  return call(*self.InnerEntity(), *out);
}

// The counterpart of Member for setters and commands, which have no out slot: the status is their
// whole answer. Lambdas here and in Member may capture by reference, because they run before the
// helper returns.
template <class Call>
HRESULT Action(CReq& self, const char* member, Call call) {
  const CLogRecord trace = WrapperTrace(member, &self);
  if (!self.InnerEntity()) return CReq::kNotAttached;
  return call(*self.InnerEntity());
}

// Automation's true is -1, not 1, so the bool is mapped by hand. On a failed status the slot is
// left alone and keeps the VARIANT_FALSE that Member put there.
HRESULT AsFlag(HRESULT hr, bool value, VARIANT_BOOL& out) {
  if (SUCCEEDED(hr)) out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

// Shared body of the getters that read one number of the analysis result. The enumerator selects
// the number, while the member name goes only to the trace, so a new getter must set both.
HRESULT Result(CReq& self, const char* member, CRBTAnalysisResultData::Value value, LONG* pVal) {
  return Member(self, member, pVal, [&](CQvBaseReq& req, LONG& out) { return req.AnalysisResultValue(value, out); });
}

}  // namespace

// Only a status comes back. The figures are read afterwards through the get_AnalysisResult
// members, each of which is a separate call.
HRESULT CReq::AnalyzeButDontSave() {
  return Action(*this, "AnalyzeButDontSave", [](CQvBaseReq& req) { return req.AnalyzeButDontSave(); });
}

// A separate call on the requirement, not the unsaved analysis followed by a save made here.
HRESULT CReq::AnalyzeAndSave() {
  return Action(*this, "AnalyzeAndSave", [](CQvBaseReq& req) { return req.AnalyzeAndSave(); });
}

// The trace text keeps this member's spelling, which differs from the requirement's method; a
// search has to try both.
HRESULT CReq::ApplyPolicyOnResultMatix(VARIANT_BOOL* pAnalyzed) {
  return Member(*this, "ApplyPolicyOnResultMatix", pAnalyzed, [](CQvBaseReq& req, VARIANT_BOOL& out) {
    bool analyzed = false;
    return AsFlag(req.ApplyPolicyOnResultMatrix(analyzed), analyzed, out);
  });
}

// A cell is addressed by risk level first and FC level second. Both are LONG, so swapping them
// would compile without a warning. Neither is range-checked here; the requirement's status is
// returned as it is.
HRESULT CReq::get_TestingPolicyMatrix(LONG RiskLevel, LONG FCLevel, LONG* pVal) {
  return Member(*this, "get_TestingPolicyMatrix", pVal,
                [&](CQvBaseReq& req, LONG& out) { return req.GetTestingPolicyMatrix(RiskLevel, FCLevel, out); });
}

// Takes the same key order as the getter, with the new value last.
HRESULT CReq::put_TestingPolicyMatrix(LONG RiskLevel, LONG FCLevel, LONG newVal) {
  return Action(*this, "put_TestingPolicyMatrix",
                [&](CQvBaseReq& req) { return req.PutTestingPolicyMatrix(RiskLevel, FCLevel, newVal); });
}

// Keyed by one testing level, which is passed on unchecked, as is the value in the setter.
HRESULT CReq::get_TestingLevelPercentage(LONG TestingLevel, LONG* pVal) {
  return Member(*this, "get_TestingLevelPercentage", pVal,
                [&](CQvBaseReq& req, LONG& out) { return req.GetTestingLevelPercentage(TestingLevel, out); });
}

HRESULT CReq::put_TestingLevelPercentage(LONG TestingLevel, LONG newVal) {
  return Action(*this, "put_TestingLevelPercentage",
                [&](CQvBaseReq& req) { return req.PutTestingLevelPercentage(TestingLevel, newVal); });
}

HRESULT CReq::get_AvailableTimeInHours(LONG* pVal) {
  return Member(*this, "get_AvailableTimeInHours", pVal,
                [](CQvBaseReq& req, LONG& out) { return req.GetAvailableTimeInHours(out); });
}

HRESULT CReq::put_AvailableTimeInHours(LONG newVal) {
  return Action(*this, "put_AvailableTimeInHours",
                [&](CQvBaseReq& req) { return req.PutAvailableTimeInHours(newVal); });
}

HRESULT CReq::get_AnalysisFilter(BSTR* pVal) {
  return Member(*this, "get_AnalysisFilter", pVal, [](CQvBaseReq& req, BSTR& out) {
    // The text is fetched into a local first, because the requirement fills a CBstr and not a raw
    // BSTR.
    CBstr filter;
    const HRESULT hr = req.GetAnalysisFilter(filter);
    // The local ends with the lambda, so the caller is given a string of its own and, by COM's
    // rule for out strings, frees it. After a failure the slot stays null.
    if (SUCCEEDED(hr)) out = filter.AllocSysString();
    return hr;
  });
}

HRESULT CReq::put_AnalysisFilter(BSTR newVal) {
  // The temporary CBstr lives until the whole call expression ends, which covers the requirement's
  // use of it during the call. The caller still owns newVal, as with any in parameter.
  return Action(*this, "put_AnalysisFilter", [&](CQvBaseReq& req) { return req.PutAnalysisFilter(CBstr(newVal)); });
}

HRESULT CReq::get_IsAnalyzed(VARIANT_BOOL* pVal) {
  return Member(*this, "get_IsAnalyzed", pVal, [](CQvBaseReq& req, VARIANT_BOOL& out) {
    bool analyzed = false;
    return AsFlag(req.IsAnalyzed(analyzed), analyzed, out);
  });
}

HRESULT CReq::get_AnalysisResultLastAnalysisDate(DATE* pVal) {
  // The date goes by field name through GetDateProperty instead of Member, so no check of pVal or
  // of the attachment is made at this point.
  return GetDateProperty("get_AnalysisResultLastAnalysisDate", u"RQ_RBT_LAST_ANALYSIS_DATE", pVal);
}

// This and the other plain result getters differ only in their enumerator; hours and counts alike
// come back as LONG.
HRESULT CReq::get_AnalysisResultCustomizedDurationInHours(LONG* pVal) {
  return Result(*this, "get_AnalysisResultCustomizedDurationInHours", CRBTAnalysisResultData::kCustomizedHours, pVal);
}

HRESULT CReq::get_AnalysisResultAnalyzedDurationInHours(LONG* pVal) {
  return Result(*this, "get_AnalysisResultAnalyzedDurationInHours", CRBTAnalysisResultData::kAnalyzedHours, pVal);
}

HRESULT CReq::get_AnalysisResultAggregatedRNDEffortsInHours(LONG* pVal) {
  return Result(*this, "get_AnalysisResultAggregatedRNDEffortsInHours", CRBTAnalysisResultData::kAggregatedRndHours,
                pVal);
}

HRESULT CReq::get_AnalysisResultCountIgnoredRequirements(LONG* pVal) {
  return Result(*this, "get_AnalysisResultCountIgnoredRequirements", CRBTAnalysisResultData::kIgnoredCount, pVal);
}

HRESULT CReq::get_AnalysisResultCountCustomizedRequirements(LONG* pVal) {
  return Result(*this, "get_AnalysisResultCountCustomizedRequirements", CRBTAnalysisResultData::kCustomizedCount,
                pVal);
}

HRESULT CReq::get_AnalysisResultCountUnanalyzableRequirements(LONG* pVal) {
  return Result(*this, "get_AnalysisResultCountUnanalyzableRequirements", CRBTAnalysisResultData::kUnanalyzableCount,
                pVal);
}

// This count needs a risk level and an FC level, and Result carries only an enumerator, so the
// member calls Member directly.
HRESULT CReq::get_AnalysisResultCountNonCustomizedRequirements(LONG RiskLevel, LONG FCLevel, LONG* pVal) {
  return Member(*this, "get_AnalysisResultCountNonCustomizedRequirements", pVal, [&](CQvBaseReq& req, LONG& out) {
    return req.AnalysisResultNonCustomized(RiskLevel, FCLevel, out);
  });
}

// Takes the same pair of keys as the policy matrix members, but has no setter beside it.
HRESULT CReq::get_TestingEffortInHoursFromPolicyMatrix(LONG RiskLevel, LONG FCLevel, LONG* pVal) {
  return Member(*this, "get_TestingEffortInHoursFromPolicyMatrix", pVal, [&](CQvBaseReq& req, LONG& out) {
    return req.TestingEffortInHoursFromPolicyMatrix(RiskLevel, FCLevel, out);
  });
}

// The wrapper keeps no copy of the policy: its getters ask the requirement each time, so nothing
// here has to be refreshed after a reset.
HRESULT CReq::ResetPolicyToDefaults() {
  return Action(*this, "ResetPolicyToDefaults", [](CQvBaseReq& req) { return req.ResetPolicyToDefaults(); });
}

// Answers E_NOTIMPL whatever the argument and whether or not a requirement is attached; the call
// is still traced.
HRESULT CReq::get_FPLevelTestingEffortInHours(LONG, LONG*) {
  const CLogRecord trace = WrapperTrace("get_FPLevelTestingEffortInHours", this);
  return E_NOTIMPL;
}

HRESULT CReq::put_FPLevelTestingEffortInHours(LONG, LONG) {
  const CLogRecord trace = WrapperTrace("put_FPLevelTestingEffortInHours", this);
  return E_NOTIMPL;
}

// Keyed by the FC level alone, unlike the matrix members, which put a risk level before it.
HRESULT CReq::get_TestingEffortForFCLevel(LONG FCLevel, LONG* pVal) {
  return Member(*this, "get_TestingEffortForFCLevel", pVal,
                [&](CQvBaseReq& req, LONG& out) { return req.GetTestingEffortForFCLevel(FCLevel, out); });
}

HRESULT CReq::put_TestingEffortForFCLevel(LONG FCLevel, LONG newVal) {
  return Action(*this, "put_TestingEffortForFCLevel",
                [&](CQvBaseReq& req) { return req.PutTestingEffortForFCLevel(FCLevel, newVal); });
}

HRESULT CReq::get_ParentRequirementForRBTAnalysis(IDispatch** pVal) {
  // Out is deduced as IDispatch*, so &out is the address of the caller's slot, already cleared to
  // null. By COM's rule the caller releases an object returned there.
  return Member(*this, "get_ParentRequirementForRBTAnalysis", pVal,
                [](CQvBaseReq& req, IDispatch*& out) { return req.ParentRequirementForRBTAnalysis(&out); });
}

// The BI, FP and FC answer members share GetChosenAnswer and PutChosenAnswer; the constant passed
// first tells them apart. Each prefix must keep its own constant, or answers would be read from or
// stored under another assessment.
HRESULT CReq::get_BIChosenAnswerForQuestion(LONG QuestionID, LONG* pVal) {
  return Member(*this, "get_BIChosenAnswerForQuestion", pVal,
                [&](CQvBaseReq& req, LONG& out) { return req.GetChosenAnswer(kBusinessImpact, QuestionID, out); });
}

HRESULT CReq::put_BIChosenAnswerForQuestion(LONG QuestionID, LONG newVal) {
  return Action(*this, "put_BIChosenAnswerForQuestion",
                [&](CQvBaseReq& req) { return req.PutChosenAnswer(kBusinessImpact, QuestionID, newVal); });
}

HRESULT CReq::get_FPChosenAnswerForQuestion(LONG QuestionID, LONG* pVal) {
  return Member(*this, "get_FPChosenAnswerForQuestion", pVal, [&](CQvBaseReq& req, LONG& out) {
    return req.GetChosenAnswer(kFailureProbability, QuestionID, out);
  });
}

// Stores the answer and makes no assessment call; AssessFPLevel is a separate member that the
// client calls itself.
HRESULT CReq::put_FPChosenAnswerForQuestion(LONG QuestionID, LONG newVal) {
  return Action(*this, "put_FPChosenAnswerForQuestion",
                [&](CQvBaseReq& req) { return req.PutChosenAnswer(kFailureProbability, QuestionID, newVal); });
}

HRESULT CReq::get_FCChosenAnswerForQuestion(LONG QuestionID, LONG* pVal) {
  return Member(*this, "get_FCChosenAnswerForQuestion", pVal, [&](CQvBaseReq& req, LONG& out) {
    return req.GetChosenAnswer(kFunctionalComplexity, QuestionID, out);
  });
}

HRESULT CReq::put_FCChosenAnswerForQuestion(LONG QuestionID, LONG newVal) {
  return Action(*this, "put_FCChosenAnswerForQuestion",
                [&](CQvBaseReq& req) { return req.PutChosenAnswer(kFunctionalComplexity, QuestionID, newVal); });
}

// The three assess members pass only the constant, so no answers travel with the call. The
// constants must match those of the answer members with the same prefix.
HRESULT CReq::AssessBILevel() {
  return Action(*this, "AssessBILevel", [](CQvBaseReq& req) { return req.AssessLevel(kBusinessImpact); });
}

HRESULT CReq::AssessFPLevel() {
  return Action(*this, "AssessFPLevel", [](CQvBaseReq& req) { return req.AssessLevel(kFailureProbability); });
}

HRESULT CReq::AssessFCLevel() {
  return Action(*this, "AssessFCLevel", [](CQvBaseReq& req) { return req.AssessLevel(kFunctionalComplexity); });
}

}  // namespace qv::requirements
