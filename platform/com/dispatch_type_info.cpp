// Type information built from a descriptor table.
#include <cstring>
#include <memory>
#include <new>

#include "platform/com/dispatch_invoke.h"
#include "platform/com/object.h"

namespace qv::com {
namespace {

// Presents one interface's descriptor table as type information. Descriptions and names are read
// from the flattened member list that IndexedMembers returns, so inherited members appear beside
// the interface's own, while name lookup and calls are forwarded to the dispatch functions. The
// only state is a pointer to the table, set once by Init before the object is handed out. What
// GetTypeAttr and GetFuncDesc allocate must go back through the matching Release method.
class DispatchTypeInfo : public CComObjectRootEx<CComMultiThreadModel>, public ITypeInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(DispatchTypeInfo)
    QV_INTERFACE(ITypeInfo)
  QV_INTERFACE_MAP_END()

  void Init(const InterfaceDesc& desc) { desc_ = &desc; }

  HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (!ppTypeAttr) return E_POINTER;
    auto* attr = new (std::nothrow) TYPEATTR{};
    if (!(*ppTypeAttr = attr)) return E_OUTOFMEMORY;
    UINT count = 0;
    IndexedMembers(*desc_, &count);
    attr->guid = *desc_->iid;
    attr->lcid = LOCALE_INVARIANT;
    attr->typekind = TKIND_DISPATCH;
    // Counts inherited members too, so 0 to cFuncs - 1 are the indexes GetFuncDesc accepts.
    attr->cFuncs = static_cast<WORD>(count);
    attr->cImplTypes = desc_->base ? 1 : 0;
    attr->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
    return S_OK;
  }

  void ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }

  HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override {
    if (!ppFuncDesc) return E_POINTER;
    *ppFuncDesc = nullptr;
    UINT count = 0;
    const IndexedMember* members = IndexedMembers(*desc_, &count);
    if (index >= count) return TYPE_E_ELEMENTNOTFOUND;
    const MemberDesc& m = *members[index].member;
    // A return value is recognised only as the last parameter. With three parameters, the last
    // flagged PARAMFLAG_FRETVAL, n is 2 and params[2] supplies the return type instead of being
    // listed.
    const bool has_retval = m.param_count > 0 && (m.params[m.param_count - 1].flags & PARAMFLAG_FRETVAL);
    const USHORT n = static_cast<USHORT>(m.param_count - (has_retval ? 1 : 0));

    auto block = std::make_unique<FuncDescBlock>();
    // A member without parameters still gets one element in each array, so the pointer handed out
    // refers to real storage.
    block->elems = std::make_unique<ELEMDESC[]>(n ? n : 1);
    block->defaults = std::make_unique<PARAMDESCEX[]>(n ? n : 1);
    FUNCDESC& f = *block;
    f.memid = m.id;
    f.funckind = FUNC_DISPATCH;
    f.invkind = m.kind;
    f.cParams = static_cast<SHORT>(n);
    f.wFuncFlags = m.flags;
    f.lprgelemdescParam = block->elems.get();
    // The [retval] is declared as a pointer, so VT_BYREF is masked off: VT_BYREF | VT_I4 is
    // reported as VT_I4.
    f.elemdescFunc.tdesc.vt = has_retval ? static_cast<VARTYPE>(m.params[n].vt & ~VT_BYREF) : VARTYPE{VT_VOID};
    for (USHORT i = 0; i < n; ++i) {
      const ParamDesc& p = m.params[i];
      ELEMDESC& e = block->elems[i];
      e.tdesc.vt = p.vt;
      e.paramdesc.wParamFlags = p.flags;
      if (p.flags & PARAMFLAG_FOPT) ++f.cParamsOpt;
      PARAMDESCEX& ex = block->defaults[i];
      ex.cBytes = sizeof ex;
      // Done for every parameter, with or without a default, because ReleaseFuncDesc clears them
      // all.
      VariantInit(&ex.varDefaultValue);
      if (p.flags & PARAMFLAG_FHASDEFAULT) {
        switch (p.def.kind) {
          case DefaultValue::Kind::kInteger:
            // Defaults keep the wide type of the stored literal, not the parameter's: a VT_I2
            // parameter with default 5 reports VT_I8 holding 5.
            ex.varDefaultValue.vt = VT_I8;
            ex.varDefaultValue.llVal = p.def.integer;
            break;
          case DefaultValue::Kind::kReal:
            ex.varDefaultValue.vt = VT_R8;
            ex.varDefaultValue.dblVal = p.def.real;
            break;
          case DefaultValue::Kind::kText:
            ex.varDefaultValue.vt = VT_BSTR;
            ex.varDefaultValue.bstrVal = AllocBstr(p.def.text);
            break;
          case DefaultValue::Kind::kNone:
            break;
        }
        e.paramdesc.pparamdescex = &ex;
      }
    }
    *ppFuncDesc = block.release();
    return S_OK;
  }

  // Clears the default values first, which frees the strings made for text defaults; the block and
  // its arrays go when the unique_ptr leaves scope. The loop relies on cParams being as
  // GetFuncDesc set it.
  void ReleaseFuncDesc(FUNCDESC* pFuncDesc) override {
    if (!pFuncDesc) return;
    std::unique_ptr<FuncDescBlock> block(static_cast<FuncDescBlock*>(pFuncDesc));
    for (SHORT i = 0; i < pFuncDesc->cParams; ++i) VariantClear(&block->defaults[i].varDefaultValue);
  }

  // Writes the member's name, then its parameters in order without the [retval], stopping at
  // cMaxNames. For two parameters and room for two names, the caller gets the member and the first
  // parameter, and *pcNames is 2. The strings belong to the caller.
  HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override {
    if (!rgBstrNames || !pcNames) return E_POINTER;
    *pcNames = 0;
    const MemberDesc* m = FindMember(memid);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    UINT written = 0;
    if (written < cMaxNames) rgBstrNames[written++] = AllocBstr(m->name);
    for (USHORT i = 0; i < m->param_count && written < cMaxNames; ++i) {
      if (!(m->params[i].flags & PARAMFLAG_FRETVAL)) rgBstrNames[written++] = AllocBstr(m->params[i].name);
    }
    *pcNames = written;
    return S_OK;
  }

  HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
    return DispatchGetIDsOfNames(*desc_, rgszNames, cNames, pMemId);
  }

  // pvInstance must point to the interface the table describes, since it serves both as the call
  // target and, cast to IUnknown, as the object asked about error support.
  HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (!pvInstance) return E_INVALIDARG;
    return DispatchInvokeReportingErrors(*desc_, pvInstance, static_cast<IUnknown*>(pvInstance), memid, wFlags,
                                         pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

  // MEMBERID_NIL selects the interface itself. Each output is optional, and an unknown id returns
  // before any of them is written.
  HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                           BSTR* pBstrHelpFile) override {
    const char16_t* name = desc_->name;
    const char16_t* doc = desc_->doc;
    if (memid != MEMBERID_NIL) {
      const MemberDesc* m = FindMember(memid);
      if (!m) return TYPE_E_ELEMENTNOTFOUND;
      name = m->name;
      doc = m->doc;
    }
    if (pBstrName) *pBstrName = AllocBstr(name);
    if (pBstrDocString) *pBstrDocString = doc ? AllocBstr(doc) : nullptr;
    if (pdwHelpContext) *pdwHelpContext = 0;
    if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    return S_OK;
  }

 private:
  // One allocation per description; the FUNCDESC handed out is its base,
  // so ReleaseFuncDesc finds the whole block again.
  struct FuncDescBlock : FUNCDESC {
    // Zeroes the base, which the cParamsOpt increments in GetFuncDesc count on.
    FuncDescBlock() : FUNCDESC{} {}
    std::unique_ptr<ELEMDESC[]> elems;
    std::unique_ptr<PARAMDESCEX[]> defaults;
  };

  // For a property the getter names it (it is what GetIDsOfNames finds first).
  const MemberDesc* FindMember(MEMBERID memid) const {
    UINT count = 0;
    const IndexedMember* members = IndexedMembers(*desc_, &count);
    const MemberDesc* found = nullptr;
    for (UINT i = 0; i < count; ++i) {
      const MemberDesc* m = members[i].member;
      if (m->id != memid) continue;
      // The first match is kept unless a getter or method with the same id follows: a setter
      // listed before its getter gives way to it, while a setter after the getter is ignored.
      if (!found || m->kind == INVOKE_PROPERTYGET || m->kind == INVOKE_FUNC) found = m;
    }
    return found;
  }

  // Not owned or copied, so the table must outlive this object.
  const InterfaceDesc* desc_ = nullptr;
};


}  // namespace

HRESULT CreateDispatchTypeInfo(const InterfaceDesc& desc, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  CComObject<DispatchTypeInfo, NoModuleLock>* info = nullptr;
  const HRESULT hr = CComObject<DispatchTypeInfo, NoModuleLock>::CreateInstance(&info);
  if (FAILED(hr)) return hr;
  // Must precede handing the object out, as its methods dereference the table pointer without a
  // null test.
  info->Init(desc);
  info->AddRef();
  *ppTInfo = info;
  return S_OK;
}

}  // namespace qv::com
