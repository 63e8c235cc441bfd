#pragma once
// Two read-only sections the client keeps without reading them: the
// entities metadata model ("EntitiesMetadata") and the entity relations
// model ("Relations"). Each keeps the text of its section's DATA whole.
// State is read and changed under the customization's object lock.
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/types/common.h"
#include "client/idl/customization_types.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization::types {

// The load both share: an empty text is E_INVALIDARG, a text without a
// record 5000 "Unexpected empty parameter."; either way the model is empty.
class CModelTextSection : public CCustomizationSection {
 public:
  using CCustomizationSection::CCustomizationSection;
  HRESULT LoadFromSection(const CBstr& text) override;

 protected:
  void Clear() override { model_ = CBstr(); }
  HRESULT LoadRows(SectionData&) override { return S_OK; }
  HRESULT ModelText(BSTR* pVal);

 private:
  CBstr model_;
};

class CCustomizationRelations : public CComObjectRootEx<CComMultiThreadModel>,
                                public CComCoClass<CCustomizationRelations, &CLSID_CustomizationRelations>,
                                public ISupportErrorInfoImpl<&IID_ICustomizationRelations>,
                                public IDispatchImpl<ICustomizationRelations>,
                                public CModelTextSection {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationRelations)
    QV_INTERFACE(ICustomizationRelations)
    QV_INTERFACE_AS(IDispatch, ICustomizationRelations)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CCustomizationRelations();
  HRESULT get_RelationsModel(BSTR* pVal) override { return ModelText(pVal); }
  HRESULT QueryDispatch(IDispatch** object) override;
};

class CCustomizationEntitiesMetadata
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationEntitiesMetadata, &CLSID_CustomizationEntitiesMetadata>,
      public ISupportErrorInfoImpl<&IID_ICustomizationEntitiesMetadata>,
      public IDispatchImpl<ICustomizationEntitiesMetadata>,
      public CModelTextSection {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationEntitiesMetadata)
    QV_INTERFACE(ICustomizationEntitiesMetadata)
    QV_INTERFACE_AS(IDispatch, ICustomizationEntitiesMetadata)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CCustomizationEntitiesMetadata();
  HRESULT get_EntitiesMetadataXml(BSTR* pVal) override { return ModelText(pVal); }
  HRESULT QueryDispatch(IDispatch** object) override;
};

}  // namespace qv::customization::types
