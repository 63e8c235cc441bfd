/*
 * Turns calls on the four IDomApi interfaces into calls on one link. Most members are inline: they
 * build a MemberContext from the link, the error interface and the source name and pass it with
 * their arguments to a shared member function. Progress flows the other way, through a connection
 * point whose sinks the link asks for. FinalConstruct has to succeed before members are used,
 * because Context and Link dereference link_.
 */
#pragma once
// The creatable site administration class: the COM face of one
// administration link, by vtable or by dispatch id. The record members come
// from the member list, one line each.
#include <memory>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "transport/api/member_call.h"
#include "transport/api/shared_members.h"
#include "transport/domapi/dom_api_link.h"
#include "transport/idl/dom_api.h"

namespace qv::transport {

// CComMultiThreadModel makes the reference count interlocked; it does not serialise calls to the
// members.
class CJWebDomApi : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CJWebDomApi, &CLSID_JWebDomApi>,
                    public IDispatchImpl<IDomApi4>,
                    public ISupportErrorInfo,
                    public qv::com::ConnectionPointContainer {
 public:
  // The same object answers for the older interfaces, so clients of IDomApi need no change.
  // IDispatch is answered through IDomApi4, the interface IDispatchImpl is instantiated with.
  QV_INTERFACE_MAP_BEGIN(CJWebDomApi)
    QV_INTERFACE(IDomApi4)
    QV_INTERFACE(IDomApi3)
    QV_INTERFACE(IDomApi2)
    QV_INTERFACE(IDomApi)
    QV_INTERFACE_AS(IDispatch, IDomApi4)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IConnectionPointContainer)
  QV_INTERFACE_MAP_END()

  CJWebDomApi();
  // Reports a failure to create the link as an HRESULT with error information instead of letting
  // the exception cross the COM boundary.
  HRESULT FinalConstruct();
  void FinalRelease();

  // Valid between a successful FinalConstruct and FinalRelease; outside that span there is no link
  // to refer to.
  TJWebDomApi& Link() { return *link_; }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

// One list entry expands to one override. The member name is also turned into the UTF-16 call
// name, so renaming an entry changes both the C++ method and the name passed to RecordMember. The
// dispid column is not used in this expansion.
#define QV_DOM_RECORD_MEMBER(dispid, name, out, flags) \
  HRESULT name(BSTR Request, BSTR* out) override { return RecordMember(Context(), u"" #name, Request, out, flags); }
#include "transport/domapi/dom_members.def"
#undef QV_DOM_RECORD_MEMBER

  // Reserved members answer without touching the link.
  HRESULT Reserved40() override { return NotImplemented(); }
  HRESULT Reserved41() override { return NotImplemented(); }
  HRESULT Reserved42() override { return NotImplemented(); }
  HRESULT Reserved52() override { return NotImplemented(); }
  HRESULT Reserved53() override { return NotImplemented(); }

  HRESULT GetFrecConsts(BSTR* Response) override;
  HRESULT TestConnection(BSTR Request, LONG* hres) override;
  HRESULT QvapiInit(BSTR param) override { return QvapiInitMember(Context(), param); }
  HRESULT QvapiRelease() override { return QvapiReleaseMember(Context()); }
  HRESULT PingToServer(BSTR Request, BSTR* Response) override {
    return PingToServerMember(Context(), Request, Response);
  }
  HRESULT DSApi_Connect(BSTR Request, BSTR* Response) override;
  HRESULT Login(BSTR Request, BSTR* Response) override { return LoginMember(Context(), Request, Response); }
  HRESULT Logout() override { return LogoutMember(Context()); }
  HRESULT ImportProject(BSTR Request, BSTR Filename, BSTR* Response) override {
    // Import and download share one routine and differ in the call name and the last flag: false
    // here, true for DownloadFile.
    return FileTransferMember(Context(), u"ImportProject", Request, Filename, Response, false);
  }
  HRESULT DownloadFile(BSTR Request, BSTR Filename, BSTR* Response) override {
    return FileTransferMember(Context(), u"DownloadFile", Request, Filename, Response, true);
  }
  HRESULT GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response) override {
    return GenericFRecCallMember(Context(), FunctionName, Request, Response);
  }
  HRESULT GenericStreamDownloadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) override {
    return GenericStreamDownloadCallMember(Context(), FunctionName, Request, Filename, Response);
  }
  HRESULT GenericStreamUploadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) override {
    return GenericStreamUploadCallMember(Context(), FunctionName, Request, Filename, Response);
  }
  HRESULT QvapiInitEx(BSTR param, BSTR* Response) override { return QvapiInitExMember(Context(), param, Response); }
  HRESULT GenericStreamDownloadCallWithAlternativeTimeout(BSTR FunctionName, BSTR Request, BSTR Filename,
                                                          BSTR AlternativeTimeoutName, BSTR* Response) override {
    // Same routine as GenericStreamDownloadCall, which leaves the time-out name at its default.
    return GenericStreamDownloadCallMember(Context(), FunctionName, Request, Filename, Response,
                                           AlternativeTimeoutName);
  }
  HRESULT SetCookie(VARIANT Cookie) override {
    return ApplyCookieMember(Context(), u"[TJWebDomApi.SetCookie] -> ", Cookie);
  }
  HRESULT SetOwnerHWND(ULONG Handle) override;
  HRESULT SetExecutionMode(QvAPI_EXECUTION_MODES ExecutionMode) override {
    return ExecutionModeMember(Context(), u"[TJWebDomApi.SetExecutionMode] -> ", ExecutionMode);
  }

 private:
  // Errors are reported under IDomApi's id whichever of the four interfaces the client used;
  // InterfaceSupportsErrorInfo accepts all four.
  MemberContext Context() { return {*link_, IDomApi::kIid, u"Wirespan.JWebDomApi"}; }

  // Empty before FinalConstruct and again after FinalRelease.
  std::shared_ptr<TJWebDomApi> link_;
  // Already built when the constructor body registers its address, because members are initialised
  // before that body runs.
  qv::com::ConnectionPoint progress_{this, IDomApiProgressNotify::kIid};
};

}  // namespace qv::transport
