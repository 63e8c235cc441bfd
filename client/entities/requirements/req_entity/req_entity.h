#pragma once
// CQvBaseReq: the entity object of one requirement, a row of REQ. Beside
// the generic entity (and the extension objects of kind 7 the factory
// makes for it) it keeps the requirement's own rules: what may change on
// the root and on a stored requirement, what a change of type does to the
// status and what it needs of the coverage, how target releases and target
// cycles stay in step, what a new requirement posts, how a requirement
// moves, its paragraph and path, and how it follows the change events of
// other requirements. It carries the requirement's alerts.
//
// Locks: the entity's own, as the base takes it. The members that call
// the server, other requirements or factories (paragraph, path, move,
// populate, refresh, the type questions, the link and trace factories)
// run with it let go, so a factory's lock is never taken under it; the
// post record is built under it, as the base builds it, and asks only the
// customization and the project store, whose locks come after.
#include <atomic>
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/entities/requirements/rbt_fields/analysis_result.h"
#include "client/entities/requirements/rbt_fields/analysis_setup.h"
#include "client/entities/requirements/rbt_fields/assessment.h"
#include "client/framework/automation_wrappers/entity_parts.h"
#include "client/framework/factory_template/extensible_entity.h"
#include "client/idl/filter.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::requirements {

inline constexpr LONG kRootReqId = 0;
inline constexpr LONG kPositionLast = -4;
inline constexpr LONG kReqTypeCode = 7;
// Change events a requirement sends and follows.
inline constexpr LONG kSonAdded = 1;
inline constexpr LONG kSonRemoved = 2;
inline constexpr LONG kOrderChanged = 10;
inline constexpr LONG kCoverCountChanged = 11;
inline constexpr LONG kFatherRefreshed = 13;
inline constexpr LONG kAlertChanged = 21;
inline constexpr LONG kRichContentAdded = 23;
inline constexpr LONG kTraceCountChanged = 29;
inline constexpr LONG kLinkCountChanged = 30;
// The count of defect links as a link factory's removal tells it; a link's
// own post tells it as 30.
inline constexpr LONG kLinkCountRemoved = 7;

class CQvBaseReq : public CExtensibleFactoryEntity,
                   public qv::alerts::CBaseAlertAndFollowUpManager,
                   public ILinkableEntity,
                   private IFrecFieldOwner {
 public:
  explicit CQvBaseReq(std::shared_ptr<CItemBinding> binding);
  ~CQvBaseReq() override;

  // Set up by the factory once the base's set-up is done: the link its
  // server calls go through, the target rules switched on, and a new
  // requirement placed last under its father with the undefined type.
  void BindRequirement(const CRemApiLinkXPtr& link);

  // ---- what the automation object asks
  // The orders (paragraph, "." between) or names (path, "\" between) of
  // the requirement and its fathers, the root's included, up to the
  // first father below 0. A father met twice (a cycle in the server's
  // data) fails with 5000 rather than walking on.
  HRESULT get_Paragraph(CBstr& paragraph);
  HRESULT get_Path(CBstr& path);
  // RQ_TYPE_ID reads "Folder" in any letter case.
  HRESULT get_IsFolder(bool& folder);
  // Moves the requirement below a new father at a position (-4: last).
  HRESULT Move(LONG newFatherId, LONG newOrder);
  // The server gives the field's value to every requirement below this
  // one; the requirement and its fathers are then read again.
  HRESULT PopulateValueToChildren(const CBstr& fieldName);
  // Read again from the server, telling the requirements below; S_FALSE,
  // reading nothing, for one the cascade on this thread already reads (a
  // father cycle in the server's data).
  HRESULT RefreshWithChildren();
  // The same after the server changed requirements below: the project's
  // cached data and lists of REQ go first.
  HRESULT RefreshAfterChildUpdate();
  // The requirement's defect-link factory, made once and kept.
  HRESULT get_BugLinkFactory(IDispatch** factory) override;
  // ---- ILinkableEntity: the automation object's link faces
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr&) override {
    return get_BugLinkFactory(factory);
  }
  HRESULT GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr&) override { return get_LinkFactory(factory); }
  // HAS_LINKAGE, which every list of requirements asks for.
  HRESULT GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch*, const CRemApiLinkXPtr&) override;
  // A new trace factory of the direction (0 traced from, 1 traced to) on
  // every call.
  HRESULT get_ReqTraceFactory(LONG direction, IDispatch** factory);
  // The type's questions (a type without the answer fails).
  virtual HRESULT TypeHasDirectCoverage(LONG typeId, bool& covered);
  virtual HRESULT TypeRiskAnalysisType(LONG typeId, LONG& analysis);
  // The number of covering tests last told (-1: not known).
  LONG CoverCount() const { return coverCount_.load(); }
  // A count the requirement's own coverage list found.
  void SetCoverCount(LONG count) { coverCount_.store(count); }
  // RQ_NO_OF_SONS as a number (-1 when it cannot be read).
  LONG ChildrenCount();
  // Whether tests cover the requirement: the count last told, else the
  // COVER_COUNT the server sent.
  bool HasCoverage();
  const CRemApiLinkXPtr& Link() const { return link_; }

  // ---- risk-based testing (req_rbt.cpp)
  // The answer chosen for a question of a kind: -1 and S_FALSE when none.
  HRESULT GetChosenAnswer(RbtKind kind, LONG question, LONG& answer);
  HRESULT PutChosenAnswer(RbtKind kind, LONG question, LONG answer);
  HRESULT AssessLevel(RbtKind kind);
  // Sends the analysis set-up with the requirement's path and id; the
  // answer becomes the analysis result, dated with the server's day, and
  // the policy is applied to it. AnalyzeAndSave then posts the
  // requirement and reads it and those below it again.
  HRESULT AnalyzeButDontSave();
  HRESULT AnalyzeAndSave();
  // True only for a requirement of a type that takes analysis whose
  // result has every value set.
  HRESULT IsAnalyzed(bool& analyzed);
  // When analyzed, the analyzed hours become the sum over risk and FC
  // levels of the requirements not customized times the policy's hours of
  // the level (added in 64 bits, held in the 32-bit range).
  HRESULT ApplyPolicyOnResultMatrix(bool& analyzed);
  HRESULT AnalysisResultValue(CRBTAnalysisResultData::Value value, LONG& number);
  HRESULT AnalysisResultNonCustomized(LONG risk, LONG fc, LONG& count);
  HRESULT GetAvailableTimeInHours(LONG& hours);
  HRESULT PutAvailableTimeInHours(LONG hours);
  HRESULT GetAnalysisFilter(CBstr& filter);
  HRESULT PutAnalysisFilter(const CBstr& filter);
  HRESULT ResetPolicyToDefaults();
  // The set-up's testing policy, loaded first; a put then saves.
  HRESULT GetTestingPolicyMatrix(LONG risk, LONG fc, LONG& level);
  HRESULT PutTestingPolicyMatrix(LONG risk, LONG fc, LONG level);
  HRESULT GetTestingLevelPercentage(LONG testingLevel, LONG& percent);
  HRESULT PutTestingLevelPercentage(LONG testingLevel, LONG percent);
  HRESULT GetTestingEffortForFCLevel(LONG fc, LONG& hours);
  HRESULT PutTestingEffortForFCLevel(LONG fc, LONG hours);
  HRESULT TestingEffortInHoursFromPolicyMatrix(LONG risk, LONG fc, LONG& hours);
  // The analysis parent RQ_RBT_ANALYSIS_PARENT_REQ_ID names, through the
  // connection's requirement factory; null and S_OK when it names none.
  HRESULT ParentRequirementForRBTAnalysis(IDispatch** parent);

  // ---- the base's members the requirement's rules change
  HRESULT get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) override;
  HRESULT SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                        PutOrigin origin = PutOrigin::kClient) override;
  HRESULT _DoPost_(const CBstr& record, CBstr& answer, LONG flag) override;
  // ---- required flags by type (req_typed_fields.cpp)
  // Once the type changed: the required flag of every field of the type
  // becomes the type's (GetTypedFields of the connection's requirement
  // factory). Asked with no lock of the requirement held; a call under it
  // leaves the flags stale for the next.
  HRESULT RefreshTypedFieldProperties() override;
  // The refresh above, then the field's flag becomes IsFieldRequiredInType
  // of the type; always S_OK.
  HRESULT UpdateFieldRequired(const CBstr& name) override;
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // The fetch asks the server for the calculated link and trace flags,
  // which no list of fields names (they are virtual), and goes as
  // GetReqValue.
  HRESULT OfferFetch(const CBstr& request, CBstr& answer, bool& handled) override;

 protected:
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  HRESULT OnPostAnswer(const CBstr& answer) override;
  HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link) override;

  // A write of a risk-based testing column went through: the effective
  // levels follow (their failures are not the writer's), and a written
  // effective BI or FP level moves the risk (whose failure is).
  HRESULT AfterRiskColumnWritten(const CBstr& name);

 private:
  LONG OwnId();
  // The number of the stored RQ_TYPE_ID (a number or a type's name); 0,
  // the undefined type, when it names none.
  LONG StoredTypeId();
  // The field's text as stored (no conversion), its group fetched first
  // when it is not loaded; empty for a field the requirement lacks.
  CBstr StoredText(const CBstr& name);
  // Tells the requirement of an id (its object, when one is open) an event.
  void NotifyRequirement(LONG id, LONG eventValue, const CBstr& text);
  // Tells each requirement of a nested MOVED_REQ record its new order.
  void NotifyMoved(const CFrec& answer);
  HRESULT ChangeType(const VARIANT& value);
  // 1308/255 for a field the requirement's type does not use; a question
  // the requirement factory cannot answer counts as used.
  HRESULT CheckRelevantToType(const CBstr& name);
  // The connection's requirement factory's answers about types; null when
  // it gives none.
  CComPtr<ISupportEntityTypes> EntityTypes();
  // Whether the logged-in user is a system user.
  bool IsSystemUser();
  HRESULT KeepTargetsInStep(const CBstr& name, const VARIANT& value);
  // The order or name walk of the paragraph and the path.
  HRESULT WalkUp(const CBstr& field, const char16_t* separator, CBstr& text);
  HRESULT UpdateReviewedOnPost();
  HRESULT SetNewRequirementStatus();
  // Whether RQ_REQ_REVIEWED's list holds the value.
  bool ReviewedListHolds(const CBstr& value);
  HRESULT Failed(const qv::ComError& error);
  HRESULT Analyze(const char16_t* operation);
  void RecomputeEffectiveLevels();
  HRESULT RecomputeRisk();

  // ---- IFrecFieldOwner
  HRESULT ReadColumn(const CBstr& column, CBstr& text) override;
  HRESULT WriteColumn(const CBstr& column, const CBstr& text) override;
  void SetColumnAsLoaded(const CBstr& column, const CBstr& text) override;
  HRESULT CustomizationRbt(CComPtr<ICustomizationRBT2>& rbt) override;

  std::shared_ptr<CItemBinding> binding_;
  CRemApiLinkXPtr link_;
  std::atomic<LONG> coverCount_{-1};
  std::atomic<LONG> fatherId_{0};
  // On once set up; off while the requirement rewrites a target itself.
  std::atomic<bool> targetSync_{false};
  // Whether the type a new requirement has allows direct coverage (-1:
  // not asked yet), asked when the type is set, so that its post, built
  // under the entity's lock, need not ask the customization.
  std::atomic<int> typeCovered_{-1};
  // The required flags of the type are to be read (set until first read
  // and by every change of type).
  std::atomic<bool> typedPropertiesStale_{true};
  // Guards only the names whose required flag the type set last.
  qv::locks::Mutex typedLock_{qv::locks::Rank::kLeaf, "requirement typed fields"};
  std::vector<CBstr> typedRequired_;
  // Guards only the kept factory: it is made and bound with no lock held
  // (a factory's lock comes before an entity's), and the first kept wins.
  CRBTAssessmentData assessment_{*this};
  CRBTAnalysisResultData result_{*this};
  CRBTAnalysisSetupData setup_{*this};
  qv::locks::Mutex factoryLock_{qv::locks::Rank::kLeaf, "requirement link factory"};
  CComPtr<IDispatch> bugLinkFactory_;
};

}  // namespace qv::requirements
