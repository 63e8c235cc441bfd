#pragma once
// CRTParam: a runtime parameter of a business-process test, the older face
// (IRTParam, fields named RTP_*) of one of the test's own parameters. It
// keeps no values: every read and write goes to the wrapped parameter,
// under the TP_* column the RTP_* name stands for. Every successful write
// is followed by the object's own Post, which does nothing while the
// parameter is still virtual: a parameter added since the test's Load
// stays in the client until the test's Save, a stored one reaches the
// server at once.
//
// Late-bound names are looked up in IRTParam, IBaseField2, IBaseField3,
// IBaseField4, IParameterGroupMember, in that order (so "Post" by name is
// IRTParam's, without UndoOnFailure).
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/idl/business_process.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/com/marshal.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace bp_tests {

// The test-parameter column an RTP_* field name stands for (any case);
// any other name unchanged.
CBstr MapRTParamFieldName(const CBstr& name);

class CRTParam : public XMultiDualImpl,
                 public CComObjectRootEx<CComMultiThreadModel>,
                 public IDispatchImpl<IRTParam>,
                 public IDispatchImpl<IBaseField2>,
                 public IDispatchImpl<IBaseField3>,
                 public IDispatchImpl<IBaseField4>,
                 public IDispatchImpl<IParameterGroupMember>,
                 public _IBaseField,
                 public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CRTParam)
    QV_INTERFACE(IRTParam)
    QV_INTERFACE_AS(IBaseParam, IRTParam)
    QV_INTERFACE_AS(IBaseField, IRTParam)
    QV_INTERFACE_AS(IObjectLockingSupport, IRTParam)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE(IParameterGroupMember)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AGGREGATE(IMarshal, marshaler_)
  QV_INTERFACE_MAP_END()

  CRTParam();
  // The object may be handed between threads as it is.
  HRESULT FinalConstruct();

  // Binds the object to a test parameter (any of its faces offering
  // ITestParameter's IBaseField); once, before it is handed out.
  HRESULT Attach(const CRemApiLinkXPtr& link, IDispatch* parameter);

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- IObjectLockingSupport / IBaseField ------------------------------------
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  // RTP_VALUE_TYPE reads "String" without asking the parameter.
  HRESULT get_Field(BSTR fieldName, VARIANT* value) override;
  HRESULT put_Field(BSTR fieldName, VARIANT value) override;
  HRESULT get_ID(VARIANT* id) override;
  HRESULT get_AutoPost(VARIANT_BOOL* autoPost) override;
  HRESULT put_AutoPost(VARIANT_BOOL autoPost) override;
  // Nothing for a parameter that is still virtual.
  HRESULT Post() override;
  HRESULT Refresh() override;
  HRESULT Undo() override;
  HRESULT get_Modified(VARIANT_BOOL* modified) override;
  HRESULT get_Virtual(VARIANT_BOOL* isVirtual) override;
  // ---- IBaseParam -------------------------------------------------------------
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Value(BSTR* pVal) override;
  HRESULT put_Value(BSTR newVal) override;
  HRESULT get_Desc(BSTR* pVal) override;
  HRESULT put_Desc(BSTR newVal) override;
  // Always "String"; a put is ignored.
  HRESULT get_ValueType(BSTR* pVal) override;
  HRESULT put_ValueType(BSTR) override { return S_OK; }
  HRESULT get_Order(LONG* pVal) override;
  HRESULT put_Order(LONG newVal) override;
  // ---- IBaseField2 / IBaseField3 / IBaseField4 ----------------------------------
  HRESULT get_AutoUnlock(VARIANT_BOOL* autoUnlock) override;
  HRESULT put_AutoUnlock(VARIANT_BOOL autoUnlock) override;
  HRESULT get_FieldMultiValue(BSTR FieldName, IMultiValue** pVal) override;
  HRESULT put_FieldMultiValue(BSTR FieldName, IMultiValue* newVal) override;
  HRESULT Post(VARIANT_BOOL UndoOnFailure) override;
  HRESULT GetLockParams(BSTR* UserName, BSTR* MachineName) override;
  HRESULT get_TypeName(BSTR* pVal) override;
  // ---- IParameterGroupMember ---------------------------------------------------
  HRESULT get_IsSubGroup(VARIANT_BOOL* pVal) override;
  // ---- _IBaseField: the parameter's own, names mapped for _put_Field ------------
  HRESULT _GetRequired_(BSTR FieldName, VARIANT_BOOL* pRequired) override;
  HRESULT _GetRoot_(BSTR FieldName, IDispatch** pRoot) override;
  HRESULT _SetRequired_(BSTR FieldName, VARIANT_BOOL Required) override;
  HRESULT _RestoreRequired_(BSTR FieldName) override;
  HRESULT _SetRoot_(BSTR FieldName, IDispatch* Root) override;
  HRESULT _RestoreRoot_(BSTR FieldName) override;
  // RTP_VALUE_TYPE is ignored.
  HRESULT _put_Field(BSTR FieldName, VARIANT Value, VARIANT_BOOL Trusted) override;
  HRESULT _VerifyPutField(BSTR FieldName, VARIANT Value) override;
  HRESULT _VerifyPutFieldWithErrorOnFail(BSTR FieldName, VARIANT Value, LONG* pOk) override;
  HRESULT _IsFieldModified(BSTR FieldName, VARIANT_BOOL* pModified, VARIANT* pOriginal) override;
  HRESULT _UndoField(BSTR FieldName) override;
  HRESULT _SetNeighborhood_(VARIANT Vector, LONG Index) override;
  HRESULT _GetEntityOwner(IBaseField* pBaseField, BSTR* Owner) override;
  HRESULT _VerifyRemoveItem(IBaseField* pBaseField, BSTR TableName) override;

  // The wrapped parameter; null while unbound.
  IBaseField* Wrapped() const { return param_.get(); }

 private:
  HRESULT ReadText(const char16_t* column, BSTR* out, bool emptyIsFalse);
  HRESULT WriteAndPost(const CBstr& column, const VARIANT& value);
  HRESULT InternalFaces(CComPtr<_IBaseField>& faces);
  template <class I>
  HRESULT Face(REFIID iid, CComPtr<I>& face);

  // Set once by Attach before the object is handed out.
  CRemApiLinkXPtr link_;
  CComPtr<IBaseField> param_;
  CComPtr<IUnknown> marshaler_;
};

// A new runtime parameter over a test parameter.
HRESULT MakeRTParam(const CRemApiLinkXPtr& link, IDispatch* parameter, IRTParam** made);

}  // namespace bp_tests
