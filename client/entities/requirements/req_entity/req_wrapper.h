/*
 * Puts a wide set of automation interfaces over one attached requirement. A simple property is a
 * one-line call that pairs a trace name with a column and leaves the rest to a helper of the base
 * or of this class; longer members are defined out of line. AttachEntity has to succeed before the
 * members are useful, as it gives the wrapper its entity and binds the extensions. An interface
 * request first meets the map below and falls through to those extensions last. The class's own
 * field is its extension kind, fixed at construction.
 */
#pragma once
// CReq: the automation object of a requirement over its entity
// (CQvBaseReq). Late-bound clients know its faces at these positions,
// which the class registers in this order: IReq3 (0), ICoverableReq2,
// ILinkable, IAuditable, IBaseField2, IBaseField3, IBaseField4,
// ISupportRBTAnalysisParent2, ISupportRBTAnalysisChild,
// ISupportRBTAssessment2, IAlertable2Dispatch, IVersionedEntity,
// ISupportRichContent, IMailableEntity (13). An interface the class lacks
// is offered to the wrapper extensions of kind 7.
//
// Most members hand the call to the requirement; its coverage, rich
// content and traceability questions go to the parts later pieces of the
// subsystem install (req_parts.h). The wrapper takes no lock of its own.
#include <memory>
#include <vector>

#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/shared_entity_faces/wrapper_extensions.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/requirement_faces.h"

namespace qv::requirements {

// Its address is a template argument of the base class, so it has to stay a named object with
// static storage. The same id marks the source of the errors that the wrapper raises.
inline constexpr CLSID kReqClsid = EntityClasses::Req.clsid;

// One body per method serves old and new clients, because the older interfaces are reached through
// the newer ones that extend them. Not every base is a numbered face: IReqInternal and the
// extensions can be asked for by interface, but the constructor registers no position for them. A
// new base interface therefore needs an entry in the map and, if late-bound clients should see it,
// a registration as well.
class CReq : public CQvSimpleKeyField<CReq, CQvBaseReq, IReq3, &kReqClsid>,
             public IDispatchImpl<ICoverableReq2>,
             public CLinkableEntityFace<CReq>,
             public CAuditableEntityFace<CReq>,
             public IDispatchImpl<ISupportRBTAnalysisParent2>,
             public IDispatchImpl<ISupportRBTAnalysisChild>,
             public IDispatchImpl<ISupportRBTAssessment2>,
             public CAlertableEntityFaces<CReq>,
             public IDispatchImpl<IVersionedEntity>,
             public IDispatchImpl<ISupportRichContent>,
             public CMailableEntityFace<CReq>,
             public IReqInternal,
             public CWrapperExtensions<CReq> {
  using Base = CQvSimpleKeyField<CReq, CQvBaseReq, IReq3, &kReqClsid>;

 public:
  // An _AS entry answers the first interface with the pointer of the second, as IReq, IReq2 and
  // IBaseFieldExMail do with IReq3. For IMailableEntity it names the base to convert through. The
  // blind aggregate must stay last: it takes any id, so entries placed after it could be answered
  // by an extension and not by the class.
  QV_INTERFACE_MAP_BEGIN(CReq)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBaseFieldExMail, IReq3)
    QV_INTERFACE_AS(IReq, IReq3)
    QV_INTERFACE_AS(IReq2, IReq3)
    QV_INTERFACE_AS(ICoverableReq, ICoverableReq2)
    QV_INTERFACE(ICoverableReq2)
    QV_INTERFACE(ILinkable)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE_AS(ISupportRBTAnalysisParent, ISupportRBTAnalysisParent2)
    QV_INTERFACE(ISupportRBTAnalysisParent2)
    QV_INTERFACE(ISupportRBTAnalysisChild)
    QV_INTERFACE_AS(ISupportRBTAssessment, ISupportRBTAssessment2)
    QV_INTERFACE(ISupportRBTAssessment2)
    QV_INTERFACE_AS(IAlertable, IAlertable2)
    QV_INTERFACE(IAlertable2)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE(IAlertable2Dispatch)
    QV_INTERFACE(IVersionedEntity)
    QV_INTERFACE(ISupportRichContent)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE(IReqInternal)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()

  // kind: the wrapper extension kind of the factory's class.
  explicit CReq(LONG kind);

  static const CBstr& HasLinkageColumn();
  // The extensions are made when the factory attaches the entity.
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- IBaseField / IBaseFieldExMail -------------------------------------------
  // The requirement's own refresh: it and those below it read again.
  HRESULT Refresh() override;
  // SendTo and SendCc each take one text, which is passed on whole.
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;

  // ---- IReq -------------------------------------------------------------------
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", u"RQ_REQ_NAME", pVal); }
  // A getter and its setter must name the same column, or a client would read back something other
  // than what it wrote. The first argument is a trace name alone, so a slip there changes the log
  // and not the data.
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", u"RQ_REQ_NAME", newVal); }
  HRESULT get_Comment(BSTR* pVal) override { return GetTextProperty("get_Comment", u"RQ_REQ_COMMENT", pVal); }
  HRESULT put_Comment(BSTR newVal) override { return PutTextProperty("put_Comment", u"RQ_REQ_COMMENT", newVal); }
  HRESULT get_Product(BSTR* pVal) override { return GetTextProperty("get_Product", u"RQ_REQ_PRODUCT", pVal); }
  HRESULT put_Product(BSTR newVal) override { return PutTextProperty("put_Product", u"RQ_REQ_PRODUCT", newVal); }
  // This is the text column RQ_REQ_TYPE. It is separate from RQ_TYPE_ID, which get_TypeId reads
  // and get_RequirementType resolves to a type of the customization.
  HRESULT get_Type(BSTR* pVal) override { return GetTextProperty("get_Type", u"RQ_REQ_TYPE", pVal); }
  HRESULT put_Type(BSTR newVal) override { return PutTextProperty("put_Type", u"RQ_REQ_TYPE", newVal); }
  HRESULT get_Author(BSTR* pVal) override { return GetTextProperty("get_Author", u"RQ_REQ_AUTHOR", pVal); }
  HRESULT put_Author(BSTR newVal) override { return PutTextProperty("put_Author", u"RQ_REQ_AUTHOR", newVal); }
  HRESULT get_Priority(BSTR* pVal) override { return GetTextProperty("get_Priority", u"RQ_REQ_PRIORITY", pVal); }
  HRESULT put_Priority(BSTR newVal) override { return PutTextProperty("put_Priority", u"RQ_REQ_PRIORITY", newVal); }
  // The class has a getter alone for the status; there is no put_Status beside it.
  HRESULT get_Status(BSTR* pVal) override { return GetTextProperty("get_Status", u"RQ_REQ_STATUS", pVal); }
  HRESULT get_Reviewed(BSTR* pVal) override { return GetTextProperty("get_Reviewed", u"RQ_REQ_REVIEWED", pVal); }
  HRESULT put_Reviewed(BSTR newVal) override {
    return PutTextProperty("put_Reviewed", u"RQ_REQ_REVIEWED", newVal);
  }
  // This and the path come from methods of the entity, so there is no column to write and no
  // setter.
  HRESULT get_Paragraph(BSTR* pVal) override;
  HRESULT get_Path(BSTR* pVal) override;
  HRESULT get_HasCoverage(VARIANT_BOOL* pVal) override;
  HRESULT get_IsFolder(VARIANT_BOOL* pVal) override;
  // Read-only: 1368 for any value.
  HRESULT put_IsFolder(VARIANT_BOOL newVal) override;
  // Reads the RQ_NO_OF_SONS field of the requirement.
  HRESULT get_Count(LONG* pVal) override;
  // The object comes from the coverage part; without an installed part the pointer is null and the
  // result REGDB_E_CLASSNOTREG.
  HRESULT get_ReqCoverageStatus(IDispatch** pVal) override;
  // Not offered: E_NOTIMPL, the out argument untouched.
  HRESULT get_ReqSummaryStatus(IDispatch** pVal) override;
  // A client must not read RealOrder afterwards, as nothing is written to it; the same holds for
  // the two members below.
  HRESULT AddCoverage(LONG TestId, LONG Order, LONG* RealOrder) override;
  HRESULT AddCoverageEx(LONG SubjectId, LONG Order, LONG* RealOrder) override;
  HRESULT AddCoverageByFilter(LONG SubjectId, LONG Order, BSTR TestFilter, LONG* RealOrder) override;
  // The coverage questions take the requirement's sub-tree only for
  // Recursive VARIANT_TRUE itself; a removal for any value but
  // VARIANT_FALSE.
  HRESULT RemoveCoverage(VARIANT vTest, VARIANT_BOOL Recursive) override;
  HRESULT GetCoverList(VARIANT_BOOL Recursive, IList** pList) override;
  HRESULT GetCoverListByFilter(BSTR TestFilter, VARIANT_BOOL Recursive, IList** pList) override;
  // Parent and position are given in one call, unlike put_ParentId.
  HRESULT Move(LONG NewFatherId, LONG NewOrder) override;

  // ---- IReq2 ------------------------------------------------------------------
  HRESULT get_TypeId(BSTR* pVal) override { return GetTextProperty("get_TypeId", u"RQ_TYPE_ID", pVal); }
  // The text goes to the column helper as given. It is matched with the customization's types when
  // get_RequirementType is asked, so an unknown type shows up there as a failure.
  HRESULT put_TypeId(BSTR newVal) override { return PutTextProperty("put_TypeId", u"RQ_TYPE_ID", newVal); }
  HRESULT get_ParentId(LONG* pVal) override { return GetNumberProperty("get_ParentId", u"RQ_FATHER_ID", pVal); }
  HRESULT put_ParentId(LONG newVal) override;
  // Direction 0 traces from, 1 traces to the requirement; another: S_FALSE
  // and no factory.
  HRESULT get_ReqTraceFactory(LONG TraceDirection, IDispatch** pVal) override;
  // The direction is judged by the traceability part and not by this class.
  HRESULT get_HasReqTraceability(LONG TraceDirection, VARIANT_BOOL* pVal) override;
  // The type is looked up again on each call, so a client that needs several of its properties
  // does better to keep the object.
  HRESULT get_RequirementType(IDispatch** pVal) override;
  // Comes from the requirement's type, so two requirements of one type are asked for the same
  // icon.
  HRESULT get_Icon(IStream** pVal) override;
  HRESULT get_HasRichContent(VARIANT_BOOL* pVal) override;
  // ReqFilter selects requirements, not tests.
  HRESULT GetCoverageTestsByReqFilter(BSTR ReqFilter, VARIANT_BOOL Recursive, IList** pList) override;
  // A failure is 1421 naming the cycle or the release.
  HRESULT PopulateTargetCycleToChildren() override;
  HRESULT PopulateTargetReleaseToChildren() override;

  // ---- IReq3 ------------------------------------------------------------------
  HRESULT GetLinkedEntities(IDispatch* Settings, BSTR* TableName, IList** pList) override;
  // Gives the part no id list at all, which differs from passing an empty one to the member below.
  HRESULT GetCoverageTestConfigs(VARIANT_BOOL Recursive, IList** pList) override;
  HRESULT GetCoverageTestConfigsByTestIds(BSTR TestIDs, VARIANT_BOOL Recursive, IList** pList) override;

  // ---- ICoverableReq / ICoverableReq2 --------------------------------------------
  HRESULT AddTestToCoverage(LONG TestId) override;
  // The subject is the parent of the request and TestFilter narrows the tests under it.
  HRESULT AddSubjectToCoverage(LONG SubjectId, BSTR TestFilter) override;
  HRESULT AddTestInstanceToCoverage(LONG TestInstanceID) override;
  // Works as the subject member does, with the test set as parent and test instances in place of
  // tests.
  HRESULT AddTestsFromTestSetToCoverage(LONG TestSetID, BSTR TestInstanceFilter) override;
  HRESULT get_RequirementCoverageFactory(IDispatch** pVal) override;
  // The ids stay in their VARIANT until the coverage part reads them; their form is not checked by
  // the wrapper.
  HRESULT AddCriteriaToCoverage(VARIANT TestCriterionIDs) override;
  HRESULT AddConfigurationsToCoverage(VARIANT ConfigurationIDs) override;

  // ---- ISupportRBTAnalysisParent / 2 (req_wrapper_rbt.cpp) ------------------------
  HRESULT AnalyzeButDontSave() override;
  HRESULT AnalyzeAndSave() override;
  HRESULT ApplyPolicyOnResultMatix(VARIANT_BOOL* pAnalyzed) override;
  // A cell of the matrix is addressed by the pair of RiskLevel and FCLevel, in that order. The
  // counts of non-customized requirements and the effort read from the matrix take the same pair,
  // so the two numbers must not be swapped.
  HRESULT get_TestingPolicyMatrix(LONG RiskLevel, LONG FCLevel, LONG* pVal) override;
  HRESULT put_TestingPolicyMatrix(LONG RiskLevel, LONG FCLevel, LONG newVal) override;
  HRESULT get_TestingLevelPercentage(LONG TestingLevel, LONG* pVal) override;
  HRESULT put_TestingLevelPercentage(LONG TestingLevel, LONG newVal) override;
  HRESULT get_AvailableTimeInHours(LONG* pVal) override;
  HRESULT put_AvailableTimeInHours(LONG newVal) override;
  HRESULT get_AnalysisFilter(BSTR* pVal) override;
  HRESULT put_AnalysisFilter(BSTR newVal) override;
  HRESULT get_IsAnalyzed(VARIANT_BOOL* pVal) override;
  HRESULT get_AnalysisResultLastAnalysisDate(DATE* pVal) override;
  HRESULT get_AnalysisResultCustomizedDurationInHours(LONG* pVal) override;
  HRESULT get_AnalysisResultAnalyzedDurationInHours(LONG* pVal) override;
  HRESULT get_AnalysisResultAggregatedRNDEffortsInHours(LONG* pVal) override;
  HRESULT get_AnalysisResultCountIgnoredRequirements(LONG* pVal) override;
  HRESULT get_AnalysisResultCountCustomizedRequirements(LONG* pVal) override;
  HRESULT get_AnalysisResultCountUnanalyzableRequirements(LONG* pVal) override;
  HRESULT get_AnalysisResultCountNonCustomizedRequirements(LONG RiskLevel, LONG FCLevel, LONG* pVal) override;
  HRESULT get_TestingEffortInHoursFromPolicyMatrix(LONG RiskLevel, LONG FCLevel, LONG* pVal) override;
  HRESULT ResetPolicyToDefaults() override;
  // Not offered: E_NOTIMPL, the out argument untouched.
  HRESULT get_FPLevelTestingEffortInHours(LONG FPLevel, LONG* pVal) override;
  HRESULT put_FPLevelTestingEffortInHours(LONG FPLevel, LONG newVal) override;
  HRESULT get_TestingEffortForFCLevel(LONG FCLevel, LONG* pVal) override;
  HRESULT put_TestingEffortForFCLevel(LONG FCLevel, LONG newVal) override;

  // ---- ISupportRBTAnalysisChild --------------------------------------------------
  HRESULT get_AnalyzedTestingLevel(BSTR* pVal) override {
    // The analyzed level and hours have getters alone in this class; a client that wants other
    // values writes the custom ones below.
    return GetTextProperty("get_AnalyzedTestingLevel", u"RQ_RBT_TESTING_LEVEL", pVal);
  }
  HRESULT get_AnalyzedTestingEffortInHours(LONG* pVal) override {
    return GetNumberProperty("get_AnalyzedTestingEffortInHours", u"RQ_RBT_TESTING_HOURS", pVal);
  }
  // One flag covers both the custom testing level and the custom effort.
  HRESULT get_UseCustomTLAndTE(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_UseCustomTLAndTE", u"RQ_RBT_USE_CUSTOM_TL_AND_TE", pVal);
  }
  // Writes the flag column and nothing else here. The custom level and hours have columns of their
  // own, so going over to custom values takes a separate call for each.
  HRESULT put_UseCustomTLAndTE(VARIANT_BOOL newVal) override {
    return PutFlagProperty("put_UseCustomTLAndTE", u"RQ_RBT_USE_CUSTOM_TL_AND_TE", newVal);
  }
  HRESULT get_CustomTestingLevel(BSTR* pVal) override {
    return GetTextProperty("get_CustomTestingLevel", u"RQ_RBT_CUSTOM_TESTING_LEVEL", pVal);
  }
  HRESULT put_CustomTestingLevel(BSTR newVal) override {
    return PutTextProperty("put_CustomTestingLevel", u"RQ_RBT_CUSTOM_TESTING_LEVEL", newVal);
  }
  HRESULT get_CustomTestingEffortInHours(LONG* pVal) override {
    return GetNumberProperty("get_CustomTestingEffortInHours", u"RQ_RBT_CUSTOM_TESTING_HOURS", pVal);
  }
  // Goes through PutNumberProperty of this class, while the matching getter uses the base's
  // helper; both name the same column.
  HRESULT put_CustomTestingEffortInHours(LONG newVal) override {
    return PutNumberProperty("put_CustomTestingEffortInHours", u"RQ_RBT_CUSTOM_TESTING_HOURS", newVal);
  }
  HRESULT get_RnDEstimatedEffortInHours(LONG* pVal) override {
    return GetNumberProperty("get_RnDEstimatedEffortInHours", u"RQ_RBT_RND_ESTIM_EFFORT_HOURS", pVal);
  }
  HRESULT put_RnDEstimatedEffortInHours(LONG newVal) override {
    return PutNumberProperty("put_RnDEstimatedEffortInHours", u"RQ_RBT_RND_ESTIM_EFFORT_HOURS", newVal);
  }
  HRESULT get_IgnoreInAnalysis(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_IgnoreInAnalysis", u"RQ_RBT_IGNORE_IN_ANALYSIS", pVal);
  }
  // VARIANT_FALSE takes the requirement back into the analysis; any other value is stored as true.
  HRESULT put_IgnoreInAnalysis(VARIANT_BOOL newVal) override {
    return PutFlagProperty("put_IgnoreInAnalysis", u"RQ_RBT_IGNORE_IN_ANALYSIS", newVal);
  }
  HRESULT get_ParentRequirementForRBTAnalysis(IDispatch** pVal) override;

  // ---- ISupportRBTAssessment / 2 ----------------------------------------------------
  HRESULT get_AssessedBILevel(BSTR* pVal) override {
    // The business impact is spread over four columns: the assessed level, the flag that asks for
    // a custom one, the custom level, and the effective level. Failure probability, functional
    // complexity and risk below repeat this layout, so a new level should bring the same four.
    return GetTextProperty("get_AssessedBILevel", u"RQ_RBT_BSNS_IMPACT", pVal);
  }
  HRESULT get_UseCustomBILevel(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_UseCustomBILevel", u"RQ_RBT_USE_CUSTOM_BSNS_IMPACT", pVal);
  }
  // The flag and the custom level can be written in either order, as each call writes one column.
  HRESULT put_UseCustomBILevel(VARIANT_BOOL newVal) override {
    return PutFlagProperty("put_UseCustomBILevel", u"RQ_RBT_USE_CUSTOM_BSNS_IMPACT", newVal);
  }
  HRESULT get_CustomBILevel(BSTR* pVal) override {
    return GetTextProperty("get_CustomBILevel", u"RQ_RBT_CUSTOM_BSNS_IMPACT", pVal);
  }
  HRESULT put_CustomBILevel(BSTR newVal) override {
    return PutTextProperty("put_CustomBILevel", u"RQ_RBT_CUSTOM_BSNS_IMPACT", newVal);
  }
  // Read from a column of its own. This class does not choose between the assessed and the custom
  // level, so code that needs the resulting level should read this and not repeat the choice.
  HRESULT get_EffectiveBILevel(BSTR* pVal) override {
    return GetTextProperty("get_EffectiveBILevel", u"RQ_RBT_EFFECTIVE_BSNS_IMPACT", pVal);
  }
  // Same four columns as above, with FAIL_PROB in the names in place of BSNS_IMPACT.
  HRESULT get_AssessedFPLevel(BSTR* pVal) override {
    return GetTextProperty("get_AssessedFPLevel", u"RQ_RBT_FAIL_PROB", pVal);
  }
  HRESULT get_UseCustomFPLevel(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_UseCustomFPLevel", u"RQ_RBT_USE_CUSTOM_FAIL_PROB", pVal);
  }
  HRESULT put_UseCustomFPLevel(VARIANT_BOOL newVal) override {
    return PutFlagProperty("put_UseCustomFPLevel", u"RQ_RBT_USE_CUSTOM_FAIL_PROB", newVal);
  }
  HRESULT get_CustomFPLevel(BSTR* pVal) override {
    return GetTextProperty("get_CustomFPLevel", u"RQ_RBT_CUSTOM_FAIL_PROB", pVal);
  }
  HRESULT put_CustomFPLevel(BSTR newVal) override {
    return PutTextProperty("put_CustomFPLevel", u"RQ_RBT_CUSTOM_FAIL_PROB", newVal);
  }
  HRESULT get_EffectiveFPLevel(BSTR* pVal) override {
    return GetTextProperty("get_EffectiveFPLevel", u"RQ_RBT_EFFECTIVE_FAIL_PROB", pVal);
  }
  // Same four again under FUNC_CMPLX. The short names in the members and the column names differ
  // here, so a search needs both FCLevel and FUNC_CMPLX.
  HRESULT get_AssessedFCLevel(BSTR* pVal) override {
    return GetTextProperty("get_AssessedFCLevel", u"RQ_RBT_FUNC_CMPLX", pVal);
  }
  HRESULT get_UseCustomFCLevel(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_UseCustomFCLevel", u"RQ_RBT_USE_CUSTOM_FUNC_CMPLX", pVal);
  }
  HRESULT put_UseCustomFCLevel(VARIANT_BOOL newVal) override {
    return PutFlagProperty("put_UseCustomFCLevel", u"RQ_RBT_USE_CUSTOM_FUNC_CMPLX", newVal);
  }
  HRESULT get_CustomFCLevel(BSTR* pVal) override {
    return GetTextProperty("get_CustomFCLevel", u"RQ_RBT_CUSTOM_FUNC_CMPLX", pVal);
  }
  HRESULT put_CustomFCLevel(BSTR newVal) override {
    return PutTextProperty("put_CustomFCLevel", u"RQ_RBT_CUSTOM_FUNC_CMPLX", newVal);
  }
  HRESULT get_EffectiveFCLevel(BSTR* pVal) override {
    return GetTextProperty("get_EffectiveFCLevel", u"RQ_RBT_EFFECTIVE_FUNC_CMPLX", pVal);
  }
  // The fourth group starts from a calculated level and not an assessed one: the class offers
  // Assess members for BI, FP and FC, and none for the risk.
  HRESULT get_CalculatedRiskLevel(BSTR* pVal) override {
    return GetTextProperty("get_CalculatedRiskLevel", u"RQ_RBT_RISK", pVal);
  }
  HRESULT get_UseCustomRiskLevel(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_UseCustomRiskLevel", u"RQ_RBT_USE_CUSTOM_RISK", pVal);
  }
  HRESULT put_UseCustomRiskLevel(VARIANT_BOOL newVal) override {
    return PutFlagProperty("put_UseCustomRiskLevel", u"RQ_RBT_USE_CUSTOM_RISK", newVal);
  }
  HRESULT get_CustomRiskLevel(BSTR* pVal) override {
    return GetTextProperty("get_CustomRiskLevel", u"RQ_RBT_CUSTOM_RISK", pVal);
  }
  HRESULT put_CustomRiskLevel(BSTR newVal) override {
    return PutTextProperty("put_CustomRiskLevel", u"RQ_RBT_CUSTOM_RISK", newVal);
  }
  // As with the other three groups, the effective value has a getter and no setter.
  HRESULT get_EffectiveRiskLevel(BSTR* pVal) override {
    return GetTextProperty("get_EffectiveRiskLevel", u"RQ_RBT_EFFECTIVE_RISK", pVal);
  }
  // The answers are addressed by the question's number, so unlike the levels above no fixed column
  // can stand in this declaration. The three pairs keep BI, FP and FC answers apart.
  HRESULT get_BIChosenAnswerForQuestion(LONG QuestionID, LONG* pVal) override;
  HRESULT put_BIChosenAnswerForQuestion(LONG QuestionID, LONG newVal) override;
  HRESULT get_FPChosenAnswerForQuestion(LONG QuestionID, LONG* pVal) override;
  HRESULT put_FPChosenAnswerForQuestion(LONG QuestionID, LONG newVal) override;
  HRESULT get_FCChosenAnswerForQuestion(LONG QuestionID, LONG* pVal) override;
  HRESULT put_FCChosenAnswerForQuestion(LONG QuestionID, LONG newVal) override;
  HRESULT AssessBILevel() override;
  HRESULT AssessFPLevel() override;
  HRESULT AssessFCLevel() override;

  // ---- IVersionedEntity -------------------------------------------------------------
  HRESULT get_VersionNumber(LONG* pVal) override;
  HRESULT get_IsViewOnly(VARIANT_BOOL* pVal) override;
  // The version members hand the entity a reference to itself along with the prefix RQ and the
  // link.
  HRESULT get_VC(IDispatch** pVal) override;
  HRESULT get_VersionData(IDispatch** pVal) override;

  // ---- ISupportRichContent -----------------------------------------------------------
  HRESULT LoadRichContent(BSTR RCEntityType, LONG RCEntityID, LONG RCVersionID, LONG RCBaselineID) override;
  // Takes no version or baseline, whereas loading takes both.
  HRESULT SaveRichContent(BSTR RCEntityType, LONG RCEntityID, BSTR RCImagesNames) override;
  // The client receives a path and not the document's text, and frees the string.
  HRESULT GenerateRichContentHTMLDocument(BSTR RCEntityType, LONG RCEntityID, BSTR* pPath) override;

  // ---- IReqInternal -----------------------------------------------------------------
  HRESULT PopulateValueToChildren(BSTR FieldName) override;

  // The three property kinds the template does not write.
  HRESULT PutNumberProperty(const char* member, const CBstr& column, LONG value);
  // Turns the automation flag into a plain bool, with any value but VARIANT_FALSE counted as true.
  HRESULT PutFlagProperty(const char* member, const CBstr& column, VARIANT_BOOL value);
  // Returns E_POINTER for a null value, and otherwise leaves 0.0 there when the read fails early.
  HRESULT GetDateProperty(const char* member, const CBstr& column, DATE* value);

 protected:
  // Lends the address of the extensions' own list, with no copy made, so the pointer is never null
  // and the caller must not free it.
  const std::vector<IDispatch*>* LateFaces() override { return &ExtensionDispatches(); }

 private:
  // One coverage request through the coverage part, with the type id read
  // through the requirement's own IReq2::get_TypeId.
  HRESULT Cover(LONG kind, LONG parent, LONG item, const CBstr& filter);
  // The type id as get_TypeId reads it (empty when it cannot).
  CBstr OwnTypeId();
  // Returns 1421 for a failed copy to the children; named is the word its message shows.
  HRESULT Populate(const char* member, const char16_t* column, const char16_t* named);

  // Set by the constructor and read when AttachEntity binds the extensions. Being const, it cannot
  // change between the two, and it also keeps the class from being assigned.
  const LONG kind_;
};

}  // namespace qv::requirements
