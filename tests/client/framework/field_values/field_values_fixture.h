#pragma once
// A connected user's project whose customization answers the field-value
// questions from tables a test fills in (users, requirement types,
// referenced rows, list contents, table labels), with the built-in entity
// types installed and the defect and test factories handing out entities
// that only know their ID. The user locale is pinned to the invariant one
// unless a test installs another.
#include <map>
#include <set>
#include <string>

#include "client/core/factories/factory_registry.h"
#include "client/framework/field_values/customization_field_values.h"
#include "client/framework/types/object_type_manager.h"
#include "client/core/values/variant_list.h"
#include "platform/automation/locale.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/client/support/factory_object.h"
#include "tests/client/support/fake_entity.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {

// The product errors the tests expect, by their code.
constexpr HRESULT kNotInList = static_cast<HRESULT>(0x800403FFu);  // 1023
constexpr HRESULT kUnknownType = static_cast<HRESULT>(0x800413ECu);  // 5100

class ValuesCustomization : public RowsCustomization, public ICustomizationFieldValues {
 public:
  std::map<std::u16string, std::u16string> users;  // upper-case name -> spelling
  std::set<LONG> requirementTypes;
  std::map<std::u16string, std::map<LONG, std::u16string>> references;  // table -> id -> name
  std::map<IDispatch*, std::set<std::u16string>> listValues;
  std::map<std::u16string, std::u16string> tableLabels;  // table -> TB_USER_LABEL

  // A list object the customization hands out for an id, holding values.
  void AddList(LONG id, std::set<std::u16string> values) {
    IDispatch* list = Entity(u"list" + CBstr(id).Str());
    lists[id] = list;
    listValues[list] = std::move(values);
  }

  HRESULT FindUser(const CBstr& name, CBstr& spelled) override {
    std::u16string upper;
    for (char16_t c : name.View()) upper += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    const auto found = users.find(upper);
    if (found == users.end()) return E_INVALIDARG;
    spelled = CBstr(found->second);
    return S_OK;
  }
  HRESULT GetEntityCustomizationType(LONG entityType, LONG typeId) override {
    return entityType == 0 && requirementTypes.count(typeId) ? S_OK : S_FALSE;
  }
  HRESULT GetReferenceValue(const CBstr& table, const CBstr&, LONG id, VARIANT* value) override {
    const auto rows = references.find(table.Str());
    if (rows == references.end() || !rows->second.count(id)) return E_FAIL;
    value->vt = VT_BSTR;
    value->bstrVal = CBstr(rows->second.at(id)).AllocSysString();
    return S_OK;
  }
  HRESULT GetReferenceId(const CBstr& table, const CBstr&, const VARIANT& value, LONG* id) override {
    const auto rows = references.find(table.Str());
    if (rows == references.end()) return E_FAIL;
    for (const auto& [rowId, name] : rows->second) {
      if (name == CBstr(value).Str()) {
        *id = rowId;
        return S_OK;
      }
    }
    return E_FAIL;
  }
  HRESULT GetTableUserLabel(const CBstr& table, CBstr& label) override {
    const auto found = tableLabels.find(table.Str());
    if (found == tableLabels.end()) return S_FALSE;
    label = CBstr(found->second);
    return S_OK;
  }
  HRESULT FindTableByUserLabel(const CBstr& label, CBstr& table) override {
    for (const auto& [name, text] : tableLabels) {
      if (CBstr(text).EqualsNoCase(label)) {
        table = CBstr(name);
        return S_OK;
      }
    }
    return S_FALSE;
  }
  HRESULT FindInList(IDispatch* list, const VARIANT& value) override {
    const auto found = listValues.find(list);
    if (found == listValues.end()) return E_UNEXPECTED;
    return found->second.count(CBstr(value).Str()) ? S_OK : S_FALSE;
  }
};

// A factory whose items are entities with the ID of the key, read as a
// number; lists start empty.
class EntityFactory final : public FactoryObject {
 public:
  HRESULT get_Item(VARIANT key, IDispatch** item) override {
    VARIANT id;
    VariantInit(&id);
    if (FAILED(VariantChangeType(&id, &key, 0, VT_I4))) return E_INVALIDARG;
    keys.push_back(CBstr(key).Str());
    *item = CFakeEntity::Make(id.lVal).Detach();
    return S_OK;
  }
  HRESULT NewList(BSTR filter, IList** list) override {
    filters.push_back(CBstr(filter).Str());
    return CVariantList::CreateList(list);
  }
  HRESULT InitializeFactoryEx(VARIANT) override { return S_OK; }

  std::vector<std::u16string> keys;     // the keys items were asked for, as text
  std::vector<std::u16string> filters;  // the filters of the lists made
};

class ValuesSession : public FieldsSession {
 public:
  ValuesSession() : earlierTypes_(SetObjectTypeTable(&CObjectTypeManager::Instance())) {
    values = std::make_shared<ValuesCustomization>();
    customization = values;
    maker->customization = values;
    link.Context()->projectUser = CBstr(u"ann");
    for (const char16_t* cls : {u"CBugFactory", u"CTestFactory"}) {
      RegisterFactoryCreator(cls, [](const EntityTypeInfo*, IUnknown** out) {
        *out = static_cast<IBaseFactory3*>(new EntityFactory());
        (*out)->AddRef();
        return S_OK;
      });
    }
  }
  ~ValuesSession() {
    for (const char16_t* cls : {u"CBugFactory", u"CTestFactory"}) RegisterFactoryCreator(cls, nullptr);
    SetObjectTypeTable(earlierTypes_);
  }

  std::shared_ptr<ValuesCustomization> values;
  qv::ScopedUserLocale locale{qv::TextLocale{}};

 private:
  IObjectTypeTable* earlierTypes_;
};

inline VARIANT Text(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = CBstr(text).AllocSysString();
  return value;
}

inline VARIANT Long(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

// The ID of an entity object, as text.
inline std::u16string EntityId(IDispatch* object) {
  CComPtr<IBaseField> entity;
  if (!object || FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) return u"?";
  VARIANT id;
  VariantInit(&id);
  entity->get_ID(&id);
  const std::u16string text = CBstr(id).Str();
  VariantClear(&id);
  return text;
}

}  // namespace qv::testing
