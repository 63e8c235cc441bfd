#pragma once
// CQvBaseComparison: a comparison (COMPARISONS, 62), a simple-key entity
// named by CMP_NAME, whose sides are its CMP_LEFT_VALUE_ and
// CMP_RIGHT_VALUE_ columns. The server runs the comparison on request:
// a library or baseline comparison leaves two trees of comparison nodes
// and answers statistics, which the entity keeps as its last answer; the
// baselines a library comparison compared, which its nodes need to find
// the compared entities and the server does not keep, go into the open
// project's store, so that the comparison read again while the project is
// open still knows them; an entity comparison answers a list of results;
// the comparison can be turned into CSV lines.
//
// Lock: the entity's own leaf lock guards the last answer only; it is
// never held across a server call, so comparisons run on one entity from
// several threads each leave a whole answer.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/libraries/comparisons/comparison_statistics.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/idl/comparisons.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kComparisonType = 62;

class CQvBaseComparison final : public CQvBaseSimpleKeyField {
 public:
  CQvBaseComparison(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseSimpleKeyField(std::move(binding)), link_(std::move(link)) {}

  // A new comparison is created with its name.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override {
    columns = {CBstr(u"CMP_NAME")};
    return S_OK;
  }

  // Each fails with 5100 before any request while the comparison has no
  // id on the server; CompareLibraries and CompareBaselines then with 8014
  // without the "ac_compare" action. A missing root leaves its slot null.
  HRESULT CompareLibraries(ILibraryInfo* lv, LONG lComparedBaselineId, ILibraryInfo* rv, LONG rComparedBaselineId,
                           IList* settings, IComparisonNode** leftRoot, IComparisonNode** rightRoot);
  HRESULT CompareBaselines(LONG oldBaselineId, LONG newBaselineId, IList* settings, IComparisonNode** leftRoot,
                           IComparisonNode** rightRoot);
  HRESULT CompareEntities(ILibraryInfo* importerInfo, LONG importerBaselineId, ILibraryInfo* exportableInfo,
                          LONG exportableBaselineId, IList* settings, LONG importedEntityId, LONG exportableEntityId,
                          const CBstr& entityType, IList** results);
  HRESULT CompareVersionedEntities(LONG entityId, LONG firstVersion, LONG secondVersion, IList* settings,
                                   const CBstr& entityType, IList** results);
  HRESULT GetCSVReportOnLastComparison(IList* settings, IList** csvLines);
  // A counter of the last library or baseline comparison run through this
  // entity; 0 before any.
  LONG GetComparisonStatistics(bool isLeft, const CBstr& folderEntityType, LONG changeType);
  // The root of the left or right tree; S_FALSE and null when there is
  // none.
  HRESULT GetRoot(bool isLeft, IComparisonNode** root);
  // The baseline the last tree comparison of this comparison run while
  // the project is open compared on the side (-1: the library as it is
  // now); false when none ran.
  bool ComparedBaseline(bool isLeft, LONG& baseline);
  // A new library information object of the side's columns: Domain,
  // Project, LibraryID the entity id, LibraryName the entity type,
  // BaselineId 0.
  HRESULT MakeLibraryInfo(bool isLeft, ILibraryInfo** info);

 private:
  // 5100 while the comparison has no id on the server; else its id.
  HRESULT CheckPosted(LONG& id);
  HRESULT Raise(LONG code);
  // CMP_ID, LHV, RHV, COMPARISON_SETTINGS_LIST sent as "CompareEntities";
  // the answer's text.
  HRESULT SendCompare(LONG id, const CBstr& left, const CBstr& right, const CBstr& settings, CBstr& answer);
  // Runs a tree comparison's request and keeps its answer.
  HRESULT RunTreeComparison(LONG id, const CBstr& left, const CBstr& right, IList* settings, LONG leftBaseline,
                            LONG rightBaseline, IComparisonNode** leftRoot, IComparisonNode** rightRoot);

  const CRemApiLinkXPtr link_;
  qv::locks::Mutex answerLock_{qv::locks::Rank::kLeaf, "comparison answer"};
  std::shared_ptr<CComparisonStatistics> lastAnswer_;
};
