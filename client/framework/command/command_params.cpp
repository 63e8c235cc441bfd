// The parameters of a command: values named by number (their Index) or by
// name, kept in the order they were added.
#include "client/core/errors/global_errors.h"
#include "client/framework/command/command.h"
#include "client/framework/command/member_trace.h"
#include "platform/automation/bstr.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kNoSuchParameter = 1201;
constexpr LONG kBadParameter = 1202;
constexpr const char16_t* kNoSuchParameterText = u"Specified parameter does not exist.";

}  // namespace

// Null when no parameter has that Index. The pointer leads into params_, so it holds only until
// the next add or delete; call this with the lock held.
CCommandParam* CCommand::ParamAt(LONG index) {
  for (CCommandParam& param : params_)
    if (param.Index == index) return &param;
  return nullptr;
}

// Turns a key into a place in params_, which is not the same thing as an Index; position has a
// meaning only on S_OK. The callers keep the lock until they are done with the place.
HRESULT CCommand::FindParam(const VARIANT& key, std::size_t& position) {
  OwnedVariant plain;
  if (FAILED(plain.CopyFrom(key))) return Error(kBadParameter, u"Invalid parameter.");
  OwnedVariant number;
  // A number is tried before a name, so the text "1" is taken as Index 1, and an empty variant
  // converts to 0. Once a key converts, a miss is final: it is not looked up as a name afterwards.
  if (SUCCEEDED(VariantChangeType(&number.Get(), &plain.Get(), 0, VT_I4))) {
    const LONG index = number.Get().lVal;
    if (index >= 0 && index < static_cast<LONG>(params_.size())) {
      for (position = 0; position < params_.size(); ++position)
        if (params_[position].Index == index) return S_OK;
    }
    return Error(kNoSuchParameter, kNoSuchParameterText);
  }
  OwnedVariant text;
  if (FAILED(VariantChangeType(&text.Get(), &plain.Get(), 0, VT_BSTR)) || text.Get().vt != VT_BSTR)
    return Error(kBadParameter, u"Invalid parameter.");
  const std::u16string_view name = qv::BstrView(text.Get().bstrVal);
  if (!name.empty()) {
    // Case is ignored and the earliest match wins: with Id and ID both present, either spelling
    // finds the one added first.
    for (position = 0; position < params_.size(); ++position)
      if (qv::text::EqualsNoCase(params_[position].Name.View(), name)) return S_OK;
  }
  return Error(kNoSuchParameter, kNoSuchParameterText);
}

HRESULT CCommand::get_Count(LONG* pVal) {
  QV_MEMBER_TRACE("get_Count");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  *pVal = static_cast<LONG>(params_.size());
  return S_OK;
}

HRESULT CCommand::get_ParamValue(VARIANT Key, VARIANT* pVal) {
  QV_MEMBER_TRACE("get_ParamValue");
  if (!pVal) return E_POINTER;
  // Made empty before the lookup, so that a caller with an unknown key still gets a variant that
  // can be cleared.
  VariantInit(pVal);
  const Guard lock(qv_lock_);
  std::size_t position = 0;
  const HRESULT hr = FindParam(Key, position);
  if (FAILED(hr)) return hr;
  if (FAILED(VariantCopy(pVal, &params_[position].Value.Get()))) return Error(kBadParameter, u"Invalid parameter.");
  return S_OK;
}

HRESULT CCommand::put_ParamValue(VARIANT Key, VARIANT newVal) {
  QV_MEMBER_TRACE("put_ParamValue");
  const Guard lock(qv_lock_);
  std::size_t position = 0;
  const HRESULT hr = FindParam(Key, position);
  if (FAILED(hr)) return hr;
  // Copied aside first: if the new value cannot be copied, the parameter keeps its old one.
  OwnedVariant value;
  if (FAILED(value.CopyFrom(newVal))) return Error(kBadParameter, u"Invalid parameter.");
  params_[position].Value = value;
  return S_OK;
}

HRESULT CCommand::get_ParamName(LONG Index, BSTR* pVal) {
  QV_MEMBER_TRACE("get_ParamName");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const Guard lock(qv_lock_);
  if (Index < 0 || Index >= static_cast<LONG>(params_.size())) return Error(kNoSuchParameter, kNoSuchParameterText);
  if (const CCommandParam* param = ParamAt(Index)) *pVal = param->Name.AllocSysString();
  return S_OK;
}

// Unlike FindParam, this takes the name literally: "1" is compared with the names, not read as a
// number.
HRESULT CCommand::get_ParamIndex(BSTR Name, LONG* pVal) {
  QV_MEMBER_TRACE("get_ParamIndex");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  const std::u16string_view name = qv::BstrView(Name);
  for (const CCommandParam& param : params_) {
    if (qv::text::EqualsNoCase(param.Name.View(), name)) {
      *pVal = param.Index;
      return S_OK;
    }
  }
  return Error(kNoSuchParameter, kNoSuchParameterText);
}

HRESULT CCommand::AddParam(BSTR Name, VARIANT InitialValue) {
  QV_MEMBER_TRACE("AddParam");
  const Guard lock(qv_lock_);
  const std::u16string_view name = qv::BstrView(Name);
  if (name.empty()) return Error(kBadParameter, u"Parameter name cannot be empty");
  CCommandParam param;
  // A by-reference value is resolved here, so the type code below comes from the value itself and
  // later changes to the caller's variable do not reach the parameter.
  if (FAILED(param.Value.CopyFrom(InitialValue))) return Error(kBadParameter, u"Invalid parameter.");
  param.Name = CBstr(name);
  // Numbering starts at 0: the first parameter added to an empty list gets 0, the next one 1.
  param.Index = static_cast<LONG>(params_.size());
  param.Type = ParamTypeOf(param.Value.Get());
  params_.push_back(std::move(param));
  return S_OK;
}

HRESULT CCommand::DeleteParam(VARIANT Key) {
  QV_MEMBER_TRACE("DeleteParam");
  const Guard lock(qv_lock_);
  std::size_t position = 0;
  const HRESULT hr = FindParam(Key, position);
  if (FAILED(hr)) return hr;
  params_.erase(params_.begin() + static_cast<std::ptrdiff_t>(position));
  return S_OK;
}

HRESULT CCommand::DeleteParams() {
  QV_MEMBER_TRACE("DeleteParams");
  const Guard lock(qv_lock_);
  // Numbering begins again at 0 after this, because AddParam takes the Index from the size of the
  // list.
  params_.clear();
  return S_OK;
}

HRESULT CCommand::get_ParamType(LONG Index, LONG* pVal) {
  QV_MEMBER_TRACE("get_ParamType");
  if (!pVal) return E_POINTER;
  const Guard lock(qv_lock_);
  // An Index outside the list leaves *pVal as the caller had it.
  if (Index < 0 || Index >= static_cast<LONG>(params_.size())) return Error(kNoSuchParameter, kNoSuchParameterText);
  if (const CCommandParam* param = ParamAt(Index)) *pVal = param->Type;
  return S_OK;
}
