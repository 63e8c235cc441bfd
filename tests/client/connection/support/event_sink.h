#pragma once
// A late-bound event sink for the connection's connection points: it
// answers the point's event interface through IDispatch, keeps every event
// it receives (dispatch id and arguments as text), and can veto or throw
// on chosen events.
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"
#include "platform/com/connection_point.h"

namespace qv::testing {

struct ReceivedEvent {
  DISPID id;
  std::vector<std::u16string> args;  // natural order; by-reference values read through
};

class EventSink final : public IDispatch {
 public:
  explicit EventSink(const IID& events) : events_(events) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != events_) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  // The test owns the sink; the count only shows references are given back.
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return --count_; }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    ReceivedEvent event{id, {}};
    for (UINT i = params ? params->cArgs : 0; i > 0; --i) {
      event.args.push_back(Text(params->rgvarg[i - 1]));
    }
    {
      const std::lock_guard lock(lock_);
      events_received_.push_back(event);
    }
    if (throwOn_.count(id)) throw std::runtime_error("sink failure");
    if (vetoes_.count(id) && result) {
      VariantClear(result);
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_FALSE;
    }
    return S_OK;
  }

  void Veto(DISPID id) { vetoes_.insert(id); }
  void ThrowOn(DISPID id) { throwOn_.insert(id); }
  std::vector<ReceivedEvent> Events() const {
    const std::lock_guard lock(lock_);
    return events_received_;
  }
  std::vector<DISPID> Ids() const {
    std::vector<DISPID> ids;
    for (const ReceivedEvent& e : Events()) ids.push_back(e.id);
    return ids;
  }

  // Advises the sink on the container's point for its event interface.
  DWORD AdviseOn(IUnknown* object) {
    CComPtr<IConnectionPointContainer> container;
    if (FAILED(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
      return 0;
    }
    CComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(events_, &point))) return 0;
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(this), &cookie);
    return cookie;
  }

 private:
  static std::u16string Text(const VARIANT& value) {
    const VARIANT& v = (value.vt & VT_BYREF) && (value.vt & ~VT_BYREF) == VT_VARIANT ? *value.pvarVal : value;
    if (v.vt == VT_BSTR) return v.bstrVal ? std::u16string(v.bstrVal) : std::u16string();
    if (v.vt == VT_I4) {
      const std::string digits = std::to_string(v.lVal);
      return std::u16string(digits.begin(), digits.end());
    }
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) return u"<object>";
    return u"<vt " + std::u16string(1, static_cast<char16_t>(u'0' + (v.vt % 10))) + u">";
  }

  IID events_;
  std::atomic<ULONG> count_{0};
  std::set<DISPID> vetoes_;
  std::set<DISPID> throwOn_;
  mutable std::mutex lock_;
  std::vector<ReceivedEvent> events_received_;
};

}  // namespace qv::testing
