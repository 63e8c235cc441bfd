#pragma once
// CTestSetFactory: the factory template over the test sets ("CYCLE", 11),
// with ITestSetFactory2 (and ITestSetFactory) as its own face and test
// sets (CTestSet over CTestSetEntity) as its items. A factory is bound to
// one test-lab folder (the factories folders hand out; -2 for the
// "Unattached" folder) or to none (the connection's, -1): the folder
// decides what its lists hold and where its new test sets go.
//
// Lock order: the factory's lock, then an entity's; the connection's item
// events are fired with the factory's lock let go.
#include <memory>

#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/test_sets.h"

// The automation faces take their arguments as the interfaces declare
// them, beside the factory base's C++ forms of the same names; hiding
// those is intended, as in the template.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CTestSetFactory : public CQvBaseFactory<ITestSetFactory2> {
 public:
  using OwnFace = ITestSetFactory2;
  // ITestSetFactory2 and the face it extends ahead of the template's map.
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // The folder the factory is bound to; -1 for none.
  LONG FolderId();
  // The binding of a folder that hands out its test sets' factory: owner
  // kind 18 (test-lab folder) and the folder's key.
  HRESULT InitializeForFolder(const VARIANT& folderKey, const CRemApiLinkXPtr& link);

  // ---- IBaseFactory ---------------------------------------------------------
  // Null: a new test set, posted later into the factory's folder. A name,
  // or an array of a name and a folder id: a test set made on the server
  // at once (PostTestSet with FOLDER and ID).
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

  // ---- ITestSetFactory / ITestSetFactory2 -----------------------------------
  HRESULT BuildSummaryGraph(LONG TestSetID, BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                            VARIANT Filter, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                            IDispatch** pGraph) override;
  HRESULT BuildProgressGraph(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip,
                             LONG MaxCols, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                             VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildTrendGraph(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                          VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                          IDispatch** pGraph) override;
  HRESULT BuildPerfGraph(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                         VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                         IDispatch** pGraph) override;
  HRESULT BuildProgressGraphEx(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG ByHistory, LONG MajorSkip,
                               LONG MinorSkip, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                               VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildMultiProjectSummaryGraph(LONG TestSetID, BSTR XAxisField, BSTR GroupByField, BSTR SumOfField,
                                        LONG MaxCols, VARIANT Filter, VARIANT_BOOL ForceRefresh,
                                        VARIANT_BOOL ShowFullPath, VARIANT SelectedProjects,
                                        IDispatch** pGraph) override;
  HRESULT BuildMultiProjectProgressGraph(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG ByHistory,
                                         LONG MajorSkip, LONG MinorSkip, LONG MaxCols, VARIANT Filter,
                                         VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                         VARIANT SelectedProjects, IDispatch** pGraph) override;
  HRESULT BuildMultiProjectTrendGraph(LONG TestSetID, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                      VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                      VARIANT_BOOL ShowFullPath, VARIANT SelectedProjects,
                                      IDispatch** pGraph) override;

  // ---- CBaseFactory -----------------------------------------------------
  // The owner key is the folder: a number, or a key text's id.
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  using CQvBaseFactory<ITestSetFactory2>::InitializeFactory;
  // 9: the folder was posted, its new key text names its id, under which
  // the factory's lists and new test sets go from now on.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // A CTestSetEntity with the test sets' entity extensions.
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // The template's set-up, then the test set learns the factory's folder
  // and link.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  // DeleteTestSet of the ids; a list naming the default test set (0) is
  // refused (1382, 438) and nothing is sent.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 protected:
  explicit CTestSetFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  // A folder-bound factory lists its folder's test sets (FOLDER), with the
  // linkage flag and the related data of each.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  // AddItem of a name (and folder), made on the server at once.
  HRESULT AddNamedItem(const VARIANT& data, IDispatch** item);
  HRESULT Graph(const char* member, LONG testSetId, int kind, BSTR xAxis, BSTR groupBy, BSTR sumOf,
                const VARIANT& filter, const VARIANT* startDate, VARIANT_BOOL showFullPath, const VARIANT* projects,
                IDispatch** graph);

  LONG folderId_ = -1;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// The test set of an id through the test-set factory of the link's project
// (its Item), as objects that keep only a test set's id and link reach the
// test set again; the failure of either call otherwise.
HRESULT GetTestSetById(const VARIANT& id, const CRemApiLinkXPtr& link, IDispatch** testSet);

// Makes the class's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterTestSetFactory();
void UnregisterTestSetFactory();
