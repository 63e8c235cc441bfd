/*
 * Converts reference fields between stored ids and the objects or names clients use, with the
 * field metadata deciding whether a value takes part. Reading goes from ids to entities when the
 * link knows the referenced table, and otherwise to the row's name through the customization.
 * Writing takes the same fork backwards and then, as a separate step, turns a subject-tree node
 * into its id. A value that takes no part passes through with S_OK.
 */
#include "client/framework/field_values/reference_fields.h"

#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/text/value_text.h"
#include "client/framework/field_values/customization_field_values.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace {

constexpr LONG kUnknownTypeCode = 5100;
constexpr UINT kUnknownTypeMessage = 380;
constexpr LONG kTranslationCode = 5010;
constexpr UINT kTranslationMessage = 443;

// The object a value holds, directly or by reference; null for others.
IDispatch* ObjectOf(const VARIANT& value) {
  // The pointer is borrowed, with no reference added, so it is good only while the value holds the
  // object.
  if (value.vt == VT_DISPATCH) return value.pdispVal;
  if (value.vt == (VT_DISPATCH | VT_BYREF) && value.ppdispVal) return *value.ppdispVal;
  return nullptr;
}

// Looks at the type alone, so a null object counts too; on write it reaches ReferenceObjectsToIds,
// which answers E_INVALIDARG.
bool IsObject(const VARIANT& value) { return value.vt == VT_DISPATCH || value.vt == (VT_DISPATCH | VT_BYREF); }

bool IsText(const VARIANT& value) { return value.vt == VT_BSTR || value.vt == (VT_BSTR | VT_BYREF); }

// Tells an id from a name: "42" converts and is taken as an id already, "Login" does not and has
// to be looked up.
bool ConvertsToLong(const VARIANT& value) {
  VARIANT number;
  VariantInit(&number);
  const HRESULT hr = VariantChangeType(&number, &value, 0, VT_I4);
  VariantClear(&number);
  return SUCCEEDED(hr);
}

void SetText(VARIANT* value, const CBstr& text) {
  // Releases what the value held. For a by-reference value the caller's own variable stays as it
  // was, and the value now owns a text of its own.
  VariantClear(value);
  value->vt = VT_BSTR;
  value->bstrVal = text.AllocSysString();
}

// Whether the field's data type fits a reference of its value count.
bool DataTypeFits(CSystemFields& fields, const CBstr& field, bool multi) {
  LONG type = -1;
  if (FAILED(fields.GetFieldDataType(field, &type))) return false;
  // Several ids are kept as one ";"-joined text and so need a string field, while a single id
  // needs a numeric one. A field whose type cannot be read fits neither.
  return multi ? type == QvOLE_STRING : (type == QvOLE_LONG || type == QvOLE_REQUIREMENT_TYPE_ID);
}

bool TakesPartOnRead(CSystemFields& fields, const CBstr& field, const VARIANT& value) {
  CBstr table;
  if (!GetReferenceTable(fields, field, table)) return false;
  const bool multi = IsMultiValueField(fields, field);
  // Only the stored forms are converted: VT_I4 for a single id, VT_BSTR for several. An empty or
  // null value, or one already converted, is left alone.
  const bool stored = (value.vt == VT_I4 && !multi) || (value.vt == VT_BSTR && multi);
  return stored && DataTypeFits(fields, field, multi);
}

// An empty text takes no part: it clears the field rather than naming a
// row.
bool TakesPartOnWrite(CSystemFields& fields, const CBstr& field, const VARIANT& value) {
  CBstr table;
  if (!GetReferenceTable(fields, field, table)) return false;
  const bool written = IsObject(value) ||
                       (IsText(value) && !CBstr(value).IsBlank() && !ConvertsToLong(value));
  return written && DataTypeFits(fields, field, IsMultiValueField(fields, field));
}

// The factory of a referenced table, as its item face.
HRESULT ItemsOf(CRemApiLinkXPtr& link, const CBstr& table, CComPtr<IBaseFactory>& items) {
  CComPtr<IDispatch> factory;
  // The link hands out a plain IDispatch, so the factory has to be asked for IBaseFactory before
  // items can be fetched from it.
  HRESULT hr = link.GetFactoryByTableName(table, &factory);
  if (FAILED(hr)) return hr;
  return factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&items));
}

// The item of an id text.
HRESULT ItemOfText(IBaseFactory* items, const CBstr& id, CComPtr<IDispatch>& item) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = id.AllocSysString();
  const HRESULT hr = items->get_Item(key, &item);
  VariantClear(&key);
  // Success without an object is turned into a failure, so callers can use the item without
  // testing it for null.
  if (SUCCEEDED(hr) && !item) return E_FAIL;
  return hr;
}

// The ID of an entity as text; E_INVALIDARG for an object that is none.
HRESULT EntityIdText(IDispatch* object, CBstr& id) {
  CComPtr<IBaseField> entity;
  if (!object || FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) {
    return E_INVALIDARG;
  }
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = entity->get_ID(&value);
  // The id is copied out as text before the value that holds it is cleared.
  if (SUCCEEDED(hr)) id = CBstr(value);
  VariantClear(&value);
  return hr;
}

}  // namespace

bool IsMultiValueField(CSystemFields& fields, const CBstr& field) {
  return fields.GetFieldProperty(field, CBstr(u"SF_IS_MULTIVALUE")).EqualsNoCase(CBstr(u"Y"));
}

bool GetReferenceTable(CSystemFields& fields, const CBstr& field, CBstr& table) {
  table = fields.GetFieldProperty(field, CBstr(u"SF_REFERENCE_TABLE"));
  return !table.IsEmpty();
}

bool GetReferenceColumns(CSystemFields& fields, const CBstr& field, CBstr& table, CBstr& idColumn,
                         CBstr& nameColumn) {
  // All three texts are filled even when the result is false, so a caller that needs just the
  // table can still use it.
  table = fields.GetFieldProperty(field, CBstr(u"SF_REFERENCE_TABLE"));
  idColumn = fields.GetFieldProperty(field, CBstr(u"SF_REFERENCE_ID_COLUMN"));
  nameColumn = fields.GetFieldProperty(field, CBstr(u"SF_REFERENCE_NAME_COLUMN"));
  return !table.IsEmpty() && !idColumn.IsEmpty() && !nameColumn.IsEmpty();
}

bool IsReferenceExemptColumn(const CBstr& field) {
  for (const char16_t* exempt : {u"RN_TEST_ID", u"RN_TESTCYCL_ID", u"RN_CYCLE_ID", u"KPI_DEFINITION_ID"}) {
    if (field.EqualsNoCase(CBstr(exempt))) return true;
  }
  return false;
}

bool IsSubtypeColumn(CSystemFields& fields, const CBstr& field) {
  const EntityTypeInfo* type = fields.GetFieldEntityType(field);
  // The subtype column is tested for being empty first, so that an entity type without subtypes
  // matches no field.
  return type && !type->subtypeColumn.IsEmpty() && field.EqualsNoCase(type->subtypeColumn);
}

HRESULT GetCustomizationFieldValues(const CRemApiLinkXPtr& link, std::shared_ptr<ICustomizationService>& keep,
                                    ICustomizationFieldValues** values) {
  *values = nullptr;
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  hr = project->GetCustomizationService(link, keep);
  if (FAILED(hr)) return hr;
  *values = dynamic_cast<ICustomizationFieldValues*>(keep.get());
  // The pointer is borrowed from the service that `keep` holds, so `keep` must outlive every use
  // of it. The cast gives null when the service does not implement the second interface.
  return *values ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ReadReferenceFieldValue(CSystemFields& fields, const CBstr& field, VARIANT* value,
                                const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  if (!TakesPartOnRead(fields, field, *value)) return S_OK;
  if (IsReferenceExemptColumn(field)) return S_OK;
  // Copied out first, because both conversions clear the value before they use the ids. A VT_I4 of
  // 7 becomes "7", the form in which they take an id.
  const CBstr ids(*value);
  CBstr table;
  GetReferenceTable(fields, field, table);
  if (link.IsKnownTableName(table)) return ReferenceIdsToObjects(fields, field, ids, link, value);
  return ReferenceIdToName(fields, field, ids, link, value);
}

HRESULT ReferenceIdsToObjects(CSystemFields& fields, const CBstr& field, const CBstr& ids,
                              const CRemApiLinkXPtr& link, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantClear(value);
  CBstr table, idColumn, nameColumn;
  GetReferenceColumns(fields, field, table, idColumn, nameColumn);
  // ItemsOf needs a link it may modify, so it gets a local copy of the caller's const one.
  CRemApiLinkXPtr connection = link;
  CComPtr<IBaseFactory> items;
  const HRESULT found = ItemsOf(connection, table, items);
  // Without ids the value stays empty, for a multi-value field too: it reads as no value, not as
  // an empty list.
  if (FAILED(found) || ids.IsEmpty()) return found;

  if (IsMultiValueField(fields, field)) {
    CComPtr<IList> list;
    HRESULT hr = items->NewList(CBstr(u"[empty]"), &list);
    if (FAILED(hr)) return hr;
    if (!list) return E_FAIL;
    std::vector<CBstr> pieces;
    ids.SplitToList(u";", pieces);
    for (const CBstr& piece : pieces) {
      CComPtr<IDispatch> item;
      // With "3;9;12" and no entity for 9, the list holds two entries and the read still succeeds.
      if (FAILED(ItemOfText(items.get(), piece, item))) continue;
      VARIANT entry;
      VariantInit(&entry);
      entry.vt = VT_DISPATCH;
      // The entry only borrows the reference that `item` owns, so it must not be cleared; that
      // would release the object twice.
      entry.pdispVal = item.get();
      hr = list->Add(entry);
      if (FAILED(hr)) return hr;
    }
    value->vt = VT_DISPATCH;
    // Detach passes the list's reference to the value, which the caller then has to clear.
    value->pdispVal = list.Detach();
    return found;
  }
  CComPtr<IDispatch> item;
  const HRESULT hr = ItemOfText(items.get(), ids, item);
  if (FAILED(hr)) return hr;
  value->vt = VT_DISPATCH;
  value->pdispVal = item.Detach();
  return found;
}

HRESULT ReferenceObjectsToIds(CSystemFields& fields, const CBstr& field, const VARIANT& value, CBstr& ids) {
  ids = CBstr();
  IDispatch* object = ObjectOf(value);
  if (!object) return E_INVALIDARG;

  if (IsMultiValueField(fields, field)) {
    CComPtr<IList> list;
    if (FAILED(object->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)))) return E_INVALIDARG;
    LONG count = 0;
    HRESULT hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
    // Joined apart from `ids`, so a failure halfway returns an empty text and never part of a
    // list. Entities 4, 8 and 15 give "4;8;15"; an empty list gives an empty text and S_OK.
    CBstr joined;
    // List positions start at 1.
    for (LONG position = 1; position <= count; ++position) {
      VARIANT item;
      VariantInit(&item);
      hr = list->get_Item(position, &item);
      if (FAILED(hr)) return hr;
      CBstr id;
      // The entry must hold its object directly; a text, a number or an object by reference makes
      // the whole list invalid.
      hr = item.vt == VT_DISPATCH ? EntityIdText(item.pdispVal, id) : E_INVALIDARG;
      VariantClear(&item);
      if (FAILED(hr)) return hr;
      if (position > 1) joined += u";";
      joined += id;
    }
    ids = joined;
    return S_OK;
  }

  CComPtr<IBaseField> entity;
  // Entities are tried first, and only an object without IBaseField is asked for a NodeID. One
  // that has neither is E_INVALIDARG.
  if (SUCCEEDED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) {
    return EntityIdText(object, ids);
  }
  // A subject-tree node stands for its folder by its NodeID.
  DISPID nodeId = 0;
  if (FAILED(qv::com::GetDispId(object, u"NodeID", &nodeId))) return E_INVALIDARG;
  VARIANT id;
  VariantInit(&id);
  const HRESULT hr = qv::com::InvokeById(object, nodeId, DISPATCH_PROPERTYGET, {}, &id);
  if (SUCCEEDED(hr)) ids = CBstr(id);
  VariantClear(&id);
  return hr;
}

HRESULT ReferenceIdToName(CSystemFields& fields, const CBstr& field, const CBstr& id, const CRemApiLinkXPtr& link,
                          VARIANT* value) {
  if (!value) return E_POINTER;
  VariantClear(value);
  CBstr table, idColumn, nameColumn;
  GetReferenceColumns(fields, field, table, idColumn, nameColumn);
  std::shared_ptr<ICustomizationService> keep;
  ICustomizationFieldValues* values = nullptr;
  if (FAILED(GetCustomizationFieldValues(link, keep, &values))) return E_FAIL;
  const HRESULT hr = values->GetReferenceValue(table, nameColumn, StrToLong(id.c_str()), value);
  // Callers see just two results: each success code becomes S_OK and each failure E_FAIL.
  return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT ReferenceNameToId(CSystemFields& fields, const CBstr& field, const VARIANT& name,
                          const CRemApiLinkXPtr& link, CBstr& id) {
  CBstr table, idColumn, nameColumn;
  GetReferenceColumns(fields, field, table, idColumn, nameColumn);
  std::shared_ptr<ICustomizationService> keep;
  ICustomizationFieldValues* values = nullptr;
  if (FAILED(GetCustomizationFieldValues(link, keep, &values))) return E_FAIL;
  // The id goes through a local number, so `id` is unchanged when the look-up fails.
  LONG number = 0;
  if (FAILED(values->GetReferenceId(table, nameColumn, name, &number))) return E_FAIL;
  id = CBstr(number);
  return S_OK;
}

HRESULT WriteReferenceFieldValue(CSystemFields& fields, const CBstr& field, VARIANT* value,
                                 const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  if (TakesPartOnWrite(fields, field, *value)) {
    CBstr table;
    GetReferenceTable(fields, field, table);
    // Two pairings are converted: an object for an entity table, and a name for another table. The
    // others, such as a name for an entity table, pass on unchanged.
    const bool entityTable = link.IsKnownTableName(table);
    if (entityTable && IsObject(*value)) {
      CBstr ids;
      const HRESULT hr = ReferenceObjectsToIds(fields, field, *value, ids);
      if (FAILED(hr)) return hr;
      SetText(value, ids);
    } else if (!entityTable && IsText(*value)) {
      CBstr id;
      if (FAILED(ReferenceNameToId(fields, field, *value, link, id))) {
        // For this edit style the error quotes the text the client put; other fields get the
        // general translation error.
        if (fields.GetFieldProperty(field, CBstr(u"SF_EDIT_STYLE")).EqualsNoCase(CBstr(u"ReqTypeCombo"))) {
          const CBstr text(*value);
          return Global::MakeFormatQvError(kUnknownTypeCode, kUnknownTypeMessage, text.c_str(), nullptr);
        }
        return Global::MakeQvError(kTranslationCode, kTranslationMessage, GUID_NULL, GUID_NULL);
      }
      SetText(value, id);
    }
  }
  // Tree-node fields need their own step, since DataTypeFits admits no such type and the part
  // above leaves them alone. A node whose NodeID is 12 becomes a VT_I4 of 12, where an entity
  // reference becomes a text.
  LONG type = -1;
  if (SUCCEEDED(fields.GetFieldDataType(field, &type)) && type == QvOLE_SUBJECT_TREENODE && IsObject(*value)) {
    CBstr id;
    const HRESULT hr = ReferenceObjectsToIds(fields, field, *value, id);
    if (FAILED(hr)) return hr;
    VariantClear(value);
    value->vt = VT_I4;
    value->lVal = StrToLong(id.c_str());
  }
  return S_OK;
}
