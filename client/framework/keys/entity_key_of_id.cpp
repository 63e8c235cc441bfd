/*
 * Turns an id given as a variant into a key object and a plain id value. The id is first parsed as
 * a key text; the number found there, or else the id itself, is converted to the type's key type.
 */
#include "client/framework/keys/entity_key_of_id.h"

namespace {

// Domain, project and type "$": the key of an entity that has no identity
// yet, which no cache ever holds another entity under.
constexpr const char16_t* kPlaceholderKey = u"DOMAIN:$~PROJECT:$~TYPE:$~ID:-1";

}  // namespace

HRESULT MakeEntityKey(const VARIANT& id, const EntityTypeInfo& type, const CBstr& sessionDomain,
                      const CBstr& sessionProject, std::unique_ptr<CExtensibleID>& key, VARIANT* keyId) {
  if (!keyId) return E_POINTER;
  // The old content is released here, so the caller must pass an initialized variant.
  VariantClear(keyId);
  key = CExtensibleID::Parse(CBstr(id));
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = S_OK;
  if (key) {
    value.vt = VT_I4;
    value.lVal = key->GetId();
  } else {
    // Resolves a by-reference id into a copy of its own, so the conversion below leaves the
    // caller's variant as it was.
    hr = VariantCopyInd(&value, &id);
  }
  if (SUCCEEDED(hr)) hr = VariantChangeType(&value, &value, 0, type.keyType == VT_I4 ? VT_I4 : VT_BSTR);
  if (FAILED(hr)) {
    VariantClear(&value);
    key.reset();
    return hr;
  }
  if (type.keyType == VT_I4 && !key) {
    if (value.lVal == -1) {
      key = CExtensibleID::Parse(CBstr(kPlaceholderKey));
    } else {
      key = std::make_unique<CExtensibleID>(sessionDomain, sessionProject, value.lVal, type.tableName);
    }
  }
  *keyId = value;
  return S_OK;
}

CBstr SetIdInText(const CBstr& baseKeyText, const CBstr& type, LONG id) {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(baseKeyText);
  if (!key) return CBstr();
  key->SetId(id);
  key->SetType(type);
  return key->ToString();
}
