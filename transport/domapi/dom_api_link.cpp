/*
 * Adapts the common link to administration clients: it adds a login route, joins the base link's
 * sinks with those of its own SinkSource, and delivers events through IDomApiProgressNotify. Each
 * event method does nothing for a sink without that interface.
 */
#include "transport/domapi/dom_api_link.h"

#include "platform/automation/bstr.h"
#include "transport/idl/dom_api.h"

namespace qv::transport {
namespace {

// The sink's administration progress interface, or null: sinks that only
// know the server link's interface are skipped.
CComPtr<IDomApiProgressNotify> Ask(IUnknown* sink) {
  IDomApiProgressNotify* notify = nullptr;
  if (!sink || FAILED(sink->QueryInterface(IDomApiProgressNotify::kIid, reinterpret_cast<void**>(&notify))))
    return nullptr;
  CComPtr<IDomApiProgressNotify> result;
  // Attach takes over the reference QueryInterface added; a plain assignment would add a second
  // one that nobody releases.
  result.Attach(notify);
  return result;
}

// Used as a temporary inside a sink call: the BSTR lives until that statement ends, so a sink must
// copy text it wants to keep.
struct Text {
  explicit Text(std::u16string_view value) : bstr(qv::AllocBstr(value)) {}
  ~Text() { SysFreeString(bstr); }
  BSTR bstr;
};

}  // namespace

void TJWebDomApi::Initialize() {
  TVuvAzadComObject::Initialize();
  AddFunctionPath(u"Login", u"/servlet/anonymoussa");
}

IID TJWebDomApi::EventInterface() const { return IDomApiProgressNotify::kIid; }

std::vector<CComPtr<IUnknown>> TJWebDomApi::Sinks() const {
  std::vector<CComPtr<IUnknown>> result = TVuvAzadComObject::Sinks();
  for (auto& sink : sinks_.Get()) result.push_back(sink);
  return OncePerObject(std::move(result));
}

void TJWebDomApi::InvokeOnProgress(IUnknown* sink, LONG current, LONG total, std::u16string_view text) {
  if (auto notify = Ask(sink)) notify->OnProgress(current, total, Text(text).bstr);
}

void TJWebDomApi::InvokeOnDataAvailable(IUnknown* sink, HRESULT code) {
  // The cast keeps the bits: E_FAIL arrives as 0x80004005.
  if (auto notify = Ask(sink)) notify->OnDataAvailable(static_cast<ULONG>(code));
}

void TJWebDomApi::InvokeOnServerProgress(IUnknown* sink, LONG time, std::u16string_view text) {
  if (auto notify = Ask(sink)) notify->OnServerProgress(time, Text(text).bstr);
}

void TJWebDomApi::InvokeOnMessage(IUnknown* sink, std::u16string_view text) {
  if (auto notify = Ask(sink)) notify->OnMessage(Text(text).bstr);
}

}  // namespace qv::transport
