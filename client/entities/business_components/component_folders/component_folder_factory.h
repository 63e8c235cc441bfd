#pragma once
// CComponentFolderFactory: the factory of component folders
// (COMPONENT_FOLDER, 20), the object behind the connection's
// ComponentFolderFactory (no owner folder, -1) and a folder's
// ComponentFolderFactory (the folder's id, sent as OWNER_ID with its
// lists, removals and adds). Beside the factory's members:
//   - the three fixed top folders (Root 1, Templates 2, Obsolete 3), the
//     path of a folder and the folder a path names;
//   - AddItem of a name (posted at once) or of Null (a new unposted folder
//     below the owner folder);
//   - ISupportHierarchicalFilter (the sub-folders of a folder holding
//     components a filter selects) and IContainsSupportAssetRelations over
//     the pair COMPONENT_FOLDER, COMPONENT. Its filters are hierarchy
//     filters.
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/entities/business_components/component_folders/component_folder.h"
#include "client/entities/business_components/components/component_owner_folder.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/framework/subject_tree/contained_asset_relations.h"
#include "client/idl/hierarchical_filter.h"
#include "client/idl/subject_tree.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CComponentFolderFactory
    : public CKeyedFactory<IComponentFolderFactory, CQvBaseComponentFolder, CComponentFolder>,
      public IDispatchImpl<IContainsSupportAssetRelations>,
      public IDispatchImpl<ISupportHierarchicalFilter> {
  using Keyed = CKeyedFactory<IComponentFolderFactory, CQvBaseComponentFolder, CComponentFolder>;

 public:
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT FolderPath(LONG FolderId, BSTR* pVal) override;
  HRESULT FolderByPath(BSTR Path, IDispatch** pVal) override;
  HRESULT get_UnattachedComponents(IList** pVal) override;
  HRESULT get_Templates(IDispatch** pVal) override;
  HRESULT get_Obsolete(IDispatch** pVal) override;
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  // The folders' own copy record: TYPE, IDS, FILTER (the path), then where
  // the copy comes from.
  HRESULT CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) override;
  // ---- ISupportHierarchicalFilter
  HRESULT GetFilteredChildren(LONG FatherID, IDispatch* Filter, IList** pList) override;
  // ---- IContainsSupportAssetRelations
  HRESULT get_ContainsUsedBy(VARIANT ItemKey, VARIANT_BOOL* pVal) override;

  using Keyed::InitializeFactory;
  // The owner folder: the owner key's number (-1 for a text that is no
  // key).
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  LONG OwnerFolderId();

  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  HRESULT FetchList(FetchListParams& params) override;

 protected:
  explicit CComponentFolderFactory(const FactoryClass& row);
  bool IsHierarchical() const override { return true; }
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;

 private:
  // A member's body whose failure is raised again as the factory's, with
  // the member and what it was given as the method ("FolderByPath::"
  // and the path, ...), its code and description kept; an exception
  // becomes 5000 first. Error information an earlier call left on the
  // thread is no part of it.
  template <class Body>
  HRESULT Sourced(const std::u16string& method, Body body) {
    SetErrorInfo(0, nullptr);
    return qv::core::RaiseAgainForMethod(FailOnThrow(body), u"CComponentFolderFactory", method);
  }
  HRESULT FolderOfId(LONG id, IDispatch** folder);
  HRESULT AddNamed(const VARIANT& data, CComPtr<IDispatch>& item);

  const CContainsSupportAssetRelations assets_{CBstr(u"COMPONENT_FOLDER"), CBstr(u"COMPONENT")};
  CComponentOwnerFolder ownerFolder_{"component folder factory owner"};
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void RegisterComponentFolderFactory();
void UnregisterComponentFolderFactory();
