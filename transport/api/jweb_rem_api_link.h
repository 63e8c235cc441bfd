/*
 * Puts IQvServerApi4 and its older versions in front of a TJWebRemApiLink held by shared pointer.
 * Members with one text in and at most one text out are mostly generated from server_members.def
 * through two macros; those that need another signature or handling are declared by hand. Two
 * connection points collect the client's progress and request-reporter sinks. Clients may call
 * from several threads, so the authentication mode is atomic and the certificate handles have a
 * mutex. The link can outlive this object, because its threads share ownership of it.
 */
#pragma once
// The creatable server class: the COM face of one link object. Every member
// of the server interface becomes one request of the link (or changes one of
// its transport settings); the record and request-only members come from the
// member list, one line each.
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/locks/ranked.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "transport/api/rem_api_link.h"
#include "transport/api/member_call.h"
#include "transport/api/shared_members.h"
#include "transport/http/cert_context.h"
#include "transport/idl/server_api.h"

namespace qv::transport {

class CJWebRemApiLink : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CJWebRemApiLink, &CLSID_JWebRemApiLink>,
                        public IQvServerApi4,
                        public ISupportErrorInfo,
                        public qv::com::ConnectionPointContainer {
 public:
  // Four versions of the server interface are listed although only IQvServerApi4 is inherited. An
  // interface left out of this map cannot be reached through QueryInterface, even if the class
  // implements it.
  QV_INTERFACE_MAP_BEGIN(CJWebRemApiLink)
    QV_INTERFACE(IQvServerApi4)
    QV_INTERFACE(IQvServerApi3)
    QV_INTERFACE(IQvServerApi2)
    QV_INTERFACE(IQvServerApi)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IConnectionPointContainer)
  QV_INTERFACE_MAP_END()

  CJWebRemApiLink();
  // ATL calls this after the constructor, when the object can already be used through its
  // interfaces. A failing HRESULT makes the creation fail, which a constructor could only do by
  // throwing.
  HRESULT FinalConstruct();
  // ATL calls this when the last reference is gone but before the destructor runs, so link_ and
  // the other members are still usable here.
  void FinalRelease();

  // The link behind the face, for tests.
  TJWebRemApiLink& Link() { return *link_; }

  // Automation clients ask this before they read the thread's error object: S_OK for an interface
  // whose members set error information, S_FALSE for others.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

// The name serves twice, as the C++ method and as the function name given to Record, so renaming
// an entry changes both. An entry (7, Foo, In, Out) becomes HRESULT Foo(BSTR In, BSTR* Out)
// returning Record(u"Foo", In, Out); the index is not used. Thanks to override, an entry that does
// not match the interface fails to compile.
#define QV_RECORD_MEMBER(index, name, in, out) \
  HRESULT name(BSTR in, BSTR* out) override { return Record(u"" #name, in, out); }
// Same scheme without an answer text; the entry's secret flag goes through to RequestOnly. Both
// macros are undefined after the include, so another class can expand the same list with its own
// definitions.
#define QV_REQUEST_ONLY_MEMBER(index, name, in, secret) \
  HRESULT name(BSTR in) override { return RequestOnly(u"" #name, in, secret); }
#include "transport/api/server_members.def"
#undef QV_RECORD_MEMBER
#undef QV_REQUEST_ONLY_MEMBER

  HRESULT ConnectProject(BSTR Request, BSTR* OutData) override;
  // The link routes this function, like Login and Logout, to /servlet/anonymous instead of the
  // session servlet.
  HRESULT DisconnectProject() override;
  HRESULT QvapiRelease() override;
  HRESULT QvapiInit(BSTR param) override;
  HRESULT QvapiInitEx(BSTR param, BSTR* Response) override;
  HRESULT GetProjectList(BSTR DomainName, LONG Rebuild, BSTR* ProjectList) override;
  // Two numbers and two texts come back, which the one-text Record cannot carry.
  HRESULT RunQuery(BSTR SQL, LONG MaxRecCount, LONG WithBLOB, BSTR Params, LONG* ActualRecCount, LONG* RowsAffected,
                   BSTR* OutStructure, BSTR* OutData) override;
  // The reserved slots belong to the interface, so the class has to fill them to be creatable. No
  // request is made.
  HRESULT Reserved8() override { return NotImplemented(); }
  HRESULT Reserved9() override { return NotImplemented(); }
  HRESULT Reserved109() override { return NotImplemented(); }
  HRESULT GetSimilarBugsById(LONG BugId, LONG Ratio, BSTR* OutData) override;
  HRESULT GetSimilarBugsByText(BSTR Text, LONG Ratio, BSTR* OutData) override;
  HRESULT GetProjectProperties(BSTR* Properties) override;
  // By the COM rules an in VARIANT stays the caller's, so the member must not clear it.
  HRESULT SetAttachmentStream(BSTR Request, VARIANT Data) override;
  // What lands in an out VARIANT belongs to the caller, who frees it with VariantClear.
  HRESULT GetAttachmentStream(BSTR Request, VARIANT* OutData) override;
  HRESULT GetFile(BSTR Request, BSTR* OutData, VARIANT* _Stream) override;
  HRESULT SendFile(BSTR Request, VARIANT _Stream) override;
  HRESULT SendMail(BSTR Request, LONG* Result) override;
  HRESULT GetDomainList(BSTR* OutData) override;
  HRESULT RemoveDatabase(BSTR Domain, BSTR DBName, BSTR AdminUser, BSTR AdminPassword) override;
  HRESULT CreateDatabase(BSTR Domain, LONG DBType, BSTR DBName, BSTR DBCreateParams, BSTR AdminUser,
                         BSTR AdminPassword) override;
  HRESULT Test(BSTR param, LONG* RetVal) override;
  HRESULT DiconnectAdmin() override;
  HRESULT PingToServer(BSTR Request, BSTR* Response) override;
  HRESULT GetMailCondition(BSTR* OutData) override;
  HRESULT GetServerTime(BSTR* OutData) override;
  HRESULT GetFolderInfo(BSTR bstrFolder, BSTR bstrFilter, BSTR* pbstrFolderInfo) override;
  HRESULT GetFolderInfoExt(BSTR bstrFolder, BSTR bstrFilterClient, BSTR bstrFilterServer, LONG bClient2Server,
                           BSTR bstrUncertainClientFilters, BSTR* pbstrFilterClient, BSTR* pbstrFilterServer,
                           BSTR* pbstrFolderInfo, LONG* pbAllOK, LONG* pnTotalSize) override;
  HRESULT Upload(LONG bZipped, BSTR bstrFolder, BSTR bstrFRecUploadReq, VARIANT vtStream,
                 BSTR* pbstrFRecFailedFiles, LONG* pnFailedCount, LONG* pnErrCodePU) override;
  HRESULT Download(LONG bZipped, BSTR bstrFolder, BSTR bstrFRecDownloadReq, LONG nBufLen, BSTR* pbstrDownloadReply,
                   VARIANT* pvtStream, LONG* pnFailedCount, LONG* pnErrCodePD) override;
  HRESULT Delete(BSTR bstrFolder, BSTR bstrFilter) override;
  HRESULT DownloadRepositoryFiles(BSTR Request, BSTR Filename, BSTR* Response) override;
  HRESULT UploadRepositoryFiles(BSTR Request, BSTR Filename, BSTR* Response) override;
  HRESULT IncServersVersion() override;
  HRESULT GetVMRepository(BSTR* OutData) override;
  HRESULT DeleteExt(BSTR bstrFolder, BSTR bstrFRecDeleteReq) override;
  HRESULT Login(BSTR Request, BSTR* Response) override;
  HRESULT Logout() override;
  HRESULT GetVisibleDomains(BSTR* Response) override;
  HRESULT GetVisibleProjects(BSTR DoaminName, BSTR* Response) override;
  HRESULT GetQueryResultByStream(BSTR Request, BSTR Filename, BSTR* Response) override;
  HRESULT CancelRequest() override;
  HRESULT SSPRSendMail(BSTR Request) override;
  HRESULT SSPRChangePassword(BSTR Request) override;
  HRESULT GetAllVisibleProjectDescriptors(BSTR* Response) override;
  HRESULT GetEntitiesFieldIntersection(BSTR Request, BSTR* Response) override;
  HRESULT GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response) override;
  HRESULT GenericStreamDownloadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) override;
  HRESULT GenericStreamUploadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) override;
  HRESULT UpdateClientPerformanceData(BSTR InData, BSTR* Response) override;
  HRESULT SetLoginMode(LONG forceSSL, LONG port) override;
  // The new interface pointer carries a reference that the caller has to release.
  HRESULT Clone(IQvServerApi** pVuvAzad) override;
  HRESULT GenericStreamDownloadCallWithAlternativeTimeout(BSTR FunctionName, BSTR Request, BSTR Filename,
                                                          BSTR AlternativeTimeoutName, BSTR* Response) override;

  // Transport settings of this object.
  HRESULT SetServerCredentials(BSTR UserName, BSTR Password) override;
  HRESULT SetProxyCredentials(BSTR URL, LONG port, BSTR UserName, BSTR Password) override;
  HRESULT ApplyClientCert(VARIANT CertContext) override;
  HRESULT ApplyCookie(VARIANT Cookie) override;
  HRESULT SetExecutionMode(QvAPI_EXECUTION_MODES ExecutionMode) override;
  HRESULT UseInstanceCache() override;
  HRESULT SetProxyCredentialsEx(BSTR UserName, BSTR Password) override;
  HRESULT SetProxy(BSTR URL, LONG port) override;
  HRESULT GetClientCert(VARIANT* CertContext) override;
  HRESULT SetClientCertKeys(VARIANT CertIDKey, VARIANT CertIssuerKey) override;
  HRESULT GetClientCertKeys(VARIANT* CertIDKey, VARIANT* CertIssuerKey) override;
  HRESULT SetBasicAuthHeaderModeKey(LONG BasicAuthHeaderModeKey) override;
  HRESULT GetBasicAuthHeaderModeKey(LONG* BasicAuthHeaderModeKey) override;

 private:
  // Being noexcept, it has to catch whatever body throws: an exception that got past it would end
  // the process.
  template <class Body>
  HRESULT Guard(Body&& body) noexcept;
  // A MemberContext holds a reference to the link and a view of the source text. Use it within the
  // one call and do not store it.
  MemberContext Context();
  HRESULT Record(std::u16string_view function, BSTR request, BSTR* out);
  HRESULT RequestOnly(std::u16string_view function, BSTR request, bool secret);
  // One request with typed items; the results for the caller to copy out.
  TArrayOfVariant Call(std::u16string_view function, const InvokeValues& inputs, const InvokeValues& outputs,
                       std::uint8_t flags = kInvokeChecked);
  // Upload and download share one signature and differ only in the direction that the flag
  // selects.
  HRESULT FileTransfer(std::u16string_view function, BSTR request, BSTR filename, BSTR* response, bool download);
  // The handle GetClientCert hands out for the certificate; 0 for none.
  CertHandle HandleOf(const CertContextPtr& certificate);

  // Shared, since the request threads hold the link too and may still be working when this object
  // is gone.
  std::shared_ptr<TJWebRemApiLink> link_;
  // The mode the client set stays the object's mode for its lifetime.
  std::atomic<LONG> basicAuthMode_{-1};
  // The certificate handles handed out, closed when the object goes.
  qv::locks::Mutex certHandlesMutex_{qv::locks::Rank::kLeaf, "certificate handles"};
  // Keeps the certificate beside its handle, so that a handle can be traced back to its
  // certificate. Hold certHandlesMutex_ while touching the list.
  std::vector<std::pair<CertContextPtr, CertHandle>> certHandles_;
  // Members are destroyed in reverse order, so both connection points go before link_. As the link
  // may live on, a provider that reads them must be taken out of its SinkSource first.
  qv::com::ConnectionPoint progress_{this, IQvProgressNotify::kIid};
  qv::com::ConnectionPoint reporter_{this, IRequestReporter::kIid};
};

}  // namespace qv::transport
