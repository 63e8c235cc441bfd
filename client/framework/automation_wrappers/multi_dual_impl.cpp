#include "client/framework/automation_wrappers/multi_dual_impl.h"

namespace {

constexpr UINT kFaceShift = 16;
constexpr DISPID kMemberMask = 0xFFFF;

// A standard (negative) id stays as it is: Invoke offers it to every face,
// and a position added to it would make it an ordinary id of another face.
DISPID Tagged(UINT face, DISPID id) {
  return id < 0 ? id : static_cast<DISPID>((face << kFaceShift) + static_cast<UINT>(id));
}

}  // namespace

const XMultiDualNames* XMultiDualImpl::ClassNames::For(const std::vector<const qv::com::InterfaceDesc*>& faces) {
  const XMultiDualNames* names = names_.load(std::memory_order_acquire);
  if (!names) {
    std::call_once(once_, [&] { names_.store(new XMultiDualNames(faces), std::memory_order_release); });
    names = names_.load(std::memory_order_acquire);
  }
  return names->Faces() == faces ? names : nullptr;
}

XMultiDualImpl::~XMultiDualImpl() = default;

const XMultiDualNames& XMultiDualImpl::MergeNames() {
  std::vector<const qv::com::InterfaceDesc*> descs;
  descs.reserve(faces_.size());
  for (const Face& face : faces_) descs.push_back(face.desc);
  const XMultiDualNames* names = classNames_ ? classNames_->For(descs) : nullptr;
  if (!names) {
    std::call_once(ownOnce_, [&] { ownNames_ = std::make_unique<XMultiDualNames>(std::move(descs)); });
    names = ownNames_.get();
  }
  names_.store(names, std::memory_order_release);
  return *names;
}

HRESULT XMultiDualImpl::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = faces_.empty() ? 0 : 1;
  return S_OK;
}

HRESULT XMultiDualImpl::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  if (faces_.empty()) return E_NOTIMPL;
  return faces_.front().dispatch->GetTypeInfo(iTInfo, lcid, ppTInfo);
}

HRESULT XMultiDualImpl::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) {
  if (!qv::com::IsNullIid(riid)) return DISP_E_UNKNOWNINTERFACE;
  if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
  const XMultiDualNames::Found* found = nullptr;
  if (rgszNames[0] && !faces_.empty()) found = Names().Find(rgszNames[0]);
  if (!found && FoundInLateFaces(rgszNames, cNames, lcid, rgDispId)) return S_OK;
  if (cNames > 1) return NamesWithArguments(found, rgszNames, cNames, lcid, rgDispId);
  if (!found) {
    rgDispId[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  rgDispId[0] = Tagged(found->face, found->id);
  return S_OK;
}

// A late face's member id goes into the same 16 bits as an own face's;
// one that does not fit (or a standard negative one, which Invoke could
// not route back) is not handed out.
bool XMultiDualImpl::FoundInLateFaces(LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) {
  const std::vector<IDispatch*>* late = LateFaces();
  if (!late) return false;
  for (std::size_t i = 0; i < late->size(); ++i) {
    IDispatch* face = (*late)[i];
    if (!face || FAILED(face->GetIDsOfNames(IID_NULL, rgszNames, cNames, lcid, rgDispId))) continue;
    if (rgDispId[0] < 0 || rgDispId[0] > kMemberMask) continue;
    rgDispId[0] = Tagged(static_cast<UINT>(faces_.size() + i), rgDispId[0]);
    return true;
  }
  return false;
}

// With named arguments each face is asked in turn, from the first that
// knows the member: a later face that also has the member and knows every
// argument name wins over one that does not.
HRESULT XMultiDualImpl::NamesWithArguments(const XMultiDualNames::Found* found, LPOLESTR* rgszNames, UINT cNames,
                                           LCID lcid, DISPID* rgDispId) {
  if (!found) {
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  for (UINT face = found->face; face < faces_.size(); ++face) {
    if (SUCCEEDED(faces_[face].dispatch->GetIDsOfNames(IID_NULL, rgszNames, cNames, lcid, rgDispId))) {
      rgDispId[0] = Tagged(face, rgDispId[0]);
      return S_OK;
    }
  }
  // None knows every argument: the first face's answer, with the ids it
  // could give.
  const HRESULT hr = faces_[found->face].dispatch->GetIDsOfNames(IID_NULL, rgszNames, cNames, lcid, rgDispId);
  if (rgDispId[0] != DISPID_UNKNOWN) rgDispId[0] = Tagged(found->face, rgDispId[0]);
  return FAILED(hr) ? hr : DISP_E_UNKNOWNNAME;
}

HRESULT XMultiDualImpl::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                               VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  if (!qv::com::IsNullIid(riid)) return DISP_E_UNKNOWNINTERFACE;
  if (dispIdMember < 0) {
    HRESULT result = DISP_E_UNKNOWNINTERFACE;
    for (const Face& face : faces_) {
      const HRESULT hr =
          face.dispatch->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
      if (SUCCEEDED(hr)) return hr;
      if (hr != DISP_E_MEMBERNOTFOUND) result = hr;
    }
    return result;
  }
  const UINT face = static_cast<UINT>(dispIdMember) >> kFaceShift;
  if (face >= faces_.size()) {
    const std::vector<IDispatch*>* late = LateFaces();
    const std::size_t index = face - faces_.size();
    if (!late || index >= late->size() || !(*late)[index]) return DISP_E_UNKNOWNINTERFACE;
    return (*late)[index]->Invoke(dispIdMember & kMemberMask, riid, lcid, wFlags, pDispParams, pVarResult,
                                  pExcepInfo, puArgErr);
  }
  // What the face's own Invoke (IDispatchImpl's) would do, without a
  // second virtual call of eight arguments on every late-bound call.
  const Face& own = faces_[face];
  return qv::com::DispatchInvokeReportingErrors(*own.desc, own.self, own.dispatch, dispIdMember & kMemberMask, wFlags,
                                                pDispParams, pVarResult, pExcepInfo, puArgErr);
}
