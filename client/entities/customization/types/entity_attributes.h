#pragma once
// The entity attributes ("EntityAttributes"): per entity name (letter case
// ignored) a list of attributes, each an id, a name and a default value.
// A load replaces the lists; a list a client holds keeps its attributes.
// State is read and changed under the customization's object lock.
#include <map>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/types/common.h"
#include "client/idl/customization_types.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/text/case.h"

namespace qv::customization::types {

class CCustomizationEntityAttribute
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationEntityAttribute, &CLSID_CustomizationEntityAttribute>,
      public ISupportErrorInfoImpl<&IID_ICustomizationEntityAttribute>,
      public IDispatchImpl<ICustomizationEntityAttribute> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationEntityAttribute)
    QV_INTERFACE(ICustomizationEntityAttribute)
    QV_INTERFACE_AS(IDispatch, ICustomizationEntityAttribute)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // Set once, before the attribute is handed out.
  void Set(const CBstr& id, const CBstr& name, const CBstr& defaultValue);
  HRESULT get_ID(BSTR* pVal) override { return CopyText(id_, pVal); }
  HRESULT get_Name(BSTR* pVal) override { return CopyText(name_, pVal); }
  HRESULT get_DefaultValue(BSTR* pVal) override { return CopyText(defaultValue_, pVal); }

 private:
  CBstr id_;
  CBstr name_;
  CBstr defaultValue_;
};

class CCustomizationEntityAttributes
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationEntityAttributes, &CLSID_CustomizationEntityAttributes>,
      public ISupportErrorInfoImpl<&IID_ICustomizationEntityAttributes>,
      public IDispatchImpl<ICustomizationEntityAttributes>,
      public CCustomizationSection {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationEntityAttributes)
    QV_INTERFACE(ICustomizationEntityAttributes)
    QV_INTERFACE_AS(IDispatch, ICustomizationEntityAttributes)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CCustomizationEntityAttributes();
  // S_FALSE whether the entity is known or not; an unknown one gives null.
  HRESULT GetEntityAttributes(BSTR EntityName, IList** pVal) override;
  HRESULT LoadFromSection(const CBstr& text) override;
  HRESULT QueryDispatch(IDispatch** object) override;

 protected:
  void Clear() override { lists_.clear(); }
  HRESULT LoadRows(SectionData&) override { return S_OK; }

 private:
  std::map<std::u16string, CComPtr<IList>, qv::text::NoCaseLess> lists_;
};

}  // namespace qv::customization::types
