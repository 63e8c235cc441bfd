#pragma once
// CLibrary: the automation object of a library: the entity faces with
// ILibrary as its own face, the library as a leaf of the library tree
// whose children are its baselines (ISysTreeNode2, type 7),
// ISysTreeNodeInternal (nothing kept to drop: its baselines are listed
// anew at every call),
// ILibTypeInternal and IImportedLibraryInternal, through which its
// factory sets its sharing status and where an imported one came from,
// and the sharing faces ISharableLibrary and IImportedLibrary, which every
// library offers whatever its type (the server refuses what does not
// apply), registered for late binding after the node faces.
#include "client/entities/libraries/libraries/library_entity.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/libraries.h"

inline constexpr CLSID kLibraryClsid = EntityClasses::Library.clsid;

class CLibrary : public CQvChildField<CLibrary, CQvBaseLibrary, ILibrary, &kLibraryClsid, CTreeNodeFace>,
                 public ISysTreeNodeInternal,
                 public ILibTypeInternal,
                 public IImportedLibraryInternal,
                 public IDispatchImpl<ISharableLibrary>,
                 public IDispatchImpl<IImportedLibrary> {
  using Base = CQvChildField<CLibrary, CQvBaseLibrary, ILibrary, &kLibraryClsid, CTreeNodeFace>;

 public:
  QV_INTERFACE_MAP_BEGIN(CLibrary)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE(ISysTreeNodeInternal)
    QV_INTERFACE(ILibTypeInternal)
    QV_INTERFACE(IImportedLibraryInternal)
    QV_INTERFACE(ISharableLibrary)
    QV_INTERFACE(IImportedLibrary)
  QV_INTERFACE_MAP_END()

  CLibrary() {
    RegisterDualFace(static_cast<IDispatchImpl<ISharableLibrary>*>(this));
    RegisterDualFace(static_cast<IDispatchImpl<IImportedLibrary>*>(this));
  }

  // -1 when the status is empty.
  HRESULT get_LibType(LONG* pVal) override;
  HRESULT get_Parent(IDispatch** pVal) override;
  HRESULT get_CreatorUser(BSTR* pVal) override {
    return GetTextProperty("get_CreatorUser", CBstr(u"LIB_CREATED_BY"), pVal);
  }
  HRESULT put_CreatorUser(BSTR newVal) override {
    return PutTextProperty("put_CreatorUser", CBstr(u"LIB_CREATED_BY"), newVal);
  }
  // LIB_CREATION_DATE as a date (0 while it is empty).
  HRESULT get_CreationDate(DATE* pVal) override;
  HRESULT get_ContentPartFactory(IDispatch** pVal) override;
  // The factories of the library's parts and baselines, kept by the
  // library.
  HRESULT get_LibraryPartFactory(IDispatch** pVal) override;
  HRESULT get_BaselineFactory(IDispatch** pVal) override;

  // ---- sharing (library_sharing.h)
  HRESULT BeginSync(ILibraryInfo* srcLibrary, LONG srcBaselineId, LONG comparisonId, IList* fieldsToSync,
                    LONG* pResult) override;
  HRESULT get_LibraryInfo(IDispatch** pVal) override;
  HRESULT CreateBaselineVerification(ILibraryOperationResult** pResult) override;
  HRESULT SyncLibrariesVerification(ILibraryInfo* srcLibrary, LONG srcBaselineId, LONG comparisonId,
                                    ILibraryOperationResult** pResult) override;
  HRESULT GetLibraryTaskId(LONG* pTaskId) override;
  HRESULT get_UsedByInfo(IList** pVal) override;
  HRESULT ImportLibraryVerification(BSTR dstDomainName, BSTR dstProjectName, LONG srcBaselineId,
                                    ILibraryOperationResult** pResult) override;
  HRESULT get_CreatedFromInfo(IDispatch** pVal) override;
  HRESULT BeginImport(LONG* pResult) override;

  // ---- ISysTreeNode2: a library grows through its factories only.
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;

  // ---- ISysTreeNodeInternal, ILibTypeInternal, IImportedLibraryInternal
  HRESULT ClearChildNodes() override;
  HRESULT SetLibType(LONG libType) override;
  HRESULT SetCreatedFromInfo(BSTR Domain, BSTR Project, BSTR LibraryName, LONG LibraryID, BSTR BaselineName,
                             LONG BaselineId) override;

 private:
  // The sharing operation run on the attached library, its exceptions
  // turned into an error.
  template <class Body>
  HRESULT Sharing(Body body);
};
