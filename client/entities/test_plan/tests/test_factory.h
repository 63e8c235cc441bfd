#pragma once
// CTestFactory: the factory template over "TEST" (10) with its own faces
// (ITestFactory2, ITestFactory) and items (CTest over the test entity).
// It serves the tests of one folder ("TS_SUBJECT" = its owner's id) or, as
// the connection's, of the whole project (-1): new tests belong to that
// folder, its lists name it (SUBJECT_ID), ask for the tests' linkage and,
// once IgnoreDataHiding is set, for the data hidden from user groups.
// Tests are added from a name or an array by the server's PostTest and
// removed by DeleteTest.
#include <memory>

#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/test_plan.h"

class CTestFactory : public CQvBaseFactory<ITestFactory2> {
 public:
  using OwnFace = ITestFactory2;
  // ITestFactory2 and the face it extends, ahead of the template's map.
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == ITestFactory::kIid ? S_OK : CQvBaseFactory::InterfaceSupportsErrorInfo(riid);
  }

  // The folder whose tests the factory serves; -1 for the whole project.
  LONG FolderId();

  // ---- ITestFactory -------------------------------------------------------
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  // ---- ITestFactory2 ------------------------------------------------------
  HRESULT get_IgnoreDataHiding(VARIANT_BOOL* pVal) override;
  HRESULT put_IgnoreDataHiding(VARIANT_BOOL newVal) override;
  // The project's test repository paired with "Test" below the local
  // cache folder of the server and project.
  HRESULT get_RepositoryStorage(IDispatch** pVal) override;
  // Graphs of the tests, through the reports subsystem's graph builder
  // (test_factory_graphs.cpp). The maximum number of columns, the force
  // flag and, for progress and trend graphs, the by-history and skip
  // arguments do not change the graph.
  HRESULT BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                            VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip, LONG MaxCols,
                             VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                             IDispatch** pGraph) override;
  HRESULT BuildProgressGraphEx(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL ByHistory, LONG MajorSkip,
                               LONG MinorSkip, LONG MaxCols, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                               VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildMultiProjectSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                        VARIANT Filter, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                        BSTR SelectedProjects, IDispatch** pGraph) override;
  HRESULT BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL ByHistory, LONG MajorSkip,
                                         LONG MinorSkip, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                                         VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, BSTR SelectedProjects,
                                         IDispatch** pGraph) override;
  HRESULT BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                                      VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                      BSTR SelectedProjects, IDispatch** pGraph) override;
  // ---- ISearchableFactory: the tests' table or their steps' ---------------
  HRESULT get_IsSearchable(VARIANT_BOOL* pResult) override;
  // ---- IVersionedEntitiesFactory ------------------------------------------
  HRESULT get_CheckedOutEntitiesCount(LONG* NumOfEntities) override;

  // ---- CBaseFactory -------------------------------------------------------
  using CQvBaseFactory::InitializeFactory;
  // The owner's id is the folder's (a number directly, else read from its
  // key text).
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  // 9: the folder was posted, its new key text names its id, under which
  // the factory's lists and new tests go from now on.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // The fields every test list asks for beyond the table's.
  HRESULT FillQvFields() override;
  // DeleteTest of the ids.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;

  // The list of the tests an answer of the test table names, made for the
  // filter text (the requirement coverage's list).
  HRESULT CreateListFromAnswer(const CBstr& answer, const CBstr& filter, VARIANT* list);

 protected:
  explicit CTestFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  // A CQvBaseBusinessProcess bound to the factory's project and link.
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // The test attached to the factory's folder, once, as it is made.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  // A CTest.
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // SUBJECT_ID, HIDING, HAS_LINKAGE.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  // AddItem of a name or an array (test_factory_add.cpp).
  HRESULT AddNamedItem(const VARIANT& data, IDispatch** item);
  HRESULT ReadItemData(const VARIANT& data, CBstr& name, CBstr& type, CBstr& designer, LONG& folder);
  // The id of the test of that name in the folder (after a PostTest that
  // found it there); 0 when the folder holds none.
  HRESULT FindTestByName(const CBstr& name, LONG folder, LONG& id);
  // A graph of the type: the fields (x-axis only for a summary), the start
  // date (not for a summary), the filter, the selected projects.
  struct GraphRequest {
    LONG type;
    BSTR xAxis;
    BSTR groupBy;
    BSTR sumOf;
    const VARIANT* fromDate;
    const VARIANT* filter;
    bool showFullPath;
    BSTR projects;
  };
  HRESULT BuildGraph(const GraphRequest& request, IDispatch** graph);
  // The source of the factory's errors: its type's class.
  GUID SourceGuid() const { return FieldType() ? FieldType()->typeGuid : GUID{}; }

  // Under the factory's lock.
  LONG folderId_ = -1;
  bool ignoreDataHiding_ = false;
  // While FindTestByName lists the folder a test was posted in: the
  // factory's own folder is left out of the request.
  bool lookingUpPostedFolder_ = false;
  bool adding_ = false;
};

// Makes the class's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterTestFactory();
void UnregisterTestFactory();
// Installs the test factory as the project service the requirement
// coverage asks for, over the process's maker (CProjectServiceMakerOver).
void InstallTestFactoryService();
