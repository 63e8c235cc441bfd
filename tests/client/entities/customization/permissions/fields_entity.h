/*
 * Answers the entity calls of the permission checks from three values that Make sets: a map of
 * field texts, a new-item flag and a type number. Tests pass the returned IDispatch as the item of
 * a check, which reaches the other faces through the interface map. A field missing from the map
 * fails with product error 1308, so an empty map gives an item that cannot tell its owner.
 */
#pragma once
// An entity object as the permission checks read it: its field values by
// name and whether it is new; any other member is unused.
#include <map>
#include <string>

#include "platform/automation/bstr.h"
#include "tests/client/support/fake_entity.h"

namespace qv::testing {

class CFieldsEntity : public CComObjectRootEx<CComMultiThreadModel>,
                      public UnusedEntityMembers<IDispatchImpl<IBaseField>>,
                      public _IBaseFieldInternal2 {
 public:
  QV_INTERFACE_MAP_BEGIN(CFieldsEntity)
    QV_INTERFACE(IBaseField)
    QV_INTERFACE_AS(IObjectLockingSupport, IBaseField)
    QV_INTERFACE_AS(IDispatch, IBaseField)
    QV_INTERFACE(_IBaseFieldInternal2)
  QV_INTERFACE_MAP_END()

  // type: the entity's object type number.
  static CComPtr<IDispatch> Make(std::map<std::u16string, std::u16string> fields, bool isVirtual = false,
                                 LONG type = 0) {
    CComObject<CFieldsEntity>* object = nullptr;
    CComObject<CFieldsEntity>::CreateInstance(&object);
    object->fields_ = std::move(fields);
    object->virtual_ = isVirtual;
    object->type_ = type;
    CComPtr<IDispatch> entity;
    // The raw pointer holds no reference; this query takes the one the caller receives.
    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&entity));
    return entity;
  }

  HRESULT get_Field(BSTR name, VARIANT* value) override {
    VariantInit(value);
    // The match is exact, letter case included.
    const auto found = fields_.find(std::u16string(qv::BstrView(name)));
    if (found == fields_.end()) return static_cast<HRESULT>(0x80040000u + 1308);
    value->vt = VT_BSTR;
    // The string is a fresh copy that the caller frees, for instance with VariantClear.
    value->bstrVal = qv::AllocBstr(found->second);
    return S_OK;
  }
  HRESULT get_ID(VARIANT* id) override {
    VariantInit(id);
    return E_NOTIMPL;
  }
  HRESULT get_KeyString(BSTR* key) override {
    *key = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_ObjectType(LONG* type) override {
    *type = type_;
    return S_OK;
  }
  HRESULT get_Virtual(VARIANT_BOOL* isVirtual) override {
    *isVirtual = virtual_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  std::map<std::u16string, std::u16string> fields_;
  bool virtual_ = false;
  LONG type_ = 0;
};

}  // namespace qv::testing
