#include "platform/com/dispatch_invoke.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/errors/errorinfo.h"
#include "platform/text/case.h"

namespace qv::com {

struct DispatchIndex {
  std::vector<IndexedMember> members;
  std::unordered_map<std::u16string_view, std::vector<UINT>, text::NoCaseHash, text::NoCaseEqual> by_name;
  std::unordered_map<DISPID, std::vector<UINT>> by_id;
};

namespace {

DispatchIndex* BuildIndex(const InterfaceDesc& desc) {
  auto index = std::make_unique<DispatchIndex>();
  std::vector<const InterfaceDesc*> chain;
  for (const InterfaceDesc* d = &desc; d; d = d->base) chain.push_back(d);
  for (std::size_t level = chain.size(); level-- > 0;) {
    const InterfaceDesc& d = *chain[level];
    for (UINT i = 0; i < d.member_count; ++i) {
      const UINT slot = static_cast<UINT>(index->members.size());
      index->members.push_back({&d.members[i], static_cast<UINT>(level)});
      index->by_name[d.members[i].name].push_back(slot);
      index->by_id[d.members[i].id].push_back(slot);
    }
  }
  return index.release();
}

}  // namespace

const DispatchIndex& DispatchCache::Get(const InterfaceDesc& desc) {
  if (const DispatchIndex* ready = index_.load(std::memory_order_acquire)) return *ready;
  std::call_once(once_, [&] { index_.store(BuildIndex(desc), std::memory_order_release); });
  return *index_.load(std::memory_order_acquire);
}

const IndexedMember* IndexedMembers(const InterfaceDesc& desc, UINT* count) {
  const DispatchIndex& index = desc.cache->Get(desc);
  *count = static_cast<UINT>(index.members.size());
  return index.members.data();
}

namespace {

constexpr VARTYPE Base(VARTYPE vt) { return static_cast<VARTYPE>(vt & ~VT_BYREF); }

bool IsMissing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

// A by-reference VARIANT stands for the VARIANT it points at.
const VARIANT& Deref(const VARIANT& v) {
  return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? *v.pvarVal : v;
}

std::size_t ValueSize(VARTYPE base) {
  if (base & VT_ARRAY) return sizeof(void*);
  switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_R4: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    default: return sizeof(void*);  // BSTR, interfaces
  }
}

// The slots of one call. Each is cleared on the way out, so whatever a slot
// still owns (a converted argument, a result nobody took) is freed on every
// path, exceptions included.
class Slots {
 public:
  explicit Slots(std::size_t n) : heap_(n > kInline ? n : 0), data_(n > kInline ? heap_.data() : inline_), n_(n) {
    for (std::size_t i = 0; i < n_; ++i) VariantInit(&data_[i]);
  }
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  ~Slots() {
    for (std::size_t i = 0; i < n_; ++i) VariantClear(&data_[i]);
  }
  VARIANT& operator[](std::size_t i) { return data_[i]; }
  VARIANT* data() { return data_; }

 private:
  static constexpr std::size_t kInline = 12;
  VARIANT inline_[kInline];
  std::vector<VARIANT> heap_;
  VARIANT* data_;
  std::size_t n_;
};

// An empty value of the parameter's type, for an [out] or [retval].
void ZeroSlot(const ParamDesc& p, VARIANT& slot) {
  VariantInit(&slot);
  const VARTYPE base = Base(p.vt);
  if (base != VT_VARIANT) {
    slot.vt = base;
    slot.llVal = 0;
  }
}

HRESULT Coerce(const ParamDesc& p, const VARIANT& arg, VARIANT& slot) {
  const VARTYPE base = Base(p.vt);
  const VARIANT& src = Deref(arg);
  HRESULT hr;
  if (base == VT_VARIANT || Base(src.vt) == base) {
    hr = VariantCopyInd(&slot, &src);
  } else {
    hr = VariantChangeType(&slot, &src, 0, base);
  }
  if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
  if (p.iid && (base == VT_UNKNOWN || base == VT_DISPATCH) && slot.punkVal) {
    void* wanted = nullptr;
    if (FAILED(slot.punkVal->QueryInterface(*p.iid, &wanted)) || !wanted) return DISP_E_TYPEMISMATCH;
    VariantClear(&slot);
    slot.vt = base;
    if (base == VT_DISPATCH) {
      slot.pdispVal = static_cast<IDispatch*>(wanted);
    } else {
      slot.punkVal = static_cast<IUnknown*>(wanted);
    }
  }
  return S_OK;
}

HRESULT LoadDefault(const ParamDesc& p, VARIANT& slot) {
  VARIANT literal;
  VariantInit(&literal);
  switch (p.def.kind) {
    case DefaultValue::Kind::kInteger:
      if (p.def.integer >= INT32_MIN && p.def.integer <= INT32_MAX) {
        literal.vt = VT_I4;
        literal.lVal = static_cast<LONG>(p.def.integer);
      } else {
        literal.vt = VT_I8;
        literal.llVal = p.def.integer;
      }
      break;
    case DefaultValue::Kind::kReal:
      literal.vt = VT_R8;
      literal.dblVal = p.def.real;
      break;
    case DefaultValue::Kind::kText:
      literal.vt = VT_BSTR;
      literal.bstrVal = AllocBstr(p.def.text);
      if (!literal.bstrVal) return E_OUTOFMEMORY;
      break;
    case DefaultValue::Kind::kNone:
      break;
  }
  HRESULT hr = S_OK;
  if (Base(p.vt) == VT_VARIANT) {
    slot = literal;
    VariantInit(&literal);
  } else {
    hr = VariantChangeType(&slot, &literal, 0, Base(p.vt));
  }
  VariantClear(&literal);
  return hr;
}

// Whether a by-reference argument can receive the parameter's value.
bool ByRefFits(const ParamDesc& p, const VARIANT& arg) {
  if (!(arg.vt & VT_BYREF) || !arg.byref) return false;
  const VARTYPE inner = Base(arg.vt);
  return inner == VT_VARIANT || inner == Base(p.vt);
}

// Moves the slot's value into the caller's by-reference argument. What the
// target held is released first when it is known to hold a value: always
// for a VARIANT (a VARIANT is never uninitialised), for a typed target only
// when the parameter is [in, out] (an [out] variable may hold garbage).
void StoreByRef(const ParamDesc& p, VARIANT& slot, const VARIANT& target, bool target_has_value) {
  if (target.vt == (VT_BYREF | VT_VARIANT)) {
    VariantClear(target.pvarVal);
    *target.pvarVal = slot;
    VariantInit(&slot);
    return;
  }
  const VARTYPE base = Base(p.vt);
  if (target_has_value) {
    VARIANT old;
    VariantInit(&old);
    old.vt = base;
    std::memcpy(&old.llVal, target.byref, ValueSize(base));
    VariantClear(&old);
  }
  std::memcpy(target.byref, &slot.llVal, ValueSize(base));
  VariantInit(&slot);  // ownership went with the bits
}

struct Chosen {
  const MemberDesc* member = nullptr;
  UINT depth = 0;
};

Chosen ChooseMember(const DispatchIndex& index, DISPID id, WORD flags) {
  const auto found = index.by_id.find(id);
  if (found == index.by_id.end()) return {};
  const IndexedMember* put = nullptr;
  const IndexedMember* putref = nullptr;
  const IndexedMember* get = nullptr;
  for (UINT i : found->second) {
    const IndexedMember& m = index.members[i];
    switch (m.member->kind) {
      case INVOKE_PROPERTYPUT: put = &m; break;
      case INVOKE_PROPERTYPUTREF: putref = &m; break;
      default: get = &m; break;  // a method or a getter: one answers both
    }
  }
  const IndexedMember* chosen = nullptr;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if ((flags & DISPATCH_PROPERTYPUT) && put) chosen = put;
    else if ((flags & DISPATCH_PROPERTYPUTREF) && putref) chosen = putref;
  } else if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
    chosen = get;
  }
  return chosen ? Chosen{chosen->member, chosen->depth} : Chosen{};
}

HRESULT InvokeMember(const InterfaceDesc& desc, void* self, DISPID id, WORD flags, DISPPARAMS* params,
                     VARIANT* result, UINT* puArgErr, bool* member_failed) {
  *member_failed = false;
  const DispatchIndex& index = desc.cache->Get(desc);
  const Chosen chosen = ChooseMember(index, id, flags);
  if (!chosen.member) return DISP_E_MEMBERNOTFOUND;
  const MemberDesc& m = *chosen.member;

  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
      (params->cNamedArgs && !params->rgdispidNamedArgs)) {
    return E_INVALIDARG;
  }
  auto arg_error = [&](UINT rgvarg_index, HRESULT hr) {
    if (puArgErr) *puArgErr = rgvarg_index;
    return hr;
  };

  const bool is_put = m.kind == INVOKE_PROPERTYPUT || m.kind == INVOKE_PROPERTYPUTREF;
  const bool has_retval = m.param_count > 0 && (m.params[m.param_count - 1].flags & PARAMFLAG_FRETVAL);
  const UINT n_disp = m.param_count - (has_retval ? 1 : 0);

  // Which rgvarg entry feeds each parameter (rgvarg runs backwards).
  constexpr UINT kNone = ~0u;
  constexpr UINT kInline = 16;
  UINT inline_source[kInline];
  std::vector<UINT> heap_source;
  UINT* source = inline_source;
  if (n_disp > kInline) {
    heap_source.resize(n_disp);
    source = heap_source.data();
  }
  std::fill(source, source + n_disp, kNone);
  const UINT named = params->cNamedArgs;
  const UINT positional = params->cArgs - named;
  if (is_put && (named == 0 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)) return DISP_E_PARAMNOTFOUND;
  if (positional > n_disp - (is_put ? 1 : 0)) return DISP_E_BADPARAMCOUNT;
  for (UINT i = 0; i < positional; ++i) source[i] = params->cArgs - 1 - i;
  for (UINT j = 0; j < named; ++j) {
    const DISPID position = params->rgdispidNamedArgs[j];
    UINT target;
    if (position == DISPID_PROPERTYPUT && is_put) {
      target = n_disp - 1;
    } else if (position < 0 || static_cast<UINT>(position) >= n_disp - (is_put ? 1 : 0)) {
      return arg_error(j, DISP_E_PARAMNOTFOUND);
    } else {
      target = static_cast<UINT>(position);
    }
    if (source[target] != kNone) return arg_error(j, DISP_E_PARAMNOTFOUND);
    source[target] = j;
  }

  Slots slots(m.param_count);
  for (UINT i = 0; i < n_disp; ++i) {
    const ParamDesc& p = m.params[i];
    const VARIANT* arg = source[i] == kNone ? nullptr : &params->rgvarg[source[i]];
    const bool is_out = p.flags & PARAMFLAG_FOUT;
    const bool is_in = (p.flags & PARAMFLAG_FIN) || !is_out;
    if (arg && IsMissing(Deref(*arg)) && !(p.flags & PARAMFLAG_FOPT)) {
      return arg_error(source[i], DISP_E_PARAMNOTOPTIONAL);
    }
    if (!arg || IsMissing(Deref(*arg))) {
      if (!(p.flags & PARAMFLAG_FOPT)) return DISP_E_PARAMNOTOPTIONAL;
      if (is_out && !is_in) {
        ZeroSlot(p, slots[i]);
      } else if (p.flags & PARAMFLAG_FHASDEFAULT) {
        const HRESULT hr = LoadDefault(p, slots[i]);
        if (FAILED(hr)) return hr;
      } else {
        slots[i].vt = VT_ERROR;  // an optional VARIANT without a default sees the missing marker
        slots[i].scode = DISP_E_PARAMNOTFOUND;
      }
      continue;
    }
    if (is_out && (arg->vt & VT_BYREF) && !ByRefFits(p, *arg)) return arg_error(source[i], DISP_E_TYPEMISMATCH);
    if (is_in) {
      const HRESULT hr = Coerce(p, *arg, slots[i]);
      if (FAILED(hr)) return arg_error(source[i], hr);
    } else {
      ZeroSlot(p, slots[i]);
    }
  }
  if (has_retval) ZeroSlot(m.params[n_disp], slots[n_disp]);

  void* target_self = self;
  const InterfaceDesc* level = &desc;
  for (UINT d = 0; d < chosen.depth; ++d) {
    target_self = level->to_base(target_self);
    level = level->base;
  }
  if (result) VariantInit(result);
  const HRESULT hr = m.thunk(target_self, slots.data());
  if (FAILED(hr)) {
    *member_failed = true;
    return hr;  // the slots, and whatever the member left in them, are released
  }
  for (UINT i = 0; i < n_disp; ++i) {
    const ParamDesc& p = m.params[i];
    if (!(p.flags & PARAMFLAG_FOUT) || source[i] == kNone) continue;
    const VARIANT& arg = params->rgvarg[source[i]];
    if (!(arg.vt & VT_BYREF) || IsMissing(Deref(arg))) continue;  // passed by value: the result is dropped
    StoreByRef(p, slots[i], arg, (p.flags & PARAMFLAG_FIN) != 0);
  }
  if (has_retval && result) {
    *result = slots[n_disp];
    VariantInit(&slots[n_disp]);
  }
  return hr;
}

}  // namespace

HRESULT DispatchGetIDsOfNames(const InterfaceDesc& desc, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId) {
  if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
  for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  if (!rgszNames[0]) return DISP_E_UNKNOWNNAME;
  const DispatchIndex& index = desc.cache->Get(desc);
  const auto found = index.by_name.find(std::u16string_view(rgszNames[0]));
  if (found == index.by_name.end()) return DISP_E_UNKNOWNNAME;
  rgDispId[0] = index.members[found->second.front()].member->id;
  HRESULT hr = S_OK;
  for (UINT n = 1; n < cNames; ++n) {
    const std::u16string_view wanted = rgszNames[n] ? std::u16string_view(rgszNames[n]) : std::u16string_view();
    for (UINT i : found->second) {
      const MemberDesc& m = *index.members[i].member;
      for (USHORT p = 0; p < m.param_count && rgDispId[n] == DISPID_UNKNOWN; ++p) {
        if (!(m.params[p].flags & PARAMFLAG_FRETVAL) && text::EqualsNoCase(wanted, m.params[p].name)) {
          rgDispId[n] = p;
        }
      }
    }
    if (rgDispId[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT DispatchInvoke(const InterfaceDesc& desc, void* self, DISPID id, WORD wFlags, DISPPARAMS* params,
                       VARIANT* result, UINT* puArgErr) {
  bool member_failed = false;
  return InvokeMember(desc, self, id, wFlags, params, result, puArgErr, &member_failed);
}

HRESULT DispatchInvokeReportingErrors(const InterfaceDesc& desc, void* self, IUnknown* object, DISPID id,
                                      WORD wFlags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* pExcepInfo,
                                      UINT* puArgErr) {
  bool member_failed = false;
  const HRESULT hr = InvokeMember(desc, self, id, wFlags, params, result, puArgErr, &member_failed);
  if (!member_failed || !pExcepInfo || !object) return hr;
  ISupportErrorInfo* support = nullptr;
  if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) || !support) {
    return hr;
  }
  const bool supported = support->InterfaceSupportsErrorInfo(*desc.iid) == S_OK;
  support->Release();
  if (!supported) return hr;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return hr;
  std::memset(pExcepInfo, 0, sizeof *pExcepInfo);
  pExcepInfo->scode = hr;
  info->GetSource(&pExcepInfo->bstrSource);
  info->GetDescription(&pExcepInfo->bstrDescription);
  info->GetHelpFile(&pExcepInfo->bstrHelpFile);
  info->GetHelpContext(&pExcepInfo->dwHelpContext);
  info->Release();
  return DISP_E_EXCEPTION;
}

}  // namespace qv::com
