/*
 * Implements the members of the administration object that are not simple one-line forwards.
 * FinalConstruct creates the link and gives it a callback that yields the current progress sinks,
 * and FinalRelease undoes both. In between, a member checks its out pointer, makes its call on the
 * link inside GuardMember and converts the result for the COM caller.
 */
#include "transport/domapi/jweb_dom_api.h"

#include "platform/automation/bstr.h"
#include "transport/api/member_call.h"

namespace qv::transport {

CJWebDomApi::CJWebDomApi() { AddConnectionPoint(&progress_); }

HRESULT CJWebDomApi::FinalConstruct() {
  try {
    link_ = TVuvAzadComObject::Create<TJWebDomApi>();
  } catch (const std::exception& failure) {
    return HandleMemberException(failure, IDomApi::kIid, u"Wirespan.JWebDomApi");
  }
  // The lambda captures this, so it must not outlive the object. FinalRelease therefore clears it
  // before closing the link.
  link_->Clients().Set([this] { return progress_.Sinks(); });
  return S_OK;
}

void CJWebDomApi::FinalRelease() {
  // link_ is still empty when FinalConstruct failed to create it.
  if (!link_) return;
  link_->Clients().Set(nullptr);
  link_->Close();
  link_.reset();
}

HRESULT CJWebDomApi::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IDomApi::kIid || riid == IDomApi2::kIid || riid == IDomApi3::kIid || riid == IDomApi4::kIid
             ? S_OK
             : S_FALSE;
}

HRESULT CJWebDomApi::GetFrecConsts(BSTR* Response) {
  // The out pointer is checked first and then nulled, so a call that fails later leaves the caller
  // a null string and not a stale pointer to free.
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return GuardMember(IDomApi::kIid, u"Wirespan.JWebDomApi", [&] {
    TArrayOfVariant results;
    link_->Invoke({}, {WideOut()}, u"GetFrecConsts", results, kInvokeChecked);
    *Response = TextResult(results, 0);
  });
}

HRESULT CJWebDomApi::TestConnection(BSTR Request, LONG* hres) {
  if (!hres) return E_POINTER;
  return GuardMember(IDomApi::kIid, u"Wirespan.JWebDomApi", [&] {
    TArrayOfVariant results;
    link_->Invoke({WideIn(Request)}, {IntOut()}, u"TestConnection", results, kInvokeChecked);
    *hres = IntResult(results, 0);
  });
}

HRESULT CJWebDomApi::DSApi_Connect(BSTR Request, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  const MemberContext context = Context();
  return GuardMember(context.errorInterface, context.source, [&] {
    std::u16string sessionId;
    link_->DSApiConnect(qv::BstrView(Request), sessionId);
    *Response = qv::AllocBstr(sessionId);
  });
}

HRESULT CJWebDomApi::SetOwnerHWND(ULONG Handle) {
  link_->SetOwnerWindow(Handle);
  return S_OK;
}

}  // namespace qv::transport
