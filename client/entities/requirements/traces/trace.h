#pragma once
// CTraceEntity: the automation object of a trace (ITrace) over its entity
// (CQvTraceEntity); the generic members are the wrapper template's.
#include "client/entities/requirements/traces/trace_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/traces_links_changes.h"

inline constexpr CLSID kTraceClsid = EntityClasses::Trace.clsid;

class CTraceEntity : public CQvSimpleKeyField<CTraceEntity, CQvTraceEntity, ITrace, &kTraceClsid> {
  using Base = CQvSimpleKeyField<CTraceEntity, CQvTraceEntity, ITrace, &kTraceClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CTraceEntity)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  // ---- ITrace -------------------------------------------------------------
  HRESULT get_FromReq(IDispatch** pVal) override;
  HRESULT get_ToReq(IDispatch** pVal) override;
  HRESULT put_TracedReq(IDispatch* newVal) override;

  // Every generic face is the object's own.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return AllGenericFacesSupportErrorInfo(riid); }
};

// Installs the trace entity and its automation object as the trace
// factory's items; the module does so when it loads.
void InstallTraceItems();
void UninstallTraceItems();
