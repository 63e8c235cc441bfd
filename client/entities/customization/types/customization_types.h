#pragma once
// CCustomizationTypes: the "Types" section: the requirement types (by
// number; new ones numbered -100, -101, ... from each load), the types
// removed since the load, and the subtypes of the other entity tables with
// each table's default subtype. It adds and removes requirement types,
// answers the look-ups by entity, and writes the section's change text.
//
// A load replaces the requirement types. The subtypes follow the loaded
// text: a subtype still there is loaded again in place (its entity subtype
// object stays bound), a new one is added, and one that is gone is retired
// (it and its entity subtype object answer E_FAIL from then on) and let go
// once no customization lock is held, since letting it go detaches its
// entity subtype object, whose lock comes first.
//
// Its state is read and changed under the customization's object lock;
// the server is asked with it let go.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/types/common.h"
#include "client/entities/customization/types/customization_subtype.h"
#include "client/entities/customization/types/req_type.h"
#include "client/entities/customization/types_faces.h"
#include "client/idl/customization_types.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::customization::types {

class CCustomizationTypes : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CCustomizationTypes, &CLSID_CustomizationTypes>,
                            public ISupportErrorInfoImpl<&IID_ICustomizationTypes>,
                            public IDispatchImpl<ICustomizationTypes>,
                            public CCustomizationSection,
                            public ITypesSection,
                            public IRequirementTypeColumns {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationTypes)
    QV_INTERFACE(ICustomizationTypes)
    QV_INTERFACE_AS(IDispatch, ICustomizationTypes)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CCustomizationTypes();
  void FinalRelease();

  // The types section of a customization; null when it has none.
  static std::shared_ptr<CCustomizationTypes> Of(const std::shared_ptr<CCustomization>& owner);

  // ---- ICustomizationTypes
  HRESULT AddCustomizationType(LONG EntityType, BSTR Name, LONG CreateAsTypeId, IDispatch** pVal) override;
  HRESULT RemoveCustomizationType(LONG EntityType, LONG CustomizationTypeId) override;
  HRESULT GetEntityCustomizationTypes(LONG EntityType, IList** pVal) override;
  HRESULT GetEntityCustomizationType(LONG EntityType, LONG CustomizationTypeId, IDispatch** pVal) override;
  HRESULT GetEntityCustomizationSubtypes(BSTR EntityType, IList** pVal) override;
  HRESULT GetEntityCustomizationSubtype(BSTR EntityType, BSTR CustomizationSubtypeId, IDispatch** pVal) override;
  HRESULT GetDefaultSubtype(BSTR EntityType, IDispatch** pVal) override;

  // ---- CCustomizationSection
  HRESULT LoadFromSection(const CBstr& text) override;
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT QueryDispatch(IDispatch** object) override;

  // ---- ITypesSection
  HRESULT Subtypes(const CBstr& table, std::shared_ptr<ISubtypeCollection>& subtypes) override;
  HRESULT HasEntityCustomizationType(LONG entityType, LONG typeId) override;
  HRESULT RemoveFieldFromTypes(LONG entityType, const CBstr& field) override;
  HRESULT AddFieldToTypeZero(LONG entityType, const CBstr& field) override;
  HRESULT AddFieldToTypes(LONG entityType, const CBstr& field) override;
  HRESULT RemoveFieldFromAllTypes(LONG entityType, const CBstr& field) override;

  // ---- IRequirementTypeColumns: the fields section's requirement columns.
  // A column leaves the types that have it; a type without it is no
  // failure, since a user column is in type 0 alone until a client adds it
  // to another.
  HRESULT AddColumnToType(LONG typeId, const CBstr& column) override;
  HRESULT AddColumnToAllTypes(const CBstr& column) override;
  HRESULT RemoveColumnFromAllTypes(const CBstr& column) override;

  // Under the customization's object lock: whether a requirement type has
  // the name (letter case ignored).
  bool IsTypeNameUsedLocked(const CBstr& name) const;

 protected:
  void Clear() override;
  HRESULT LoadRows(SectionData&) override { return S_OK; }

 private:
  using SubtypeMap = std::map<std::u16string, Ref<CCustomizationSubtype>>;

  HRESULT LoadSubtypes(const CBstr& entity, const CBstr& text, std::map<std::u16string, SubtypeMap>& loaded,
                       std::vector<Ref<CCustomizationSubtype>>& reused);
  HRESULT FindTypeLocked(LONG entityType, LONG number, Ref<CReqType>& type);
  HRESULT FindSubtypeLocked(const CBstr& entity, const CBstr& id, Ref<CCustomizationSubtype>& subtype);
  // Lets the retired subtypes go, when the calling thread holds no
  // customization lock.
  void LetRetiredGo();

  std::map<LONG, Ref<CReqType>> types_;
  std::map<LONG, Ref<CReqType>> removed_;
  std::map<std::u16string, SubtypeMap> subtypes_;
  std::map<std::u16string, std::u16string> defaults_;
  LONG nextNumber_ = -100;
  std::vector<Ref<CCustomizationSubtype>> retired_;
};

// Makes the section's object as the customization's section maker hands
// it out.
std::shared_ptr<CCustomizationSection> MakeTypesSection();

}  // namespace qv::customization::types
