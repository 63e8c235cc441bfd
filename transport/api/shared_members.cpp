/*
 * Carries out the members common to the server classes against the link named in a MemberContext.
 * A member turns its BSTR arguments into views and calls the link, nearly always inside Guard,
 * where an exception becomes the HRESULT. Text answers mostly pass through TextAnswer;
 * RecordMember does its own handling because its text may accompany a failure.
 */
#include "transport/api/shared_members.h"

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/text/utf.h"
#include "shared/log/debug_log.h"
#include "transport/api/member_call.h"
#include "transport/link/result_text.h"
#include "transport/request/http_thread_factory.h"

namespace qv::transport {
namespace {

template <class Body>
HRESULT Guard(const MemberContext& c, Body&& body) {
  return GuardMember(c.errorInterface, c.source, std::forward<Body>(body));
}

// A text answer: out emptied first, filled only on success.
template <class Body>
HRESULT TextAnswer(const MemberContext& c, BSTR* out, Body&& body) {
  // Refused before the guard, so the link is not called.
  if (!out) return E_POINTER;
  *out = nullptr;
  // body fills a local string and the BSTR is allocated last, so an exception on the way leaves
  // out null.
  return Guard(c, [&] {
    std::u16string answer;
    body(answer);
    *out = qv::AllocBstr(answer);
  });
}

}  // namespace

HRESULT RecordMember(const MemberContext& c, std::u16string_view function, BSTR request, BSTR* out,
                     std::uint8_t flags) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Declared outside the guarded body so that text written before an exception survives it.
  std::u16string answer;
  const HRESULT hr = Guard(c, [&] { c.link.InvokeSimple(qv::BstrView(request), answer, flags, function); });
  // A failed call hands out the text the server answered beside its error,
  // when it answered one (an item it made under another name), for the
  // caller to read and free as on success; otherwise nothing.
  if (SUCCEEDED(hr) || !answer.empty()) *out = qv::AllocBstr(answer);
  // The text never changes the code: a call that fails with E_FAIL and answers "abc" returns
  // E_FAIL with "abc" in out.
  return hr;
}

HRESULT RequestOnlyMember(const MemberContext& c, std::u16string_view function, BSTR request) {
  return Guard(c, [&] { c.link.InvokeRequestOnly(qv::BstrView(request), function, kInvokeChecked); });
}

HRESULT FileTransferMember(const MemberContext& c, std::u16string_view function, BSTR request, BSTR filename,
                           BSTR* response, bool download) {
  return TextAnswer(c, response, [&](std::u16string& answer) {
    // The factory lives on this stack frame and is lent to Invoke by pointer, so it must not be
    // used after Invoke returns.
    TFileTransferThreadFactory factory(TFileTransferParameters{
        download ? FileTransferDirection::kDownload : FileTransferDirection::kUpload,
        text::Utf16ToUtf8(qv::BstrView(filename)), {}});
    TArrayOfVariant results;
    c.link.Invoke({WideIn(request)}, {WideOut()}, function, results, kInvokeChecked, &factory);
    answer = ResultText(results, 0);
  });
}

HRESULT QvapiInitMember(const MemberContext& c, BSTR param) {
  return Guard(c, [&] { c.link.QvapiInit(qv::BstrView(param)); });
}

HRESULT QvapiInitExMember(const MemberContext& c, BSTR param, BSTR* response) {
  return TextAnswer(c, response, [&](std::u16string& answer) { c.link.QvapiInitEx(qv::BstrView(param), answer); });
}

HRESULT QvapiReleaseMember(const MemberContext& c) {
  c.link.QvapiRelease();
  return S_OK;
}

HRESULT PingToServerMember(const MemberContext& c, BSTR request, BSTR* response) {
  // The ping yields no text: response stays null even on S_OK, and the HRESULT is the whole
  // answer.
  if (!response) return E_POINTER;
  *response = nullptr;
  return Guard(c, [&] { c.link.PingToServer(qv::BstrView(request)); });
}

HRESULT LoginMember(const MemberContext& c, BSTR request, BSTR* response) {
  return TextAnswer(c, response, [&](std::u16string& answer) { c.link.Login(qv::BstrView(request), answer); });
}

HRESULT LogoutMember(const MemberContext& c) {
  return Guard(c, [&] { c.link.Logout(); });
}

HRESULT GenericFRecCallMember(const MemberContext& c, BSTR function, BSTR request, BSTR* response) {
  return TextAnswer(c, response, [&](std::u16string& answer) {
    c.link.GenericFRecCall(qv::BstrView(function), qv::BstrView(request), answer);
  });
}

// A null timeoutName selects kConnectionTimeoutName. An empty but non-null BSTR is passed on as an
// empty name.
HRESULT GenericStreamDownloadCallMember(const MemberContext& c, BSTR function, BSTR request, BSTR filename,
                                        BSTR* response, BSTR timeoutName) {
  return TextAnswer(c, response, [&](std::u16string& answer) {
    c.link.GenericStreamDownloadCall(qv::BstrView(function), qv::BstrView(request), qv::BstrView(filename), answer,
                                     timeoutName ? qv::BstrView(timeoutName) : kConnectionTimeoutName);
  });
}

HRESULT GenericStreamUploadCallMember(const MemberContext& c, BSTR function, BSTR request, BSTR filename,
                                      BSTR* response) {
  return TextAnswer(c, response, [&](std::u16string& answer) {
    c.link.GenericStreamUploadCall(qv::BstrView(function), qv::BstrView(request), qv::BstrView(filename), answer);
  });
}

HRESULT ApplyCookieMember(const MemberContext& c, std::u16string_view logPrefix, const VARIANT& cookie) {
  return Guard(c, [&] {
    VARIANT text;
    VariantInit(&text);
    // Accepts whatever Automation can convert, so a VT_I4 of 42 becomes "42". The caller's VARIANT
    // is not changed, as the result goes to a separate one.
    const HRESULT hr = VariantChangeType(&text, &cookie, 0, VT_BSTR);
    if (FAILED(hr)) throw EOleSysError("the cookie is no text", hr);
    // Copied out first, because VariantClear frees the BSTR.
    const std::u16string value(qv::BstrView(text.bstrVal));
    VariantClear(&text);
    shared::TransportLog().Log(std::u16string(logPrefix) + value);
    c.link.SetExternalCookie(value);
  });
}

HRESULT ExecutionModeMember(const MemberContext& c, std::u16string_view logPrefix, LONG mode) {
  // Logged before the link sees the mode, so a value it refuses still shows in the log.
  shared::TransportLog().Log(std::u16string(logPrefix) + text::Utf8ToUtf16(std::to_string(mode)));
  return Guard(c, [&] { c.link.ApplyExecutionMode(mode); });
}

}  // namespace qv::transport
