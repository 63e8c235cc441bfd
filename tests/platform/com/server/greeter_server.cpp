// The test server library: registers itself, serves Greeter through
// DllGetClassObject and counts its objects for DllCanUnloadNow.
#include <map>
#include <string>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/server_module.h"
#include "platform/errors/errorinfo.h"
#include "tests/platform/com/server/greeter.h"

namespace {

// Each object keeps its own nickname map, which put_Nickname fills and Nick reads for Greet and
// get_Nickname, so nicknames vanish with the object.
class CGreeter : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CGreeter, &CLSID_Greeter>,
                 public IDispatchImpl<IGreeter>,
                 public ISupportErrorInfo,
                 public qv::com::ConnectionPointContainer {
 public:
  // IDispatch is answered through IGreeter, so early-bound and late-bound callers end up in the
  // same methods.
  QV_INTERFACE_MAP_BEGIN(CGreeter)
    QV_INTERFACE(IGreeter)
    QV_INTERFACE_AS(IDispatch, IGreeter)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IConnectionPointContainer)
  QV_INTERFACE_MAP_END()

  CGreeter() { AddConnectionPoint(&events_); }

  HRESULT Greet(BSTR name, BSTR greeting, LONG times, BSTR* text) override {
    // An empty name is refused before text is written.
    if (qv::BstrView(name).empty()) return Error(u"a name is needed");
    std::u16string out;
    // A times of zero or less runs no round and returns an empty text with S_OK.
    for (LONG i = 0; i < times; ++i) {
      out += (i ? u" " : u"") + std::u16string(qv::BstrView(greeting)) + u", " + Nick(qv::BstrView(name)) + u"!";
    }
    *text = qv::AllocBstr(out);
    return S_OK;
  }
  HRESULT get_Nickname(BSTR name, BSTR* nick) override {
    *nick = qv::AllocBstr(Nick(qv::BstrView(name)));
    return S_OK;
  }
  HRESULT put_Nickname(BSTR name, BSTR nick) override {
    // Both strings are copied into the map. A second nickname for the same name replaces the
    // first, so Count does not grow.
    nicknames_[std::u16string(qv::BstrView(name))] = qv::BstrView(nick);
    return S_OK;
  }
  HRESULT Split(BSTR text, BSTR* head, BSTR* tail, LONG* length) override {
    const std::u16string_view t = qv::BstrView(text);
    // Only the first space splits: "good day" has it at 4, giving "good", "day" and length 8.
    // Without a space find returns npos, so head takes the whole text and tail is empty.
    const std::size_t space = t.find(u' ');
    *head = qv::AllocBstr(t.substr(0, space));
    *tail = qv::AllocBstr(space == std::u16string_view::npos ? std::u16string_view() : t.substr(space + 1));
    *length = static_cast<LONG>(t.size());
    return S_OK;
  }
  HRESULT Leave(BSTR name, VARIANT_BOOL* left) override {
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[2];
    VariantInit(&args[0]);
    args[0].vt = VT_BSTR;
    args[0].bstrVal = name;  // lent for the call, not owned
    VariantInit(&args[1]);
    // Passed by reference, so what a sink writes is in cancel once Raise returns.
    args[1].vt = VT_BYREF | VT_BOOL;
    args[1].pboolVal = &cancel;
    events_.Raise(1, args);
    *left = cancel ? VARIANT_FALSE : VARIANT_TRUE;
    // The second event is raised only without a veto, and its span of 1 leaves the cancel flag
    // out.
    if (!cancel) events_.Raise(2, std::span<const VARIANT>(args, 1));
    return S_OK;
  }
  HRESULT get_Count(LONG* count) override {
    *count = static_cast<LONG>(nicknames_.size());
    return S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IGreeter ? S_OK : S_FALSE; }

 private:
  // A name without a nickname stands for itself.
  std::u16string Nick(std::u16string_view name) const {
    auto it = nicknames_.find(std::u16string(name));
    return it == nicknames_.end() ? std::u16string(name) : it->second;
  }
  static HRESULT Error(const char16_t* text) {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
      create->SetSource(const_cast<LPOLESTR>(u"Greeter"));
      create->SetDescription(const_cast<LPOLESTR>(text));
      IErrorInfo* info = nullptr;
      create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
      // SetErrorInfo takes a reference of its own, so both local references are released
      // afterwards.
      SetErrorInfo(0, info);
      info->Release();
      create->Release();
    }
    return E_INVALIDARG;
  }

  std::map<std::u16string, std::u16string> nicknames_;
  // The constructor hands its address to the container base, so it has to live as long as the
  // object.
  qv::com::ConnectionPoint events_{this, DIID__DGreeterEvents};
};

const qv::com::ClassRegistration kGreeterRegistration = {
    u"QvTest.Greeter.1", u"QvTest.Greeter", u"Greeter Class", u"Both", true};

const qv::com::ObjectMapEntry kObjectMap[] = {
    {&CLSID_Greeter, &CGreeter::CreateInstance, &kGreeterRegistration},
};

qv::com::ServerModule g_module(kObjectMap, &LIBID_GreeterLib);

}  // namespace

QV_COM_SERVER_EXPORTS(g_module)
