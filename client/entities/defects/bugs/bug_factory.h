#pragma once
// CBugFactory: the factory template over BUG (2) with its own faces
// (IBugFactory2 and the faces it extends) and items (CBug over the defect
// entity CQvBaseBug). A defect is made virtual (a null ItemData) or on the
// server at once (PostBug: a text is its summary); the lists ask for the
// link flags and the related data; a removal (DeleteBug) tells the change
// sets that linked the removed defects; the server finds defects similar to
// a text; the graphs are built by the connection's graph builder
// (bug_factory_graphs.cpp).
//
// Locks: the factory's, then an entity's; AddItem asks and tells the
// connection's sinks and the removal tells the change sets with the
// factory's lock let go.
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/defects.h"

namespace qv::defects {

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CBugFactory : public CQvBaseFactory<IBugFactory2> {
  using Base = CQvBaseFactory<IBugFactory2>;

 public:
  // IBugFactory2 and the faces it extends, ahead of the template's map.
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- IBaseFactory -----------------------------------------------------------
  // Null: a new virtual defect, nothing sent; Empty: E_INVALIDARG; anything
  // else: a defect made on the server at once (a text is its summary).
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

  // ---- IBugFactory --------------------------------------------------------------
  HRESULT FindSimilarBugs(BSTR Pattern, LONG SimilarityRatio, IList** pList) override;
  HRESULT BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                            VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildAgeGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxAge, LONG MaxCols, VARIANT Filter,
                        VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL ByHistory, LONG MajorSkip,
                             LONG MinorSkip, LONG MaxCols, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                             VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                          VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  // Builds nothing: S_OK and no graph.
  HRESULT BuildPerfGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                         VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  // ---- IBugFactory2 -------------------------------------------------------------
  HRESULT BuildMultiProjectSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, BSTR SelectedProjects,
                                        LONG MaxCols, VARIANT Filter, VARIANT_BOOL ForceRefresh,
                                        VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildMultiProjectAgeGraph(BSTR GroupByField, BSTR SumOfField, BSTR SelectedProjects, LONG MaxAge,
                                    LONG MaxCols, VARIANT Filter, VARIANT_BOOL ForceRefresh,
                                    VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, BSTR SelectedProjects,
                                         VARIANT_BOOL ByHistory, LONG MajorSkip, LONG MinorSkip, LONG MaxCols,
                                         VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                         VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, BSTR SelectedProjects, LONG MaxCols,
                                      VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                      VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;

  // ---- CBaseFactory -------------------------------------------------------------
  // The table's sets, and the alerts (ALERT_DATA) among the fields every
  // list and fetch asks for.
  HRESULT FillQvFields() override;
  // DeleteBug of the ids; the answer stays in the request for
  // AfterRemoveItems.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // Each change set a removed defect was linked to (CHLINKS of the
  // answer's DATA records) is told (event 2, "[BUG]" and the id); what the
  // change sets answer does not change the result.
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;

 protected:
  explicit CBugFactory(const FactoryClass& row) : Base(row) {}
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // A new defect takes its defaults.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // The lists ask for the link flags and the related data.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  HRESULT AddOnServer(const VARIANT& data, IDispatch** item);
  // One graph of the defect module (kind: 0 summary, 1 age, 2 progress,
  // 3 trend).
  HRESULT BuildGraph(LONG kind, BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, const VARIANT& Filter,
                     const VARIANT* FRDate, VARIANT_BOOL ShowFullPath, BSTR SelectedProjects, IDispatch** pGraph);
  GUID SourceGuid() const { return FieldType() ? FieldType()->typeGuid : GUID{}; }
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Makes CBugFactory's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterBugFactory();
void UnregisterBugFactory();

}  // namespace qv::defects
