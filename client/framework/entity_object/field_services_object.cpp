/*
 * Puts a COM face on a shared entity, converting BSTR and VARIANT_BOOL arguments to the entity's
 * types and its results back. The wrapper stores no field values, so a change made through it is
 * seen by whoever else shares the entity. Strings and arrays handed out are newly allocated and
 * belong to the caller. CreateFieldServices ties a new wrapper to its entity before a client can
 * call it.
 */
#include "client/framework/entity_object/field_services_object.h"

#include "platform/automation/safearray.h"
#include "platform/com/object.h"

namespace {

// Methods use entity without a null check, so it must be set before the interface is handed out.
// The shared_ptr keeps the entity alive as long as the wrapper.
class CQvBaseFieldServices : public CComObjectRootEx<CComMultiThreadModel>, public IQvBaseFieldServices {
 public:
  QV_INTERFACE_MAP_BEGIN(CQvBaseFieldServices)
    QV_INTERFACE(IQvBaseFieldServices)
  QV_INTERFACE_MAP_END()

  std::shared_ptr<CQvBaseField> entity;

  HRESULT ApplyRecord(BSTR recordText) override {
    entity->ApplyRecord(CBstr(recordText));
    return S_OK;
  }
  HRESULT GetValueAndGroup(BSTR fieldName, BSTR* value, LONG* group, LONG* state) override {
    if (!value || !group || !state) return E_POINTER;
    CBstr text;
    int number = 0;
    *state = entity->GetValueAndGroup(CBstr(fieldName), text, number);
    *value = text.AllocSysString();
    *group = number;
    // S_OK says only that the outputs were filled; the entity's own answer is in *state.
    return S_OK;
  }
  HRESULT GetValue(BSTR fieldName, BSTR* value) override {
    if (!value) return E_POINTER;
    CBstr text;
    int group = 0;
    const int state = entity->GetValueAndGroup(CBstr(fieldName), text, group);
    *value = text.AllocSysString();
    // State 1 becomes S_OK and any other state S_FALSE. Both pass SUCCEEDED, so a caller must
    // compare with S_OK, and *value has to be freed in either case.
    return state == 1 ? S_OK : S_FALSE;
  }
  HRESULT IsModified(BSTR fieldName, VARIANT_BOOL* modified) override {
    if (!modified) return E_POINTER;
    *modified = entity->IsFieldModified(CBstr(fieldName)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_ID(VARIANT* id) override { return entity->get_ID(id); }
  HRESULT get_Virtual(VARIANT_BOOL* isVirtual) override { return entity->get_Virtual(isVirtual); }
  HRESULT get_Field(BSTR fieldName, VARIANT* value) override {
    return entity->get_Field(CBstr(fieldName), value, nullptr);
  }
  HRESULT get_BaseField(BSTR fieldName, VARIANT* value) override {
    // The qualified name runs CQvBaseField's own get_Field even where the entity's class overrides
    // it.
    return entity->CQvBaseField::get_Field(CBstr(fieldName), value, nullptr);
  }
  HRESULT put_Field(BSTR fieldName, VARIANT value) override {
    return entity->put_Field(CBstr(fieldName), value, nullptr);
  }
  HRESULT SetFieldValue(BSTR fieldName, VARIANT value) override {
    // The entity's own store, also where its class hands puts to the
    // extension that asks here: it would be handed the put back.
    return entity->CQvBaseField::SetFieldValue(CBstr(fieldName), value, nullptr);
  }
  HRESULT GetFieldString(BSTR fieldName, BSTR* value) override {
    if (!value) return E_POINTER;
    CBstr text;
    const HRESULT hr = entity->GetFieldString(CBstr(fieldName), text);
    *value = text.AllocSysString();
    return hr;
  }
  HRESULT PutFieldString(BSTR fieldName, BSTR value) override {
    return entity->PutFieldString(CBstr(fieldName), CBstr(value));
  }
  HRESULT GetFieldLong(BSTR fieldName, LONG* value) override {
    return entity->GetFieldLong(CBstr(fieldName), value);
  }
  HRESULT PutFieldLong(BSTR fieldName, LONG value) override { return entity->PutFieldLong(CBstr(fieldName), value); }
  HRESULT GetFieldBool(BSTR fieldName, VARIANT_BOOL* value) override {
    if (!value) return E_POINTER;
    // Starts as false so that *value is defined even when a failing read leaves flag untouched.
    bool flag = false;
    const HRESULT hr = entity->GetFieldBool(CBstr(fieldName), &flag);
    *value = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }
  HRESULT PutFieldBool(BSTR fieldName, VARIANT_BOOL value) override {
    // Compared with VARIANT_FALSE, not VARIANT_TRUE (-1), so that a client passing 1 also means
    // true.
    return entity->PutFieldBool(CBstr(fieldName), value != VARIANT_FALSE);
  }
  HRESULT ClearFieldModified(BSTR fieldName) override {
    entity->ClearFieldModified(CBstr(fieldName));
    return S_OK;
  }
  HRESULT SetLoadedFieldValue(BSTR fieldName, BSTR value) override {
    entity->SetLoadedFieldValue(CBstr(fieldName), CBstr(value));
    return S_OK;
  }
  HRESULT RefreshField(BSTR fieldName) override { return entity->RefreshField(CBstr(fieldName)); }
  // One row per modified field: its name, then its current text.
  HRESULT GetModifiedFields(SAFEARRAY** modified) override {
    if (!modified) return E_POINTER;
    *modified = nullptr;
    const auto fields = entity->ModifiedFields();
    SAFEARRAYBOUND bounds[2];
    bounds[0].lLbound = 0;  // the row
    bounds[0].cElements = static_cast<ULONG>(fields.size());
    bounds[1].lLbound = 0;  // name, value
    bounds[1].cElements = 2;
    SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 2, bounds);
    if (!array) return E_OUTOFMEMORY;
    for (std::size_t row = 0; row < fields.size(); ++row) {
      for (LONG column = 0; column < 2; ++column) {
        // Indices follow the order of bounds, row first: the value of the second modified field is
        // at {1, 1}.
        LONG at[2] = {static_cast<LONG>(row), column};
        const CBstr& text = column == 0 ? fields[row].first : fields[row].second;
        BSTR copy = text.AllocSysString();
        // SafeArrayPutElement stores its own copy of the string, so the local one is freed whether
        // or not the call succeeded.
        const HRESULT hr = SafeArrayPutElement(array, at, copy);
        SysFreeString(copy);
        if (FAILED(hr)) {
          // Destroying the array also frees the strings already stored. *modified is still null,
          // so the caller never gets a half-filled array.
          SafeArrayDestroy(array);
          return hr;
        }
      }
    }
    *modified = array;
    return S_OK;
  }
  HRESULT GetKeyText(BSTR* keyText) override {
    if (!keyText) return E_POINTER;
    *keyText = entity->GetKeyText().AllocSysString();
    return S_OK;
  }
};

}  // namespace

HRESULT CreateFieldServices(std::shared_ptr<CQvBaseField> entity, IQvBaseFieldServices** services) {
  if (!services) return E_POINTER;
  *services = nullptr;
  if (!entity) return E_INVALIDARG;
  CComObject<CQvBaseFieldServices>* made = nullptr;
  // The new object starts with a reference count of zero; the QueryInterface below takes the first
  // reference, which is the caller's to release.
  const HRESULT hr = CComObject<CQvBaseFieldServices>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->entity = std::move(entity);
  return made->QueryInterface(IQvBaseFieldServices::kIid, reinterpret_cast<void**>(services));
}
