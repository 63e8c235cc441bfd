/*
 * Fills a project's extension registry and later answers which classes its extensions add. The
 * load walks from the connection to its list of enabled extensions, makes the provider each one
 * names if the allow-list holds it, registers it under its own name, and then takes its entity
 * types and its field-metadata handler. Most problems with one extension are noted and the walk
 * goes on, while a few end the load with a failing result. The class query works on the providers
 * registered here, so it has something to ask only after a load.
 */
#include "client/framework/extensions/extension_registry_loader.h"

#include <algorithm>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/server_link.h"
#include "client/framework/extensions/extension_interfaces.h"
#include "client/framework/extensions/extensions.h"
#include "shared/settings/provider_allow_list.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/connection.h"
#include "platform/automation/safearray.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"

namespace qv::extensions {
namespace {

constexpr UINT kFailedToCreateMessage = 216;  // "Failed to create new %s object."

// Frees the BSTRs a provider hands out, whatever path the caller takes.
class OutText {
 public:
  OutText() = default;
  // A copy would hold the same BSTR and free it a second time.
  OutText(const OutText&) = delete;
  OutText& operator=(const OutText&) = delete;
  ~OutText() { SysFreeString(text_); }
  // Frees the former text first, so one object can serve several calls. The returned address
  // points into this object and must not outlive it.
  BSTR* Out() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  CBstr Text() const { return CBstr(text_); }

 private:
  BSTR text_ = nullptr;
};

// Holds a VARIANT that starts as VT_EMPTY and is cleared on leaving the scope, which frees a
// contained array or string and releases a contained interface pointer. Copying is barred because
// both copies would clear the same content.
class OwnedVariant {
 public:
  OwnedVariant() { VariantInit(&value); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  ~OwnedVariant() { VariantClear(&value); }
  VARIANT value;
};

// Records a problem without touching loadResult, so a note alone does not make the load fail.
void Note(CExtensionRegistry& registry, HRESULT hr, const std::u16string& text) {
  registry.loadProblems.emplace_back(text);
  CLogRecord record("CExtensionRegistry::Load", true, true, false, nullptr, g_pLogMQ);
  record.AddError(hr, text.c_str());
}

// Ends a load: the result goes into the registry as well as back to the caller, which lets callers
// write "return Stop(...)".
HRESULT Stop(CExtensionRegistry& registry, HRESULT hr, const std::u16string& text) {
  registry.loadResult = hr;
  Note(registry, hr, text);
  return hr;
}

// The codes of a one-dimensional array of 32-bit integers (or of variants
// holding them); false for anything else.
bool ReadTypeCodes(const VARIANT& value, std::vector<LONG>& codes) {
  codes.clear();
  if ((value.vt & VT_ARRAY) == 0 || !value.parray) return false;
  // With VT_BYREF the variant holds the address of the array pointer rather than the pointer
  // itself. Both share one union, so the null test above covers either form and only the inner
  // pointer needs a further test.
  SAFEARRAY* array = (value.vt & VT_BYREF) ? (value.pparray ? *value.pparray : nullptr) : value.parray;
  if (!array || SafeArrayGetDim(array) != 1) return false;
  // Removing the two flags leaves the element type: VT_ARRAY | VT_BYREF | VT_I4 is 0x6003 and
  // becomes 3, which is VT_I4.
  const VARTYPE element = static_cast<VARTYPE>(value.vt & ~(VT_ARRAY | VT_BYREF));
  if (element != VT_I4 && element != VT_INT && element != VT_VARIANT) return false;
  LONG low = 0;
  LONG high = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high))) return false;
  // The bounds come from the array, since a SAFEARRAY need not start at 0: bounds 1 and 3 give
  // three codes. An empty array has an upper bound one below the lower, so the loop is skipped and
  // the answer is true with no codes.
  for (LONG i = low; i <= high; ++i) {
    if (element == VT_VARIANT) {
      OwnedVariant item;
      OwnedVariant number;
      // Variant elements are converted rather than required to be VT_I4, so a VT_I2 holding 12 is
      // read as 12; one that cannot be converted makes the whole list unreadable.
      if (FAILED(SafeArrayGetElement(array, &i, &item.value)) ||
          FAILED(VariantChangeType(&number.value, &item.value, 0, VT_I4))) {
        return false;
      }
      codes.push_back(number.value.lVal);
    } else {
      LONG code = 0;
      if (FAILED(SafeArrayGetElement(array, &i, &code))) return false;
      codes.push_back(code);
    }
  }
  return true;
}

bool IsEmptyAnswer(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_NULL; }

// The entity types the extension declares, in its order; the first type
// that cannot be described or added ends the declarations.
void DeclareTypes(CExtensionRegistry& registry, const CBstr& name, IExtensionTypeProvider* types) {
  OwnedVariant declared;
  // A failing call and an empty answer both mean that nothing is declared, and neither is noted.
  if (FAILED(types->GetEntityTypes(&declared.value)) || IsEmptyAnswer(declared.value)) return;
  std::vector<LONG> codes;
  if (!ReadTypeCodes(declared.value, codes)) {
    Note(registry, E_INVALIDARG, u"The entity types of extension " + name.Str() + u" are not a list of codes");
    return;
  }
  CComPtr<IExtensionTypeProvider2> subtypes;
  // The result is not checked because the interface is optional: without it subtypes stays null,
  // both subtype questions are skipped, and the type keeps an empty subtype column that is not
  // changeable.
  types->QueryInterface(IExtensionTypeProvider2::kIid, reinterpret_cast<void**>(&subtypes));
  for (LONG code : codes) {
    ExtensionTypeDeclaration declaration;
    declaration.typeCode = code;
    OutText table, attachment, key, stamp, subtypeColumn;
    const GUID* clsid = nullptr;
    LONG keyType = 0;
    HRESULT hr = types->GetEntityTypeInfo(code, table.Out(), attachment.Out(), &declaration.fetchChunkSize, &keyType,
                                          &clsid, key.Out(), stamp.Out(), &declaration.kind);
    // The class is dereferenced further down, so a success without one is turned into a failure
    // here. Each later question is asked only while hr is still a success, and the one check after
    // them reports the first failure.
    if (SUCCEEDED(hr) && !clsid) hr = E_POINTER;
    VARIANT_BOOL changeable = VARIANT_FALSE;
    if (SUCCEEDED(hr) && subtypes) hr = subtypes->GetSubtypeColumn(code, subtypeColumn.Out());
    if (SUCCEEDED(hr) && subtypes) hr = subtypes->GetSubtypeChangeable(code, &changeable);
    if (SUCCEEDED(hr) && declaration.kind == kDependentFactoryKind) {
      VARIANT_BOOL check = VARIANT_FALSE;
      hr = types->GetCheckOwnerPermission(code, &check);
      if (SUCCEEDED(hr)) declaration.checkOwnerPermission = check != VARIANT_FALSE;
    }
    if (FAILED(hr)) {
      Note(registry, hr,
           u"Extension " + name.Str() + u" could not describe entity type " + std::u16string(CBstr(code).View()));
      // Types added in earlier rounds stay. Only the declarations end here; LoadExtensions still
      // goes on to the extension's field-metadata handler.
      return;
    }
    declaration.tableName = table.Text();
    declaration.attachmentColumn = attachment.Text();
    declaration.keyType = static_cast<VARTYPE>(keyType);
    // Copied by value, because the identifier behind the pointer stays owned by the extension.
    declaration.clsid = *clsid;
    declaration.keyColumn = key.Text();
    declaration.versionStampColumn = stamp.Text();
    declaration.subtypeColumn = subtypeColumn.Text();
    declaration.subtypeChangeable = changeable != VARIANT_FALSE;
    // Types go to the type manager's single instance, not into the registry, which only gets the
    // note when one is refused.
    if (!CObjectTypeManager::Instance().AddExtensionType(declaration)) {
      Note(registry, E_FAIL, u"Extension " + name.Str() + u" declared entity type " +
                                 std::u16string(CBstr(code).View()) + u", which could not be added");
      return;
    }
  }
}

// The extension's field-metadata handler, made and registered when the
// extension has one; error 1002 when its class cannot be made.
HRESULT AddSystemFieldsHandler(CRemApiLinkXPtr& link, CExtensionRegistry& registry, const CBstr& name,
                               IExtensionTypeProvider* types) {
  OwnedVariant handled;
  const GUID* clsid = nullptr;
  // Compared with S_OK instead of tested with FAILED, because S_FALSE is a success code that here
  // means "no handler".
  if (types->GetSystemFieldsExtension(&handled.value, &clsid) != S_OK || IsEmptyAnswer(handled.value)) return S_OK;
  std::vector<LONG> codes;
  if (!ReadTypeCodes(handled.value, codes)) {
    Note(registry, E_INVALIDARG,
         u"The types of the field-metadata handler of extension " + name.Str() + u" are not a list of codes");
  }
  CComPtr<ISystemFieldsExtension> handler;
  // A missing class becomes E_POINTER and so takes the same error path as a class that cannot be
  // made.
  HRESULT hr = clsid ? CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, ISystemFieldsExtension::kIid,
                                        reinterpret_cast<void**>(&handler))
                     : E_POINTER;
  if (FAILED(hr) || !handler) {
    Note(registry, hr, u"The field-metadata handler of extension " + name.Str() + u" could not be made");
    // The note above keeps the original cause, while loadResult and the return value carry the
    // formatted error. The caller returns it as it is, so loadResult has to be set here.
    registry.loadResult = Global::MakeFormatQvError(kHandlerCreationFailed, kFailedToCreateMessage,
                                                    u"SystemFieldsExtension", nullptr);
    return registry.loadResult;
  }
  // A handler may work without the services; it gets none when they
  // cannot be had.
  CComPtr<IUnknown> services;
  link.GetExtensionServiceProvider(&services);
  // Initialize runs before the handler is registered, so the registry receives one that has
  // already been offered its services.
  handler->Initialize(services.get());
  registry.AddSystemFieldsHandler(handler.get(), codes);
  return S_OK;
}

// Reads the provider identifier of a list item. An empty result is ambiguous on its own: with a
// failing hr the item could not be read, with a success the extension names no provider. Callers
// must look at hr first.
CBstr ProviderIdOf(IDispatch* item, HRESULT& hr) {
  CComPtr<IExtensionData> data;
  hr = item ? item->QueryInterface(IExtensionData::kIid, reinterpret_cast<void**>(&data)) : E_POINTER;
  if (FAILED(hr)) return CBstr();
  OutText id;
  hr = data->get_ZephDataProviderId(id.Out());
  return id.Text();
}

}  // namespace

HRESULT LoadExtensions(CRemApiLinkXPtr& link, CExtensionRegistry& registry, IList* enabled,
                       const std::vector<GUID>& allowedProviders) {
  registry.Clear();
  LONG count = 0;
  if (enabled) {
    if (const HRESULT hr = enabled->get_Count(&count); FAILED(hr)) {
      return Stop(registry, hr, u"The project's extension list could not be read");
    }
  }
  // The list counts from 1, so the last index is count itself. A null list leaves count at 0, and
  // the load then succeeds with nothing registered.
  for (LONG i = 1; i <= count; ++i) {
    OwnedVariant item;
    HRESULT hr = enabled->get_Item(i, &item.value);
    // A failed read or an item that is no VT_DISPATCH gives a null pointer, which ProviderIdOf
    // answers with E_POINTER, so the one check below covers these cases too.
    IDispatch* dispatch = SUCCEEDED(hr) && item.value.vt == VT_DISPATCH ? item.value.pdispVal : nullptr;
    const CBstr providerId = ProviderIdOf(dispatch, hr);
    const std::u16string position = std::u16string(CBstr(i).View());
    if (FAILED(hr)) {
      Note(registry, hr, u"Extension " + position + u" of the project could not be read");
      continue;
    }
    if (providerId.IsEmpty()) continue;  // an extension without a part in the object model
    GUID clsid{};
    if (FAILED(CLSIDFromString(providerId.c_str(), &clsid))) {
      Note(registry, E_FAIL, u"Extension " + position + u" names no class as its data provider: " + providerId.Str());
      continue;
    }
    // This must stay ahead of CoCreateInstance, which loads the provider's module into the process
    // and runs its code. An empty allow-list lets no provider through.
    if (std::find(allowedProviders.begin(), allowedProviders.end(), clsid) == allowedProviders.end()) {
      Note(registry, E_ACCESSDENIED,
           u"The data provider " + providerId.Str() + u" is not among the extensions allowed on this machine");
      continue;
    }
    CComPtr<IUnknown> provider;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IExtensionDataProvider::kIid,
                          reinterpret_cast<void**>(&provider));
    if (FAILED(hr) || !provider) {
      Note(registry, hr, u"The data provider " + providerId.Str() + u" could not be made");
      continue;
    }
    // The cast holds because CoCreateInstance was asked for IExtensionDataProvider, so the stored
    // pointer is that interface. Asking for another interface above would make the cast invalid.
    auto* named = static_cast<IExtensionDataProvider*>(provider.get());
    OutText name;
    hr = named->GetName(name.Out());
    if (FAILED(hr)) return Stop(registry, hr, u"The data provider " + providerId.Str() + u" gave no name");
    // Registered before its types are asked for, so an extension without a type provider can still
    // add classes through GetExtensionClsids.
    registry.SetExtension(name.Text(), dispatch, provider.get());
    CComPtr<IExtensionTypeProvider> types;
    if (FAILED(provider->QueryInterface(IExtensionTypeProvider::kIid, reinterpret_cast<void**>(&types))) || !types) {
      continue;
    }
    DeclareTypes(registry, name.Text(), types.get());
    hr = AddSystemFieldsHandler(link, registry, name.Text(), types.get());
    if (FAILED(hr)) return hr;
  }
  // Reached also when some extensions were left out; loadProblems then tells which. Only this path
  // sets enabled.
  registry.loadResult = S_OK;
  registry.enabled = 1;
  return S_OK;
}

HRESULT LoadProjectExtensions(CRemApiLinkXPtr& link, CExtensionRegistry& registry) {
  // LoadExtensions clears the registry too, but a failure before that call must not leave the
  // contents of an earlier load behind.
  registry.Clear();
  CRemApiContext* context = link.Context();
  IOwnerConnection* owner = context ? context->Owner() : nullptr;
  CComPtr<IDispatch> connection;
  // From here each step runs only if the one before it succeeded, and the single check after
  // GetExtensions reports whichever failed first.
  HRESULT hr = owner ? owner->GetConnectionObject(&connection) : E_UNEXPECTED;
  CComPtr<IQvConnection3> extensions;
  if (SUCCEEDED(hr)) {
    hr = connection->QueryInterface(IQvConnection3::kIid, reinterpret_cast<void**>(&extensions));
  }
  CComPtr<IList> enabled;
  if (SUCCEEDED(hr)) hr = extensions->GetExtensions(1, &enabled);
  if (FAILED(hr)) return Stop(registry, hr, u"The project's enabled extensions could not be had");
  return LoadExtensions(link, registry, enabled.get(), ReadAllowedProviders());
}

// Asks the registered providers anew on each call and keeps no answers. If A and C each name a
// class for the kind and B answers S_FALSE, the result is A's class, then C's; equal classes are
// not merged.
std::vector<GUID> GetExtensionClsids(const CExtensionRegistry& registry, ExtensionTarget target, LONG kind) {
  std::vector<GUID> clsids;
  for (const auto& [name, extension] : registry.ExtensionsByName()) {
    CComPtr<IExtensionDataProvider> provider;
    if (!extension.provider ||
        FAILED(extension.provider->QueryInterface(IExtensionDataProvider::kIid, reinterpret_cast<void**>(&provider)))) {
      continue;
    }
    const GUID* clsid = nullptr;
    HRESULT hr = E_FAIL;
    switch (target) {
      case ExtensionTarget::kEntityWrapper:
        hr = provider->GetEntityWrapperExtension(kind, &clsid);
        break;
      case ExtensionTarget::kEntity:
        hr = provider->GetEntityExtension(kind, &clsid);
        break;
      case ExtensionTarget::kFactory:
        hr = provider->GetFactoryExtension(kind, &clsid);
        break;
    }
    // S_FALSE means that the extension adds nothing for this kind, so SUCCEEDED would be too wide
    // a test.
    if (hr == S_OK && clsid) clsids.push_back(*clsid);
  }
  return clsids;
}

}  // namespace qv::extensions
