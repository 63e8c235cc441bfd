/*
 * Puts a COM automation object in front of a shared inner entity and passes the calls made on it
 * to that entity. Late-bound callers come in through GetIDsOfNames and Invoke, which divide the
 * names between IBaseField2 and the mail interface by a tag in the id. Forwarding members log the
 * call first; those whose entity call needs to know the item add this object's own IDispatch. The
 * post steps go through the post_steps helpers instead. Members use entity_ without a null check,
 * so objects have to come from Create.
 */
#include "client/framework/entity_object/base_field_object.h"

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/framework/entity_object/post_steps_face.h"

namespace {

// Callers keep the result in a named local, so the record lives until the member returns and spans
// the call to the entity. An unnamed result would be destroyed before that call starts.
CLogRecord Trace(const char* member, const void* object) {
  return CLogRecord(member, true, true, true, object, g_pLogMQ);
}

}  // namespace

HRESULT CBaseFieldDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) {
  const HRESULT hr = IDispatchImpl<IBaseField2>::GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
  // A member of IBaseField2 with an argument name it does not know stays
  // its failure: only a member name it lacks goes on to the mail face.
  if (hr != DISP_E_UNKNOWNNAME || rgDispId[0] != DISPID_UNKNOWN) return hr;
  // The second lookup overwrites what the first left in rgDispId. A mail member with id 1 leaves
  // here as 0x10001, which Invoke can tell from IBaseField2's own 1.
  const HRESULT mail = MailFace()->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
  // The ids of named arguments stay the mail face's parameter positions.
  if (rgDispId[0] != DISPID_UNKNOWN) rgDispId[0] |= kMailFaceIds;
  // This can be a failure even when rgDispId[0] holds a tagged id: the mail interface knows the
  // member but not one of its argument names.
  return mail;
}

HRESULT CBaseFieldDispatch::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                   UINT* puArgErr) {
  // Only ids from 0x10000 to 0x1FFFF pass: 0x10001 matches the tag and goes on as 1, while 0x20001
  // does not match. Zero and the negative ids, which automation reserves for standard meanings
  // such as the default member, stay with IBaseField2.
  if (dispIdMember > 0 && (dispIdMember & ~0xFFFF) == kMailFaceIds) {
    return MailFace()->Invoke(dispIdMember & 0xFFFF, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,
                              puArgErr);
  }
  return IDispatchImpl<IBaseField2>::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,
                                            puArgErr);
}

// On failure *object is null, provided object itself was given. On success the caller owns the
// reference that QueryInterface added and must release it.
HRESULT CBaseFieldObject::Create(std::shared_ptr<CQvBaseField> entity, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!entity) return E_INVALIDARG;
  CComObject<CBaseFieldObject>* made = nullptr;
  const HRESULT hr = CComObject<CBaseFieldObject>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // The entity goes in before QueryInterface gives out a pointer, because a member called without
  // it would dereference null.
  made->entity_ = std::move(entity);
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

HRESULT CBaseFieldObject::get_IsLocked(VARIANT_BOOL* locked) {
  const CLogRecord trace = Trace("IsLocked", this);
  return entity_->get_IsLocked(locked);
}

HRESULT CBaseFieldObject::LockObject(VARIANT_BOOL* changed) {
  const CLogRecord trace = Trace("LockObject", this);
  // Refused before the entity is asked, so no lock is attempted whose outcome could not be
  // reported.
  if (!changed) return E_POINTER;
  return entity_->LockObject(changed);
}

HRESULT CBaseFieldObject::UnLockObject() {
  const CLogRecord trace = Trace("UnLockObject", this);
  return entity_->UnLockObject();
}

HRESULT CBaseFieldObject::get_Field(BSTR fieldName, VARIANT* value) {
  const CLogRecord trace = Trace("get_Field", this);
  // Self() goes through IBaseField2, the same base the interface map uses for IDispatch. The class
  // has two IDispatch bases, so a plain conversion of this would be ambiguous.
  return entity_->get_Field(CBstr(fieldName), value, Self());
}

HRESULT CBaseFieldObject::put_Field(BSTR fieldName, VARIANT value) {
  const CLogRecord trace = Trace("put_Field", this);
  return entity_->put_Field(CBstr(fieldName), value, Self());
}

HRESULT CBaseFieldObject::get_ID(VARIANT* id) {
  const CLogRecord trace = Trace("get_ID", this);
  return entity_->get_ID(id);
}

HRESULT CBaseFieldObject::get_AutoPost(VARIANT_BOOL* autoPost) {
  const CLogRecord trace = Trace("get_AutoPost", this);
  return entity_->get_AutoPost(autoPost);
}

HRESULT CBaseFieldObject::put_AutoPost(VARIANT_BOOL autoPost) {
  const CLogRecord trace = Trace("put_AutoPost", this);
  return entity_->put_AutoPost(autoPost);
}

// The true asks for an undo on failure. In the base entity that covers a failed send: the changes
// are undone, and with auto-unlock on, a held lock is released. A record that cannot be built, say
// for a blank required field on create, returns its error with the changes kept.
HRESULT CBaseFieldObject::Post() {
  const CLogRecord trace = Trace("Post", this);
  // The sinks of the connection's item events are told about this object.
  return entity_->PostEx(Self(), true, 0);
}

HRESULT CBaseFieldObject::Refresh() {
  const CLogRecord trace = Trace("Refresh", this);
  return entity_->Refresh();
}

HRESULT CBaseFieldObject::Undo() {
  const CLogRecord trace = Trace("Undo", this);
  return entity_->Undo();
}

HRESULT CBaseFieldObject::get_Modified(VARIANT_BOOL* modified) {
  const CLogRecord trace = Trace("get_Modified", this);
  return entity_->get_Modified(modified);
}

HRESULT CBaseFieldObject::get_Virtual(VARIANT_BOOL* isVirtual) {
  const CLogRecord trace = Trace("get_Virtual", this);
  return entity_->get_Virtual(isVirtual);
}

HRESULT CBaseFieldObject::get_AutoUnlock(VARIANT_BOOL* autoUnlock) {
  const CLogRecord trace = Trace("get_AutoUnlock", this);
  return entity_->get_AutoUnlock(autoUnlock);
}

HRESULT CBaseFieldObject::put_AutoUnlock(VARIANT_BOOL autoUnlock) {
  const CLogRecord trace = Trace("put_AutoUnlock", this);
  return entity_->put_AutoUnlock(autoUnlock);
}

HRESULT CBaseFieldObject::get_FieldMultiValue(BSTR FieldName, IMultiValue** pVal) {
  const CLogRecord trace = Trace("get_FieldMultiValue", this);
  return entity_->get_FieldMultiValue(CBstr(FieldName), pVal);
}

HRESULT CBaseFieldObject::put_FieldMultiValue(BSTR FieldName, IMultiValue* newVal) {
  const CLogRecord trace = Trace("put_FieldMultiValue", this);
  return entity_->put_FieldMultiValue(CBstr(FieldName), newVal, Self());
}

HRESULT CBaseFieldObject::_GetRequired_(BSTR FieldName, VARIANT_BOOL* pRequired) {
  const CLogRecord trace = Trace("_GetRequired_", this);
  // Has to precede the read, so that the flag is taken after the refresh. The base entity's post
  // makes the same refresh before its own check of required fields.
  entity_->RefreshTypedFieldProperties();
  return entity_->_GetRequired_(CBstr(FieldName), pRequired);
}

HRESULT CBaseFieldObject::_GetRoot_(BSTR FieldName, IDispatch** pRoot) {
  const CLogRecord trace = Trace("_GetRoot_", this);
  return entity_->_GetRoot_(CBstr(FieldName), pRoot);
}

HRESULT CBaseFieldObject::_SetRequired_(BSTR FieldName, VARIANT_BOOL Required) {
  const CLogRecord trace = Trace("_SetRequired_", this);
  return entity_->_SetRequired_(CBstr(FieldName), Required);
}

HRESULT CBaseFieldObject::_RestoreRequired_(BSTR FieldName) {
  const CLogRecord trace = Trace("_RestoreRequired_", this);
  return entity_->_RestoreRequired_(CBstr(FieldName));
}

HRESULT CBaseFieldObject::_SetRoot_(BSTR FieldName, IDispatch* Root) {
  const CLogRecord trace = Trace("_SetRoot_", this);
  return entity_->_SetRoot_(CBstr(FieldName), Root);
}

HRESULT CBaseFieldObject::_RestoreRoot_(BSTR FieldName) {
  const CLogRecord trace = Trace("_RestoreRoot_", this);
  return entity_->_RestoreRoot_(CBstr(FieldName));
}

HRESULT CBaseFieldObject::_put_Field(BSTR FieldName, VARIANT Value, VARIANT_BOOL Trusted) {
  const CLogRecord trace = Trace("_put_Field", this);
  // VARIANT_TRUE is -1, but some callers pass 1. Comparing with VARIANT_FALSE takes either as
  // true.
  return entity_->_put_Field(CBstr(FieldName), Value, Self(), Trusted != VARIANT_FALSE);
}

// Runs the same check as _VerifyPutFieldWithErrorOnFail but drops both its result and ok, so the
// caller gets S_OK whatever the outcome. A caller that needs the verdict has to use the other
// member.
HRESULT CBaseFieldObject::_VerifyPutField(BSTR FieldName, VARIANT Value) {
  const CLogRecord trace = Trace("_VerifyPutField", this);
  LONG ok = 0;
  entity_->_VerifyPutFieldWithErrorOnFail(CBstr(FieldName), Value, Self(), &ok);
  return S_OK;
}

HRESULT CBaseFieldObject::_VerifyPutFieldWithErrorOnFail(BSTR FieldName, VARIANT Value, LONG* pOk) {
  const CLogRecord trace = Trace("_VerifyPutFieldWithErrorOnFail", this);
  return entity_->_VerifyPutFieldWithErrorOnFail(CBstr(FieldName), Value, Self(), pOk);
}

HRESULT CBaseFieldObject::_IsFieldModified(BSTR FieldName, VARIANT_BOOL* pModified, VARIANT* pOriginal) {
  const CLogRecord trace = Trace("_IsFieldModified", this);
  return entity_->_IsFieldModified(CBstr(FieldName), pModified, pOriginal);
}

HRESULT CBaseFieldObject::_UndoField(BSTR FieldName) {
  const CLogRecord trace = Trace("_UndoField", this);
  return entity_->_UndoField(CBstr(FieldName));
}

HRESULT CBaseFieldObject::_SetNeighborhood_(VARIANT Vector, LONG Index) {
  const CLogRecord trace = Trace("_SetNeighborhood_", this);
  return entity_->_SetNeighborhood_(Vector, Index);
}

// The owner asked for is that of pBaseField, not of this object; a null item comes back from the
// entity as E_POINTER. *Owner stays null on failure, and on success it is a new string the caller
// frees with SysFreeString.
HRESULT CBaseFieldObject::_GetEntityOwner(IBaseField* pBaseField, BSTR* Owner) {
  const CLogRecord trace = Trace("_GetEntityOwner", this);
  if (!Owner) return E_POINTER;
  *Owner = nullptr;
  CBstr owner;
  const HRESULT hr = entity_->_GetEntityOwner(pBaseField, owner);
  if (SUCCEEDED(hr)) *Owner = owner.AllocSysString();
  return hr;
}

HRESULT CBaseFieldObject::_VerifyRemoveItem(IBaseField* pBaseField, BSTR TableName) {
  const CLogRecord trace = Trace("_VerifyRemoveItem", this);
  return entity_->_VerifyRemoveItem(pBaseField, CBstr(TableName));
}

// Option is a set of bits, each adding a word to the request: 0x3 gives Attachment and History,
// and SingleMail is added regardless. The entity fails with 1081 unless its table is BUG, REQ or
// TEST.
HRESULT CBaseFieldObject::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  const CLogRecord trace = Trace("Mail", this);
  return entity_->Mail(CBstr(SendTo), CBstr(SendCc), Option, CBstr(Subject), CBstr(Comment));
}

// Builds the same request as Mail, under the same table rule, then adds the blind copies and the
// priority.
HRESULT CBaseFieldObject::MailEx(BSTR SendTo, BSTR SendCc, BSTR SendBcc, LONG Option, BSTR Subject, LONG Priority,
                                 BSTR Comment) {
  const CLogRecord trace = Trace("MailEx", this);
  return entity_->MailEx(CBstr(SendTo), CBstr(SendCc), CBstr(SendBcc), Option, CBstr(Subject), Priority,
                         CBstr(Comment));
}

// Automation clients ask this before they read the thread's error object. The framework's own
// _IBaseField and _IBaseFieldPost answer S_FALSE.
HRESULT CBaseFieldObject::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_IBaseField2 || riid == IID_IBaseField || riid == IID_IObjectLockingSupport ||
                 riid == IID_IMailableEntity
             ? S_OK
             : S_FALSE;
}

// First of the split post steps: build the record, send it, apply the answer. In CQvBaseField,
// building takes a mark of the field changes and applying the answer uses it up, so a field
// changed between the two stays modified for the next post. Running the steps out of order would
// break that pairing.
HRESULT CBaseFieldObject::_BeforePost_(BSTR InRecord, BSTR* Record, IDispatch* Wrapper, LONG Flag) {
  const CLogRecord trace = Trace("_BeforePost_", this);
  return post_steps::BeforePost(entity_.get(), InRecord, Record, Wrapper, Flag);
}

HRESULT CBaseFieldObject::BuildPostRecord(BSTR Records, BSTR* Appended) {
  const CLogRecord trace = Trace("BuildPostRecord", this);
  return post_steps::BuildPostRecord(entity_.get(), Records, Appended);
}

HRESULT CBaseFieldObject::_DoPost_(BSTR Record, BSTR* Answer, LONG Flag) {
  const CLogRecord trace = Trace("_DoPost_", this);
  return post_steps::DoPost(entity_.get(), Record, Answer, Flag);
}

// Wrapper is passed on as given, even when null, and Self() does not stand in for it. The base
// entity reads the answer UNLOCK_LIST_ENTITIES as a mere lock release only when there is no
// wrapper.
HRESULT CBaseFieldObject::_AfterPost_(BSTR Answer, IDispatch* Wrapper, LONG Flag) {
  const CLogRecord trace = Trace("_AfterPost_", this);
  return post_steps::AfterPost(entity_.get(), Answer, Wrapper, Flag);
}
