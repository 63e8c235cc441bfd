#pragma once
// CFieldProperty: the automation view of one column's field metadata.
// Every property reads the metadata when it is asked, so it answers what
// the metadata holds at that moment; a few combine it with the current
// user's groups or the column's name prefix.
#include <atomic>
#include <memory>
#include <mutex>

#include "client/core/text/cbstr.h"
#include "client/idl/fields.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CLogRecord;
class CSystemFields;

class CFieldProperty : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CFieldProperty, &CLSID_FieldProperty>,
                       public IDispatchImpl<IFieldProperty7>,
                       public _IFieldPropertyInt_,
                       public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CFieldProperty)
    QV_INTERFACE_AS(IFieldProperty, IFieldProperty7)
    QV_INTERFACE_AS(IFieldProperty2, IFieldProperty7)
    QV_INTERFACE_AS(IFieldProperty3, IFieldProperty7)
    QV_INTERFACE_AS(IFieldProperty4, IFieldProperty7)
    QV_INTERFACE_AS(IFieldProperty5, IFieldProperty7)
    QV_INTERFACE_AS(IFieldProperty6, IFieldProperty7)
    QV_INTERFACE(IFieldProperty7)
    QV_INTERFACE(_IFieldPropertyInt_)
    QV_INTERFACE_AS(IDispatch, IFieldProperty7)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new object for a column (blanks at both ends dropped) of the
  // metadata; crossTable: the field list it belongs to mixes the columns
  // of several tables.
  static HRESULT Create(const CBstr& column, std::weak_ptr<CSystemFields> metadata, bool crossTable,
                        IFieldProperty7** property);
  void Initialize(const CBstr& column, std::weak_ptr<CSystemFields> metadata, bool crossTable);

  HRESULT get_UserLabel(BSTR* pVal) override;
  HRESULT get_DBTableName(BSTR* pVal) override;
  HRESULT get_DBColumnName(BSTR* pVal) override;
  HRESULT get_DBColumnType(BSTR* pVal) override;
  HRESULT get_EditStyle(BSTR* pVal) override;
  HRESULT get_EditMask(BSTR* pVal) override;
  HRESULT get_IsSystem(VARIANT_BOOL* pVal) override;
  HRESULT get_IsCanFilter(VARIANT_BOOL* pVal) override;
  HRESULT get_IsKey(VARIANT_BOOL* pVal) override;
  HRESULT get_KeyOrder(LONG* pVal) override;
  HRESULT get_IsEdit(VARIANT_BOOL* pVal) override;
  HRESULT get_IsActive(VARIANT_BOOL* pVal) override;
  HRESULT get_IsHistory(VARIANT_BOOL* pVal) override;
  HRESULT get_IsMail(VARIANT_BOOL* pVal) override;
  HRESULT get_IsVerify(VARIANT_BOOL* pVal) override;
  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT get_IsByCode(VARIANT_BOOL* pVal) override;
  HRESULT get_IsRequired(VARIANT_BOOL* pVal) override;
  HRESULT get_UserColumnType(BSTR* pVal) override;
  HRESULT get_IsKeepValue(VARIANT_BOOL* pVal) override;
  HRESULT get_IsCustomizable(VARIANT_BOOL* pVal) override;
  HRESULT get_FieldSize(LONG* pVal) override;
  HRESULT get_IsVisibleInNewBug(VARIANT_BOOL* pVal) override;
  HRESULT get_ReadOnly(VARIANT_BOOL* pVal) override;
  HRESULT get_IsToSum(VARIANT_BOOL* pVal) override;
  HRESULT get_IsModify(VARIANT_BOOL* pVal) override;
  HRESULT get_IsVersionControl(VARIANT_BOOL* pVal) override;
  HRESULT get_IsVisible(VARIANT_BOOL* pVal) override;
  HRESULT get_IsCanGroup(VARIANT_BOOL* pVal) override;
  HRESULT get_IsSearchable(VARIANT_BOOL* pVal) override;
  HRESULT get_IsMultiValue(VARIANT_BOOL* pVal) override;
  HRESULT GetRequiredByType(VARIANT_BOOL* pVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_ReferencedTable(BSTR* pVal) override;
  HRESULT get_ReferencedIdColumn(BSTR* pVal) override;
  HRESULT get_ReferencedNameColumn(BSTR* pVal) override;
  HRESULT get_IsCrossSubtype(VARIANT_BOOL* pVal) override;
  HRESULT get_IsSupportsHistory(VARIANT_BOOL* pVal) override;
  HRESULT get_IsSupportsRequired(VARIANT_BOOL* pVal) override;
  HRESULT get_IsVirtual(VARIANT_BOOL* pVal) override;
  HRESULT get_IsTransient(VARIANT_BOOL* pVal) override;

  // -1 makes the field required for the entity type applied, any other
  // value not required.
  HRESULT SetRequiredByType(VARIANT_BOOL required) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // The trace record every member opens.
  CLogRecord Trace(const char* member) const;
  // Null once the store has dropped the metadata.
  std::shared_ptr<CSystemFields> Metadata() const;
  CBstr Column() const;
  // The property text; empty without metadata.
  CBstr Read(const char16_t* property) const;
  HRESULT Text(const char16_t* property, BSTR* value) const;
  HRESULT Flag(const char16_t* property, VARIANT_BOOL* value) const;
  HRESULT Number(const char16_t* property, LONG* value) const;
  // Whether a group mask of the field shares a group with the user's.
  bool SharesUserGroup(const char16_t* property) const;
  bool IsVisible() const;
  bool IsRequired() const;
  // A member whose flag is what answer() tells, traced as the member.
  template <class Answer>
  HRESULT TracedFlag(const char* member, VARIANT_BOOL* value, Answer answer) const;

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "field property"};  // column_, metadata_, crossTable_ while set
  CBstr column_;
  // Weak: the metadata caches field lists whose fields hold property
  // objects. Once the store has dropped the metadata, it reads as missing.
  std::weak_ptr<CSystemFields> metadata_;
  bool crossTable_ = false;
  std::atomic<int> requiredByType_{0};  // 0 none, 1 required, 2 not required
};
