#pragma once
// CBaseFieldObject: the automation object of an entity, as late-bound
// clients reach it (IBaseField, IBaseField2; IMailableEntity as a face of
// its own, whose names its default IDispatch answers too) and as the
// framework asks it
// for its overrides and workflow puts (_IBaseField). Every member hands on
// to the inner entity it shares with the factory, naming itself as the item
// of the connection's item events. Entity classes build on it.
#include <memory>

#include "client/framework/entity_object/qv_base_field.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

// The object's default IDispatch: IBaseField2's names with the ids they
// always had, then the mail face's names. A mail id carries the mail
// face's place (1) in its high 16 bits, as on the objects with several
// dual faces, so that it never meets an id of IBaseField2 (Mail's own 1 is
// IsLocked there) and Invoke can hand it back to the mail face. The
// multi-face dispatch itself builds on this library and cannot serve here.
class CBaseFieldDispatch : public IDispatchImpl<IBaseField2> {
 public:
  static constexpr DISPID kMailFaceIds = 0x10000;

  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

 protected:
  ~CBaseFieldDispatch() = default;
  virtual IDispatch* MailFace() = 0;
};

class CBaseFieldObject : public CComObjectRootEx<CComMultiThreadModel>,
                         public CBaseFieldDispatch,
                         public IDispatchImpl<IMailableEntity>,
                         public _IBaseField,
                         public _IBaseFieldPost,
                         public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CBaseFieldObject)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE_AS(IBaseField, IBaseField2)
    QV_INTERFACE_AS(IObjectLockingSupport, IBaseField2)
    QV_INTERFACE_AS(IDispatch, IBaseField2)
    QV_INTERFACE(IMailableEntity)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE(_IBaseFieldPost)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new automation object over the entity, handed out as IDispatch.
  static HRESULT Create(std::shared_ptr<CQvBaseField> entity, IDispatch** object);

  // IObjectLockingSupport
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  // IBaseField
  HRESULT get_Field(BSTR fieldName, VARIANT* value) override;
  HRESULT put_Field(BSTR fieldName, VARIANT value) override;
  HRESULT get_ID(VARIANT* id) override;
  HRESULT get_AutoPost(VARIANT_BOOL* autoPost) override;
  HRESULT put_AutoPost(VARIANT_BOOL autoPost) override;
  HRESULT Post() override;
  HRESULT Refresh() override;
  HRESULT Undo() override;
  HRESULT get_Modified(VARIANT_BOOL* modified) override;
  HRESULT get_Virtual(VARIANT_BOOL* isVirtual) override;
  // IBaseField2
  HRESULT get_AutoUnlock(VARIANT_BOOL* autoUnlock) override;
  HRESULT put_AutoUnlock(VARIANT_BOOL autoUnlock) override;
  // IMailableEntity
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;
  HRESULT MailEx(BSTR SendTo, BSTR SendCc, BSTR SendBcc, LONG Option, BSTR Subject, LONG Priority,
                 BSTR Comment) override;
  // _IBaseField
  HRESULT _GetRequired_(BSTR FieldName, VARIANT_BOOL* pRequired) override;
  HRESULT _GetRoot_(BSTR FieldName, IDispatch** pRoot) override;
  HRESULT _SetRequired_(BSTR FieldName, VARIANT_BOOL Required) override;
  HRESULT _RestoreRequired_(BSTR FieldName) override;
  HRESULT _SetRoot_(BSTR FieldName, IDispatch* Root) override;
  HRESULT _RestoreRoot_(BSTR FieldName) override;
  HRESULT _put_Field(BSTR FieldName, VARIANT Value, VARIANT_BOOL Trusted) override;
  HRESULT _VerifyPutField(BSTR FieldName, VARIANT Value) override;
  HRESULT _VerifyPutFieldWithErrorOnFail(BSTR FieldName, VARIANT Value, LONG* pOk) override;
  HRESULT _IsFieldModified(BSTR FieldName, VARIANT_BOOL* pModified, VARIANT* pOriginal) override;
  HRESULT _UndoField(BSTR FieldName) override;
  // _IBaseFieldPost
  HRESULT _BeforePost_(BSTR InRecord, BSTR* Record, IDispatch* Wrapper, LONG Flag) override;
  HRESULT BuildPostRecord(BSTR Records, BSTR* Appended) override;
  HRESULT _DoPost_(BSTR Record, BSTR* Answer, LONG Flag) override;
  HRESULT _AfterPost_(BSTR Answer, IDispatch* Wrapper, LONG Flag) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  const std::shared_ptr<CQvBaseField>& Entity() const { return entity_; }

 private:
  IDispatch* Self() { return static_cast<IBaseField2*>(this); }
  IDispatch* MailFace() override { return static_cast<IMailableEntity*>(this); }

  // Set once by Create, before the object is handed out.
  std::shared_ptr<CQvBaseField> entity_;
};
