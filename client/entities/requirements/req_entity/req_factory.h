#pragma once
// CReqFactory: the factory template over REQ (7) with its own faces
// (IReqFactory6 and the faces it extends, ISupportHierarchicalFilter) and
// items (CReq over the requirement entity CQvBaseReq, with the extension
// objects of kind 7 and, once the template set it up, bound to the link and
// given a new requirement's place and type).
//
// A requirement is created on the server at once, under a father and at an
// order (PostReq); it is removed with a removal mode (DeleteReq); several
// move at once; the lists ask the server for the requirements' calculated
// columns. Every change that moves another requirement's child count or
// order is told to that requirement's open object (events 1, 2, 10, 12)
// through the project store, with no lock of the factory held. The status
// and coverage queries are req_factory_status.cpp's; the search and the
// traced lists req_factory_find.cpp's; the requirement types and the
// fields of a type req_factory_types.cpp's; the graphs
// req_factory_graphs.cpp's; the traceability matrix
// req_factory_matrix.cpp's.
//
// Locks: AddItem, RemoveItem, MoveRequirements and the queries take no
// lock of the factory around their server calls; the kept calculation
// time is an atomic. The kept requirement types and the per-type field
// caches are guarded by a leaf lock of their own, never held while the
// customization or the server is asked.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/filter.h"
#include "client/idl/requirement_faces.h"
#include "platform/locks/ranked.h"

namespace qv::requirements {

class CReqFactory : public CQvBaseFactory<IReqFactory6>,
                    public IDispatchImpl<ISupportHierarchicalFilter>,
                    public IDispatchImpl<ISupportEntityTypes>,
                    public IDispatchImpl<ISupportTransientFieldsFactory> {
 public:
  using OwnFace = IReqFactory6;
  // IReqFactory6 and the faces it extends, the hierarchical filter's and
  // the mail face, ahead of the template's map.
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- IBaseFactory (req_factory_add.cpp) ------------------------------------
  // Null: a new requirement posted later; a father id, or an array of the
  // father and the order (-4: last): created on the server at once.
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  // An id, a requirement, or an array of the id and the removal mode (0, 4,
  // 8, 12): removed on the server at once.
  HRESULT RemoveItem(VARIANT ItemKey) override;
  // ---- IReqFactory / IReqFactory2, ISupportHierarchicalFilter ------------------
  HRESULT GetChildrenList(LONG FatherID, IList** pList) override;
  // The filter (a new one of the factory when null) selecting the father's
  // children; a caller's filter keeps its text.
  HRESULT GetFilteredChildrenList(LONG FatherID, IDispatch* Filter, IList** pList) override;
  HRESULT GetFilteredChildren(LONG FatherID, IDispatch* Filter, IList** pList) override {
    return GetFilteredChildrenList(FatherID, Filter, pList);
  }
  // ---- IReqFactory, IReqFactory3: search and traces (req_factory_find.cpp) ---------
  // The "ID,name" texts of the requirements below StartRootID (-1 the
  // tree "A", -2 the tree "B") whose field matches the pattern, at most
  // Limit of them (0 or below: all the server sends).
  HRESULT Find(LONG StartRootID, BSTR FieldName, BSTR Pattern, LONG mode, LONG Limit, IList** pList) override;
  // 1: the requirements ReqID traces to; 0: those tracing to it.
  HRESULT GetTracedList(LONG ReqID, LONG TraceDirection, IList** pList) override;
  // ---- IReqFactory3: types (req_factory_types.cpp) -----------------------------
  HRESULT GetRequirementTypes(IList** pList) override;
  HRESULT GetRequirementType(BSTR TypeId, IDispatch** pType) override;
  HRESULT ReqTypeIdToName(LONG TypeId, BSTR* pName) override;
  // ---- ISupportEntityTypes (req_factory_types.cpp) -----------------------------
  HRESULT GetTypedFields(BSTR TypeId, IList** pFields) override;
  HRESULT IsFieldRelevantToType(BSTR Field, BSTR TypeId, VARIANT_BOOL* pInType) override;
  HRESULT IsFieldRequiredInType(BSTR Field, BSTR TypeId, VARIANT_BOOL* pvtRequired) override;
  HRESULT EntityTypes(ISupportEntityTypes** types) override;
  // Forgets the fields cached per type (the project's transient fields
  // changed).
  void ClearTypedFieldCaches();
  // ---- IReqFactory, IReqFactory4: graphs (req_factory_graphs.cpp) ---------------
  HRESULT BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                            VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip, LONG MaxCols,
                             VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                             IDispatch** pGraph) override;
  HRESULT BuildTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                          VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildPerfGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                         VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildSummaryGraphEx(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                              VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, VARIANT_BOOL ShowNullParents,
                              IDispatch** pGraph) override;
  HRESULT BuildProgressGraphEx(BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip, LONG MaxCols,
                               VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                               VARIANT_BOOL ShowNullParents, IDispatch** pGraph) override;
  HRESULT BuildTrendGraphEx(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                            VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, VARIANT_BOOL ShowNullParents,
                            IDispatch** pGraph) override;
  HRESULT BuildPerfGraphEx(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                           VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, VARIANT_BOOL ShowNullParents,
                           IDispatch** pGraph) override;
  HRESULT BuildMultiProjectSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                        VARIANT Filter, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                        VARIANT_BOOL ShowNullParents, BSTR SelectedProjects,
                                        IDispatch** pGraph) override;
  HRESULT BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip,
                                         LONG MaxCols, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                         VARIANT_BOOL ShowFullPath, VARIANT_BOOL ShowNullParents,
                                         BSTR SelectedProjects, IDispatch** pGraph) override;
  HRESULT BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                                      VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                      VARIANT_BOOL ShowNullParents, BSTR SelectedProjects,
                                      IDispatch** pGraph) override;
  // ---- IReqFactory5: the traceability matrix (req_factory_matrix.cpp) ------------
  HRESULT CreateTraceabilityMatrixRelationSettings(BSTR RelationName, BSTR LogicalCondition, LONG ExistInIds,
                                                   BSTR Filter, IDispatch** pSettings) override;
  HRESULT CalculateTraceabilityMatrix(BSTR Filter, IList* RelationSettings, IList** Statistics, IList** Rows,
                                      IList** entities) override;
  HRESULT GetLinkedEntities(IDispatch* Settings, LONG ReqID, BSTR* TableName, IList** entities) override;
  HRESULT GetAllLinkedEntities(BSTR reqIDs, IList* RelationSettings, IList** pRows) override;
  // The template downloaded into a new folder only the user may enter;
  // nothing is left behind when the download fails.
  HRESULT DownloadExportTraceabilityMatrixTemplateFile(BSTR* pPath) override;
  // ---- IReqFactory3 to IReqFactory6 (req_factory_status.cpp) -------------------
  HRESULT GetRequirementsSummaryStatus(BSTR reqIDs, BSTR Filter, IList* coverageByCycles, IList** pVal) override;
  // S_FALSE and no list when no requirement has the statuses.
  HRESULT GetRequirementsByStatus(BSTR Filter, BSTR Status, IList* coverageByCycles, IList** pVal) override;
  HRESULT GetCoverageTestsByReqFilter(BSTR ReqFilter, IList** pList) override;
  HRESULT MoveRequirements(BSTR reqIDs, BSTR NewPositions, LONG NewParentId) override;
  // ---- ISupportCopyPaste*: the paste (req_factory_paste.cpp) ---------------------
  // The clipboard record with TARGET, ISREC (the mode, as given), ORDER,
  // SERV2 and ISSAME through PasteData; no text: S_FALSE. The kept lists
  // go whatever the server answered; no lock of the factory is taken.
  HRESULT PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) override;
  HRESULT GetCoverageTestConfigsByReqFilter(BSTR ReqFilter, BSTR TestIDs, IList** pList) override;
  // 0 until a summary query told when the server last calculated.
  HRESULT get_CoverageAnalysisCalculationTime(DATE* pVal) override;
  HRESULT RefreshRoute() override;

  // ---- field sets (req_factory_fields.cpp) ----------------------------------------
  // The table's sets, then the calculated columns as virtual fields and
  // rich content moved out of the lists.
  HRESULT FillQvFields() override;
  // The table's list, then the virtual fields the customization marks
  // transient.
  CBstr GetDefaultFieldsText() override;
  // ISupportTransientFieldsFactory: the project's transient fields changed:
  // the field metadata, the open requirements, the virtual fields and the
  // per-type caches go, and the sets are filled again.
  HRESULT RefillTransientQvFields() override;

  // ---- CBaseFactory ------------------------------------------------------------
  HRESULT GetColumnPrefix(CBstr& prefix) override {
    prefix = CBstr(u"RQ_");
    return S_OK;
  }

 protected:
  explicit CReqFactory(const FactoryClass& row);
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  // A CReq.
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // TEMPLATE 0 and the flags of the calculated columns; a fetch naming its
  // fields with a limit of 0 sends no LIMIT.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  // Tells the open requirement of the id an event (S_FALSE when none is
  // open); never under a lock of the factory or the store.
  HRESULT NotifyRequirement(LONG id, LONG eventValue, const CBstr& text);
  // Tells each requirement a MOVED_REQ record names its new order; the
  // result of the last told (S_FALSE for none open), S_OK when none.
  HRESULT NotifyMoved(const CFrec& answer, bool& told);
  // The list request of the requirements a filter selects, as a list of
  // requirements asks for them, with every one of them (LIMIT -1).
  HRESULT CoverageRequest(const CBstr& filter, CFrec& request);
  // The project's list of the covering items an answer names.
  HRESULT CoverageList(const char16_t* operation, const CFrec& request, const CBstr& filter, bool configurations,
                       IList** list);
  // The error source of the factory's own failures.
  HRESULT ReqError(LONG code, UINT message);
  HRESULT ReqError(LONG code, const OLECHAR* text, REFIID face);
  // The customization's requirement types (a list of its type objects).
  HRESULT CustomizationReqTypes(CComPtr<IList>& types);
  // The customization's type of the name (compared with case); 5100/457
  // when none has it.
  HRESULT CustomizationTypeByName(const CBstr& name, CComPtr<IDispatch>& type);
  // The kept list of the project's requirement types, made on first use.
  HRESULT KeptTypes(CComPtr<IList>& types);
  // One multi-project graph (kind: 0 summary, 2 progress, 3 trend).
  HRESULT BuildGraph(LONG kind, BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, const VARIANT& Filter,
                     const VARIANT* FRDate, VARIANT_BOOL ShowFullPath, VARIANT_BOOL ShowNullParents,
                     BSTR SelectedProjects, IDispatch** pGraph);

  std::atomic<double> lastCalculation_{0.0};

  // Guards the kept types and the two per-type caches (keyed by the
  // caller's type text, compared ordinally).
  qv::locks::Mutex typesLock_{qv::locks::Rank::kLeaf, "requirement types"};
  CComPtr<IList> keptTypes_;
  std::map<std::u16string, CComPtr<IList>> typedFields_;
  // Field name -> relevant to the type; ordinal names.
  std::map<std::u16string, std::map<std::u16string, bool>> relevantFields_;
};

// The values RQ_REQ_STATUS's list allows, in list order, as a new plain
// list: what every status-count object answers as its possible statuses.
HRESULT RequirementStatusValues(const RefPtr<CProjectData>& project, const CRemApiLinkXPtr& link, IList** list);

// Makes CReqFactory's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterReqFactory();
void UnregisterReqFactory();

}  // namespace qv::requirements
