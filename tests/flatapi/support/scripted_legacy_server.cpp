#include "tests/flatapi/support/scripted_legacy_server.h"

#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"

namespace qv::testing {

HRESULT ScriptedLegacyServer::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const bool offered = riid == IID_IUnknown || riid == IID_IRemApiLink ||
                       (riid == IID_IRemApiLink5_5 && script_->link55) ||
                       (riid == IID_IRemApiLink6_0 && script_->link60);
  if (!offered) return E_NOINTERFACE;
  *ppv = static_cast<IRemApiLink6_0*>(this);
  AddRef();
  return S_OK;
}

ULONG ScriptedLegacyServer::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

std::string ScriptedLegacyServer::Text(BSTR text) { return qv::text::Utf16ToUtf8(qv::BstrView(text)); }

ScriptedLegacyServer::Call& ScriptedLegacyServer::Call::In(BSTR text) {
  inputs_.push_back(Text(text));
  return *this;
}

ScriptedLegacyServer::Call& ScriptedLegacyServer::Call::In(LONG number) {
  inputs_.push_back(std::to_string(number));
  return *this;
}

ScriptedLegacyServer::Call& ScriptedLegacyServer::Call::In(const std::string& text) {
  inputs_.push_back(text);
  return *this;
}

HRESULT ScriptedLegacyServer::Call::Reply(LONG* ret, std::initializer_list<BSTR*> texts,
                                          std::initializer_list<LONG*> numbers) {
  LegacyScript& script = *server_.script_;
  std::string noted = member_ + "(";
  for (std::size_t i = 0; i < inputs_.size(); ++i) noted += (i ? "|" : "") + inputs_[i];
  script.calls.push_back(noted + ")");
  LegacyAnswer answer;
  auto found = script.answers.find(member_);
  if (found != script.answers.end() && !found->second.empty()) {
    answer = found->second.front();
    if (found->second.size() > 1) found->second.pop_front();
  }
  if (FAILED(answer.hr)) {
    CComPtr<ICreateErrorInfo> made;
    if (SUCCEEDED(CreateErrorInfo(&made))) {
      BSTR description = qv::AllocBstr(qv::text::Utf8ToUtf16(answer.error));
      made->SetDescription(description);
      SysFreeString(description);
      CComPtr<IErrorInfo> info;
      made->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
      SetErrorInfo(0, info.get());
    }
    return answer.hr;
  }
  std::size_t i = 0;
  for (BSTR* out : texts) {
    if (i < answer.texts.size()) {
      SysFreeString(*out);
      *out = qv::AllocBstr(qv::text::Utf8ToUtf16(answer.texts[i]));
    }
    ++i;
  }
  i = 0;
  for (LONG* out : numbers) {
    if (i < answer.numbers.size()) *out = answer.numbers[i];
    ++i;
  }
  *ret = answer.ret;
  return S_OK;
}

}  // namespace qv::testing
