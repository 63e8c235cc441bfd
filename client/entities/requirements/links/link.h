#pragma once
// CLink: the automation object of a link (ILink) over its entity
// (CQvBaseLink); the generic members are the wrapper template's.
#include "client/entities/requirements/links/link_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/traces_links_changes.h"

inline constexpr CLSID kLinkClsid = EntityClasses::Link.clsid;

class CLink : public CQvSimpleKeyField<CLink, CQvBaseLink, ILink, &kLinkClsid> {
  using Base = CQvSimpleKeyField<CLink, CQvBaseLink, ILink, &kLinkClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CLink)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  // ---- ILink --------------------------------------------------------------
  HRESULT get_SourceEntity(IDispatch** pVal) override;
  HRESULT get_TargetEntity(IDispatch** pVal) override;
  HRESULT put_TargetEntity(IDispatch* newVal) override;
  HRESULT get_LinkedByEntity(IDispatch** pVal) override;
  HRESULT get_CreatedBy(BSTR* pVal) override;
  HRESULT put_CreatedBy(BSTR newVal) override;
  HRESULT get_CreationDate(DATE* pVal) override;
  HRESULT put_CreationDate(DATE newVal) override;
  HRESULT get_LinkType(BSTR* pVal) override;
  HRESULT put_LinkType(BSTR newVal) override;
  HRESULT get_Comment(BSTR* pVal) override;
  HRESULT put_Comment(BSTR newVal) override;

  // Every generic face is the object's own.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return AllGenericFacesSupportErrorInfo(riid); }
};

// Installs the link entity and its automation object as the link
// factories' items; the module does so when it loads.
void InstallLinkItems();
void UninstallLinkItems();
