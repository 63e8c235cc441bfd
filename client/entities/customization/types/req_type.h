#pragma once
// CReqType: one requirement type of the project: its name, display
// properties (icon, editing control, prefix, rich-text template), coverage
// and risk-analysis settings, and the requirement fields that apply to it
// (typed fields). Owned by the types section, which makes, finds, removes
// and commits the types.
//
// State is read and changed under the customization's object lock; the
// one server question (whether coverage may be cleared) is asked with it
// let go.
#include <memory>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/types/common.h"
#include "client/entities/customization/types/typed_field.h"
#include "client/idl/customization_types.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization::types {

class CReqType : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CReqType, &CLSID_CustomizationReqType>,
                 public ISupportErrorInfoImpl<&IID_ICustomizationReqType3>,
                 public IDispatchImpl<ICustomizationReqType3>,
                 public _ICustomizationType {
 public:
  QV_INTERFACE_MAP_BEGIN(CReqType)
    QV_INTERFACE(ICustomizationReqType3)
    QV_INTERFACE_AS(ICustomizationReqType2, ICustomizationReqType3)
    QV_INTERFACE_AS(ICustomizationReqType, ICustomizationReqType3)
    QV_INTERFACE_AS(ICustomizationType, ICustomizationReqType3)
    QV_INTERFACE_AS(IDispatch, ICustomizationReqType3)
    QV_INTERFACE(_ICustomizationType)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // ---- ICustomizationType
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Fields(IList** pVal) override;
  HRESULT get_Field(BSTR FieldName, IDispatch** pVal) override;
  HRESULT AddField(BSTR FieldName, IDispatch** pVal) override;
  HRESULT RemoveField(BSTR FieldName) override;
  HRESULT get_Icon(IStream** pVal) override;
  HRESULT put_Icon(IStream* newVal) override;
  HRESULT get_EditingControl(BSTR* pVal) override;
  HRESULT put_EditingControl(BSTR newVal) override;
  HRESULT get_Prefix(BSTR* pVal) override;
  HRESULT put_Prefix(BSTR newVal) override;
  // ---- ICustomizationReqType, 2, 3
  HRESULT get_HasDirectCoverage(VARIANT_BOOL* pVal) override;
  HRESULT put_HasDirectCoverage(VARIANT_BOOL newVal) override;
  HRESULT get_RiskAnalysisType(LONG* pVal) override;
  HRESULT put_RiskAnalysisType(LONG newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_RichTextTemplate(BSTR* pVal) override;
  HRESULT put_RichTextTemplate(BSTR newVal) override;
  // ---- _ICustomizationType: the icon from an array of bytes.
  HRESULT SetIcon(VARIANT Icon) override;

  // ---- Under the customization's object lock.
  HRESULT LoadFromRecord(std::weak_ptr<CCustomization> owner, const CFrec& record);
  // A new type (negative number) copying a template type's properties and
  // typed fields.
  HRESULT InitAsCopy(std::weak_ptr<CCustomization> owner, LONG number, const CBstr& name, CReqType& from);
  // The change record; empty when there is nothing to send.
  CBstr ChangeRecord() const;
  LONG Id() const { return id_; }
  const CBstr& NameText() const { return name_; }
  HRESULT AddFieldLocked(const CBstr& name, IDispatch** added);
  HRESULT RemoveFieldLocked(const CBstr& name);

 private:
  void Freshen();
  HRESULT SetNameLocked(const CBstr& name);
  // A text put: a change other than of letter case is stored and marks a
  // type the server knows.
  void PutText(CBstr& member, const CBstr& text);
  HRESULT SetRiskAnalysisLocked(LONG value);
  HRESULT SetIconBytes(const std::vector<std::uint8_t>& bytes);
  // Stores the coverage; a type the server knows gains or loses the
  // status field with it.
  HRESULT PutCoverageLocked(bool wanted);

  std::weak_ptr<CCustomization> owner_;
  LONG id_ = -1;
  CBstr name_;
  CBstr editingControl_;
  CBstr prefix_;
  bool directCoverage_ = false;
  LONG riskAnalysisType_ = 1;
  CBstr richTextTemplate_;
  CBstr icon_;  // Base64, lines of 76 characters
  std::vector<CBstr> validParentTypes_;
  std::vector<CBstr> validChildTypes_;
  bool isTemplate_ = false;
  TypedFieldMap fields_;
  TypedFieldMap removedFields_;
  CBstr fieldsDigest_{kNeverLoadedDigest};
  bool changed_ = false;
};

// The icon a type gets when the server sends none, in Base64.
CBstr DefaultTypeIcon();

}  // namespace qv::customization::types
