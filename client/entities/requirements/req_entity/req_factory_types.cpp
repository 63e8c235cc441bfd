// The requirement factory's answers about requirement types: the project's
// types as automation views, one type by name or number, a type's name,
// and the fields each type uses (ISupportEntityTypes), kept per type text.
//
// The customization is asked with no lock of the factory held; the kept
// list and the caches change under the factory's types lock only.
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_list.h"
#include "client/entities/requirements/req_entity/list_item.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/entities/requirements/types/req_type_view.h"
#include "client/framework/field_object/qv_field.h"
#include "client/framework/fields/field_query.h"
#include "client/framework/fields/system_fields.h"
#include "client/idl/fields.h"
#include "platform/com/dispatch_driver.h"

namespace qv::requirements {
namespace {

// The code and message of the error the lookups by text give when no type matches.
constexpr LONG kNoSubtypeError = 5100;
constexpr UINT kNoSubtypeMessage = 457;
constexpr LONG kReqEntityType = 0;

// A VT_I4 variant owns nothing, so the argument array in CustomizationReqTypes needs no
// VariantClear.
VARIANT Long(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

// A property of an object read as text.
HRESULT TextProperty(IDispatch* object, const char16_t* name, CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = qv::com::GetProperty(object, name, &value);
  // On failure text keeps what it held, so a caller who ignores the result passes an empty one.
  if (FAILED(hr)) return hr;
  text = CBstr::FromVariant(value);
  VariantClear(&value);
  return S_OK;
}

// Converts what the property holds to VT_BOOL, so a number such as 1 also counts as true. The flag
// is written on every path: a failed read or conversion leaves it false, which lets callers ignore
// the result.
HRESULT BoolProperty(IDispatch* object, const char16_t* name, bool& flag) {
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = qv::com::GetProperty(object, name, &value);
  if (SUCCEEDED(hr)) hr = VariantChangeType(&value, &value, 0, VT_BOOL);
  flag = SUCCEEDED(hr) && value.boolVal != VARIANT_FALSE;
  VariantClear(&value);
  return hr;
}

// The column a typed field of a type stands for: its field's ColumnName,
// or its own when it names one itself.
HRESULT TypedFieldColumn(IDispatch* typed, CBstr& column) {
  if (SUCCEEDED(TextProperty(typed, u"ColumnName", column))) return S_OK;
  VARIANT field;
  VariantInit(&field);
  HRESULT hr = qv::com::GetProperty(typed, u"Field", &field);
  if (FAILED(hr)) return hr;
  // A Field that is empty or no object gives E_FAIL. The text is read before the clear lets go of
  // the object.
  hr = field.vt == VT_DISPATCH && field.pdispVal ? TextProperty(field.pdispVal, u"ColumnName", column) : E_FAIL;
  VariantClear(&field);
  return hr;
}

// One field of a type as the customization lists it; required stays false when IsRequired cannot
// be read.
struct TypeField {
  CBstr column;
  bool required = false;
};

// Appends the type's fields in list order and skips empty entries. An unreadable column fails the
// whole read, since a field dropped here would later look like one the type does not use; an
// unreadable IsRequired only counts as not required.
HRESULT FieldsOfType(IDispatch* type, std::vector<TypeField>& fields) {
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = qv::com::GetProperty(type, u"Fields", &value);
  if (FAILED(hr)) return hr;
  CComPtr<IList> list;
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    value.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list));
  }
  // QueryInterface gave list a reference of its own, so the variant's can go before the list is
  // used.
  VariantClear(&value);
  if (!list) return E_FAIL;
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return hr;
  // These lists count from 1, so the last index is count itself.
  for (LONG index = 1; index <= count; ++index) {
    const CComPtr<IDispatch> typed = ObjectAt(list.get(), index);
    if (!typed) continue;
    TypeField field;
    if (FAILED(hr = TypedFieldColumn(typed.get(), field.column))) return hr;
    BoolProperty(typed.get(), u"IsRequired", field.required);
    fields.push_back(std::move(field));
  }
  return S_OK;
}

}  // namespace

// Goes from the project's customization through its Types object to the list for entity type 0.
// types is emptied first and S_OK comes only with a list in it, so callers use it without a null
// check. Each call asks the customization anew; KeptTypes is what keeps an answer.
HRESULT CReqFactory::CustomizationReqTypes(CComPtr<IList>& types) {
  types = CComPtr<IList>();
  const RefPtr<CProjectData> project = Project();
  if (!project) return Fail(1021, u"Not connected to a project.");
  CComPtr<IDispatch> customization;
  HRESULT hr = project->GetCustomization(Link(), &customization);
  if (FAILED(hr)) return hr;
  if (!customization) return E_FAIL;
  VARIANT section;
  VariantInit(&section);
  if (FAILED(hr = qv::com::GetProperty(customization.get(), u"Types", &section))) return hr;
  VARIANT listed;
  VariantInit(&listed);
  const VARIANT args[] = {Long(kReqEntityType)};
  hr = section.vt == VT_DISPATCH && section.pdispVal
           ? qv::com::CallMethod(section.pdispVal, u"GetEntityCustomizationTypes", args, &listed)
           : E_FAIL;
  // Released before hr is looked at, so that a failed call does not leak the section.
  VariantClear(&section);
  if (FAILED(hr)) return hr;
  if (listed.vt == VT_DISPATCH && listed.pdispVal) {
    listed.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&types));
  }
  VariantClear(&listed);
  return types ? S_OK : E_FAIL;
}

// Scans a fresh list in order and gives the first type with this Name, passing over items whose
// name cannot be read. No match ends in the ReqError below, while a failure to get the list keeps
// its own code.
HRESULT CReqFactory::CustomizationTypeByName(const CBstr& name, CComPtr<IDispatch>& type) {
  type = CComPtr<IDispatch>();
  CComPtr<IList> types;
  HRESULT hr = CustomizationReqTypes(types);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = types->get_Count(&count))) return hr;
  for (LONG index = 1; index <= count; ++index) {
    const CComPtr<IDispatch> item = ObjectAt(types.get(), index);
    CBstr itemName;
    if (item && SUCCEEDED(TextProperty(item.get(), u"Name", itemName)) && itemName == name) {
      type = item;
      return S_OK;
    }
  }
  return ReqError(kNoSubtypeError, kNoSubtypeMessage);
}

// Gives the types as CReqType views, built on first need and shared afterwards. The lock is held
// just to read or set keptTypes_, so the build works on local lists and puts the finished one in
// place. A failed build keeps nothing, and the next call tries again.
HRESULT CReqFactory::KeptTypes(CComPtr<IList>& kept) {
  {
    const std::lock_guard guard(typesLock_);
    kept = keptTypes_;
  }
  if (kept) return S_OK;
  CComPtr<IList> types;
  if (FAILED(CustomizationReqTypes(types))) return E_FAIL;
  CComPtr<IList> views;
  HRESULT hr = CVariantList::CreateList(&views);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(types->get_Count(&count))) return E_FAIL;
  for (LONG index = 1; index <= count; ++index) {
    const CComPtr<IDispatch> item = ObjectAt(types.get(), index);
    if (!item) return E_FAIL;
    VARIANT view;
    VariantInit(&view);
    // vt stays VT_EMPTY until Create has filled the pointer, so the variant does not claim an
    // object it lacks.
    if (FAILED(CReqType::Create(item.get(), &view.pdispVal))) return E_FAIL;
    view.vt = VT_DISPATCH;
    hr = views->Add(view);
    VariantClear(&view);
    if (FAILED(hr)) return E_FAIL;
  }
  // Two first callers may both build it; the first kept stays.
  const std::lock_guard guard(typesLock_);
  if (!keptTypes_) keptTypes_ = views;
  kept = keptTypes_;
  return S_OK;
}

HRESULT CReqFactory::GetRequirementTypes(IList** pList) {
  const CLogRecord trace = WrapperTrace("GetRequirementTypes", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    CComPtr<IList> kept;
    // The kept list itself is handed out, not a copy: callers share the same views, and Detach
    // passes them the local reference.
    const HRESULT hr = KeptTypes(kept);
    if (FAILED(hr)) return hr;
    *pList = kept.Detach();
    return S_OK;
  });
}

// Accepts a type's name or its ID as text, so "3" finds the type whose ID reads 3. Both are tried
// on an item before the next one, so the earliest item that matches either way wins. Unlike
// GetRequirementTypes it asks the customization on each call and makes a new view.
HRESULT CReqFactory::GetRequirementType(BSTR TypeId, IDispatch** pType) {
  const CLogRecord trace = WrapperTrace("GetRequirementType", this);
  if (!pType) return E_POINTER;
  *pType = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    const CBstr wanted(TypeId);
    CComPtr<IList> types;
    HRESULT hr = CustomizationReqTypes(types);
    if (FAILED(hr)) return hr;
    LONG count = 0;
    if (FAILED(hr = types->get_Count(&count))) return hr;
    for (LONG index = 1; index <= count; ++index) {
      const CComPtr<IDispatch> item = ObjectAt(types.get(), index);
      if (!item) continue;
      CBstr name, id;
      // Failures are ignored here: the text not read stays empty and the other one can still
      // match.
      TextProperty(item.get(), u"Name", name);
      TextProperty(item.get(), u"ID", id);
      if (name == wanted || id == wanted) return CReqType::Create(item.get(), pType);
    }
    return ReqError(kNoSubtypeError, kNoSubtypeMessage);
  });
}

// Searches the kept views by number. An unknown id gives E_FAIL with a null name, not the ReqError
// of the lookups by text.
HRESULT CReqFactory::ReqTypeIdToName(LONG TypeId, BSTR* pName) {
  const CLogRecord trace = WrapperTrace("ReqTypeIdToName", this);
  if (!pName) return E_POINTER;
  *pName = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    CComPtr<IList> kept;
    HRESULT hr = KeptTypes(kept);
    if (FAILED(hr)) return hr;
    LONG count = 0;
    if (FAILED(hr = kept->get_Count(&count))) return hr;
    for (LONG index = 1; index <= count; ++index) {
      const CComPtr<IDispatch> item = ObjectAt(kept.get(), index);
      if (!item) return E_FAIL;
      CComPtr<IReqType> type;
      if (FAILED(item->QueryInterface(IReqType::kIid, reinterpret_cast<void**>(&type)))) return E_FAIL;
      LONG id = 0;
      // A view whose id cannot be read is passed over like one that does not match.
      if (FAILED(type->get_ID(&id)) || id != TypeId) continue;
      return type->get_Name(pName);
    }
    return E_FAIL;
  });
}

// ---- ISupportEntityTypes.

void CReqFactory::ClearTypedFieldCaches() {
  // Both caches are emptied in one hold of the lock, because the readers count on them having the
  // same type keys. Releasing a list can run the code of the objects in it, hence the swap into a
  // local map. keptTypes_ is not touched.
  std::map<std::u16string, CComPtr<IList>> lists;
  {
    const std::lock_guard guard(typesLock_);
    lists.swap(typedFields_);
    relevantFields_.clear();
  }
  // The lists go with the lock let go.
}

// Copies the whole field table and then removes what the type does not use. The same pass fills
// the relevance map IsFieldRelevantToType reads, so list and map are stored together under the
// type text. That text is looked up as a name, not as an ID, and a failure is not cached.
HRESULT CReqFactory::GetTypedFields(BSTR TypeId, IList** pFields) {
  const CLogRecord trace = WrapperTrace("GetTypedFields", this);
  if (!pFields) return E_POINTER;
  *pFields = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    const std::u16string key(qv::BstrView(TypeId));
    {
      const std::lock_guard guard(typesLock_);
      if (const auto cached = typedFields_.find(key); cached != typedFields_.end()) {
        // The copy takes a reference for the caller; detaching the cached pointer itself would
        // empty the cache entry.
        CComPtr<IList> list = cached->second;
        *pFields = list.Detach();
        return S_OK;
      }
    }
    CComPtr<IDispatch> type;
    HRESULT hr = CustomizationTypeByName(CBstr(key), type);
    if (FAILED(hr)) return hr;
    std::vector<TypeField> ofType;
    if (FAILED(hr = FieldsOfType(type.get(), ofType))) return hr;
    CComPtr<IList> all;
    if (FAILED(hr = Fields(&all))) return hr;
    if (!all) return E_FAIL;
    CComPtr<IList> typed;
    if (FAILED(hr = CVariantList::CreateList(&typed))) return hr;
    const CRemApiLinkXPtr link = Link();
    LONG count = 0;
    if (FAILED(hr = all->get_Count(&count))) return hr;
    for (LONG index = 1; index <= count; ++index) {
      const CComPtr<IDispatch> source = ObjectAt(all.get(), index);
      if (!source) continue;
      // A field object of its own: the required flag set below is the
      // type's, not the table's shared field's.
      CComPtr<IQvField> field;
      if (FAILED(hr = CreateFieldObject(link, source.get(), &field))) return hr;
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = field.get();
      // The variant only borrows the field's pointer, so it is not cleared; field lets go of its
      // own reference at the end of the turn.
      if (FAILED(hr = typed->Add(item))) return hr;
    }
    std::map<std::u16string, bool> relevant;
    if (FAILED(hr = typed->get_Count(&count))) return hr;
    // Runs backwards so that a removal does not shift the items still to come. With A, B and C of
    // which the type uses A and C, 3 stays, 2 is removed, and 1 still means A.
    for (LONG index = count; index >= 1; --index) {
      const CComPtr<IDispatch> item = ObjectAt(typed.get(), index);
      CBstr name;
      if (item) TextProperty(item.get(), u"Name", name);
      const TypeField* match = nullptr;
      for (const TypeField& field : ofType) {
        // The Name of the field object is matched with the ColumnName of the type's field, so both
        // must hold the column.
        if (field.column == name) {
          match = &field;
          break;
        }
      }
      if (!match) {
        if (FAILED(hr = typed->Remove(index))) return hr;
        continue;
      }
      VARIANT property;
      VariantInit(&property);
      if (SUCCEEDED(qv::com::GetProperty(item.get(), u"Property", &property)) && property.vt == VT_DISPATCH &&
          property.pdispVal) {
        CComPtr<_IFieldPropertyInt_> setter;
        if (SUCCEEDED(property.pdispVal->QueryInterface(_IFieldPropertyInt_::kIid,
                                                        reinterpret_cast<void**>(&setter)))) {
          // A property object without this interface leaves its field in the list with the flag
          // unset; the map below still records it.
          setter->SetRequiredByType(match->required ? VARIANT_TRUE : VARIANT_FALSE);
        }
      }
      VariantClear(&property);
      relevant[name.Str()] = match->required;
    }
    // The system fields of REQ that are not active belong to every type.
    if (const RefPtr<CProjectData> project = Project()) {
      if (const auto metadata = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(link))) {
        std::vector<CBstr> names;
        metadata->GetTableFields(qv::fields::MakeFieldQuery({{{CBstr(u"SF_TABLE_NAME"), CBstr(u"REQ")},
                                                             {CBstr(u"SF_IS_SYSTEM"), CBstr(u"Y")},
                                                             {CBstr(u"SF_IS_ACTIVE"), CBstr(u"N")}}}),
                                 names);
        // try_emplace leaves an entry the type itself made, with its required flag, as it is.
        // These columns join the map but not the returned list.
        for (const CBstr& name : names) relevant.try_emplace(name.Str(), false);
      }
    }
    const std::lock_guard guard(typesLock_);
    // Another caller may have stored this type while the lock was free. Then that list is returned
    // and the map is left alone, so that the pair comes from one build.
    auto [cached, added] = typedFields_.try_emplace(key, typed);
    if (added) relevantFields_[key] = std::move(relevant);
    CComPtr<IList> list = cached->second;
    *pFields = list.Detach();
    return S_OK;
  });
}

// Answers from the cached map; for a type not yet there it has GetTypedFields fill the caches and
// looks once more. A column is relevant when the map has its key, whatever the required flag
// beside it says.
HRESULT CReqFactory::IsFieldRelevantToType(BSTR Field, BSTR TypeId, VARIANT_BOOL* pInType) {
  const CLogRecord trace = WrapperTrace("IsFieldRelevantToType", this);
  if (!pInType) return E_POINTER;
  *pInType = VARIANT_FALSE;
  return FailOnThrow([&]() -> HRESULT {
    const std::u16string key(qv::BstrView(TypeId));
    // No value means the type is not cached, which differs from a cached type without the field.
    // The lock ends with the lambda, since GetTypedFields takes it too.
    const auto answer = [&]() -> std::optional<bool> {
      const std::lock_guard guard(typesLock_);
      const auto type = relevantFields_.find(key);
      if (type == relevantFields_.end()) return std::nullopt;
      return type->second.count(std::u16string(qv::BstrView(Field))) > 0;
    };
    std::optional<bool> relevant = answer();
    if (!relevant) {
      CComPtr<IList> fields;
      const HRESULT hr = GetTypedFields(TypeId, &fields);
      if (FAILED(hr)) return hr;
      relevant = answer();
    }
    if (!relevant) return ReqError(kNoSubtypeError, kNoSubtypeMessage);
    *pInType = *relevant ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Asks the customization on each call, through the type's Field property with the column as its
// argument, and does not use the caches.
HRESULT CReqFactory::IsFieldRequiredInType(BSTR Field, BSTR TypeId, VARIANT_BOOL* pvtRequired) {
  const CLogRecord trace = WrapperTrace("IsFieldRequiredInType", this);
  if (!pvtRequired) return E_POINTER;
  *pvtRequired = VARIANT_FALSE;
  return FailOnThrow([&]() -> HRESULT {
    CComPtr<IDispatch> type;
    // A type or field that is not there is simply not required.
    if (FAILED(CustomizationTypeByName(CBstr(TypeId), type))) {
      // The failed lookup may have left an error object on the thread; with S_OK returned, it must
      // not pass for this call's.
      SetErrorInfo(0, nullptr);
      return S_OK;
    }
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = CBstr(Field).AllocSysString();
    VARIANT typed;
    VariantInit(&typed);
    const HRESULT hr = qv::com::GetProperty(type.get(), u"Field", &typed, {&name, 1});
    // The variant owns the string allocated above, so this clear frees it whether or not the
    // property was found.
    VariantClear(&name);
    bool required = false;
    if (SUCCEEDED(hr) && typed.vt == VT_DISPATCH && typed.pdispVal) {
      BoolProperty(typed.pdispVal, u"IsRequired", required);
    }
    VariantClear(&typed);
    *pvtRequired = required ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

}  // namespace qv::requirements
