#pragma once
// CQvSimpleKeyField<W, E, I, pclsid>: the automation object of an entity
// of class E (a CQvBaseField), as the class W built on it is handed to
// clients. It keeps no entity state: every member opens a trace record
// named after itself and hands the call to the entity, naming its own
// automation object (its face I) where the entity fires item events or
// hands the item on. Two automation objects over one entity share its
// changes; the entity's lock orders their calls, the wrapper takes none.
//
// Every out argument is cleared before the entity runs (a null one is
// E_POINTER), so that a failure never leaves a caller reading what the
// slot held before.
//
// Faces: I (the entity's own, built on IBaseField, or on IBaseFieldEx with
// the entity's history and attachments, own_entity_face.h), IBaseField2,
// IBaseField3, IBaseField4, registered for late binding in this order;
// _IBaseField, _IBaseFieldPost, _IBaseFieldInternal, _IBaseFieldInternal2 and
// ISupportErrorInfo for callers that ask for them. W registers its further
// dual faces after these in its own constructor and lists them in its
// interface map before chaining this one's.
//
// The factory attaches the entity and its server link once, through
// AttachEntity, before it hands the object out; calls before that answer
// E_UNEXPECTED.
#include <memory>
#include <type_traits>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/framework/automation_wrappers/own_entity_face.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/entity_object/post_steps_face.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/idl/entity_base.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"

template <class W, class E, class I, const CLSID* pclsid>
class CQvSimpleKeyField : public XMultiDualImpl,
                          public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<W, pclsid>,
                          public ISupportErrorInfo,
                          public CEntityOwnFace<W, I>,
                          public IDispatchImpl<IBaseField2>,
                          public IDispatchImpl<IBaseField3>,
                          public IDispatchImpl<IBaseField4>,
                          public _IBaseField,
                          public _IBaseFieldPost,
                          public _IBaseFieldInternal,
                          public _IBaseFieldInternal2 {
  static_assert(std::is_base_of_v<IBaseField, I>, "an entity's own face is built on IBaseField");
  static_assert(std::is_base_of_v<CQvBaseField, E>, "the inner entity is a CQvBaseField");

 public:
  using OwnFace = CEntityOwnFace<W, I>;
  QV_INTERFACE_MAP_BEGIN(CQvSimpleKeyField)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(I)
    QV_INTERFACE_AS(IBaseField, I)
    QV_INTERFACE_AS(IObjectLockingSupport, I)
    QV_INTERFACE_CHAIN(OwnFace)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE(_IBaseFieldPost)
    QV_INTERFACE(_IBaseFieldInternal)
    QV_INTERFACE(_IBaseFieldInternal2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // ---- for W and the faces it adds (not automation members) ------------
  using Entity = E;
  static const CLSID& ClassId() { return *pclsid; }
  // Null until attached.
  E* InnerEntity() const { return entity_.get(); }
  const std::shared_ptr<E>& InnerEntityRef() const { return entity_; }
  // The server link the factory attached.
  const CRemApiLinkXPtr& ServerLink() const { return link_; }
  // The object the entity names as the item: the entity's own face.
  IDispatch* AutomationObject() { return static_cast<I*>(this); }
  static constexpr HRESULT kNotAttached = E_UNEXPECTED;

  // The four kinds of a class's own property that is one column: the
  // member's trace name, the column, the value.
  HRESULT GetTextProperty(const char* member, const CBstr& column, BSTR* value) {
    const CLogRecord trace = WrapperTrace(member, this);
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!entity_) return kNotAttached;
    CBstr text;
    const HRESULT hr = entity_->GetFieldString(column, text);
    if (SUCCEEDED(hr)) *value = text.AllocSysString();
    return hr;
  }
  HRESULT PutTextProperty(const char* member, const CBstr& column, BSTR value) {
    const CLogRecord trace = WrapperTrace(member, this);
    if (!entity_) return kNotAttached;
    return entity_->PutFieldString(column, CBstr(value));
  }
  HRESULT GetNumberProperty(const char* member, const CBstr& column, LONG* value) {
    const CLogRecord trace = WrapperTrace(member, this);
    if (!value) return E_POINTER;
    *value = 0;
    if (!entity_) return kNotAttached;
    return entity_->GetFieldLong(column, value);
  }
  HRESULT GetFlagProperty(const char* member, const CBstr& column, VARIANT_BOOL* value) {
    const CLogRecord trace = WrapperTrace(member, this);
    if (!value) return E_POINTER;
    *value = VARIANT_FALSE;
    if (!entity_) return kNotAttached;
    bool flag = false;
    const HRESULT hr = entity_->GetFieldBool(column, &flag);
    if (SUCCEEDED(hr)) *value = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }

  // ---- IObjectLockingSupport ------------------------------------------------
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override {
    const CLogRecord trace = WrapperTrace("_get_IsLocked", this);
    if (!locked) return E_POINTER;
    *locked = VARIANT_FALSE;
    if (!entity_) return kNotAttached;
    return entity_->get_IsLocked(locked);
  }
  HRESULT LockObject(VARIANT_BOOL* changed) override {
    const CLogRecord trace = WrapperTrace("_LockObject", this);
    if (!changed) return E_POINTER;
    *changed = VARIANT_FALSE;
    if (!entity_) return kNotAttached;
    return entity_->LockObject(changed);
  }
  HRESULT UnLockObject() override {
    const CLogRecord trace = WrapperTrace("_UnLockObject", this);
    if (!entity_) return kNotAttached;
    return entity_->UnLockObject();
  }
  // ---- IObjectLockingSupport2 -----------------------------------------------
  HRESULT GetLockParams(BSTR* UserName, BSTR* MachineName) override {
    const CLogRecord trace = WrapperTrace("_GetLockParams", this);
    if (!UserName || !MachineName) return E_POINTER;
    *UserName = nullptr;
    *MachineName = nullptr;
    if (!entity_) return kNotAttached;
    CBstr user, machine;
    const HRESULT hr = entity_->GetLockParams(user, machine);
    if (FAILED(hr)) return hr;
    *UserName = user.AllocSysString();
    *MachineName = machine.AllocSysString();
    return hr;
  }

  // ---- IBaseField -----------------------------------------------------------
  HRESULT get_Field(BSTR fieldName, VARIANT* value) override {
    const CLogRecord trace = WrapperTrace("get_Field", this);
    if (!value) return E_POINTER;
    VariantInit(value);
    if (!entity_) return kNotAttached;
    return entity_->get_Field(CBstr(fieldName), value, AutomationObject());
  }
  HRESULT put_Field(BSTR fieldName, VARIANT value) override {
    const CLogRecord trace = WrapperTrace("put_Field", this);
    if (!entity_) return kNotAttached;
    return entity_->put_Field(CBstr(fieldName), value, AutomationObject());
  }
  HRESULT get_ID(VARIANT* id) override {
    const CLogRecord trace = WrapperTrace("get_ID", this);
    if (!id) return E_POINTER;
    VariantInit(id);
    if (!entity_) return kNotAttached;
    return entity_->get_ID(id);
  }
  HRESULT get_AutoPost(VARIANT_BOOL* autoPost) override {
    const CLogRecord trace = WrapperTrace("get_AutoPost", this);
    if (!autoPost) return E_POINTER;
    *autoPost = VARIANT_FALSE;
    if (!entity_) return kNotAttached;
    return entity_->get_AutoPost(autoPost);
  }
  HRESULT put_AutoPost(VARIANT_BOOL autoPost) override {
    const CLogRecord trace = WrapperTrace("put_AutoPost", this);
    if (!entity_) return kNotAttached;
    return entity_->put_AutoPost(autoPost);
  }
  HRESULT Post() override {
    const CLogRecord trace = WrapperTrace("Post", this);
    if (!entity_) return kNotAttached;
    return entity_->Post();
  }
  HRESULT Refresh() override {
    const CLogRecord trace = WrapperTrace("Refresh", this);
    if (!entity_) return kNotAttached;
    return entity_->Refresh();
  }
  HRESULT Undo() override {
    const CLogRecord trace = WrapperTrace("Undo", this);
    if (!entity_) return kNotAttached;
    return entity_->Undo();
  }
  HRESULT get_Modified(VARIANT_BOOL* modified) override {
    const CLogRecord trace = WrapperTrace("get_Modified", this);
    if (!modified) return E_POINTER;
    *modified = VARIANT_FALSE;
    if (!entity_) return kNotAttached;
    return entity_->get_Modified(modified);
  }
  HRESULT get_Virtual(VARIANT_BOOL* isVirtual) override {
    const CLogRecord trace = WrapperTrace("get_Virtual", this);
    if (!isVirtual) return E_POINTER;
    *isVirtual = VARIANT_FALSE;
    if (!entity_) return kNotAttached;
    return entity_->get_Virtual(isVirtual);
  }

  // ---- IBaseField2 ----------------------------------------------------------
  HRESULT get_AutoUnlock(VARIANT_BOOL* autoUnlock) override {
    const CLogRecord trace = WrapperTrace("get_AutoUnlock", this);
    if (!autoUnlock) return E_POINTER;
    *autoUnlock = VARIANT_FALSE;
    if (!entity_) return kNotAttached;
    return entity_->get_AutoUnlock(autoUnlock);
  }
  HRESULT put_AutoUnlock(VARIANT_BOOL autoUnlock) override {
    const CLogRecord trace = WrapperTrace("put_AutoUnlock", this);
    if (!entity_) return kNotAttached;
    return entity_->put_AutoUnlock(autoUnlock);
  }
  HRESULT get_FieldMultiValue(BSTR FieldName, IMultiValue** pVal) override {
    const CLogRecord trace = WrapperTrace("get_FieldMultiValue", this);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!entity_) return kNotAttached;
    return entity_->get_FieldMultiValue(CBstr(FieldName), pVal);
  }
  HRESULT put_FieldMultiValue(BSTR FieldName, IMultiValue* newVal) override {
    const CLogRecord trace = WrapperTrace("put_FieldMultiValue", this);
    if (!entity_) return kNotAttached;
    return entity_->put_FieldMultiValue(CBstr(FieldName), newVal, AutomationObject());
  }

  // ---- IBaseField3 ----------------------------------------------------------
  HRESULT Post(VARIANT_BOOL UndoOnFailure) override {
    const CLogRecord trace = WrapperTrace("Post", this);
    if (!entity_) return kNotAttached;
    return entity_->PostEx(AutomationObject(), UndoOnFailure != VARIANT_FALSE, 0);
  }

  // ---- IBaseField4 ----------------------------------------------------------
  HRESULT get_TypeName(BSTR* pVal) override {
    const CLogRecord trace = WrapperTrace("get_TypeName", this);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!entity_) return kNotAttached;
    *pVal = entity_->TypeInfo().typeName.AllocSysString();
    return S_OK;
  }

  // ---- _IBaseField ----------------------------------------------------------
  HRESULT _GetRequired_(BSTR FieldName, VARIANT_BOOL* pRequired) override {
    const CLogRecord trace = WrapperTrace("_GetRequired_", this);
    if (!pRequired) return E_POINTER;
    *pRequired = VARIANT_FALSE;
    if (!entity_) return kNotAttached;
    return entity_->_GetRequired_(CBstr(FieldName), pRequired);
  }
  HRESULT _GetRoot_(BSTR FieldName, IDispatch** pRoot) override {
    const CLogRecord trace = WrapperTrace("_GetRoot_", this);
    if (!pRoot) return E_POINTER;
    *pRoot = nullptr;
    if (!entity_) return kNotAttached;
    return entity_->_GetRoot_(CBstr(FieldName), pRoot);
  }
  HRESULT _SetRequired_(BSTR FieldName, VARIANT_BOOL Required) override {
    const CLogRecord trace = WrapperTrace("_SetRequired_", this);
    if (!entity_) return kNotAttached;
    return entity_->_SetRequired_(CBstr(FieldName), Required);
  }
  HRESULT _RestoreRequired_(BSTR FieldName) override {
    const CLogRecord trace = WrapperTrace("_RestoreRequired_", this);
    if (!entity_) return kNotAttached;
    return entity_->_RestoreRequired_(CBstr(FieldName));
  }
  HRESULT _SetRoot_(BSTR FieldName, IDispatch* Root) override {
    const CLogRecord trace = WrapperTrace("_SetRoot_", this);
    if (!entity_) return kNotAttached;
    return entity_->_SetRoot_(CBstr(FieldName), Root);
  }
  HRESULT _RestoreRoot_(BSTR FieldName) override {
    const CLogRecord trace = WrapperTrace("_RestoreRoot_", this);
    if (!entity_) return kNotAttached;
    return entity_->_RestoreRoot_(CBstr(FieldName));
  }
  HRESULT _put_Field(BSTR FieldName, VARIANT Value, VARIANT_BOOL Trusted) override {
    const CLogRecord trace = WrapperTrace("_put_Field", this);
    if (!entity_) return kNotAttached;
    return entity_->_put_Field(CBstr(FieldName), Value, AutomationObject(), Trusted != VARIANT_FALSE);
  }
  // Runs every check of the put and stores nothing; whether it passed is
  // not asked here (the failing check leaves its error information).
  HRESULT _VerifyPutField(BSTR FieldName, VARIANT Value) override {
    const CLogRecord trace = WrapperTrace("_VerifyPutField", this);
    if (!entity_) return kNotAttached;
    LONG ok = 0;
    entity_->_VerifyPutFieldWithErrorOnFail(CBstr(FieldName), Value, AutomationObject(), &ok);
    return S_OK;
  }
  HRESULT _VerifyPutFieldWithErrorOnFail(BSTR FieldName, VARIANT Value, LONG* pOk) override {
    const CLogRecord trace = WrapperTrace("_VerifyPutFieldWithErrorOnFail", this);
    if (!pOk) return E_POINTER;
    *pOk = 0;
    if (!entity_) return kNotAttached;
    return entity_->_VerifyPutFieldWithErrorOnFail(CBstr(FieldName), Value, AutomationObject(), pOk);
  }
  // pOriginal is in and out: it is left as the caller gave it.
  HRESULT _IsFieldModified(BSTR FieldName, VARIANT_BOOL* pModified, VARIANT* pOriginal) override {
    const CLogRecord trace = WrapperTrace("_IsFieldModified", this);
    if (!pModified) return E_POINTER;
    *pModified = VARIANT_FALSE;
    if (!entity_) return kNotAttached;
    return entity_->_IsFieldModified(CBstr(FieldName), pModified, pOriginal);
  }
  HRESULT _UndoField(BSTR FieldName) override {
    const CLogRecord trace = WrapperTrace("_UndoField", this);
    if (!entity_) return kNotAttached;
    return entity_->_UndoField(CBstr(FieldName));
  }
  HRESULT _SetNeighborhood_(VARIANT Vector, LONG Index) override {
    const CLogRecord trace = WrapperTrace("_SetNeighborhood_", this);
    if (!entity_) return kNotAttached;
    return entity_->_SetNeighborhood_(Vector, Index);
  }
  HRESULT _GetEntityOwner(IBaseField* pBaseField, BSTR* Owner) override {
    const CLogRecord trace = WrapperTrace("_GetEntityOwner", this);
    if (!Owner) return E_POINTER;
    *Owner = nullptr;
    if (!entity_) return kNotAttached;
    CBstr owner;
    const HRESULT hr = entity_->_GetEntityOwner(pBaseField, owner);
    if (SUCCEEDED(hr)) *Owner = owner.AllocSysString();
    return hr;
  }
  HRESULT _VerifyRemoveItem(IBaseField* pBaseField, BSTR TableName) override {
    const CLogRecord trace = WrapperTrace("_VerifyRemoveItem", this);
    if (!entity_) return kNotAttached;
    return entity_->_VerifyRemoveItem(pBaseField, CBstr(TableName));
  }

  // ---- _IBaseFieldPost ------------------------------------------------------
  HRESULT _BeforePost_(BSTR InRecord, BSTR* Record, IDispatch* Wrapper, LONG Flag) override {
    const CLogRecord trace = WrapperTrace("_BeforePost_", this);
    return post_steps::BeforePost(entity_.get(), InRecord, Record, Wrapper, Flag);
  }
  HRESULT BuildPostRecord(BSTR Records, BSTR* Appended) override {
    const CLogRecord trace = WrapperTrace("BuildPostRecord", this);
    return post_steps::BuildPostRecord(entity_.get(), Records, Appended);
  }
  HRESULT _DoPost_(BSTR Record, BSTR* Answer, LONG Flag) override {
    const CLogRecord trace = WrapperTrace("_DoPost_", this);
    return post_steps::DoPost(entity_.get(), Record, Answer, Flag);
  }
  HRESULT _AfterPost_(BSTR Answer, IDispatch* Wrapper, LONG Flag) override {
    const CLogRecord trace = WrapperTrace("_AfterPost_", this);
    return post_steps::AfterPost(entity_.get(), Answer, Wrapper, Flag);
  }

  // ---- _IBaseFieldInternal --------------------------------------------------
  // A wrapper serves one entity for its life: a second attach would change
  // the entity under calls already running on other threads, so it is
  // refused with E_UNEXPECTED. An entity of another class than E is
  // refused with E_INVALIDARG.
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override {
    const CRemApiLinkXPtr* link = nullptr;
    const std::shared_ptr<CQvBaseField>* entity = nullptr;
    const HRESULT hr = ReadAttachArguments(vLink, vEntity, link, entity);
    if (FAILED(hr)) return hr;
    if (entity_) return E_UNEXPECTED;
    std::shared_ptr<E> typed = std::dynamic_pointer_cast<E>(*entity);
    if (!typed) return E_INVALIDARG;
    link_ = *link;
    entity_ = std::move(typed);
    return S_OK;
  }

  // ---- _IBaseFieldInternal2 -------------------------------------------------
  HRESULT get_KeyString(BSTR* pVal) override {
    const CLogRecord trace = WrapperTrace("get_KeyString", this);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!entity_) return kNotAttached;
    *pVal = entity_->GetKeyText().AllocSysString();
    return S_OK;
  }
  HRESULT get_ObjectType(LONG* pVal) override {
    const CLogRecord trace = WrapperTrace("get_ObjectType", this);
    if (!pVal) return E_POINTER;
    *pVal = 0;
    if (!entity_) return kNotAttached;
    *pVal = entity_->TypeInfo().typeNumber;
    return S_OK;
  }

  // ---- ISupportErrorInfo ----------------------------------------------------
  // The faces whose failures carry error information; W lists its own when
  // its faces differ.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    static const IID* const kFaces[] = {&IidOf<I>(),       &IID_IBaseField3, &IID_IBaseField2,
                                        &IID_IBaseField,   &IID__IBaseField, &IID_IObjectLockingSupport};
    for (const IID* face : kFaces) {
      if (riid == *face) return S_OK;
    }
    if constexpr (std::is_base_of_v<IBaseFieldEx, I>) {
      if (riid == IidOf<IBaseFieldEx>()) return S_OK;
    }
    return S_FALSE;
  }

 protected:
  // For the wrappers that count every generic face as their own: the lock
  // faces and the base-field faces up to IBaseField4 besides the above.
  HRESULT AllGenericFacesSupportErrorInfo(REFIID riid) {
    if (riid == IidOf<IBaseField4>() || riid == IidOf<IObjectLockingSupport2>()) return S_OK;
    return CQvSimpleKeyField::InterfaceSupportsErrorInfo(riid);
  }

  CQvSimpleKeyField() : XMultiDualImpl(&MultiDualClassNames<W>()) {
    this->RegisterDualFace(static_cast<IDispatchImpl<I>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
    this->RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
  }
  // For a class whose late-bound clients know its faces at other positions
  // than the four first: it registers every face itself, these four
  // included, in its own order.
  struct FacesInOwnOrder {};
  explicit CQvSimpleKeyField(FacesInOwnOrder) : XMultiDualImpl(&MultiDualClassNames<W>()) {}
  ~CQvSimpleKeyField() = default;

 private:
  CRemApiLinkXPtr link_;
  std::shared_ptr<E> entity_;
};
