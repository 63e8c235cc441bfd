#include "platform/com/dispatch_invoke.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/errors/errorinfo.h"
#include "platform/text/case.h"

namespace qv::com {

namespace {

// Member names compare without regard to case. Names are nearly always
// ASCII, so ASCII letters are folded inline and only other units go
// through the full case mapping; both agree with text::EqualsNoCase.
inline char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return text::ToUpper(c);
}

constexpr std::uint64_t kNameHashStart = 1469598103934665603ull;
inline std::uint64_t HashStep(std::uint64_t h, char16_t c) { return (h ^ FoldCase(c)) * 1099511628211ull; }

struct NameHash {
  std::size_t operator()(std::u16string_view s) const {
    std::uint64_t h = kNameHashStart;
    for (char16_t c : s) h = HashStep(h, c);
    return static_cast<std::size_t>(h);
  }
};

struct NameEqual {
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
  }
};

}  // namespace

// What a member needs for a call, worked out once.
struct CallShape {
  bool is_put = false;
  bool has_retval = false;
  UINT n_disp = 0;  // parameters the caller passes, the [retval] not counted
  // Every parameter is a plain [in] value that the member only reads:
  // an argument of exactly its type can be passed as it is.
  bool direct = false;
};

// The members a dispatch id names: a method or getter answers a call and
// a get, the putters their puts. Where a derived interface declares an id
// again, its member wins.
struct ByDispatchId {
  UINT get = kNoMember;
  UINT put = kNoMember;
  UINT putref = kNoMember;
  static constexpr UINT kNoMember = ~0u;
};

struct DispatchIndex {
  std::vector<IndexedMember> members;
  std::vector<CallShape> shapes;  // parallel to members
  // The members of each name, placed by NameHash in an open-addressed
  // table of a power-of-two size, at most half full: a lookup hashes the
  // caller's text in the same pass that finds its end.
  struct NameSlot {
    std::uint64_t hash = 0;
    std::u16string_view name;
    std::vector<UINT> members;  // empty: a free slot
  };
  std::vector<NameSlot> by_name;

  const std::vector<UINT>* FindName(const char16_t* text) const {
    std::uint64_t h = kNameHashStart;
    std::size_t length = 0;
    for (; text[length]; ++length) h = HashStep(h, text[length]);
    const std::u16string_view name(text, length);
    const std::size_t mask = by_name.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(h ^ (h >> 32)) & mask;; at = (at + 1) & mask) {
      const NameSlot& slot = by_name[at];
      if (slot.members.empty()) return nullptr;
      if (slot.hash == h && NameEqual()(slot.name, name)) return &slot.members;
    }
  }
  void AddName(std::u16string_view name, UINT member) {
    const std::uint64_t h = NameHash()(name);
    const std::size_t mask = by_name.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(h ^ (h >> 32)) & mask;; at = (at + 1) & mask) {
      NameSlot& slot = by_name[at];
      if (slot.members.empty()) {
        slot.hash = h;
        slot.name = name;
      } else if (slot.hash != h || !NameEqual()(slot.name, name)) {
        continue;
      }
      slot.members.push_back(member);
      return;
    }
  }
  // Ids from kFirstDenseId up to a few thousand index a table; others,
  // which interfaces rarely use, go through a map.
  static constexpr DISPID kFirstDenseId = -16;
  static constexpr DISPID kDenseLimit = 4096;
  std::vector<ByDispatchId> by_dense_id;
  std::unordered_map<DISPID, ByDispatchId> by_sparse_id;

  const ByDispatchId* Find(DISPID id) const {
    if (id >= kFirstDenseId && id < kDenseLimit) {
      const std::size_t at = static_cast<std::size_t>(id - kFirstDenseId);
      return at < by_dense_id.size() ? &by_dense_id[at] : nullptr;
    }
    const auto found = by_sparse_id.find(id);
    return found == by_sparse_id.end() ? nullptr : &found->second;
  }
};

namespace {

CallShape ShapeOf(const MemberDesc& m) {
  CallShape shape;
  shape.is_put = m.kind == INVOKE_PROPERTYPUT || m.kind == INVOKE_PROPERTYPUTREF;
  shape.has_retval = m.param_count > 0 && (m.params[m.param_count - 1].flags & PARAMFLAG_FRETVAL);
  shape.n_disp = m.param_count - (shape.has_retval ? 1u : 0u);
  shape.direct = !shape.is_put;
  for (UINT i = 0; i < shape.n_disp; ++i) {
    const ParamDesc& p = m.params[i];
    if ((p.flags & PARAMFLAG_FOUT) || (p.vt & VT_BYREF) || p.iid) shape.direct = false;
  }
  return shape;
}

DispatchIndex* BuildIndex(const InterfaceDesc& desc) {
  auto index = std::make_unique<DispatchIndex>();
  std::vector<const InterfaceDesc*> chain;
  std::size_t total = 0;
  for (const InterfaceDesc* d = &desc; d; d = d->base) {
    chain.push_back(d);
    total += d->member_count;
  }
  std::size_t slots = 8;
  while (slots < 2 * total) slots *= 2;
  index->by_name.resize(slots);
  for (std::size_t level = chain.size(); level-- > 0;) {
    const InterfaceDesc& d = *chain[level];
    for (UINT i = 0; i < d.member_count; ++i) {
      const MemberDesc& m = d.members[i];
      const UINT slot = static_cast<UINT>(index->members.size());
      index->members.push_back({&m, static_cast<UINT>(level)});
      index->shapes.push_back(ShapeOf(m));
      index->AddName(m.name, slot);
      ByDispatchId* byId;
      if (m.id >= DispatchIndex::kFirstDenseId && m.id < DispatchIndex::kDenseLimit) {
        const std::size_t at = static_cast<std::size_t>(m.id - DispatchIndex::kFirstDenseId);
        if (index->by_dense_id.size() <= at) index->by_dense_id.resize(at + 1);
        byId = &index->by_dense_id[at];
      } else {
        byId = &index->by_sparse_id[m.id];
      }
      switch (m.kind) {
        case INVOKE_PROPERTYPUT: byId->put = slot; break;
        case INVOKE_PROPERTYPUTREF: byId->putref = slot; break;
        default: byId->get = slot; break;
      }
    }
  }
  return index.release();
}

}  // namespace

const DispatchIndex& DispatchCache::Build(const InterfaceDesc& desc) {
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
  const CallShape* shape = nullptr;
};

Chosen ChooseMember(const DispatchIndex& index, DISPID id, WORD flags) {
  const ByDispatchId* found = index.Find(id);
  if (!found) return {};
  UINT chosen = ByDispatchId::kNoMember;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if ((flags & DISPATCH_PROPERTYPUT) && found->put != ByDispatchId::kNoMember) chosen = found->put;
    else if ((flags & DISPATCH_PROPERTYPUTREF) && found->putref != ByDispatchId::kNoMember) chosen = found->putref;
  } else if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
    chosen = found->get;
  }
  if (chosen == ByDispatchId::kNoMember) return {};
  const IndexedMember& m = index.members[chosen];
  return Chosen{m.member, m.depth, &index.shapes[chosen]};
}

void* DeclaringSelf(const InterfaceDesc& desc, void* self, UINT depth) {
  const InterfaceDesc* level = &desc;
  for (UINT d = 0; d < depth; ++d) {
    self = level->to_base(self);
    level = level->base;
  }
  return self;
}

// The direct call's own VARIANT handling, inline: a call costs a few tens
// of nanoseconds, and a library call per slot is a good part of that.
inline void ClearedSlot(VARIANT& v) {
  std::memset(&v, 0, sizeof v);  // VT_EMPTY, as VariantInit leaves it
}

// Releases what a slot owns. A null text or interface and a plain number
// own nothing; anything else goes through VariantClear.
inline void ReleaseSlot(VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT:
      return ClearedSlot(v);
    case VT_BSTR:
      if (v.bstrVal == nullptr) return ClearedSlot(v);
      break;
    case VT_DISPATCH:
      if (v.pdispVal == nullptr) return ClearedSlot(v);
      break;
    case VT_UNKNOWN:
      if (v.punkVal == nullptr) return ClearedSlot(v);
      break;
    default:
      break;
  }
  VariantClear(&v);
}

// The retval slot of a direct call, zeroed as ZeroSlot does.
inline void ZeroRetval(const ParamDesc& p, VARIANT& slot) {
  ClearedSlot(slot);
  const VARTYPE base = Base(p.vt);
  if (base != VT_VARIANT) slot.vt = base;
}

// The call when every argument is positional and already of its
// parameter's type: the member reads the caller's values in place (it
// receives them as [in] and does not own them), so nothing is copied or
// converted and only the [retval] slot needs releasing. Returns false,
// having done nothing, when the arguments do not allow it.
bool TryDirectCall(const MemberDesc& m, const CallShape& shape, void* self, const DISPPARAMS& params,
                   VARIANT* result, bool* member_failed, HRESULT* hr) {
  constexpr UINT kMaxDirect = 8;
  if (!shape.direct || shape.n_disp >= kMaxDirect || params.cNamedArgs != 0 || params.cArgs != shape.n_disp) {
    return false;
  }
  if (shape.n_disp && !params.rgvarg) return false;
  VARIANT slots[kMaxDirect];
  for (UINT i = 0; i < shape.n_disp; ++i) {
    const VARIANT& arg = params.rgvarg[params.cArgs - 1 - i];
    const VARTYPE vt = m.params[i].vt;
    if (IsMissing(arg)) return false;
    if (arg.vt != vt && !(vt == VT_VARIANT && !(arg.vt & VT_BYREF))) return false;
    slots[i] = arg;
  }
  struct Retval {
    VARIANT* slot = nullptr;
    ~Retval() {
      if (slot) ReleaseSlot(*slot);
    }
  } retval;
  if (shape.has_retval) {
    retval.slot = &slots[shape.n_disp];
    ZeroRetval(m.params[shape.n_disp], *retval.slot);
  }
  if (result) ClearedSlot(*result);
  *hr = m.thunk(self, slots);
  if (FAILED(*hr)) {
    *member_failed = true;
  } else if (retval.slot && result) {
    *result = *retval.slot;
    retval.slot = nullptr;
  }
  return true;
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
  HRESULT direct_hr = S_OK;
  if (TryDirectCall(m, *chosen.shape, DeclaringSelf(desc, self, chosen.depth), *params, result, member_failed,
                    &direct_hr)) {
    return direct_hr;
  }
  if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
      (params->cNamedArgs && !params->rgdispidNamedArgs)) {
    return E_INVALIDARG;
  }
  auto arg_error = [&](UINT rgvarg_index, HRESULT hr) {
    if (puArgErr) *puArgErr = rgvarg_index;
    return hr;
  };

  const bool is_put = chosen.shape->is_put;
  const bool has_retval = chosen.shape->has_retval;
  const UINT n_disp = chosen.shape->n_disp;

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

  void* target_self = DeclaringSelf(desc, self, chosen.depth);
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
  // Filled one by one: a library fill costs more than the lookup for the
  // usual single name.
  rgDispId[0] = DISPID_UNKNOWN;
  for (UINT i = 1; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  if (!rgszNames[0]) return DISP_E_UNKNOWNNAME;
  const DispatchIndex& index = desc.cache->Get(desc);
  const std::vector<UINT>* found = index.FindName(rgszNames[0]);
  if (!found) return DISP_E_UNKNOWNNAME;
  rgDispId[0] = index.members[found->front()].member->id;
  HRESULT hr = S_OK;
  for (UINT n = 1; n < cNames; ++n) {
    const std::u16string_view wanted = rgszNames[n] ? std::u16string_view(rgszNames[n]) : std::u16string_view();
    for (UINT i : *found) {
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

// Through the reporting call without an object to ask, so that the call
// has one body and the compiler folds it into that caller.
HRESULT DispatchInvoke(const InterfaceDesc& desc, void* self, DISPID id, WORD wFlags, DISPPARAMS* params,
                       VARIANT* result, UINT* puArgErr) {
  return DispatchInvokeReportingErrors(desc, self, nullptr, id, wFlags, params, result, nullptr, puArgErr);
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
  // A class may tie its error information to the first version of a face
  // whose later version is its dispatch face: the later one derives from
  // it, so errors of either reach a caller by name.
  bool supported = false;
  for (const InterfaceDesc* face = &desc; face && !supported; face = face->base) {
    supported = support->InterfaceSupportsErrorInfo(*face->iid) == S_OK;
  }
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
