#pragma once
// CCustomizationFields: the Fields section of a project's customization.
// It keeps every field object by table and column (both without regard to
// case; enumerations go in that order, lookups go through a hash of the
// two), answers lookups, keeps the code/value pairs of by-code reference
// tables, tells whether any field changed and builds the Fields part of
// the commit. User-defined and transient fields are added here too
// (user_fields.cpp, transient_fields.cpp).
//
// The code/value pairs come from the server ("GetByCodeValue"). A load
// runs under the customization's lock, which no server call may go out
// under, so a load only notes the request and the first question about
// the pairs after it asks the server; a question asked while that request
// is on the wire waits for its answer.
//
// Thread safety: the maps sit behind a leaf lock; no field, context or
// server call is made while it is held.
#include <condition_variable>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/fields/customization_field.h"
#include "client/entities/customization/fields/field_context.h"
#include "client/entities/customization/section_data.h"
#include "client/idl/customization_fields.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"
#include "platform/text/case.h"

class CCustomizationFields : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CCustomizationFields, &CLSID_CustomizationFields>,
                             public ISupportErrorInfoImpl<&IID_ICustomizationFields>,
                             public IDispatchImpl<ICustomizationFields3>,
                             public IByCodeCustomization,
                             public ICustomizationFieldsInternal,
                             public ICustomizationFieldReferences {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationFields)
    QV_INTERFACE(ICustomizationFields3)
    QV_INTERFACE_AS(ICustomizationFields2, ICustomizationFields3)
    QV_INTERFACE_AS(ICustomizationFields, ICustomizationFields3)
    QV_INTERFACE_AS(IDispatch, ICustomizationFields3)
    QV_INTERFACE(IByCodeCustomization)
    QV_INTERFACE(ICustomizationFieldsInternal)
    QV_INTERFACE(ICustomizationFieldReferences)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // One IUnknown for every face; CComObject supplies it.
  HRESULT QueryInterface(REFIID iid, void** ppv) override = 0;
  ULONG AddRef() override = 0;
  ULONG Release() override = 0;

  using Context = std::shared_ptr<qv::customization::IFieldContext>;
  using FieldPtr = CComPtr<CCustomizationField>;

  static HRESULT Create(const Context& context, CComPtr<CCustomizationFields>& fields);

  // ---- What the section and the customization ask.
  // Empties the field map (the by-code pairs stay).
  void Clear();
  // Reads the rows of a DATA text under its header; keeps the digest.
  HRESULT Load(const CBstr& digest, qv::customization::SectionData& data);
  // Null text when no field is updated.
  HRESULT BuildCommitText(CBstr& text);
  HRESULT IsAnyFieldUpdated(bool& updated);
  CBstr Digest() const;
  // The rows of every field for the field metadata, tables and columns in
  // map order (field_row.cpp's texts and the reference id column).
  HRESULT ReadSystemFieldRows(std::vector<std::vector<CBstr>>& rows);

  // ---- Lookups (no error information set).
  // S_FALSE and null when the table has no such column.
  HRESULT FindField(const CBstr& table, const CBstr& column, FieldPtr& field) const;
  bool HasTable(const CBstr& table) const;
  void TableFields(const CBstr& table, std::vector<FieldPtr>& fields) const;
  void AllFields(std::vector<FieldPtr>& fields) const;
  // Adds a field under its table and column; false (and nothing added)
  // when the key is taken.
  bool Insert(const FieldPtr& field);
  void Remove(const CBstr& table, const CBstr& column);

  // ---- ICustomizationFields .. 3
  HRESULT get_Field(BSTR TableName, BSTR FieldName, IDispatch** pVal) override;
  HRESULT get_Fields(BSTR TableName, IList** pVal) override;
  HRESULT AddActiveField(BSTR TableName, IDispatch** pVal) override;
  HRESULT get_FieldExists(BSTR TableName, BSTR FieldName, VARIANT_BOOL* pVal) override;
  HRESULT AddActiveMemoField(BSTR TableName, IDispatch** pVal) override;
  HRESULT GetFieldsDigestPublic(BSTR* pVal) override;
  HRESULT AddTransientField(BSTR TableName, BSTR FieldName, BSTR LabelName, IDispatch** pVal) override;
  HRESULT RemoveTransientField(BSTR TableName, BSTR FieldName) override;

  // ---- IByCodeCustomization
  HRESULT CodeToValue(BSTR Table, BSTR Column, LONG Code, VARIANT* Value) override;
  HRESULT ValueToCode(BSTR Table, BSTR Column, VARIANT Value, LONG* Code) override;

  // ---- ICustomizationFieldsInternal
  HRESULT GetDigest(BSTR* Digest) override;

  // ---- ICustomizationFieldReferences
  HRESULT GetReferenceValue(BSTR Table, BSTR NameColumn, LONG Id, VARIANT* Value) override;
  HRESULT GetReferenceId(BSTR Table, BSTR NameColumn, VARIANT Value, LONG* Id) override;

  // The name-column value of an id, and the id of a value (E_FAIL when
  // unknown); they ask the server first when a load left pairs to fetch.
  HRESULT ReferenceValue(const CBstr& table, const CBstr& column, LONG code, CBstr& value);
  HRESULT ReferenceCode(const CBstr& table, const CBstr& column, const VARIANT& value, LONG& code);

 private:
  using Columns = std::map<std::u16string, FieldPtr, qv::text::NoCaseLess>;
  using Tables = std::map<std::u16string, Columns, qv::text::NoCaseLess>;
  using ByCodeValues = std::map<LONG, CBstr>;
  using ByCodeColumns = std::map<std::u16string, ByCodeValues>;
  using ByCodeTables = std::map<std::u16string, ByCodeColumns>;

  HRESULT Fail(LONG code, UINT messageId) const;
  HRESULT FailText(LONG code, const char16_t* text) const;
  HRESULT FailCaught() const;
  static std::u16string KeyOf(const CBstr& table, const CBstr& column);

  // Asks the server for the pairs a load noted; S_OK when none are due.
  HRESULT ResolveByCode();

  // ---- User and transient fields.
  HRESULT AddUserField(const CBstr& table, bool memo, FieldPtr& result);
  struct Masks {
    CBstr grantModify;
    CBstr ownerSensible;
    CBstr visibleForGroups;
  };
  HRESULT DefaultPermissionMasks(const CBstr& table, Masks& masks);
  HRESULT CreateUserField(LONG number, const CBstr& table, const CBstr& prefix, bool memo, const Masks& masks,
                          FieldPtr& field);
  HRESULT ApplyEntitySupportFlags(CCustomizationField& field);
  CBstr MakeDefaultLabel(const CBstr& table, const CBstr& column);
  HRESULT IsTemplateProject(bool& isTemplate);
  HRESULT CreateTransientField(const CBstr& table, const CBstr& column, const CBstr& label, const Masks& masks,
                               FieldPtr& field);
  HRESULT ReuseField(CCustomizationField& field, const CBstr& table, const Masks& masks, LONG type);

  Context context_;
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "customization fields"};
  Tables tables_;
  std::unordered_map<std::u16string, FieldPtr> index_;
  // Every field in map order, made on first use after a change of the
  // map (a load, an added or removed field).
  mutable std::shared_ptr<const std::vector<FieldPtr>> allFields_;
  CBstr digest_{u"@$@"};
  ByCodeTables byCode_;
  // The GetByCodeValue request a load noted, until it is asked.
  bool byCodeDue_ = false;
  CBstr byCodeRequest_;
  // A GetByCodeValue is on the wire: its pairs are not in byCode_ yet, so
  // another question waits for it (byCodeFetched_, with lock_) instead of
  // answering from a cache still being filled.
  bool byCodeFetching_ = false;
  std::condition_variable_any byCodeFetched_;
  // -1 unknown, else 0 or 1.
  int templateProject_ = -1;
};
