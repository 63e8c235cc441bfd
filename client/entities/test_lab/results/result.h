#pragma once
// CResult: the automation object of a run's result over its entity
// (CResultBase). Late-bound clients know its faces in this order: IResult
// (0), IBaseField2, IBaseField3, IBaseField4, IResultStorage, IAuditable,
// IAsyncResultStorage; its plain IDispatch is IResult's, so a script
// asks for IResultStorage before it moves files.
//
// Files move at once (IResultStorage) or through the process's result
// operation notifier (IAsyncResultStorage), whose worker calls back through
// IAsyncResultInternal; the outcome reaches the sinks advised on
// _DIAsyncResultProgress, its end and failure sent with no lock held. While
// its operation runs, the result is subscribed to its server link's
// progress (IQvProgressNotify) and passes the transfers' reports on as
// OnProgress.
//
// One file operation of a result runs at a time (the entity's transfers
// lock): one started at once while another runs is refused with
// HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) before anything is sent; the
// worker waits for one the caller runs.
//
// Lock: the running operation's state (its subscription and context) under
// a leaf lock, held only to read or change it.
#include "client/entities/test_lab/results/result_entity.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/results.h"
#include "platform/com/connection_point.h"
#include "platform/locks/ranked.h"
#include "transport/idl/callbacks.h"

inline constexpr CLSID kResultClsid = EntityClasses::Result.clsid;

class CResult : public CQvDependentField<CResult, CResultBase, IResult, &kResultClsid>,
                public IDispatchImpl<IResultStorage>,
                public CAuditableEntityFace<CResult>,
                public IDispatchImpl<IAsyncResultStorage>,
                public IDispatchImpl<ISupportCompression>,
                public IQvProgressNotify,
                public IAsyncResultInternal,
                public qv::com::ConnectionPointContainer {
  using Base = CQvDependentField<CResult, CResultBase, IResult, &kResultClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CResult)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<IResult>)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IResultStorage, IDispatchImpl<IResultStorage>)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE_AS(IAsyncResultStorage, IDispatchImpl<IAsyncResultStorage>)
    QV_INTERFACE_AS(ISupportCompression, IDispatchImpl<ISupportCompression>)
    QV_INTERFACE(IQvProgressNotify)
    QV_INTERFACE(IAsyncResultInternal)
    QV_INTERFACE(IConnectionPointContainer)
  QV_INTERFACE_MAP_END()

  CResult();
  ~CResult();

  // ---- IResult ------------------------------------------------------------------
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"RES_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"RES_NAME"), newVal); }
  HRESULT get_ModifiedBy(BSTR* pVal) override {
    return GetTextProperty("get_ModifiedBy", CBstr(u"RES_MODIFIED_BY"), pVal);
  }
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"RES_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"RES_DESCRIPTION"), newVal);
  }
  HRESULT get_ResultType(BSTR* pVal) override { return GetTextProperty("get_ResultType", CBstr(u"RES_TYPE"), pVal); }
  HRESULT put_ResultType(BSTR newVal) override {
    return PutTextProperty("put_ResultType", CBstr(u"RES_TYPE"), newVal);
  }
  // A result keeps no attachments of its own.
  HRESULT get_Attachments(IDispatch** pVal) override;
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override;

  // ---- IResultStorage -------------------------------------------------------------
  HRESULT Clean() override;
  HRESULT UploadResult(BSTR resultLocalPath) override;
  HRESULT DownloadResult(BSTR resultLocalPath) override;

  // ---- IAsyncResultStorage ---------------------------------------------------------
  HRESULT Clean(VARIANT context) override;
  HRESULT UploadResult(BSTR resultLocalPath, VARIANT context) override;
  HRESULT DownloadResult(BSTR resultLocalPath, VARIANT context) override;
  HRESULT Cancel() override;

  // ---- ISupportCompression ----------------------------------------------------------
  HRESULT get_Enabled(VARIANT_BOOL* pVal) override;
  HRESULT put_Enabled(VARIANT_BOOL newVal) override;

  // ---- IQvProgressNotify --------------------------------------------------------------
  HRESULT OnProgress(LONG Current, LONG Total, BSTR Message) override;
  HRESULT OnDataAvailable(ULONG) override { return E_NOTIMPL; }
  HRESULT OnServerProgress(LONG, BSTR) override { return E_NOTIMPL; }
  HRESULT OnMessage(BSTR) override { return E_NOTIMPL; }

  // ---- IAsyncResultInternal -------------------------------------------------------------
  HRESULT ExecuteQueuedOperation(LONG kind, BSTR path, VARIANT context) override;
  HRESULT Reserved() override { return S_OK; }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // Queues one operation after its checks.
  template <class Checks>
  HRESULT Queue(const char* member, LONG kind, BSTR path, const VARIANT& context, Checks checks);
  // Runs a synchronous member's body, turning what it throws into an error.
  template <class Body>
  HRESULT Guarded(const char* member, Body body);
  HRESULT Subscribe();
  void Unsubscribe();
  // The refusal of a file operation while another of the same result runs.
  HRESULT Busy();

  qv::com::ConnectionPoint events_{this, DIID__DIAsyncResultProgress};
  qv::locks::Mutex runningLock_{qv::locks::Rank::kLeaf, "result running operation"};
  CComPtr<IConnectionPoint> progressPoint_;  // under runningLock_
  DWORD cookie_ = 0;                         // under runningLock_
  VARIANT runningContext_;                   // under runningLock_
};
