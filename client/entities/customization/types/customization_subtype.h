#pragma once
// CCustomizationSubtype: one subtype of an entity table as the "Types"
// section describes it: id, name, attributes and typed fields (the fields
// it lists and those of its table that belong to every subtype).
//
// It makes the entity subtype object clients see for it on first request
// and binds it to itself; the entity subtype keeps no reference on it, so
// the subtype detaches it before it goes. A reload of "Types" loads a
// subtype that is still there again in place and retires one that is gone:
// a retired subtype answers E_FAIL, and so does its entity subtype object.
//
// Locks: the subtype's own lock guards its entity subtype object only
// (making, binding, detaching), and comes before that object's lock; the
// rest of its state is read and changed under the customization's object
// lock, which comes after both.
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/types/common.h"
#include "client/entities/customization/types/typed_field.h"
#include "client/idl/customization_types.h"
#include "client/idl/entity_subtypes.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::customization::types {

class CCustomizationSubtype : public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CCustomizationSubtype, &CLSID_CustomizationSubtype>,
                              public ISupportErrorInfoImpl<&IID_ICustomizationSubtype>,
                              public IDispatchImpl<ICustomizationSubtype> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationSubtype)
    QV_INTERFACE(ICustomizationSubtype)
    QV_INTERFACE_AS(IDispatch, ICustomizationSubtype)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // Detaches the entity subtype object.
  void FinalRelease();

  // ---- ICustomizationSubtype
  HRESULT get_ID(BSTR* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Fields(IList** pVal) override;
  HRESULT GetField(BSTR ColumnName, IDispatch** pVal) override;
  HRESULT GetEntitySubtype(IDispatch** pVal) override;
  HRESULT GetAttributeValue(BSTR EntityAttrId, VARIANT* pVal) override;
  HRESULT GetAttributeValueByName(BSTR EntityAttrName, VARIANT* pVal) override;

  // ---- Under the customization's object lock.
  // Loads (or loads again) the subtype of an entity table from its record.
  HRESULT LoadFromRecord(std::weak_ptr<CCustomization> owner, const CBstr& entity, const CFrec& record);
  // The subtype is no longer the customization's.
  void Retire() { retired_ = true; }
  const CBstr& Id() const { return id_; }
  const CBstr& Name() const { return name_; }

  // Without the customization's lock: lets the entity subtype object go.
  void DetachEntitySubtype();

 private:
  // Binds the typed fields again when the "Fields" section changed.
  void Freshen();

  std::weak_ptr<CCustomization> owner_;
  CBstr entity_;
  CBstr id_;
  CBstr name_;
  TypedFieldMap fields_;
  std::map<std::u16string, std::u16string> attributesById_;
  std::map<std::u16string, std::u16string> attributesByName_;
  CBstr fieldsDigest_{kNeverLoadedDigest};
  bool retired_ = false;

  qv::locks::Mutex subtypeLock_{qv::locks::Rank::kCustomizationSubtype, "customization subtype"};
  CComPtr<IEntitySubtype> entitySubtype_;
  // Set once the entity subtype object is made: a subtype that never made
  // one goes without taking its lock (it may go wherever its last holder
  // lets it go).
  std::atomic<bool> bound_{false};
};

}  // namespace qv::customization::types
