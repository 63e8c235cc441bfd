/*
 * Presents one test parameter as a runtime parameter by wrapping the parameter's own field object.
 * MakeRTParam creates the wrapper and binds it through Attach; until then, members that need the
 * parameter answer E_POINTER. Reads and writes of fields turn the RTP_ names into the parameter's
 * TP_ columns, and each such write is posted at once unless the parameter is still virtual. Other
 * members pass straight to the parameter, some by asking it for a further interface on each call.
 * No field value is kept here, so the parameter stays the one source.
 */
#include "client/entities/business_components/bp_tests/rt_param.h"

#include <new>

#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "platform/automation/bstr.h"
#include "platform/text/case.h"

namespace bp_tests {

namespace {

// Shared by the members that need param_, so a caller can tell a wrapper not yet attached by one
// result.
constexpr HRESULT kUnbound = E_POINTER;

bool IsValueType(const CBstr& name) { return qv::text::EqualsNoCase(name.Str(), u"RTP_VALUE_TYPE"); }

}  // namespace

// The match ignores case, so "rtp_name" gives "TP_NAME". A name outside the table comes back as it
// was, which lets callers use the TP_ columns directly. Two of the names share the column
// TP_DEFAULT_VALUE, so writing either changes what both read.
CBstr MapRTParamFieldName(const CBstr& name) {
  static constexpr struct {
    const char16_t* field;
    const char16_t* column;
  } kColumns[] = {{u"RTP_ID", u"TP_ID"},
                  {u"RTP_TEST_ID", u"TP_TEST_ID"},
                  {u"RTP_NAME", u"TP_NAME"},
                  {u"RTP_DESC", u"TP_DESCRIPTION"},
                  {u"RTP_DEFAULT_VALUE", u"TP_DEFAULT_VALUE"},
                  {u"RTP_FLCA_LONG_VALUE", u"TP_DEFAULT_VALUE"},
                  {u"RTP_ORDER", u"TP_ORDER"}};
  for (const auto& entry : kColumns) {
    if (qv::text::EqualsNoCase(name.Str(), entry.field)) return CBstr(entry.column);
  }
  return name;
}

// The object has several IDispatchImpl bases, so each cast names the one that is meant; a plain
// conversion to IDispatch would be ambiguous.
CRTParam::CRTParam() {
  RegisterDualFace(static_cast<IDispatchImpl<IRTParam>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IParameterGroupMember>*>(this));
}

// The free-threaded marshaler is aggregated on this object's controlling unknown and lets other
// apartments of the process call it directly, without a proxy.
HRESULT CRTParam::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &marshaler_); }

// The members are set only after the parameter has shown its IBaseField face, so a failed call
// leaves link_ and param_ as they were.
HRESULT CRTParam::Attach(const CRemApiLinkXPtr& link, IDispatch* parameter) {
  if (!parameter) return E_POINTER;
  CComPtr<IBaseField> field;
  const HRESULT hr = parameter->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
  if (FAILED(hr)) return hr;
  link_ = link;
  param_ = field;
  return S_OK;
}

HRESULT CRTParam::InterfaceSupportsErrorInfo(REFIID riid) {
  // S_OK promises that a failure on that interface comes with error information; any other
  // interface gets S_FALSE, which is an answer and not an error.
  return riid == IRTParam::kIid || riid == IBaseParam::kIid || riid == IBaseField::kIid ||
                 riid == IBaseField2::kIid || riid == IBaseField3::kIid || riid == IBaseField4::kIid ||
                 riid == IParameterGroupMember::kIid
             ? S_OK
             : S_FALSE;
}

template <class I>
HRESULT CRTParam::Face(REFIID iid, CComPtr<I>& face) {
  // The face is asked for on every call and not kept. A parameter without it gives the failure of
  // its QueryInterface, which the callers hand on. The iid has to be that of I, as the pointer is
  // cast without a check.
  if (!param_) return kUnbound;
  return param_->QueryInterface(iid, reinterpret_cast<void**>(&face));
}

HRESULT CRTParam::InternalFaces(CComPtr<_IBaseField>& faces) { return Face(_IBaseField::kIid, faces); }

// ---- forwarded as they are -------------------------------------------------------

#define QV_RTPARAM_FORWARD(member, call)           \
  const CLogRecord trace = WrapperTrace(member, this); \
  if (!param_) return kUnbound;                        \
  return param_->call

// None of these members takes a field name, so nothing is translated and the parameter's own
// result goes back unchanged. The macro ends in the return, so a statement placed after it would
// never run.
HRESULT CRTParam::get_IsLocked(VARIANT_BOOL* locked) { QV_RTPARAM_FORWARD("IsLocked", get_IsLocked(locked)); }
HRESULT CRTParam::LockObject(VARIANT_BOOL* changed) { QV_RTPARAM_FORWARD("LockObject", LockObject(changed)); }
HRESULT CRTParam::UnLockObject() { QV_RTPARAM_FORWARD("UnLockObject", UnLockObject()); }
HRESULT CRTParam::get_ID(VARIANT* id) { QV_RTPARAM_FORWARD("ID", get_ID(id)); }
HRESULT CRTParam::get_AutoPost(VARIANT_BOOL* autoPost) { QV_RTPARAM_FORWARD("AutoPost", get_AutoPost(autoPost)); }
HRESULT CRTParam::put_AutoPost(VARIANT_BOOL autoPost) { QV_RTPARAM_FORWARD("AutoPost", put_AutoPost(autoPost)); }
HRESULT CRTParam::Refresh() { QV_RTPARAM_FORWARD("Refresh", Refresh()); }
HRESULT CRTParam::Undo() { QV_RTPARAM_FORWARD("Undo", Undo()); }
HRESULT CRTParam::get_Modified(VARIANT_BOOL* modified) { QV_RTPARAM_FORWARD("Modified", get_Modified(modified)); }
HRESULT CRTParam::get_Virtual(VARIANT_BOOL* isVirtual) { QV_RTPARAM_FORWARD("Virtual", get_Virtual(isVirtual)); }

#undef QV_RTPARAM_FORWARD

// The members the parameter answers on one of its further faces.
#define QV_RTPARAM_ON_FACE(member, I, call)            \
  const CLogRecord trace = WrapperTrace(member, this); \
  CComPtr<I> face;                                     \
  const HRESULT hr = Face(I::kIid, face);              \
  if (FAILED(hr)) return hr;                           \
  return face->call

HRESULT CRTParam::get_AutoUnlock(VARIANT_BOOL* autoUnlock) {
  QV_RTPARAM_ON_FACE("AutoUnlock", IBaseField2, get_AutoUnlock(autoUnlock));
}
HRESULT CRTParam::put_AutoUnlock(VARIANT_BOOL autoUnlock) {
  QV_RTPARAM_ON_FACE("AutoUnlock", IBaseField2, put_AutoUnlock(autoUnlock));
}
HRESULT CRTParam::get_FieldMultiValue(BSTR FieldName, IMultiValue** pVal) {
  // Set before the macro, which may return before the parameter is reached; the caller then finds
  // null and not a stray pointer. GetLockParams and get_TypeName do the same.
  if (pVal) *pVal = nullptr;
  QV_RTPARAM_ON_FACE("FieldMultiValue", IBaseField2, get_FieldMultiValue(FieldName, pVal));
}
HRESULT CRTParam::put_FieldMultiValue(BSTR FieldName, IMultiValue* newVal) {
  QV_RTPARAM_ON_FACE("FieldMultiValue", IBaseField2, put_FieldMultiValue(FieldName, newVal));
}
// This form hands the post straight to the parameter and does not ask whether it is virtual, as
// Post() without an argument does.
HRESULT CRTParam::Post(VARIANT_BOOL UndoOnFailure) { QV_RTPARAM_ON_FACE("Post", IBaseField3, Post(UndoOnFailure)); }
HRESULT CRTParam::GetLockParams(BSTR* UserName, BSTR* MachineName) {
  if (UserName) *UserName = nullptr;
  if (MachineName) *MachineName = nullptr;
  QV_RTPARAM_ON_FACE("GetLockParams", IObjectLockingSupport2, GetLockParams(UserName, MachineName));
}
HRESULT CRTParam::get_TypeName(BSTR* pVal) {
  if (pVal) *pVal = nullptr;
  QV_RTPARAM_ON_FACE("TypeName", IBaseField4, get_TypeName(pVal));
}

#undef QV_RTPARAM_ON_FACE

// ---- the runtime-parameter model -----------------------------------------------

HRESULT CRTParam::get_Field(BSTR fieldName, VARIANT* value) {
  if (!value) return E_POINTER;
  // The caller's old content is overwritten, not freed, and on an early return value is VT_EMPTY.
  VariantInit(value);
  const CBstr name(fieldName);
  // The model's value type has no column: every runtime parameter is text.
  if (IsValueType(name)) {
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(u"String");
    return S_OK;
  }
  const CLogRecord trace = WrapperTrace("get_Field", this);
  // Checked after the value type, which is therefore answered even by a wrapper that is not
  // attached.
  if (!param_) return kUnbound;
  const CBstr column = MapRTParamFieldName(name);
  return param_->get_Field(column, value);
}

// The column has to be a TP_ name already, since no translation happens here. A refused value is
// not posted; when the post fails instead, nothing here undoes the write.
HRESULT CRTParam::WriteAndPost(const CBstr& column, const VARIANT& value) {
  if (!param_) return kUnbound;
  const HRESULT hr = param_->put_Field(column, value);
  if (FAILED(hr)) return hr;
  return Post();
}

HRESULT CRTParam::put_Field(BSTR fieldName, VARIANT value) {
  return WriteAndPost(MapRTParamFieldName(CBstr(fieldName)), value);
}

HRESULT CRTParam::Post() {
  const CLogRecord trace = WrapperTrace("Post", this);
  if (!param_) return kUnbound;
  // The state is asked for on every post and not remembered, so the wrapper need not be told when
  // the parameter gets stored.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  const HRESULT hr = param_->get_Virtual(&isVirtual);
  if (FAILED(hr)) return hr;
  // Not stored yet: the test's Save creates it with its values.
  if (isVirtual == VARIANT_TRUE) return S_OK;
  return param_->Post();
}

HRESULT CRTParam::ReadText(const char16_t* column, BSTR* out, bool emptyIsFalse) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!param_) return kUnbound;
  VARIANT value;
  VariantInit(&value);
  const CBstr name(column);
  HRESULT hr = param_->get_Field(name, &value);
  if (FAILED(hr)) return hr;
  // A field without a value gives S_OK and a null text, and there is nothing to free.
  if (value.vt == VT_EMPTY) return S_OK;
  // Converts in place, so a number 7 becomes the text "7". A failed conversion leaves the old
  // content, which is why it is cleared below.
  hr = VariantChangeType(&value, &value, 0, VT_BSTR);
  if (FAILED(hr)) {
    VariantClear(&value);
    return hr;
  }
  const bool empty = SysStringLen(value.bstrVal) == 0;
  // The flag decides whether an empty text is handed out: get_Name frees it and leaves the result
  // null, while get_Value and get_Desc pass on the string they got.
  if (emptyIsFalse && empty) {
    VariantClear(&value);
    return S_FALSE;
  }
  *out = value.bstrVal;
  // The string now belongs to the caller, so the variant must not be cleared on this path.
  return empty ? S_FALSE : S_OK;
}

HRESULT CRTParam::get_Name(BSTR* pVal) { return ReadText(u"TP_NAME", pVal, true); }
HRESULT CRTParam::get_Value(BSTR* pVal) { return ReadText(u"TP_DEFAULT_VALUE", pVal, false); }
HRESULT CRTParam::get_Desc(BSTR* pVal) { return ReadText(u"TP_DESCRIPTION", pVal, false); }

namespace {

// The result only lends the text: calling VariantClear on it would free a string the caller still
// owns. A null text becomes a null VT_BSTR, which COM reads as an empty string.
VARIANT TextValue(BSTR text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text;  // borrowed: the caller's
  return value;
}

}  // namespace

HRESULT CRTParam::put_Name(BSTR newVal) { return WriteAndPost(CBstr(u"TP_NAME"), TextValue(newVal)); }
HRESULT CRTParam::put_Value(BSTR newVal) { return WriteAndPost(CBstr(u"TP_DEFAULT_VALUE"), TextValue(newVal)); }
HRESULT CRTParam::put_Desc(BSTR newVal) { return WriteAndPost(CBstr(u"TP_DESCRIPTION"), TextValue(newVal)); }

// The same constant that get_Field gives for RTP_VALUE_TYPE; the two have to change together. It
// needs no attached parameter.
HRESULT CRTParam::get_ValueType(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = SysAllocString(u"String");
  return S_OK;
}

HRESULT CRTParam::get_Order(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!param_) return kUnbound;
  VARIANT value;
  VariantInit(&value);
  const CBstr name(u"TP_ORDER");
  HRESULT hr = param_->get_Field(name, &value);
  if (FAILED(hr)) return hr;
  // No order counts as 0, and so does an empty text. Both are caught before the conversion, which
  // would fail on a null or an empty string. "12" gives 12; a text such as "abc" gives the
  // conversion's error and leaves the result 0.
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return S_OK;
  if (value.vt == VT_BSTR && SysStringLen(value.bstrVal) == 0) {
    VariantClear(&value);
    return S_OK;
  }
  hr = VariantChangeType(&value, &value, 0, VT_I4);
  if (SUCCEEDED(hr)) *pVal = value.lVal;
  VariantClear(&value);
  return hr;
}

HRESULT CRTParam::put_Order(LONG newVal) {
  VARIANT value;
  VariantInit(&value);
  // Written as a number, not as text, and posted like the other writes.
  value.vt = VT_I4;
  value.lVal = newVal;
  return WriteAndPost(CBstr(u"TP_ORDER"), value);
}

HRESULT CRTParam::get_IsSubGroup(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return S_OK;
}

// ---- _IBaseField -----------------------------------------------------------------

#define QV_RTPARAM_INTERNAL(call)                   \
  CComPtr<_IBaseField> faces;                       \
  const HRESULT hr = InternalFaces(faces);          \
  if (FAILED(hr)) return hr;                        \
  return faces->call

// These members go to the parameter's internal face with the field name as given: it does not pass
// through MapRTParamFieldName, and no post follows.
HRESULT CRTParam::_GetRequired_(BSTR FieldName, VARIANT_BOOL* pRequired) {
  QV_RTPARAM_INTERNAL(_GetRequired_(FieldName, pRequired));
}
HRESULT CRTParam::_GetRoot_(BSTR FieldName, IDispatch** pRoot) { QV_RTPARAM_INTERNAL(_GetRoot_(FieldName, pRoot)); }
HRESULT CRTParam::_SetRequired_(BSTR FieldName, VARIANT_BOOL Required) {
  QV_RTPARAM_INTERNAL(_SetRequired_(FieldName, Required));
}
HRESULT CRTParam::_RestoreRequired_(BSTR FieldName) { QV_RTPARAM_INTERNAL(_RestoreRequired_(FieldName)); }
HRESULT CRTParam::_SetRoot_(BSTR FieldName, IDispatch* Root) { QV_RTPARAM_INTERNAL(_SetRoot_(FieldName, Root)); }
HRESULT CRTParam::_RestoreRoot_(BSTR FieldName) { QV_RTPARAM_INTERNAL(_RestoreRoot_(FieldName)); }
HRESULT CRTParam::_VerifyPutField(BSTR FieldName, VARIANT Value) {
  QV_RTPARAM_INTERNAL(_VerifyPutField(FieldName, Value));
}
HRESULT CRTParam::_VerifyPutFieldWithErrorOnFail(BSTR FieldName, VARIANT Value, LONG* pOk) {
  QV_RTPARAM_INTERNAL(_VerifyPutFieldWithErrorOnFail(FieldName, Value, pOk));
}
HRESULT CRTParam::_IsFieldModified(BSTR FieldName, VARIANT_BOOL* pModified, VARIANT* pOriginal) {
  QV_RTPARAM_INTERNAL(_IsFieldModified(FieldName, pModified, pOriginal));
}
HRESULT CRTParam::_UndoField(BSTR FieldName) { QV_RTPARAM_INTERNAL(_UndoField(FieldName)); }
HRESULT CRTParam::_SetNeighborhood_(VARIANT Vector, LONG Index) {
  QV_RTPARAM_INTERNAL(_SetNeighborhood_(Vector, Index));
}
HRESULT CRTParam::_GetEntityOwner(IBaseField* pBaseField, BSTR* Owner) {
  QV_RTPARAM_INTERNAL(_GetEntityOwner(pBaseField, Owner));
}
HRESULT CRTParam::_VerifyRemoveItem(IBaseField* pBaseField, BSTR TableName) {
  QV_RTPARAM_INTERNAL(_VerifyRemoveItem(pBaseField, TableName));
}

#undef QV_RTPARAM_INTERNAL

HRESULT CRTParam::_put_Field(BSTR FieldName, VARIANT Value, VARIANT_BOOL Trusted) {
  const CBstr name(FieldName);
  // Writing the value type is accepted and dropped, since it has no column; this holds without an
  // attached parameter too.
  if (IsValueType(name)) return S_OK;
  CComPtr<_IBaseField> faces;
  HRESULT hr = InternalFaces(faces);
  if (FAILED(hr)) return hr;
  const CBstr column = MapRTParamFieldName(name);
  // Trusted is passed on as it came. Only a value the parameter accepted is posted, through the
  // same Post() that leaves a virtual parameter to the test's save.
  if (FAILED(hr = faces->_put_Field(column, Value, Trusted))) return hr;
  return Post();
}

HRESULT MakeRTParam(const CRemApiLinkXPtr& link, IDispatch* parameter, IRTParam** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComObject<CRTParam>* object = nullptr;
  HRESULT hr = E_OUTOFMEMORY;
  try {
    hr = CComObject<CRTParam>::CreateInstance(&object);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  // Holds the new object from here on, so a failed Attach, for example on a null parameter,
  // releases it and the caller's pointer stays null. On success Detach hands this reference to the
  // caller.
  CComPtr<IRTParam> held(static_cast<IRTParam*>(object));
  if (FAILED(hr = object->Attach(link, parameter))) return hr;
  *made = held.Detach();
  return S_OK;
}

}  // namespace bp_tests
