#pragma once
// CComponentFactory: the factory of business components (COMPONENT, 19),
// the object behind the connection's ComponentFactory (no owner folder,
// -1) and a component folder's (the folder's id). Its lists name the
// owner folder (OWNER_ID), its removals go through
// "DeleteSimpleKeyEntity", and its AddItem takes a name, a {folder id,
// name} pair or Null (a new unposted component in the factory's folder).
// Application areas, which clients see as components, are folded into
// its fetches, lists and removals through the application-area service
// (application_areas.h) when one is installed.
//
// It also checks component names, converts manual tests into components
// and tells whether the project searches components or their steps.
#include "client/entities/business_components/components/component.h"
#include "client/entities/business_components/components/component_owner_folder.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/framework/graph_requests/module_graph.h"

// NewList of the automation face (a BSTR) hides the factory base's own
// form of the name, as in the factory template; that is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CComponentFactory : public CKeyedFactory<IComponentFactory3, CQvBaseComponent, CComponent> {
 public:
  // Every version of the factory's face is the one face: a program bound
  // to an earlier version finds its slots at the same places.
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT get_Item(VARIANT ItemKey, IDispatch** pItem) override;
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT IsComponentNameValid(BSTR Name, BSTR* ErrorString, VARIANT_BOOL* pVal) override;
  HRESULT convertManualTestToComponent(LONG DestinationFolderID, BSTR NewComponentName, BSTR TestIDs,
                                       INT NumberOfTests, BSTR* pVal) override;
  HRESULT convertAllManualTestsInFolder(LONG DestinationFolderID, BSTR SourceFolderIDs, INT Recursive,
                                        BSTR NewFolderName, INT NumberOfFolders, BSTR* pVal) override;
  // Components are searched when the project searches their table or
  // their steps' table.
  HRESULT get_IsSearchable(VARIANT_BOOL* pResult) override;
  // Graphs of the components module, drawn by the connection's graph
  // builder; the column limit, refresh and history choices are the
  // builder's own.
  HRESULT BuildMultiProjectSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                        VARIANT Filter, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                        BSTR SelectedProjects, IDispatch** pGraph) override;
  HRESULT BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                                      VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                      BSTR SelectedProjects, IDispatch** pGraph) override;
  HRESULT BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL ByHistory,
                                         LONG MajorSkip, LONG MinorSkip, LONG MaxCols, VARIANT Filter,
                                         VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                         BSTR SelectedProjects, IDispatch** pGraph) override;

  using CKeyedFactory::InitializeFactory;
  // The factory's folder: the owner key's number (a key text's id, -1 for
  // a text that is no key).
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  LONG OwnerFolderId();

  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  HRESULT FetchList(FetchListParams& params) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  HRESULT AddNamed(const VARIANT& data, CComPtr<IDispatch>& item);
  HRESULT RemoveFromServer(const CBstr& ids, const CBstr& text, CFrec& request);
  HRESULT ItemOfApplicationArea(const CBstr& keyText, IDispatch** item, bool& handled);
  // A failure of a member as the factory's error: the COM error's own
  // code, the description beginning with the member's tag.
  HRESULT FailTagged(const char16_t* tag, HRESULT hr);
  HRESULT BuildGraph(const qv::graphs::ModuleGraph& graph, IDispatch** made);
  static void ClearStaleErrorInfo();

  CComponentOwnerFolder ownerFolder_{"component factory folder"};
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// The id a factory of components, component folders or component
// parameters is owned by: the owner key's number, else the id its key text
// names (-1 when it names none).
LONG ComponentOwnerIdOfKey(const VARIANT& ownerKey);

void RegisterComponentFactory();
void UnregisterComponentFactory();
