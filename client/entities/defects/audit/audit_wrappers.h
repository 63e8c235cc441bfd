/*
 * Maps automation properties to audit columns by name. The column getters go through
 * GetTextProperty or GetNumberProperty, while the property factory and the old and new values are
 * left to the inner entity. CreateItemCOMWrapper in the factories picks the class that fits the
 * entity. The columns named here are also in the lists that FillQvFields goes through, so the two
 * places should be kept in step.
 */
#pragma once
// The automation objects of the audit trail over their entities:
// CAuditRecord (IAuditRecord) and CAuditProperty (IAuditProperty). Each
// member traces itself and reads its column through the entity's field
// access; the generic field members are the wrapper template's.
#include "client/entities/defects/audit/audit_entities.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/audit.h"

// The template takes the address of this constant as an argument. Being inline, it has one address
// in the whole program, so the wrapper is the same type in each source file that includes it.
inline constexpr CLSID kAuditRecordClsid = EntityClasses::AuditRecord.clsid;
inline constexpr CLSID kAuditPropertyClsid = EntityClasses::AuditProperty.clsid;

// Besides serving scripts, this interface is where UpdateAuditRecord reads the action id and the
// old values it sends along with a change.
class CAuditRecord
    : public CQvSimpleKeyField<CAuditRecord, qv::audit::CQvBaseAuditRecord, IAuditRecord, &kAuditRecordClsid> {
  using Base = CQvSimpleKeyField<CAuditRecord, qv::audit::CQvBaseAuditRecord, IAuditRecord, &kAuditRecordClsid>;

 public:
  // IBaseField, IDispatch and the locking interfaces are reached through a named base, which
  // settles the path where several bases could supply them. An interface not listed here is passed
  // on to Base.
  QV_INTERFACE_MAP_BEGIN(CAuditRecord)
    QV_INTERFACE(IAuditRecord)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(IBaseField, IAuditRecord)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IAuditRecord)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_AuditPropertyFactory(IDispatch** pVal) override;
  HRESULT get_Action(BSTR* pVal) override { return GetTextProperty("get_Action", CBstr(u"AU_ACTION"), pVal); }
  HRESULT get_EntityType(BSTR* pVal) override {
    return GetTextProperty("get_EntityType", CBstr(u"AU_ENTITY_TYPE"), pVal);
  }
  // Handed out as text, like the entity id of the data object, so UpdateAuditRecord can send old
  // and new values in the same form.
  HRESULT get_EntityID(BSTR* pVal) override { return GetTextProperty("get_EntityID", CBstr(u"AU_ENTITY_ID"), pVal); }
  HRESULT get_UserName(BSTR* pVal) override { return GetTextProperty("get_UserName", CBstr(u"AU_USER"), pVal); }
  HRESULT get_SessionID(LONG* pVal) override {
    return GetNumberProperty("get_SessionID", CBstr(u"AU_SESSION_ID"), pVal);
  }
  HRESULT get_Time(BSTR* pVal) override { return GetTextProperty("get_Time", CBstr(u"AU_TIME"), pVal); }
  // The context id is the AU_FATHER_ID column, which AddAuditRecord sends as -1.
  HRESULT get_ContextID(LONG* pVal) override {
    return GetNumberProperty("get_ContextID", CBstr(u"AU_FATHER_ID"), pVal);
  }
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"AU_DESCRIPTION"), pVal);
  }
  HRESULT get_ActionID(LONG* pVal) override { return GetNumberProperty("get_ActionID", CBstr(u"AU_ACTION_ID"), pVal); }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
};

// One changed field, with its action's columns beside its own, so a reader need not fetch the
// record to learn who acted and when.
class CAuditProperty
    : public CQvSimpleKeyField<CAuditProperty, qv::audit::CQvBaseAuditProperty, IAuditProperty, &kAuditPropertyClsid> {
  using Base = CQvSimpleKeyField<CAuditProperty, qv::audit::CQvBaseAuditProperty, IAuditProperty, &kAuditPropertyClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CAuditProperty)
    QV_INTERFACE(IAuditProperty)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(IBaseField, IAuditProperty)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IAuditProperty)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT get_TableName(BSTR* pVal) override {
    return GetTextProperty("get_TableName", CBstr(u"AP_TABLE_NAME"), pVal);
  }
  HRESULT get_FieldName(BSTR* pVal) override {
    return GetTextProperty("get_FieldName", CBstr(u"AP_FIELD_NAME"), pVal);
  }
  HRESULT get_PropertyName(BSTR* pVal) override {
    return GetTextProperty("get_PropertyName", CBstr(u"AP_PROPERTY_NAME"), pVal);
  }
  // The flag picks the column set in ResolveValue: false reads the AP_OLD_ columns, true the
  // AP_NEW_ ones.
  HRESULT get_OldValue(VARIANT* pVal) override { return ValueOf("get_OldValue", false, pVal); }
  HRESULT get_NewValue(VARIANT* pVal) override { return ValueOf("get_NewValue", true, pVal); }
  // Reads AP_ACTION_ID, the column AddOwnerContext narrows on, where the record's getter of the
  // same name reads AU_ACTION_ID.
  HRESULT get_ActionID(LONG* pVal) override { return GetNumberProperty("get_ActionID", CBstr(u"AP_ACTION_ID"), pVal); }
  HRESULT get_Action(BSTR* pVal) override { return GetTextProperty("get_Action", CBstr(u"AU_ACTION"), pVal); }
  HRESULT get_UserName(BSTR* pVal) override { return GetTextProperty("get_UserName", CBstr(u"AU_USER"), pVal); }
  HRESULT get_SessionID(LONG* pVal) override {
    return GetNumberProperty("get_SessionID", CBstr(u"AU_SESSION_ID"), pVal);
  }
  HRESULT get_Time(BSTR* pVal) override { return GetTextProperty("get_Time", CBstr(u"AU_TIME"), pVal); }
  HRESULT get_EntityType(BSTR* pVal) override {
    return GetTextProperty("get_EntityType", CBstr(u"AU_ENTITY_TYPE"), pVal);
  }
  HRESULT get_EntityID(BSTR* pVal) override { return GetTextProperty("get_EntityID", CBstr(u"AU_ENTITY_ID"), pVal); }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // Takes the calling member's name so that the trace shows which of the two getters was used.
  HRESULT ValueOf(const char* member, bool newValue, VARIANT* value);
};
