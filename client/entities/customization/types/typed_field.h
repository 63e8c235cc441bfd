#pragma once
// CTypedField: the link between a kind (a requirement type or an entity
// subtype) and one customization field of the entity's table, with the
// kind's "required" flag. Its field object is looked up again when the
// "Fields" section changes (Refresh), so it follows a reloaded section:
// through its kind's look-ups, and through its own Field, since a client
// may hold it across the reload, and the object of the earlier load is no
// longer in the collection (what is put on it would never be committed).
//
// State is read and changed under the customization's object lock.
#include <map>
#include <memory>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/types/common.h"
#include "client/idl/customization_types.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/text/case.h"

namespace qv::customization::types {

class CTypedField : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CTypedField, &CLSID_CustomizationTypedField>,
                    public ISupportErrorInfoImpl<&IID_ICustomizationTypedField>,
                    public IDispatchImpl<ICustomizationTypedField> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTypedField)
    QV_INTERFACE(ICustomizationTypedField)
    QV_INTERFACE_AS(IDispatch, ICustomizationTypedField)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // ---- ICustomizationTypedField
  HRESULT get_Field(IDispatch** pVal) override;
  HRESULT get_Type(IDispatch** pVal) override;
  HRESULT get_IsRequired(VARIANT_BOOL* pVal) override;
  HRESULT put_IsRequired(VARIANT_BOOL newVal) override;
  HRESULT get_EntitySubtype(IDispatch** pVal) override;

  // ---- Under the customization's object lock.
  // A field of the server: its record's values read by the header's
  // column positions. A field the customization lacks is left without one.
  HRESULT LoadFromRecord(std::weak_ptr<CCustomization> owner, const CFrec& record,
                         const std::map<std::u16string, int, qv::text::NoCaseLess>& columns);
  // A new typed field of a requirement type copying another's field and flag.
  void InitAsCopy(std::weak_ptr<CCustomization> owner, const CBstr& ownerId, const CTypedField& source);
  // A new typed field of a table's field (left without one when the
  // customization lacks it); marked changed.
  HRESULT InitForField(std::weak_ptr<CCustomization> owner, const CBstr& ownerId, const CBstr& table,
                       const CBstr& column, bool changed);
  // Looks the field up again in the customization's current fields.
  HRESULT Refresh();

  LONG Id() const { return id_; }
  const CBstr& OwnerId() const { return ownerId_; }
  bool Changed() const { return changed_; }
  bool Required() const { return required_; }
  IDispatch* FieldObject() const { return field_.get(); }
  // The field's column name; empty without a field.
  CBstr ColumnName() const;
  // The change record; empty when not changed.
  CBstr ChangeRecord() const;

 private:
  // The table and the owner's ID, copied under the object lock, so that
  // the types section is asked about them with the lock let go.
  void TableAndOwner(CBstr& table, CBstr& ownerId) const;

  std::weak_ptr<CCustomization> owner_;
  LONG id_ = 0;
  CBstr ownerId_;
  // Kept apart from the field, so that a refresh finds the field again
  // even after the field object stopped answering.
  CBstr table_;
  CBstr column_;
  CComPtr<IDispatch> field_;
  // The "Fields" digest field_ was found under; empty before the first
  // look-up.
  CBstr fieldsDigest_;
  bool required_ = false;
  bool changed_ = false;
};

using TypedFieldMap = std::map<std::u16string, Ref<CTypedField>, qv::text::NoCaseLess>;

// The typed fields of a "TypedFields" text: a header record naming the
// columns, then one record per typed field, its values read by position.
// Fields the customization lacks are passed over when dropMissing is set.
HRESULT LoadTypedFields(const std::weak_ptr<CCustomization>& owner, const CBstr& text, bool dropMissing,
                        TypedFieldMap& fields);

// How a requirement type and an entity subtype hand out their typed fields
// alike: every field object in the map's order, and the field object of a
// name (letter case ignored; 5100 with message 463 for a name the map
// lacks). Called under the customization's object lock.
HRESULT FieldObjectList(const TypedFieldMap& fields, IList** list);
HRESULT FieldObjectNamed(const TypedFieldMap& fields, BSTR name, IDispatch** field);

}  // namespace qv::customization::types
