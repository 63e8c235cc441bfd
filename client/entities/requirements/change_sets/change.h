/*
 * Declares the COM faces of a change and of its file entries. The template base ties each wrapper
 * to its entity class, its interface and its class id, while the class itself lists the interfaces
 * it answers for and overrides the typed members. Those calls end in CQvBaseChange or
 * CQvBaseChangeEntry, which hold the state, so the wrappers declare no data of their own.
 */
#pragma once
// The automation objects of a change set (CChange, IChange) and of its file
// entries (CChangeEntry, IChangeEntry) over their entities; the generic
// members are the wrapper template's, but a change's Refresh drops its
// pending defect links first.
#include "client/entities/requirements/change_sets/change_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/traces_links_changes.h"

// The templates below take the address of these constants as an argument; inline gives each
// constant one address across all translation units, so CChange has the same base type everywhere.
inline constexpr CLSID kChangeClsid = EntityClasses::Change.clsid;
inline constexpr CLSID kChangeEntryClsid = EntityClasses::ChangeEntry.clsid;

class CChange : public CQvSimpleKeyField<CChange, CQvBaseChange, IChange, &kChangeClsid> {
  using Base = CQvSimpleKeyField<CChange, CQvBaseChange, IChange, &kChangeClsid>;

 public:
  // An AS entry names the base through which the interface is handed out; a request for
  // IBaseField, for instance, is answered with the IChange face. Base's map is chained last, for
  // interfaces not named above it.
  QV_INTERFACE_MAP_BEGIN(CChange)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(IBaseField, IChange)
    QV_INTERFACE_AS(IBaseFieldEx, IChange)
    QV_INTERFACE(IChange)
    QV_INTERFACE_AS(IObjectLockingSupport, IChange)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  // ---- IBaseField -----------------------------------------------------------
  HRESULT Refresh() override;

  // ---- IChange --------------------------------------------------------------
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_Comments(BSTR* pVal) override;
  HRESULT put_Comments(BSTR newVal) override;
  HRESULT get_CreatedBy(BSTR* pVal) override;
  HRESULT get_CreationDate(DATE* pVal) override;
  HRESULT get_ClosingDate(DATE* pVal) override;
  HRESULT put_ClosingDate(DATE newVal) override;
  HRESULT get_VOB_Labels(BSTR* pVal) override;
  HRESULT put_VOB_Labels(BSTR newVal) override;
  HRESULT get_Links(BSTR* pVal) override;
  HRESULT get_ChangeEntryFactory(IDispatch** pVal) override;
  // Adding and removing cancel each other while unposted: AddBugLink(7) followed by
  // RemoveBugLink(7) leaves nothing to send.
  HRESULT AddBugLink(LONG newVal) override;
  HRESULT RemoveBugLink(LONG newVal) override;
  // Lists the defects of the stored links column, so links still waiting for a post do not appear.
  HRESULT GetBugLinks(IList** pVal) override;
  // Backed by a flag in the entity object, not by a column as the text and date members are.
  HRESULT get_AutoGetLinks(VARIANT_BOOL* pVal) override;
  HRESULT put_AutoGetLinks(VARIANT_BOOL newVal) override;

  // Every generic face is the object's own.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return AllGenericFacesSupportErrorInfo(riid); }
};

// Unlike CChange it overrides no Refresh, since an entry keeps no pending links to drop. Setters
// are declared for the working and end versions alone; the other typed members just read.
class CChangeEntry : public CQvSimpleKeyField<CChangeEntry, CQvBaseChangeEntry, IChangeEntry, &kChangeEntryClsid> {
  using Base = CQvSimpleKeyField<CChangeEntry, CQvBaseChangeEntry, IChangeEntry, &kChangeEntryClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CChangeEntry)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(IBaseField, IChangeEntry)
    QV_INTERFACE_AS(IBaseFieldEx, IChangeEntry)
    QV_INTERFACE(IChangeEntry)
    QV_INTERFACE_AS(IObjectLockingSupport, IChangeEntry)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  // ---- IChangeEntry ---------------------------------------------------------
  HRESULT get_FileName(BSTR* pVal) override;
  HRESULT get_FilePath(BSTR* pVal) override;
  HRESULT get_StartVersion(BSTR* pVal) override;
  HRESULT get_WorkingVersion(BSTR* pVal) override;
  HRESULT put_WorkingVersion(BSTR newVal) override;
  HRESULT get_EndVersion(BSTR* pVal) override;
  HRESULT put_EndVersion(BSTR newVal) override;
  HRESULT get_CreatedBy(BSTR* pVal) override;
  HRESULT get_CreationDate(DATE* pVal) override;

  // Every generic face is the object's own.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return AllGenericFacesSupportErrorInfo(riid); }
};
