#pragma once
// CCustomizationField: the definition of one field (a column of a table)
// as the customization holds it: label, data type, size, edit style, list
// binding, flags and the group masks that decide who may change the field,
// who sees it in a new defect and who sees it at all. Every change sets
// Updated, and the commit sends the row (field_row.h) of every updated
// field. A design-step field and the run-step field of the same column
// suffix are kept equal: the setters of the flag, text and variant
// families and most rule setters pass their value on to that twin.
//
// Thread safety: the state sits behind a leaf lock that is never held
// while another field, the collection or the customization is called.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/fields/field_context.h"
#include "client/entities/customization/fields/field_state.h"
#include "client/idl/customization_fields.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CCustomizationField : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CCustomizationField, &CLSID_CustomizationField>,
                            public ISupportErrorInfoImpl<&IID_ICustomizationField>,
                            public IDispatchImpl<ICustomizationField7>,
                            public ICustomizationByCodeField,
                            public ICustomizationFieldInternal {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationField)
    QV_INTERFACE(ICustomizationField7)
    QV_INTERFACE_AS(ICustomizationField6, ICustomizationField7)
    QV_INTERFACE_AS(ICustomizationField5, ICustomizationField7)
    QV_INTERFACE_AS(ICustomizationField4, ICustomizationField7)
    QV_INTERFACE_AS(ICustomizationField3, ICustomizationField7)
    QV_INTERFACE_AS(ICustomizationField2, ICustomizationField7)
    QV_INTERFACE_AS(ICustomizationField, ICustomizationField7)
    QV_INTERFACE_AS(IDispatch, ICustomizationField7)
    QV_INTERFACE(ICustomizationByCodeField)
    QV_INTERFACE(ICustomizationFieldInternal)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // One IUnknown for every face; CComObject supplies it.
  HRESULT QueryInterface(REFIID iid, void** ppv) override = 0;
  ULONG AddRef() override = 0;
  ULONG Release() override = 0;

  using Context = std::shared_ptr<qv::customization::IFieldContext>;
  using State = qv::customization::FieldState;

  // A field with the values every field starts with (field_state.h) and
  // the given table, column, label and NewCreated.
  static HRESULT Create(const Context& context, const CBstr& table, const CBstr& column, const CBstr& label,
                        bool newCreated, CComPtr<CCustomizationField>& field);

  // The state as it is now; Replace sets it whole (a loaded row, a new
  // user or transient field), without Updated or twin.
  qv::customization::FieldState Snapshot() const;
  void Replace(const qv::customization::FieldState& state);
  CBstr Table() const;
  CBstr Column() const;
  bool IsUpdated() const;

  // The visible-in-new-defect mask; a stored "0" first becomes the mask of
  // every user group of the project (Updated untouched).
  HRESULT GetVisibleInNewBugText(CBstr& mask);
  // The 43 texts of the field row, in the order of the row's columns.
  // The commit sends the visible-in-new-defect mask expanded; the field
  // metadata, which never reads it, takes the stored text, so that its
  // rows need no user groups.
  enum class NewBugMask { kExpanded, kStored };
  HRESULT RowValues(std::vector<CBstr>& values, NewBugMask newBugMask = NewBugMask::kExpanded);
  // The data type code (tagQvAPI_DATATYPES).
  HRESULT TypeCode(LONG* code);

  // ---- ICustomizationField
  HRESULT get_UserLabel(BSTR* pVal) override;
  HRESULT put_UserLabel(BSTR newVal) override;
  HRESULT get_TableName(BSTR* pVal) override;
  HRESULT get_EditStyle(BSTR* pVal) override;
  HRESULT put_EditStyle(BSTR newVal) override;
  HRESULT get_IsSystem(VARIANT_BOOL* pVal) override;
  HRESULT put_IsSystem(VARIANT_BOOL newVal) override;
  HRESULT get_IsCanFilter(VARIANT_BOOL* pVal) override;
  HRESULT put_IsCanFilter(VARIANT_BOOL newVal) override;
  HRESULT get_IsKey(VARIANT_BOOL* pVal) override;
  HRESULT put_IsKey(VARIANT_BOOL newVal) override;
  HRESULT get_KeyOrder(LONG* pVal) override;
  HRESULT put_KeyOrder(LONG newVal) override;
  HRESULT get_IsActive(VARIANT_BOOL* pVal) override;
  HRESULT put_IsActive(VARIANT_BOOL newVal) override;
  HRESULT get_IsEdit(VARIANT_BOOL* pVal) override;
  HRESULT put_IsEdit(VARIANT_BOOL newVal) override;
  HRESULT get_IsHistory(VARIANT_BOOL* pVal) override;
  HRESULT put_IsHistory(VARIANT_BOOL newVal) override;
  HRESULT get_IsMail(VARIANT_BOOL* pVal) override;
  HRESULT put_IsMail(VARIANT_BOOL newVal) override;
  HRESULT get_IsVerify(VARIANT_BOOL* pVal) override;
  HRESULT put_IsVerify(VARIANT_BOOL newVal) override;
  HRESULT get_IsByCode(VARIANT_BOOL* pVal) override;
  HRESULT put_IsByCode(VARIANT_BOOL newVal) override;
  HRESULT get_IsRequired(VARIANT_BOOL* pVal) override;
  HRESULT put_IsRequired(VARIANT_BOOL newVal) override;
  HRESULT get_UserColumnType(BSTR* pVal) override;
  HRESULT put_UserColumnType(BSTR newVal) override;
  HRESULT get_IsKeepValue(VARIANT_BOOL* pVal) override;
  HRESULT put_IsKeepValue(VARIANT_BOOL newVal) override;
  HRESULT get_IsCustomizable(VARIANT_BOOL* pVal) override;
  HRESULT put_IsCustomizable(VARIANT_BOOL newVal) override;
  HRESULT get_FieldSize(LONG* pVal) override;
  HRESULT put_FieldSize(LONG newVal) override;
  HRESULT get_ColumnName(BSTR* pVal) override;
  HRESULT get_ColumnType(BSTR* pVal) override;
  HRESULT put_ColumnType(BSTR newVal) override;
  HRESULT get_EditMask(BSTR* pVal) override;
  HRESULT put_EditMask(BSTR newVal) override;
  HRESULT get_List(IDispatch** pVal) override;
  HRESULT put_List(IDispatch* newVal) override;
  HRESULT get_RootId(VARIANT* pVal) override;
  HRESULT put_RootId(VARIANT newVal) override;
  HRESULT get_Type(LONG* pVal) override;
  HRESULT put_Type(LONG newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  HRESULT get_GrantModifyMask(LONG* pVal) override;
  HRESULT put_GrantModifyMask(LONG newVal) override;
  HRESULT get_OwnerSensibleMask(LONG* pVal) override;
  HRESULT put_OwnerSensibleMask(LONG newVal) override;
  HRESULT get_IsVisibleInNewBug(LONG* pVal) override;
  HRESULT put_IsVisibleInNewBug(LONG newVal) override;
  HRESULT get_IsTransitionLogic(VARIANT_BOOL* pVal) override;
  HRESULT put_IsTransitionLogic(VARIANT_BOOL newVal) override;
  HRESULT get_DefaultValue(BSTR* pVal) override;
  HRESULT put_DefaultValue(BSTR newVal) override;
  HRESULT get_IsToSum(VARIANT_BOOL* pVal) override;
  HRESULT put_IsToSum(VARIANT_BOOL newVal) override;
  HRESULT get_VisibleForGroups(LONG* pVal) override;
  HRESULT put_VisibleForGroups(LONG newVal) override;
  HRESULT get_VersionControl(VARIANT_BOOL* pVal) override;
  HRESULT put_VersionControl(VARIANT_BOOL newVal) override;
  HRESULT get_NewCreated(VARIANT_BOOL* pVal) override;
  HRESULT put_NewCreated(VARIANT_BOOL newVal) override;

  // ---- ICustomizationField2
  HRESULT get_GrantModifyForGroup(VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_GrantModifyForGroup(VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_AuthorizedModifyForGroups(IList** pVal) override;
  HRESULT get_OwnerSensibleForGroup(VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_OwnerSensibleForGroup(VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_AuthorizedOwnerSensibleForGroups(IList** pVal) override;
  HRESULT get_VisibleInNewBugForGroup(VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_VisibleInNewBugForGroup(VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_AuthorizedVisibleInNewBugForGroups(IList** pVal) override;
  HRESULT get_VisibleForGroup(VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_VisibleForGroup(VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_AuthorizedVisibleForGroups(IList** pVal) override;
  HRESULT get_IsCanGroup(VARIANT_BOOL* pVal) override;
  HRESULT put_IsCanGroup(VARIANT_BOOL newVal) override;
  HRESULT get_AuditUpdate(VARIANT_BOOL* pVal) override;
  HRESULT put_AuditUpdate(VARIANT_BOOL newVal) override;
  HRESULT get_IsSearchable(VARIANT_BOOL* pVal) override;
  HRESULT put_IsSearchable(VARIANT_BOOL newVal) override;
  HRESULT get_CanMakeSearchable(VARIANT_BOOL* pVal) override;
  HRESULT get_IsVirtual(VARIANT_BOOL* pVal) override;
  HRESULT get_IsMultiValue(VARIANT_BOOL* pVal) override;
  HRESULT put_IsMultiValue(VARIANT_BOOL newVal) override;
  HRESULT get_CanMakeMultiValue(VARIANT_BOOL* pVal) override;

  // ---- ICustomizationField3 .. 7
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_IsCrossSubtype(VARIANT_BOOL* pVal) override;
  HRESULT get_IsSupportsHistory(VARIANT_BOOL* pVal) override;
  HRESULT get_IsSupportsRequired(VARIANT_BOOL* pVal) override;
  HRESULT GetReferenceTable(BSTR* pVal) override;
  HRESULT get_IsTransient(VARIANT_BOOL* pVal) override;
  HRESULT get_OutputSanitizationType(BSTR* pVal) override;
  HRESULT put_OutputSanitizationType(BSTR newVal) override;
  HRESULT get_IsSupportDataHiding(VARIANT_BOOL* pVal) override;

  // ---- ICustomizationByCodeField
  HRESULT get_ReferenceTable(BSTR* pVal) override;
  HRESULT put_ReferenceTable(BSTR newVal) override;
  HRESULT get_ReferenceNameColumn(BSTR* pVal) override;
  HRESULT put_ReferenceNameColumn(BSTR newVal) override;

  // ---- ICustomizationFieldInternal
  HRESULT get_GrantModifyText(BSTR* pVal) override;
  HRESULT put_GrantModifyText(BSTR newVal) override;
  HRESULT get_OwnerSensibleText(BSTR* pVal) override;
  HRESULT put_OwnerSensibleText(BSTR newVal) override;
  HRESULT get_VisibleForGroupsText(BSTR* pVal) override;
  HRESULT put_VisibleForGroupsText(BSTR newVal) override;
  HRESULT get_VisibleInNewBugText(BSTR* pVal) override;
  HRESULT put_VisibleInNewBugText(BSTR newVal) override;
  HRESULT put_IsSupportsRequired(VARIANT_BOOL newVal) override;
  HRESULT put_IsSupportsHistory(VARIANT_BOOL newVal) override;

 private:

  using FlagMember = VARIANT_BOOL State::*;
  using TextMember = CBstr State::*;
  using MaskMember = CBstr State::*;

  HRESULT Fail(LONG code, UINT messageId) const;
  HRESULT FailText(LONG code, const char16_t* text) const;
  HRESULT FailCaught() const;

  template <class T>
  HRESULT Read(T State::*member, T* out) const;
  HRESULT ReadText(TextMember member, BSTR* out) const;

  // The flag, text and variant families: compare, store, set Updated,
  // reach the collection, pass on to the twin. setUpdatedFirst false:
  // Updated only once the customization was reached (the edit mask).
  HRESULT PutFlag(FlagMember member, VARIANT_BOOL value, HRESULT (CCustomizationField::*put)(VARIANT_BOOL));
  HRESULT PutText(TextMember member, const CBstr& value, HRESULT (CCustomizationField::*put)(BSTR), bool setUpdatedFirst);
  HRESULT PutPlainFlag(FlagMember member, VARIANT_BOOL value);
  HRESULT PutMaskLong(MaskMember member, LONG value, bool replace);
  HRESULT PutMaskText(MaskMember member, BSTR value);
  HRESULT GetForGroup(MaskMember member, const VARIANT& group, VARIANT_BOOL* value);
  HRESULT PutForGroup(MaskMember member, const VARIANT& group, VARIANT_BOOL value);
  HRESULT GroupsOf(MaskMember member, IList** groups);
  // The mask as its readers see it (visible-in-new-defect expanded).
  HRESULT MaskOf(MaskMember member, CBstr& mask);
  void StoreMask(MaskMember member, const CBstr& mask);

 public:
  // The twin: the collection's field of the other step table with the
  // same column suffix; null when there is none. Failing to reach the
  // customization or its fields is returned.
  HRESULT FindStepTwin(CComPtr<CCustomizationField>& twin);
  // Calls `put` on the twin unless this field is already passing a value
  // on further up the same call chain (a value never equal to itself
  // would otherwise bounce between the two without end).
  using TwinCall = std::function<HRESULT(CCustomizationField& twin)>;
  HRESULT PassToTwin(const TwinCall& put);
  // Reaches the customization and its fields (their errors returned),
  // then passes on to the twin.
  HRESULT ReachAndPassToTwin(const TwinCall& put);

  const Context& FieldContext() const { return context_; }
  void SetUpdated() { Set(&State::updated, VARIANT_TRUE); }
  template <class T>
  void Set(T State::*member, const T& value) {
    const std::lock_guard guard(lock_);
    state_.*member = value;
  }
  template <class T>
  T Get(T State::*member) const {
    const std::lock_guard guard(lock_);
    return state_.*member;
  }

 private:

  Context context_;
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "customization field"};
  State state_;
  // The list object last given to the put of List.
  CComPtr<IDispatch> keptList_;
};
