// The requirement's risk-based testing: its assessment answers and levels,
// the effective levels and the risk, and the analysis of the requirements
// below an analysis parent.
#include <cstdint>
#include <cstdio>
#include <limits>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/idl/factory_base.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/entities/requirements/req_entity/req_types.h"
#include "platform/automation/oledate.h"
#include "platform/com/dispatch_driver.h"
#include "platform/errors/com_error.h"

namespace qv::requirements {
namespace {

// Derives a requirement's risk from its assessed or custom levels and runs the analysis that turns
// counts of requirements into testing hours. AfterRiskColumnWritten sends a written effective BI
// or FP level to RecomputeRisk and other columns to RecomputeEffectiveLevels, both of which find
// their columns through this table. Analyze sends the setup to the server, stores the answer and
// lets ApplyPolicyOnResultMatrix work out the hours. The setup and result live in setup_ and
// result_, which the methods load before they read or change them.
struct LevelColumns {
  const char16_t* assessed;
  const char16_t* useCustom;
  const char16_t* custom;
  const char16_t* effective;
};
// BI, FP, FC, then the risk.
constexpr LevelColumns kLevels[] = {
    {u"RQ_RBT_BSNS_IMPACT", u"RQ_RBT_USE_CUSTOM_BSNS_IMPACT", u"RQ_RBT_CUSTOM_BSNS_IMPACT",
     u"RQ_RBT_EFFECTIVE_BSNS_IMPACT"},
    {u"RQ_RBT_FAIL_PROB", u"RQ_RBT_USE_CUSTOM_FAIL_PROB", u"RQ_RBT_CUSTOM_FAIL_PROB", u"RQ_RBT_EFFECTIVE_FAIL_PROB"},
    {u"RQ_RBT_FUNC_CMPLX", u"RQ_RBT_USE_CUSTOM_FUNC_CMPLX", u"RQ_RBT_CUSTOM_FUNC_CMPLX",
     u"RQ_RBT_EFFECTIVE_FUNC_CMPLX"},
    {u"RQ_RBT_RISK", u"RQ_RBT_USE_CUSTOM_RISK", u"RQ_RBT_CUSTOM_RISK", u"RQ_RBT_EFFECTIVE_RISK"},
};

// The caller must clear the returned VARIANT, as WriteColumn does after its put.
VARIANT Text(const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  return value;
}

// "%d-%02d-%02d" of the day a date falls on.
CBstr DayText(DATE date) {
  SYSTEMTIME time{};
  if (!VariantTimeToSystemTime(date, &time)) return CBstr();
  char text[32];
  // 7 March 2024 gives "2024-03-07". The text holds just digits and hyphens, so widening it one
  // char at a time is enough.
  std::snprintf(text, sizeof text, "%d-%02d-%02d", time.wYear, time.wMonth, time.wDay);
  std::u16string wide;
  for (const char* c = text; *c; ++c) wide.push_back(static_cast<char16_t>(*c));
  return CBstr(std::move(wide));
}

// A change of the analysis setup: loaded first, saved only when the change
// took, as every setter of the setup needs it.
template <class Change>
HRESULT SaveSetupChange(CRBTAnalysisSetupData& setup, Change change) {
  HRESULT hr = setup.Load();
  if (FAILED(hr) || FAILED(hr = change(setup))) return hr;
  return setup.Save();
}

}  // namespace

// ---- IFrecFieldOwner

HRESULT CQvBaseReq::ReadColumn(const CBstr& column, CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = GetFieldValue(column, &value, nullptr, true);
  // On failure the caller's text keeps the value it had.
  if (FAILED(hr)) return hr;
  text = CBstr::FromVariant(value);
  VariantClear(&value);
  return S_OK;
}

// Goes through _put_Field as a change of the field, whereas SetColumnAsLoaded stores the text as a
// loaded value.
HRESULT CQvBaseReq::WriteColumn(const CBstr& column, const CBstr& text) {
  VARIANT value = Text(text);
  const HRESULT hr = _put_Field(column, value, nullptr, true);
  VariantClear(&value);
  return hr;
}

void CQvBaseReq::SetColumnAsLoaded(const CBstr& column, const CBstr& text) { SetLoadedFieldValue(column, text); }

// Reaches the RBT customization by way of the session's project. rbt is emptied first, so a
// failure on the way leaves no earlier object in it, and a missing project or customization
// becomes E_FAIL.
HRESULT CQvBaseReq::CustomizationRbt(CComPtr<ICustomizationRBT2>& rbt) {
  rbt = CComPtr<ICustomizationRBT2>();
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link_, project);
  if (FAILED(hr)) return hr;
  if (!project) return E_FAIL;
  CComPtr<IDispatch> customization;
  if (FAILED(hr = project->GetCustomization(link_, &customization))) return hr;
  if (!customization) return E_FAIL;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = qv::com::GetProperty(customization.get(), u"RBT", &value))) return hr;
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    // QueryInterface gives rbt a reference of its own, so it outlives the VARIANT cleared below.
    hr = value.pdispVal->QueryInterface(ICustomizationRBT2::kIid, reinterpret_cast<void**>(&rbt));
  } else {
    hr = E_FAIL;
  }
  VariantClear(&value);
  return hr;
}

// ---- assessment

HRESULT CQvBaseReq::GetChosenAnswer(RbtKind kind, LONG question, LONG& answer) {
  return assessment_.GetAnswer(kind, question, answer);
}

HRESULT CQvBaseReq::PutChosenAnswer(RbtKind kind, LONG question, LONG answer) {
  return assessment_.PutAnswer(kind, question, answer);
}

HRESULT CQvBaseReq::AssessLevel(RbtKind kind) { return assessment_.Assess(kind); }

HRESULT CQvBaseReq::AfterRiskColumnWritten(const CBstr& name) {
  // The risk is worked out from the effective BI and FP levels alone. The effective FC level is no
  // input to it, so a write of that column takes the other way.
  if (name.EqualsNoCase(CBstr(kLevels[0].effective)) || name.EqualsNoCase(CBstr(kLevels[1].effective))) {
    return RecomputeRisk();
  }
  RecomputeEffectiveLevels();
  return S_OK;
}

// Takes the custom level where the use-custom column is exactly "Y", otherwise the assessed one.
// With "Y", an assessed level of A and a custom level of B, the effective level becomes B. The
// risk row is last, so its source is read after the effective BI and FP levels have been written.
void CQvBaseReq::RecomputeEffectiveLevels() {
  for (const LevelColumns& level : kLevels) {
    const bool custom = StoredText(CBstr(level.useCustom)).View() == u"Y";
    const CBstr value = StoredText(CBstr(custom ? level.custom : level.assessed));
    const CBstr effective(level.effective);
    // Equal values are not written again, so a repeated run with nothing changed makes no puts.
    if (StoredText(effective) == value) continue;
    // Not the writer's failure: the field it wrote is stored.
    WriteColumn(effective, value);
  }
}

// Turns the stored level names into numbers, looks the pair up in the project's risk matrix and
// stores the name of the result as the assessed risk. If either level is empty, the risk becomes
// empty too.
HRESULT CQvBaseReq::RecomputeRisk() {
  const CBstr bi = StoredText(CBstr(kLevels[0].effective));
  const CBstr fp = StoredText(CBstr(kLevels[1].effective));
  CBstr risk;
  if (!bi.IsEmpty() && !fp.IsEmpty()) {
    // Only the set-up is needed: loading the assessment here would put
    // its defaults over assessed levels the user has just set.
    CComPtr<ICustomizationRBT2> rbt;
    HRESULT hr = CustomizationRbt(rbt);
    if (FAILED(hr)) return hr;
    LONG biLevel = 0;
    LONG fpLevel = 0;
    LONG riskLevel = 0;
    BSTR biName = bi.AllocSysString();
    BSTR fpName = fp.AllocSysString();
    hr = rbt->TranslateBILevelDBNameToEnum(biName, &biLevel);
    if (SUCCEEDED(hr)) hr = rbt->TranslateFPLevelDBNameToEnum(fpName, &fpLevel);
    // Freed before the result is looked at, so a failed translation releases both names as well.
    SysFreeString(biName);
    SysFreeString(fpName);
    if (FAILED(hr) || FAILED(hr = rbt->get_RiskCalculationMatrix(biLevel, fpLevel, &riskLevel))) return hr;
    // Risk levels are stored with the names of the BI levels.
    BSTR name = nullptr;
    hr = rbt->TranslateBILevel(riskLevel, &name);
    risk = CBstr(name, false);
    if (FAILED(hr)) return hr;
  }
  const CBstr column(kLevels[3].assessed);
  if (StoredText(column) == risk) return S_OK;
  return WriteColumn(column, risk);
}

// ---- analysis

HRESULT CQvBaseReq::Analyze(const char16_t* operation) {
  // The setup is loaded first because its text is part of the request sent to the server.
  HRESULT hr = setup_.Load();
  if (FAILED(hr)) return hr;
  CBstr setupText;
  if (FAILED(hr = setup_.Text(setupText))) return hr;
  CBstr path;
  if (FAILED(hr = ReadColumn(CBstr(u"RQ_REQ_PATH"), path))) return hr;
  CFrec request;
  request.Add(u"SETUP_DATA", setupText);
  request.Add(u"REQ_PATH", path);
  request.AddLong(u"REQ_ID", OwnId());
  CBstr answer;
  try {
    answer = NamedServerCall(link_, operation, request.WriteText());
  } catch (const qv::ComError& error) {
    return Failed(error);
  }
  // The answer has to be stored before ApplyPolicyOnResultMatrix runs, since that works on the
  // analysis result.
  if (FAILED(hr = WriteColumn(CBstr(u"RQ_RBT_ANALYSIS_RESULT_DATA"), answer))) return hr;
  DATE now = 0;
  // The day comes from the server's clock, so it does not depend on the time set on the client's
  // machine.
  if (FAILED(hr = link_.GetServerTime(&now))) return hr;
  if (FAILED(hr = WriteColumn(CBstr(u"RQ_RBT_LAST_ANALYSIS_DATE"), DayText(now)))) return hr;
  // Neither the flag nor the result is used: the analysis has succeeded even if the hours could
  // not be worked out.
  bool analyzed = false;
  ApplyPolicyOnResultMatrix(analyzed);
  return S_OK;
}

// The result columns are written to the requirement but not posted.
HRESULT CQvBaseReq::AnalyzeButDontSave() { return Analyze(u"RBTAnalyzeButDontSave"); }

// The post comes before the refresh, because RefreshAfterChildUpdate clears the table's caches and
// reads the requirement and those below it again.
HRESULT CQvBaseReq::AnalyzeAndSave() {
  HRESULT hr = Analyze(u"RBTAnalyzeAndSave");
  if (FAILED(hr)) return hr;
  if (FAILED(hr = Post())) return hr;
  return RefreshAfterChildUpdate();
}

// A type without the analysis kind gives S_OK with false, and so does a result that lacks some of
// its values. Callers must look at the flag as well as the HRESULT.
HRESULT CQvBaseReq::IsAnalyzed(bool& analyzed) {
  analyzed = false;
  LONG analysis = kRiskAnalysisNone;
  HRESULT hr = TypeRiskAnalysisType(StoredTypeId(), analysis);
  if (FAILED(hr)) return hr;
  if (analysis != kRiskAnalysisAnalysis) return S_OK;
  if (FAILED(hr = result_.Load())) return hr;
  analyzed = result_.AllSet();
  return S_OK;
}

// Sums count times effort over the nine pairs of risk and FC level and keeps the sum as the
// analyzed hours. Nothing is computed unless IsAnalyzed says yes, and that call has also loaded
// result_.
HRESULT CQvBaseReq::ApplyPolicyOnResultMatrix(bool& analyzed) {
  const HRESULT hr = IsAnalyzed(analyzed);
  if (FAILED(hr) || !analyzed) return hr;
  if (const HRESULT loaded = setup_.Load(); FAILED(loaded)) return loaded;
  // Counts and hours are each 32-bit: their products and their sum are
  // taken in 64 bits and held in the 32-bit range the result keeps.
  std::int64_t total = 0;
  for (LONG risk = 1; risk <= 3; ++risk) {
    for (LONG fc = 1; fc <= 3; ++fc) {
      LONG count = 0;
      LONG effort = 0;
      if (FAILED(result_.NonCustomizedCount(risk, fc, count)) ||
          FAILED(setup_.Policy().EffortFromPolicy(risk, fc, effort))) {
        // A pair whose count or effort cannot be had adds nothing, and the sum goes on with the
        // others.
        continue;
      }
      // A count of 5 at 8 hours adds 40; a further 2 at 3 hours makes 46.
      total += static_cast<std::int64_t>(count) * effort;
    }
  }
  constexpr std::int64_t kLow = std::numeric_limits<LONG>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<LONG>::max();
  // A total of 3,000,000,000 is held at 2,147,483,647 rather than wrapping to a negative number.
  const LONG held = static_cast<LONG>(total < kLow ? kLow : total > kHigh ? kHigh : total);
  if (SUCCEEDED(result_.Load())) {
    result_.Set(CRBTAnalysisResultData::kAnalyzedHours, held);
    result_.Save();
  }
  return hr;
}

// number is kResultNotSet until the load has succeeded, so a caller that skips the HRESULT does
// not see an old value.
HRESULT CQvBaseReq::AnalysisResultValue(CRBTAnalysisResultData::Value value, LONG& number) {
  number = kResultNotSet;
  const HRESULT hr = result_.Load();
  if (FAILED(hr)) return hr;
  number = result_.Get(value);
  return S_OK;
}

HRESULT CQvBaseReq::AnalysisResultNonCustomized(LONG risk, LONG fc, LONG& count) {
  count = kResultNotSet;
  const HRESULT hr = result_.Load();
  if (FAILED(hr)) return hr;
  return result_.NonCustomizedCount(risk, fc, count);
}

HRESULT CQvBaseReq::GetAvailableTimeInHours(LONG& hours) {
  hours = kResultNotSet;
  const HRESULT hr = setup_.Load();
  if (FAILED(hr)) return hr;
  hours = setup_.AvailableHours();
  return S_OK;
}

// The setter reports no failure, so the change returns S_OK and SaveSetupChange goes on to save.
HRESULT CQvBaseReq::PutAvailableTimeInHours(LONG hours) {
  return SaveSetupChange(setup_, [&](CRBTAnalysisSetupData& setup) {
    setup.SetAvailableHours(hours);
    return S_OK;
  });
}

HRESULT CQvBaseReq::GetAnalysisFilter(CBstr& filter) {
  filter = CBstr();
  const HRESULT hr = setup_.Load();
  if (FAILED(hr)) return hr;
  filter = setup_.Filter();
  return S_OK;
}

HRESULT CQvBaseReq::PutAnalysisFilter(const CBstr& filter) {
  return SaveSetupChange(setup_, [&](CRBTAnalysisSetupData& setup) {
    setup.SetFilter(filter);
    return S_OK;
  });
}

// Reads the project's policy into the loaded setup's policy. If the customization cannot be
// reached, the setup is not saved.
HRESULT CQvBaseReq::ResetPolicyToDefaults() {
  return SaveSetupChange(setup_, [&](CRBTAnalysisSetupData& setup) {
    CComPtr<ICustomizationRBT2> rbt;
    const HRESULT hr = CustomizationRbt(rbt);
    return FAILED(hr) ? hr : ReadProjectPolicy(*rbt, setup.Policy());
  });
}

// When the setup cannot be loaded, level is left untouched.
HRESULT CQvBaseReq::GetTestingPolicyMatrix(LONG risk, LONG fc, LONG& level) {
  const HRESULT hr = setup_.Load();
  return FAILED(hr) ? hr : setup_.Policy().GetMatrixCell(risk, fc, level);
}

// A cell the policy refuses ends the change with its error, before anything is saved.
HRESULT CQvBaseReq::PutTestingPolicyMatrix(LONG risk, LONG fc, LONG level) {
  return SaveSetupChange(setup_,
                         [&](CRBTAnalysisSetupData& setup) { return setup.Policy().PutMatrixCell(risk, fc, level); });
}

HRESULT CQvBaseReq::GetTestingLevelPercentage(LONG testingLevel, LONG& percent) {
  const HRESULT hr = setup_.Load();
  return FAILED(hr) ? hr : setup_.Policy().GetPercentage(testingLevel, percent);
}

HRESULT CQvBaseReq::PutTestingLevelPercentage(LONG testingLevel, LONG percent) {
  return SaveSetupChange(
      setup_, [&](CRBTAnalysisSetupData& setup) { return setup.Policy().PutPercentage(testingLevel, percent); });
}

HRESULT CQvBaseReq::GetTestingEffortForFCLevel(LONG fc, LONG& hours) {
  const HRESULT hr = setup_.Load();
  return FAILED(hr) ? hr : setup_.Policy().GetEffort(fc, hours);
}

HRESULT CQvBaseReq::PutTestingEffortForFCLevel(LONG fc, LONG hours) {
  return SaveSetupChange(setup_, [&](CRBTAnalysisSetupData& setup) { return setup.Policy().PutEffort(fc, hours); });
}

// Asks the same policy that ApplyPolicyOnResultMatrix multiplies by its counts, so the hours shown
// for one pair match those in the total.
HRESULT CQvBaseReq::TestingEffortInHoursFromPolicyMatrix(LONG risk, LONG fc, LONG& hours) {
  const HRESULT hr = setup_.Load();
  return FAILED(hr) ? hr : setup_.Policy().EffortFromPolicy(risk, fc, hours);
}

// Having no analysis parent is no error: the answer is S_OK with a null parent, which callers must
// check for.
HRESULT CQvBaseReq::ParentRequirementForRBTAnalysis(IDispatch** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  const CBstr id = StoredText(CBstr(u"RQ_RBT_ANALYSIS_PARENT_REQ_ID"));
  if (id.IsBlank()) return S_OK;
  CComPtr<IDispatch> factoryObject;
  HRESULT hr = link_.GetReqFactory(&factoryObject);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> factory;
  if (!factoryObject ||
      FAILED(hr = factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) {
    // A null factory object arrives with a successful hr, so it has to be turned into E_FAIL here.
    return FAILED(hr) ? hr : E_FAIL;
  }
  VARIANT key;
  VariantInit(&key);
  // A VT_I4 key owns no memory and needs no clearing.
  key.vt = VT_I4;
  key.lVal = StrToLong(id.View());
  return factory->get_Item(key, parent);
}

}  // namespace qv::requirements
