#pragma once
// The factories of the resource tree:
//  - CNBResourceFolderFactory (RESOURCE_FOLDERS, 52): Root (folder 1);
//    AddItem of null (a new unposted folder) or of a name (a folder made on
//    the server at once under the factory's folder); whether a folder
//    tree's resources are used by other assets (IContainsSupportAssetRelations,
//    RESOURCE_FOLDERS/RESOURCES); a folder's sub-folders restricted by a
//    filter of the resources below them (ISupportHierarchicalFilter).
//  - CNBResourceFactory (RESOURCES, 53): AddItem of null or a name (a new
//    unposted resource) or of [name, type] (made on the server at once);
//    OverrideOwnerBaselineId, the baseline its lists are asked at.
// A form of AddItem that creates on the server at once asks the add
// permission and the adding event first, as the unposted forms do.
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/libraries/resources/resource.h"
#include "client/entities/libraries/resources/resource_folder.h"
#include "client/framework/subject_tree/contained_asset_relations.h"
#include "client/idl/hierarchical_filter.h"
#include "client/idl/subject_tree.h"

// NewList of the automation face (a BSTR) hides the factory base's own
// form of the name, as in the factory template; that is intended.
// What the two factories' forms of AddItem that create at once share.
struct ResourceFactoryAccess {
  template <class Factory>
  static HRESULT MayAdd(Factory& factory, const VARIANT& data);
  template <class Factory>
  static HRESULT CreateOnServer(Factory& factory, const CFrec& request, IDispatch** item);
  template <class Factory>
  static LONG OwnerFolderId(Factory& factory);
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CNBResourceFolderFactory
    : public CKeyedFactory<INBResourceFolderFactory, CNBResourceFolderBase, CNBResourceFolder>,
      public IDispatchImpl<IContainsSupportAssetRelations>,
      public IDispatchImpl<ISupportHierarchicalFilter> {
  using Keyed = CKeyedFactory<INBResourceFolderFactory, CNBResourceFolderBase, CNBResourceFolder>;

 public:
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

  // ---- IContainsSupportAssetRelations: no trace record.
  HRESULT get_ContainsUsedBy(VARIANT ItemKey, VARIANT_BOOL* pVal) override;
  // ---- ISupportHierarchicalFilter: the factory's own filter keeps the
  // hierarchy, the cross filter of the resources and the folder's id
  // after the call.
  HRESULT GetFilteredChildren(LONG FatherID, IDispatch* Filter, IList** pList) override;

 protected:
  explicit CNBResourceFolderFactory(const FactoryClass& row);
  // The folders form a tree: their filters are hierarchy filters, which
  // GetFilteredChildren keeps the hierarchy on.
  bool IsHierarchical() const override { return true; }

 private:
  friend struct ResourceFactoryAccess;
  HRESULT AddNamed(const VARIANT& data, const CBstr& name, IDispatch** item);

  const CContainsSupportAssetRelations contained_{CBstr(u"RESOURCE_FOLDERS"), CBstr(u"RESOURCES")};
};

class CNBResourceFactory : public CKeyedFactory<INBResourceFactory, CNBResourceBase, CNBResource> {
 public:
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT put_OverrideOwnerBaselineId(LONG newVal) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
  // The owner's entries, then BASELINE_ID of the override when set.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  friend struct ResourceFactoryAccess;
  // [name, type]: created on the server at once.
  HRESULT AddFromArray(const VARIANT& data, IDispatch** item);

  LONG baselineOverride_ = 0;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Makes the classes' objects in place of the template's; Unregister gives
// their rows back.
void RegisterResourceFactories();
void UnregisterResourceFactories();
