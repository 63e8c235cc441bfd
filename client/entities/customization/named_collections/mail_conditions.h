#pragma once
// The mail conditions of a project (section "MailConditions"): each the
// condition text of one automatic mail, kept under a user's name (type 0)
// or a field's (type 1). The key is the name and the type, the name's
// letter case ignored; the text is the client's to store and send back.
//
// Section DATA: a header naming the row keys of MC_USER (a field's
// condition as "@" and the field's name) and MC_CONDITION, then one row per
// condition. Change text: one record per updated or removed condition in
// key order: MC_USER, MC_CONDITION and, when removed, "Deleted".
#include <memory>

#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/named_collections/flagged_record.h"
#include "client/entities/customization/named_collections/named_map.h"
#include "client/idl/customization_named.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization {

inline constexpr LONG kUserMailCondition = 0;
inline constexpr LONG kFieldMailCondition = 1;

class [[gnu::visibility("hidden")]] CCustomizationMailCondition
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationMailCondition, &CLSID_CustomizationMailCondition>,
      public ISupportErrorInfoImpl<&IID_ICustomizationMailCondition>,
      public IDispatchImpl<ICustomizationMailCondition>,
      public CFlaggedRecord {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationMailCondition)
    QV_INTERFACE(ICustomizationMailCondition)
    QV_INTERFACE_AS(IDispatch, ICustomizationMailCondition)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  enum Field : std::size_t { kName, kCondition, kFieldCount };

  CCustomizationMailCondition() : CFlaggedRecord(kFieldCount, nullptr) {}
  static HRESULT Make(std::shared_ptr<NamedContext> context, LONG type, std::u16string name, std::u16string text,
                      CComPtr<IDispatch>& object, CCustomizationMailCondition*& condition);

  LONG Type() const { return type_; }
  void WriteChange(CFrec& record) const;

  HRESULT get_Name(BSTR* pVal) override { return TextOut(kName, pVal); }
  HRESULT get_ConditionText(BSTR* pVal) override { return TextOut(kCondition, pVal); }
  HRESULT put_ConditionText(BSTR newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override { return FlagOut(updated_, pVal); }
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override { return FlagOut(deleted_, pVal); }
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT get_ConditionType(LONG* pVal) override;

 private:
  LONG type_ = kUserMailCondition;
};

class [[gnu::visibility("hidden")]] CCustomizationMailConditions
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationMailConditions, &CLSID_CustomizationMailConditions>,
      public ISupportErrorInfoImpl<&IID_ICustomizationMailConditions>,
      public IDispatchImpl<ICustomizationMailConditions>,
      public CCustomizationSection {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationMailConditions)
    QV_INTERFACE(ICustomizationMailConditions)
    QV_INTERFACE_AS(IDispatch, ICustomizationMailConditions)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CCustomizationMailConditions();
  ~CCustomizationMailConditions() override;
  static std::shared_ptr<CCustomizationSection> MakeSection();

  HRESULT get_Condition(BSTR Name, LONG ConditionType, IDispatch** pVal) override;
  HRESULT get_Conditions(IList** pVal) override;
  HRESULT AddCondition(BSTR Name, LONG ConditionType, BSTR ConditionText, IDispatch** pVal) override;
  HRESULT RemoveCondition(BSTR Name, LONG ConditionType) override;
  HRESULT get_ConditionExist(BSTR Name, LONG ConditionType, VARIANT_BOOL* pVal) override;

  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT QueryDispatch(IDispatch** object) override;

 protected:
  void Clear() override;
  HRESULT LoadRows(SectionData& data) override;

 private:
  std::shared_ptr<NamedContext> context_;
  // Under "name:type".
  NamedMap<CCustomizationMailCondition> items_;
};

}  // namespace qv::customization
