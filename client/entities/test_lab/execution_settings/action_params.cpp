/*
 * Reads and writes the parameters of one scheduler action, which live as text two levels down: a
 * holder's section holds a record for the event type, and that record holds PARAM_ entries by
 * index. Values pass through NormalizeRestartParameter both when read and before they are stored,
 * so both directions keep to the same minimums. Parameters exist for the restart action alone;
 * with another action both calls give E_INVALIDARG. The automation methods take the object's lock
 * and then call the shared base, which takes the holder's lock while it works on a section.
 */
#include "client/entities/test_lab/execution_settings/action_params.h"

#include <mutex>
#include <utility>

#include "platform/automation/variant.h"

namespace {

constexpr LONG kRestart = 3;

// The minimum of a restart parameter; false for an index without one.
bool MinimumOf(LONG index, LONG& minimum) {
  switch (index) {
    case 0:
    case 1:
      minimum = 0;
      return true;
    case 2:
      minimum = -1;
      return true;
    default:
      return false;
  }
}

CBstr ParamKey(LONG index) { return CBstr(u"PARAM_") + CBstr(index); }

// Holds a COM object's own lock for a block.
template <class T>
class ObjectLock {
 public:
  explicit ObjectLock(T& object) : object_(object) { object_.Lock(); }
  ~ObjectLock() { object_.Unlock(); }
  ObjectLock(const ObjectLock&) = delete;
  ObjectLock& operator=(const ObjectLock&) = delete;

 private:
  T& object_;
};

}  // namespace

// Raises too small values to the index's minimum and keeps the rest in the type they came in. For
// index 2 the text "-5" becomes the number -1, while "4" stays a text. Empty, null and non-numeric
// values also give the minimum; an index without one is copied unchecked. normalized is
// initialised, not cleared, so it must hold nothing that needs freeing.
HRESULT NormalizeRestartParameter(LONG index, const VARIANT& given, VARIANT* normalized) {
  VariantInit(normalized);
  const VARIANT& value = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  LONG minimum = 0;
  if (!MinimumOf(index, minimum)) return VariantCopy(normalized, &value);
  const auto toMinimum = [&] {
    VariantClear(normalized);
    normalized->vt = VT_I4;
    normalized->lVal = minimum;
    return S_OK;
  };
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return toMinimum();
  if (value.vt == VT_BSTR && (!value.bstrVal || !*value.bstrVal)) return toMinimum();
  VARIANT number;
  VariantInit(&number);
  // Compared as a double, so a number too large for a LONG is still read and kept instead of
  // falling back to the minimum.
  if (FAILED(VariantChangeType(&number, &value, 0, VT_R8))) return toMinimum();
  const double read = number.dblVal;
  VariantClear(&number);
  if (read < minimum) return toMinimum();
  return VariantCopy(normalized, &value);
}

HRESULT CBaseExecEventActionParams::GetAction(LONG* action) {
  if (!action) return E_POINTER;
  *action = binding_.action;
  return S_OK;
}

HRESULT CBaseExecEventActionParams::GetParameter(LONG index, VARIANT* value) {
  if (binding_.action != kRestart) return E_INVALIDARG;
  if (!value) return E_POINTER;
  VariantClear(value);
  if (!binding_.holder.Bound()) return E_UNEXPECTED;
  CFrec event;
  {
    const std::lock_guard held(binding_.holder.Lock());
    CFrec section;
    const HRESULT hr = binding_.holder.ReadSection(binding_.section, section);
    if (FAILED(hr)) return hr;
    ReadEventRecord(section, binding_.eventType, event);
  }
  VARIANT stored;
  VariantInit(&stored);
  event.Get(ParamKey(index)).CopyToVariant(&stored);
  const HRESULT hr = NormalizeRestartParameter(index, stored, value);
  VariantClear(&stored);
  return hr;
}

HRESULT CBaseExecEventActionParams::PutParameter(LONG index, const VARIANT& value) {
  if (binding_.action != kRestart) return E_INVALIDARG;
  if (!binding_.holder.Bound()) return E_UNEXPECTED;
  VARIANT normalized;
  HRESULT hr = NormalizeRestartParameter(index, value, &normalized);
  if (FAILED(hr)) return hr;
  const CBstr text(CBstr::FromVariant(normalized));
  VariantClear(&normalized);
  // Held from the read to the write: the whole section is written back, so a change made by
  // another thread in between would be lost.
  const std::lock_guard held(binding_.holder.Lock());
  CFrec section;
  if (FAILED(hr = binding_.holder.ReadSection(binding_.section, section))) return hr;
  CFrec event;
  // The event's record is unpacked, changed in one entry and packed again, so its other entries
  // and the section's other events keep their values.
  ReadEventRecord(section, binding_.eventType, event);
  event.Set(ParamKey(index), text);
  section.Set(EventKey(binding_.eventType), event.WriteText());
  return binding_.holder.WriteSection(binding_.section, section);
}

HRESULT CExecEventActionParams::get_OnExecEventSchedulerAction(LONG* pVal) {
  ObjectLock guard(*this);
  return GetAction(pVal);
}
HRESULT CExecEventActionParams::get_Parameter(LONG Index, VARIANT* pVal) {
  ObjectLock guard(*this);
  return GetParameter(Index, pVal);
}
HRESULT CExecEventActionParams::put_Parameter(LONG Index, VARIANT newVal) {
  ObjectLock guard(*this);
  return PutParameter(Index, newVal);
}

HRESULT CExecEventRestartActionParams::get_OnExecEventSchedulerAction(LONG* pVal) {
  ObjectLock guard(*this);
  return GetAction(pVal);
}
HRESULT CExecEventRestartActionParams::get_Parameter(LONG Index, VARIANT* pVal) {
  ObjectLock guard(*this);
  return GetParameter(Index, pVal);
}
HRESULT CExecEventRestartActionParams::put_Parameter(LONG Index, VARIANT newVal) {
  ObjectLock guard(*this);
  return PutParameter(Index, newVal);
}

HRESULT CExecEventRestartActionParams::get_NumberOfRetries(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  ObjectLock guard(*this);
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = GetParameter(0, &value);
  // Converted in place, for example from the stored text "3" to the number 3; if that fails the
  // caller keeps 0 and gets the error.
  if (SUCCEEDED(hr)) hr = VariantChangeType(&value, &value, 0, VT_I4);
  if (SUCCEEDED(hr)) *pVal = value.lVal;
  VariantClear(&value);
  return hr;
}

HRESULT CExecEventRestartActionParams::put_NumberOfRetries(LONG newVal) {
  ObjectLock guard(*this);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = newVal;
  // A negative count is stored as 0, the minimum of index 0.
  return PutParameter(0, value);
}

HRESULT CExecEventRestartActionParams::get_CleanupTest(VARIANT* pVal) {
  ObjectLock guard(*this);
  return GetParameter(1, pVal);
}

HRESULT CExecEventRestartActionParams::put_CleanupTest(VARIANT newVal) {
  ObjectLock guard(*this);
  return PutParameter(1, newVal);
}

// CreateInstance gives an object with a reference count of zero, so the AddRef at the end makes
// the one reference the caller must release. Bind comes before the object is handed out.
HRESULT CreateActionParams(bool restart, ActionParamsBinding binding, IDispatch** params) {
  if (!params) return E_POINTER;
  *params = nullptr;
  if (restart) {
    CComObject<CExecEventRestartActionParams>* made = nullptr;
    const HRESULT hr = CComObject<CExecEventRestartActionParams>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    made->Bind(std::move(binding));
    *params = static_cast<IDispatchImpl<IOnExecEventSchedulerRestartParams>*>(made);
  } else {
    CComObject<CExecEventActionParams>* made = nullptr;
    const HRESULT hr = CComObject<CExecEventActionParams>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    made->Bind(std::move(binding));
    *params = static_cast<IDispatchImpl<IOnExecEventSchedulerActionParams>*>(made);
  }
  (*params)->AddRef();
  return S_OK;
}
