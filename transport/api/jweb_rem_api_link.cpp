/*
 * Implements a COM object that answers a server API by forwarding its members to one inner
 * transport link, link_. A typical member refuses null out pointers, clears its outputs and runs
 * its body inside Guard, which reports failure as an HRESULT. The body packs arguments as typed
 * invoke values, sends them under a function name and picks the results out by position. Members
 * with a common shape go to shared helpers that take a MemberContext instead. FinalConstruct must
 * succeed before other members run, because they use link_ unchecked, and FinalRelease detaches
 * and closes it. Transport settings change through UpdateProperties on the same link.
 */
#include "transport/api/jweb_rem_api_link.h"

#include <string>

#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "shared/log/debug_log.h"
#include "shared/log/secret_mask.h"
#include "transport/api/member_call.h"
#include "transport/api/shared_members.h"
#include "transport/http/cert_context.h"
#include "transport/request/http_thread_factory.h"
#include "transport/wire/base64_bytes.h"

namespace qv::transport {
namespace {

// Error source name handed to Guard, to the shared member helpers and to the handler in
// FinalConstruct, so failures from these paths carry the same source.
constexpr std::u16string_view kSource = u"Wirespan.JWebRemApiLink";

std::u16string Str(BSTR value) { return std::u16string(qv::BstrView(value)); }
void Log(std::u16string_view line) { shared::TransportLog().Log(line); }
// std::to_string yields narrow digits, so they are widened to UTF-16 for log lines and for
// settings kept as text, such as the proxy port.
std::u16string Number(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }

// The bytes of a VARIANT holding a byte array; empty for an empty VARIANT.
std::vector<std::uint8_t> VariantBytes(const VARIANT& value) {
  // Automation callers may pass a VARIANT that merely points to another VARIANT. One such level is
  // unwrapped here, so the type tests below see the real value.
  const VARIANT& v = (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) ? *value.pvarVal : value;
  if (v.vt == VT_EMPTY || v.vt == VT_NULL) return {};
  // The mask strips the array and by-reference flags and leaves the element type. For example
  // VT_ARRAY | VT_UI1 is 0x2011 and masks to 0x11, which is VT_UI1. Signed bytes are accepted too,
  // since their bits are copied unchanged.
  const VARTYPE element = v.vt & VT_TYPEMASK;
  if ((v.vt & VT_ARRAY) == 0 || (element != VT_UI1 && element != VT_I1))
    throw EOleSysError("a byte array is expected", DISP_E_TYPEMISMATCH);
  // A by-reference array is held as a pointer to the array pointer, hence the extra dereference.
  // The array still belongs to the caller and is only read here.
  SAFEARRAY* array = (v.vt & VT_BYREF) ? *v.pparray : v.parray;
  if (!array) return {};
  // These starting bounds describe an empty range, so the loop below does nothing if the bounds
  // cannot be read.
  LONG low = 0, high = -1;
  SafeArrayGetLBound(array, 1, &low);
  SafeArrayGetUBound(array, 1, &high);
  std::vector<std::uint8_t> bytes;
  // SAFEARRAY bounds are inclusive and need not start at 0: bounds 1 and 3 give three bytes,
  // stored at positions 0 to 2 of the result.
  for (LONG i = low; i <= high; ++i) {
    std::uint8_t byte = 0;
    SafeArrayGetElement(array, &i, &byte);
    bytes.push_back(byte);
  }
  return bytes;
}

// Copies the bytes into a new array that out then owns, to be freed with VariantClear. Whatever
// out held before is overwritten without being released, so it must hold nothing that needs
// freeing. An empty vector becomes a zero-length array, not VT_EMPTY.
void BytesToVariant(const std::vector<std::uint8_t>& bytes, VARIANT* out) {
  VariantInit(out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) throw EOleSysError("out of memory", E_OUTOFMEMORY);
  for (LONG i = 0; i < static_cast<LONG>(bytes.size()); ++i) SafeArrayPutElement(array, &i, const_cast<std::uint8_t*>(&bytes[i]));
  // The type is set after the array exists and is filled, so the out-of-memory throw above leaves
  // a valid VT_EMPTY VARIANT behind.
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
}

// A certificate crosses COM as a handle of the handle table, never as an
// address: a number from a caller can name no memory of this process.
CertContextPtr CertificateOfHandle(const VARIANT& value) {
  VARIANT number;
  VariantInit(&number);
  // Coercion lets one path accept both forms that GetClientCert returns, VT_I4 for small handles
  // and VT_UI8 for large ones.
  if (FAILED(VariantChangeType(&number, &value, 0, VT_UI8)))
    throw EOleSysError("a certificate handle is expected", DISP_E_TYPEMISMATCH);
  const CertHandle handle = number.ullVal;
  // Zero stands for "no certificate" and yields a null pointer without an error. It matches
  // HandleOf, which returns 0 for a null certificate. A nonzero number missing from the table is
  // an error instead.
  if (handle == 0) return nullptr;
  CertContextPtr certificate = LookupCertHandle(handle);
  if (!certificate) throw EOleSysError("unknown certificate handle", E_INVALIDARG);
  return certificate;
}

}  // namespace

// Offers two event sources to clients. The callback installed in FinalConstruct gathers the sinks
// of both.
CJWebRemApiLink::CJWebRemApiLink() {
  AddConnectionPoint(&progress_);
  AddConnectionPoint(&reporter_);
}

// Creates the inner link. If that throws, the failure is returned as an HRESULT and link_ stays
// empty, a state FinalRelease has to allow for.
HRESULT CJWebRemApiLink::FinalConstruct() {
  try {
    link_ = TVuvAzadComObject::Create<TJWebRemApiLink>();
  } catch (const std::exception& failure) {
    return HandleMemberException(failure, IQvServerApi::kIid, kSource);
  }
  // The link calls this back to learn who is listening. The list is built anew on each call,
  // progress sinks first, so clients that connect or disconnect later are accounted for. The
  // lambda captures this without holding a reference, which is why FinalRelease must remove it.
  link_->Clients().Set([this] {
    std::vector<CComPtr<IUnknown>> sinks = progress_.Sinks();
    for (auto& sink : reporter_.Sinks()) sinks.push_back(sink);
    return sinks;
  });
  return S_OK;
}

// Teardown in a fixed order: certificate handles first, then the sink callback, then the link
// itself.
void CJWebRemApiLink::FinalRelease() {
  {
    // The inner scope ends the lock before the link is closed, so closing does not run with
    // certHandlesMutex_ held.
    std::lock_guard lock(certHandlesMutex_);
    for (const auto& [certificate, handle] : certHandles_) CloseCertHandle(handle);
    certHandles_.clear();
  }
  // link_ is empty when FinalConstruct failed, and then there is nothing further to undo.
  if (!link_) return;
  // The callback goes before Close, so that nothing raised while closing can reach back into an
  // object that is being destroyed.
  link_->Clients().Set(nullptr);
  link_->Close();
  link_.reset();
}

// Clients ask this before they trust the thread's error object after a failed call. S_OK is given
// for the four API interfaces, S_FALSE for anything else.
HRESULT CJWebRemApiLink::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IQvServerApi::kIid || riid == IQvServerApi2::kIid || riid == IQvServerApi3::kIid ||
                 riid == IQvServerApi4::kIid
             ? S_OK
             : S_FALSE;
}

template <class Body>
HRESULT CJWebRemApiLink::Guard(Body&& body) noexcept {
  return GuardMember(IQvServerApi::kIid, kSource, std::forward<Body>(body));
}

// Sends one named call and returns its results in the order of the outputs list. With outputs
// {WideOut(), IntOut()}, index 0 is the text and index 1 the number, so a change to a list must be
// matched in the result indexes read after it.
TArrayOfVariant CJWebRemApiLink::Call(std::u16string_view function, const InvokeValues& inputs,
                                      const InvokeValues& outputs, std::uint8_t flags) {
  TArrayOfVariant results;
  link_->Invoke(inputs, outputs, function, results, flags);
  return results;
}

MemberContext CJWebRemApiLink::Context() { return {*link_, IQvServerApi::kIid, kSource}; }

HRESULT CJWebRemApiLink::Record(std::u16string_view function, BSTR request, BSTR* out) {
  return RecordMember(Context(), function, request, out);
}

// With secret set, the whole request text is registered as a secret, not just a password within
// it, and this happens before the request is sent.
HRESULT CJWebRemApiLink::RequestOnly(std::u16string_view function, BSTR request, bool secret) {
  if (secret) link_->RegisterCredentialSecret(qv::BstrView(request));
  return RequestOnlyMember(Context(), function, request);
}

// The last argument gives the direction: true fetches from the server into the named file, false
// sends the file.
HRESULT CJWebRemApiLink::FileTransfer(std::u16string_view function, BSTR request, BSTR filename, BSTR* response,
                                      bool download) {
  return FileTransferMember(Context(), function, request, filename, response, download);
}

// --- Members outside the record form -------------------------------------------------

HRESULT CJWebRemApiLink::ConnectProject(BSTR Request, BSTR* OutData) {
  // The pattern for text outputs throughout: a null pointer is refused before anything is sent,
  // and the output is cleared ahead of the call so that a failure leaves null instead of a stale
  // pointer the caller might free.
  if (!OutData) return E_POINTER;
  *OutData = nullptr;
  return Guard([&] {
    // The project number is read and stored before the text is handed out, so if reading it
    // throws, the caller gets no string along with a failure code.
    TArrayOfVariant results = Call(u"ConnectProject", {WideIn(Request)}, {WideOut(), IntOut()}, kInvokeUnchecked);
    // Every later request names the project it works in by this number.
    link_->SetProjectConnectionId(IntResult(results, 1));
    *OutData = TextResult(results, 0);
  });
}

HRESULT CJWebRemApiLink::DisconnectProject() {
  // The result is kept in hr rather than returned at once, so the reset below runs even when the
  // call fails. The call itself goes out while the project number is still set.
  const HRESULT hr = Guard([&] { link_->InvokeInputsOnly({}, u"DisconnectProject", kInvokeChecked); });
  // The project is left on this side whatever the server answered.
  link_->SetProjectConnectionId(-1);
  // The caller still learns of a failed server call, although the local project number has been
  // reset.
  return hr;
}

HRESULT CJWebRemApiLink::QvapiRelease() {
  return QvapiReleaseMember(Context());
}

HRESULT CJWebRemApiLink::QvapiInit(BSTR param) {
  return QvapiInitMember(Context(), param);
}

HRESULT CJWebRemApiLink::QvapiInitEx(BSTR param, BSTR* Response) {
  return QvapiInitExMember(Context(), param, Response);
}

HRESULT CJWebRemApiLink::GetProjectList(BSTR DomainName, LONG Rebuild, BSTR* ProjectList) {
  if (!ProjectList) return E_POINTER;
  *ProjectList = nullptr;
  return Guard([&] {
    auto results = Call(u"GetProjectList", {WideIn(DomainName), IntIn(Rebuild)}, {WideOut()}, kInvokeUnchecked);
    *ProjectList = TextResult(results, 0);
  });
}

HRESULT CJWebRemApiLink::RunQuery(BSTR SQL, LONG MaxRecCount, LONG WithBLOB, BSTR Params, LONG* ActualRecCount,
                                  LONG* RowsAffected, BSTR* OutStructure, BSTR* OutData) {
  if (!ActualRecCount || !RowsAffected || !OutStructure || !OutData) return E_POINTER;
  *OutStructure = nullptr;
  *OutData = nullptr;
  return Guard([&] {
    // Results 0 and 1 are the counts, 2 and 3 the structure and data texts. The two counts are not
    // cleared beforehand, so after a failure they keep whatever the caller had in them.
    auto results = Call(u"RunQuery", {WideIn(SQL), IntIn(MaxRecCount), BoolIn(WithBLOB), WideIn(Params)},
                        {IntOut(), IntOut(), WideOut(), WideOut()});
    *ActualRecCount = IntResult(results, 0);
    *RowsAffected = IntResult(results, 1);
    *OutStructure = TextResult(results, 2);
    *OutData = TextResult(results, 3);
  });
}

HRESULT CJWebRemApiLink::GetSimilarBugsById(LONG BugId, LONG Ratio, BSTR* OutData) {
  if (!OutData) return E_POINTER;
  *OutData = nullptr;
  return Guard([&] { *OutData = TextResult(Call(u"GetSimilarBugsById", {IntIn(BugId), IntIn(Ratio)}, {WideOut()}), 0); });
}

HRESULT CJWebRemApiLink::GetSimilarBugsByText(BSTR Text, LONG Ratio, BSTR* OutData) {
  if (!OutData) return E_POINTER;
  *OutData = nullptr;
  return Guard(
      [&] { *OutData = TextResult(Call(u"GetSimilarBugsByText", {WideIn(Text), IntIn(Ratio)}, {WideOut()}), 0); });
}

HRESULT CJWebRemApiLink::GetProjectProperties(BSTR* Properties) {
  if (!Properties) return E_POINTER;
  *Properties = nullptr;
  return Guard([&] { *Properties = TextResult(Call(u"GetProjectProperties", {}, {WideOut()}), 0); });
}

HRESULT CJWebRemApiLink::SetAttachmentStream(BSTR Request, VARIANT Data) {
  return Guard([&] { link_->InvokeInputsOnly({WideIn(Request), VariantIn(Data)}, u"SetAttachmentStream", kInvokeChecked); });
}

HRESULT CJWebRemApiLink::GetAttachmentStream(BSTR Request, VARIANT* OutData) {
  if (!OutData) return E_POINTER;
  // VariantInit marks the VARIANT empty without freeing earlier contents, so the caller must pass
  // one that owns nothing. After a failed call it reads as VT_EMPTY.
  VariantInit(OutData);
  return Guard([&] { VariantResult(Call(u"GetAttachmentStream", {WideIn(Request)}, {VariantOut()}), 0, OutData); });
}

HRESULT CJWebRemApiLink::GetFile(BSTR Request, BSTR* OutData, VARIANT* _Stream) {
  if (!OutData || !_Stream) return E_POINTER;
  *OutData = nullptr;
  VariantInit(_Stream);
  return Guard([&] {
    auto results = Call(u"GetFile", {WideIn(Request)}, {WideOut(), VariantOut()});
    // The stream is the second output although it is the last parameter, so it is read from index
    // 1.
    VariantResult(results, 1, _Stream);
    *OutData = TextResult(results, 0);
  });
}

HRESULT CJWebRemApiLink::SendFile(BSTR Request, VARIANT _Stream) {
  return Guard([&] { link_->InvokeInputsOnly({WideIn(Request), VariantIn(_Stream)}, u"SendFile", kInvokeChecked); });
}

HRESULT CJWebRemApiLink::SendMail(BSTR Request, LONG* Result) {
  if (!Result) return E_POINTER;
  // Result is written only on success; a failed call leaves the caller's value as it was.
  return Guard([&] { *Result = IntResult(Call(u"SendMail", {WideIn(Request)}, {IntOut()}), 0); });
}

HRESULT CJWebRemApiLink::GetDomainList(BSTR* OutData) {
  if (!OutData) return E_POINTER;
  *OutData = nullptr;
  return Guard([&] { *OutData = TextResult(Call(u"GetDomainList", {}, {WideOut()}, kInvokeUnchecked), 0); });
}

HRESULT CJWebRemApiLink::RemoveDatabase(BSTR Domain, BSTR DBName, BSTR AdminUser, BSTR AdminPassword) {
  // The password is registered as a secret before the call that carries it as an ordinary text
  // argument.
  link_->RegisterCredentialSecret(qv::BstrView(AdminPassword));
  return Guard([&] {
    link_->InvokeInputsOnly({WideIn(Domain), WideIn(DBName), WideIn(AdminUser), WideIn(AdminPassword)},
                            u"RemoveDatabase", kInvokeChecked);
  });
}

HRESULT CJWebRemApiLink::CreateDatabase(BSTR Domain, LONG DBType, BSTR DBName, BSTR DBCreateParams, BSTR AdminUser,
                                        BSTR AdminPassword) {
  link_->RegisterCredentialSecret(qv::BstrView(AdminPassword));
  return Guard([&] {
    link_->InvokeInputsOnly({WideIn(Domain), IntIn(DBType), WideIn(DBName), WideIn(DBCreateParams), WideIn(AdminUser),
                             WideIn(AdminPassword)},
                            u"CreateDatabase", kInvokeChecked);
  });
}

HRESULT CJWebRemApiLink::Test(BSTR param, LONG* RetVal) {
  if (!RetVal) return E_POINTER;
  return Guard([&] { *RetVal = IntResult(Call(u"Test", {WideIn(param)}, {IntOut()}), 0); });
}

HRESULT CJWebRemApiLink::DiconnectAdmin() {
  return Guard([&] { link_->InvokeInputsOnly({}, u"DiconnectAdmin", kInvokeChecked); });
}

HRESULT CJWebRemApiLink::PingToServer(BSTR Request, BSTR* Response) {
  return PingToServerMember(Context(), Request, Response);
}

HRESULT CJWebRemApiLink::GetMailCondition(BSTR* OutData) {
  if (!OutData) return E_POINTER;
  *OutData = nullptr;
  return Guard([&] { *OutData = TextResult(Call(u"GetMailCondition", {}, {WideOut()}), 0); });
}

HRESULT CJWebRemApiLink::GetServerTime(BSTR* OutData) {
  if (!OutData) return E_POINTER;
  *OutData = nullptr;
  return Guard([&] { *OutData = TextResult(Call(u"GetServerTime", {}, {WideOut()}), 0); });
}

HRESULT CJWebRemApiLink::GetFolderInfo(BSTR bstrFolder, BSTR bstrFilter, BSTR* pbstrFolderInfo) {
  if (!pbstrFolderInfo) return E_POINTER;
  *pbstrFolderInfo = nullptr;
  return Guard([&] {
    *pbstrFolderInfo = TextResult(Call(u"GetFolderInfo", {WideIn(bstrFolder), WideIn(bstrFilter)}, {WideOut()}), 0);
  });
}

HRESULT CJWebRemApiLink::GetFolderInfoExt(BSTR bstrFolder, BSTR bstrFilterClient, BSTR bstrFilterServer,
                                          LONG bClient2Server, BSTR bstrUncertainClientFilters,
                                          BSTR* pbstrFilterClient, BSTR* pbstrFilterServer, BSTR* pbstrFolderInfo,
                                          LONG* pbAllOK, LONG* pnTotalSize) {
  if (!pbstrFilterClient || !pbstrFilterServer || !pbstrFolderInfo || !pbAllOK || !pnTotalSize) return E_POINTER;
  *pbstrFilterClient = *pbstrFilterServer = *pbstrFolderInfo = nullptr;
  return Guard([&] {
    // The two scalars, at indexes 3 and 4, are read before the three strings, so a failure in
    // reading them happens while the string outputs are still null.
    auto results = Call(u"GetFolderInfoExt",
                        {WideIn(bstrFolder), WideIn(bstrFilterClient), WideIn(bstrFilterServer), BoolIn(bClient2Server),
                         WideIn(bstrUncertainClientFilters)},
                        {WideOut(), WideOut(), WideOut(), BoolOut(), IntOut()});
    *pbAllOK = BoolResult(results, 3);
    *pnTotalSize = IntResult(results, 4);
    *pbstrFilterClient = TextResult(results, 0);
    *pbstrFilterServer = TextResult(results, 1);
    *pbstrFolderInfo = TextResult(results, 2);
  });
}

HRESULT CJWebRemApiLink::Upload(LONG bZipped, BSTR bstrFolder, BSTR bstrFRecUploadReq, VARIANT vtStream,
                                BSTR* pbstrFRecFailedFiles, LONG* pnFailedCount, LONG* pnErrCodePU) {
  if (!pbstrFRecFailedFiles || !pnFailedCount || !pnErrCodePU) return E_POINTER;
  *pbstrFRecFailedFiles = nullptr;
  return Guard([&] {
    // The reply lists the failed-files text first and the two numbers after it, while the numbers
    // are read first for the same reason as in GetFolderInfoExt.
    auto results = Call(u"Upload", {BoolIn(bZipped), WideIn(bstrFolder), WideIn(bstrFRecUploadReq), VariantIn(vtStream)},
                        {WideOut(), IntOut(), IntOut()});
    *pnFailedCount = IntResult(results, 1);
    *pnErrCodePU = IntResult(results, 2);
    *pbstrFRecFailedFiles = TextResult(results, 0);
  });
}

HRESULT CJWebRemApiLink::Download(LONG bZipped, BSTR bstrFolder, BSTR bstrFRecDownloadReq, LONG nBufLen,
                                  BSTR* pbstrDownloadReply, VARIANT* pvtStream, LONG* pnFailedCount,
                                  LONG* pnErrCodePD) {
  if (!pbstrDownloadReply || !pvtStream || !pnFailedCount || !pnErrCodePD) return E_POINTER;
  *pbstrDownloadReply = nullptr;
  VariantInit(pvtStream);
  return Guard([&] {
    // Output order is reply text, stream, failed count, error code. The indexes below follow this
    // list, not the order in which the values are assigned.
    auto results = Call(u"Download", {BoolIn(bZipped), WideIn(bstrFolder), WideIn(bstrFRecDownloadReq), IntIn(nBufLen)},
                        {WideOut(), VariantOut(), IntOut(), IntOut()});
    VariantResult(results, 1, pvtStream);
    *pnFailedCount = IntResult(results, 2);
    *pnErrCodePD = IntResult(results, 3);
    *pbstrDownloadReply = TextResult(results, 0);
  });
}

HRESULT CJWebRemApiLink::Delete(BSTR bstrFolder, BSTR bstrFilter) {
  return Guard([&] { link_->InvokeInputsOnly({WideIn(bstrFolder), WideIn(bstrFilter)}, u"Delete", kInvokeChecked); });
}

HRESULT CJWebRemApiLink::DownloadRepositoryFiles(BSTR Request, BSTR Filename, BSTR* Response) {
  return FileTransfer(u"DownloadRepositoryFiles", Request, Filename, Response, true);
}

HRESULT CJWebRemApiLink::UploadRepositoryFiles(BSTR Request, BSTR Filename, BSTR* Response) {
  return FileTransfer(u"UploadRepositoryFiles", Request, Filename, Response, false);
}

HRESULT CJWebRemApiLink::IncServersVersion() {
  // No outputs are requested, so the returned array is dropped and success or failure is the whole
  // answer.
  return Guard([&] { Call(u"IncServersVersion", {}, {}); });
}

HRESULT CJWebRemApiLink::GetVMRepository(BSTR* OutData) {
  if (!OutData) return E_POINTER;
  *OutData = nullptr;
  return Guard([&] { *OutData = TextResult(Call(u"GetVMRepository", {}, {WideOut()}), 0); });
}

HRESULT CJWebRemApiLink::DeleteExt(BSTR bstrFolder, BSTR bstrFRecDeleteReq) {
  return Guard(
      [&] { link_->InvokeInputsOnly({WideIn(bstrFolder), WideIn(bstrFRecDeleteReq)}, u"DeleteExt", kInvokeChecked); });
}

HRESULT CJWebRemApiLink::Login(BSTR Request, BSTR* Response) {
  return LoginMember(Context(), Request, Response);
}

HRESULT CJWebRemApiLink::Logout() {
  return LogoutMember(Context());
}

HRESULT CJWebRemApiLink::GetVisibleDomains(BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Guard([&] { *Response = TextResult(Call(u"GetVisibleDomains", {}, {WideOut()}, kInvokeUnchecked), 0); });
}

HRESULT CJWebRemApiLink::GetVisibleProjects(BSTR DoaminName, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Guard([&] {
    *Response = TextResult(Call(u"GetVisibleProjects", {WideIn(DoaminName)}, {WideOut()}, kInvokeUnchecked), 0);
  });
}

HRESULT CJWebRemApiLink::GetQueryResultByStream(BSTR Request, BSTR Filename, BSTR* Response) {
  return FileTransfer(u"GetQueryResultByStream", Request, Filename, Response, true);
}

HRESULT CJWebRemApiLink::CancelRequest() {
  // Acts on the link directly and names no server function, unlike the members around it.
  return Guard([&] { link_->CancelRequest(); });
}

HRESULT CJWebRemApiLink::SSPRSendMail(BSTR Request) {
  // A text output is requested from the server but dropped, since this member has no parameter to
  // return it in. SSPRChangePassword does the same.
  return Guard([&] { Call(u"SSPRSendMail", {WideIn(Request)}, {WideOut()}, kInvokeUnchecked); });
}

HRESULT CJWebRemApiLink::SSPRChangePassword(BSTR Request) {
  return Guard([&] { Call(u"SSPRChangePassword", {WideIn(Request)}, {WideOut()}, kInvokeUnchecked); });
}

HRESULT CJWebRemApiLink::GetAllVisibleProjectDescriptors(BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Guard(
      [&] { *Response = TextResult(Call(u"GetAllVisibleProjectDescriptors", {}, {WideOut()}, kInvokeUnchecked), 0); });
}

HRESULT CJWebRemApiLink::GetEntitiesFieldIntersection(BSTR Request, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Guard([&] {
    *Response =
        TextResult(Call(u"GetEntitiesFieldIntersection", {WideIn(Request)}, {WideOut()}, kInvokeUnchecked), 0);
  });
}

// The caller supplies the server function's name, so functions without a member of their own can
// be reached through this one.
HRESULT CJWebRemApiLink::GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response) {
  return GenericFRecCallMember(Context(), FunctionName, Request, Response);
}

HRESULT CJWebRemApiLink::GenericStreamDownloadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) {
  return GenericStreamDownloadCallMember(Context(), FunctionName, Request, Filename, Response);
}

HRESULT CJWebRemApiLink::GenericStreamUploadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) {
  return GenericStreamUploadCallMember(Context(), FunctionName, Request, Filename, Response);
}

HRESULT CJWebRemApiLink::UpdateClientPerformanceData(BSTR InData, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Guard([&] {
    *Response = TextResult(Call(u"UpdateClientPerformanceData", {WideIn(InData)}, {WideOut()}, kInvokeUnchecked), 0);
  });
}

// Changes link properties and makes no server call of its own. The port is stored whatever the
// flag says: SetLoginMode(0, 8443) turns forcing off and still records 8443.
HRESULT CJWebRemApiLink::SetLoginMode(LONG forceSSL, LONG port) {
  return Guard([&] {
    link_->UpdateProperties([&](VuvazadObjectProperties& properties) {
      properties.ForceSecurePort = forceSSL != 0;
      properties.SecurePort = port;
    });
  });
}

// Creates a second object with its own link and copies this link's session into it. Event sinks
// and the certificate handles opened by HandleOf stay with this object.
HRESULT CJWebRemApiLink::Clone(IQvServerApi** pVuvAzad) {
  if (!pVuvAzad) return E_POINTER;
  *pVuvAzad = nullptr;
  return Guard([&] {
    // CreateObject returns one reference in copy. On success that reference passes to the caller,
    // who must release it.
    IQvServerApi4* copy = nullptr;
    const HRESULT created =
        qv::com::CreateObject<CJWebRemApiLink>(nullptr, IQvServerApi4::kIid, reinterpret_cast<void**>(&copy));
    if (FAILED(created)) throw EOleSysError("the copy of the server link cannot be created", created);
    try {
      // The downcast is valid because the object was created as a CJWebRemApiLink just above.
      link_->CopySessionTo(static_cast<CJWebRemApiLink*>(copy)->Link());
    } catch (...) {
      // A failed session copy would otherwise leak the new object. The rethrow lets Guard turn the
      // original error into the HRESULT.
      copy->Release();
      throw;
    }
    *pVuvAzad = copy;
  });
}

HRESULT CJWebRemApiLink::GenericStreamDownloadCallWithAlternativeTimeout(BSTR FunctionName, BSTR Request,
                                                                         BSTR Filename, BSTR AlternativeTimeoutName,
                                                                         BSTR* Response) {
  // Same path as GenericStreamDownloadCall, with the name of the timeout to use passed as an extra
  // last argument.
  return GenericStreamDownloadCallMember(Context(), FunctionName, Request, Filename, Response, AlternativeTimeoutName);
}

// --- Transport settings ---------------------------------------------------------------

HRESULT CJWebRemApiLink::SetServerCredentials(BSTR UserName, BSTR Password) {
  // Registration comes before the log line and the property change. The log line carries the user
  // name but not the password.
  link_->RegisterCredentialSecret(qv::BstrView(Password));
  Log(u"TJWebRemApiLink.SetServerCredentials : LOGIN = " + Str(UserName));
  return Guard([&] {
    link_->UpdateProperties([&](VuvazadObjectProperties& properties) {
      properties.Server.SetLoginInfo(qv::BstrView(UserName), qv::BstrView(Password), true);
    });
  });
}

HRESULT CJWebRemApiLink::SetProxyCredentials(BSTR URL, LONG port, BSTR UserName, BSTR Password) {
  link_->RegisterCredentialSecret(qv::BstrView(Password));
  // The log records whether a password was given, not the password.
  Log(u"TJWebRemApiLink.SetProxyCredentials : URL = " + Str(URL) + u", PORT = " + Number(port) + u", LOGIN = " +
      Str(UserName) + u", HAS PASSWORD = " + (qv::BstrView(Password).empty() ? u"False" : u"True"));
  // Address first, login second: if the address cannot be set, the method returns that error and
  // leaves the stored proxy login untouched.
  const HRESULT hr = SetProxy(URL, port);
  if (FAILED(hr)) return hr;
  return SetProxyCredentialsEx(UserName, Password);
}

HRESULT CJWebRemApiLink::ApplyClientCert(VARIANT CertContext) {
  Log(u"TJWebRemApiLink.ApplyClientCert");
  // The handle is resolved inside Guard, so an unknown one becomes an error HRESULT and the link
  // is not touched. Handle 0 reaches the link as a null certificate.
  return Guard([&] { link_->ApplyClientCertToCertCallbacks(CertificateOfHandle(CertContext), true); });
}

HRESULT CJWebRemApiLink::ApplyCookie(VARIANT Cookie) {
  return ApplyCookieMember(Context(), u"[TJWebRemApiLink.ApplyCookie]  -> ", Cookie);
}

HRESULT CJWebRemApiLink::SetExecutionMode(QvAPI_EXECUTION_MODES ExecutionMode) {
  return ExecutionModeMember(Context(), u"[TJWebRemApiLink.SetExecutionMode] -> ", ExecutionMode);
}

HRESULT CJWebRemApiLink::UseInstanceCache() {
  Log(u"TJWebRemApiLink.UseInstanceCache");
  return Guard([&] { link_->InitInstConnSettStorages(); });
}

HRESULT CJWebRemApiLink::SetProxyCredentialsEx(BSTR UserName, BSTR Password) {
  link_->RegisterCredentialSecret(qv::BstrView(Password));
  Log(u"TJWebRemApiLink.SetProxyCredentialsEx : LOGIN = " + Str(UserName));
  return Guard([&] {
    link_->UpdateProperties([&](VuvazadObjectProperties& properties) {
      properties.Proxy.SetProxyLoginInfo(qv::BstrView(UserName), qv::BstrView(Password), true);
    });
  });
}

HRESULT CJWebRemApiLink::SetProxy(BSTR URL, LONG port) {
  Log(u"TJWebRemApiLink.SetProxy : URL = " + Str(URL) + u", PORT = " + Number(port));
  return Guard([&] {
    link_->UpdateProperties([&](VuvazadObjectProperties& properties) {
      // The proxy settings take the port as text, so 8080 is passed as "8080".
      properties.Proxy.SetProxyInfo(qv::BstrView(URL), Number(port), true);
    });
  });
}

HRESULT CJWebRemApiLink::GetClientCert(VARIANT* CertContext) {
  if (!CertContext) return E_POINTER;
  VariantInit(CertContext);
  Log(u"TJWebRemApiLink.GetClientCert");
  return Guard([&] {
    const CertHandle handle = HandleOf(link_->GetClientCertFromStore());
    // Small handles go out as VT_I4, a type that simple automation clients can handle. 0x7FFFFFFF
    // still fits a LONG; 0x80000000 would turn negative, so it goes out as VT_UI8. With no
    // certificate in the store the caller gets VT_I4 with value 0, not an empty VARIANT.
    if (handle <= 0x7FFFFFFF) {
      CertContext->vt = VT_I4;
      CertContext->lVal = static_cast<LONG>(handle);
    } else {
      CertContext->vt = VT_UI8;
      CertContext->ullVal = handle;
    }
  });
}

// Returns the handle for a certificate, opening one on first use. Search and insert happen under a
// single lock, so two threads asking for the same certificate cannot both open a handle. The
// object keeps ownership and closes the handles in FinalRelease.
CertHandle CJWebRemApiLink::HandleOf(const CertContextPtr& certificate) {
  if (!certificate) return 0;
  // One handle per certificate for the object's lifetime: asking again
  // opens no further handle on the same private key.
  std::lock_guard lock(certHandlesMutex_);
  for (const auto& [known, handle] : certHandles_)
    if (known == certificate) return handle;
  const CertHandle handle = OpenCertHandle(certificate);
  certHandles_.emplace_back(certificate, handle);
  return handle;
}

HRESULT CJWebRemApiLink::SetClientCertKeys(VARIANT CertIDKey, VARIANT CertIssuerKey) {
  Log(u"TJWebRemApiLink.SetClientCertKeys");
  // Both arguments are decoded before the link is called, so if either is not a byte array nothing
  // is applied. An empty VARIANT is passed on as an empty key.
  return Guard([&] { link_->ApplyClientCertKeysToCertStore(VariantBytes(CertIDKey), VariantBytes(CertIssuerKey)); });
}

HRESULT CJWebRemApiLink::GetClientCertKeys(VARIANT* CertIDKey, VARIANT* CertIssuerKey) {
  if (!CertIDKey || !CertIssuerKey) return E_POINTER;
  VariantInit(CertIDKey);
  VariantInit(CertIssuerKey);
  Log(u"TJWebRemApiLink.GetClientCertKeys");
  return Guard([&] {
    std::vector<std::uint8_t> id, issuer;
    // Both keys are fetched before either VARIANT is filled, so a failing store leaves both
    // outputs VT_EMPTY. An empty key is returned as a zero-length array, which SetClientCertKeys
    // reads back as empty.
    link_->GetClientCertKeysFromStore(id, issuer);
    BytesToVariant(id, CertIDKey);
    BytesToVariant(issuer, CertIssuerKey);
  });
}

HRESULT CJWebRemApiLink::SetBasicAuthHeaderModeKey(LONG BasicAuthHeaderModeKey) {
  Log(u"TJWebRemApiLink.SetBasicAuthHeaderModeKey : " + Number(BasicAuthHeaderModeKey));
  return Guard([&] {
    // The link is updated first, so if it throws, the remembered mode keeps its former value and
    // the getter does not report a mode that was refused.
    link_->SetExternalBasicAuthHeaderMode(BasicAuthHeaderModeKey);
    basicAuthMode_ = BasicAuthHeaderModeKey;
  });
}

HRESULT CJWebRemApiLink::GetBasicAuthHeaderModeKey(LONG* BasicAuthHeaderModeKey) {
  if (!BasicAuthHeaderModeKey) return E_POINTER;
  Log(u"TJWebRemApiLink.GetBasicAuthHeaderModeKey");
  return Guard([&] {
    // A mode of 0 or above is one set explicitly and is returned as it was given. A negative one
    // counts as not set: after a successful SetBasicAuthHeaderModeKey(-1), the answer comes from
    // the link's properties instead.
    if (basicAuthMode_ >= 0) {
      *BasicAuthHeaderModeKey = basicAuthMode_;
      return;
    }
    // Two flags are folded into one number, with the forcing flag taking precedence: forced gives
    // 2 even when the plain flag is also set, the plain flag alone gives 1, and neither gives 0.
    const VuvazadObjectProperties properties = link_->GetProperties();
    *BasicAuthHeaderModeKey = properties.ForceAddBasicAuthHeader ? 2 : properties.AddBasicAuthHeader ? 1 : 0;
  });
}

}  // namespace qv::transport
