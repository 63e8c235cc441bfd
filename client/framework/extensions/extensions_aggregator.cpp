/*
 * Creates extension objects aggregated into one owner, then passes the owner's initialisation
 * calls and interface queries on to them. LoadExtensions asks the derived class for class ids,
 * creates each class, hands the object to AddExtension and keeps it in extensions_.
 * NotifyExtensions and QueryInterfaceOnExtensions walk that list in load order, so loading has to
 * come first for either to reach an extension. The derived aggregators differ in the target they
 * ask the registry for, and the wrapper one also collects dispatch pointers.
 */
#include "client/framework/extensions/extensions_aggregator.h"

#include <string>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/server_link.h"
#include "client/framework/extensions/extension_interfaces.h"
#include "client/framework/extensions/extension_registry_loader.h"
#include "client/idl/entity_base.h"
#include "platform/automation/guid.h"
#include "platform/com/activation.h"

using qv::extensions::ExtensionTarget;

namespace {

// A class the registry offered that could not be made: the owner goes on
// without it, but the trace and the registry's notes say so.
void NoteUnmade(CExtensionRegistry& registry, const GUID& clsid, LONG kind, HRESULT hr) {
  std::u16string code;
  // Takes the result four bits at a time from the top, so the text has eight digits: E_NOINTERFACE
  // gives 80004002.
  for (int shift = 28; shift >= 0; shift -= 4) code += u"0123456789ABCDEF"[(static_cast<unsigned>(hr) >> shift) & 0xF];
  const CBstr text(u"The extension class " + qv::GuidToU16String(clsid) + u" offered for kind " +
                   std::u16string(CBstr(kind).View()) + u" could not be created (0x" + code + u").");
  registry.NoteCreationProblem(text);
  CLogRecord record("ExtensionsAggregator::LoadExtensions", true, true, false, nullptr, g_pLogMQ);
  record.AddError(hr, text.c_str());
}

}  // namespace

void ExtensionsAggregator::LoadExtensions(const CRemApiLinkXPtr& link, LONG kind) {
  CExtensionRegistry* registry = link.GetActiveExtensions();
  if (!registry) return;
  IUnknown* outer = GetControllingUnknown();
  for (const GUID& clsid : GetExtensionClsids(*registry, kind)) {
    // COM demands IID_IUnknown when an outer object is given. The pointer returned is the
    // extension's own IUnknown, whose count is separate from the owner's, so keeping it in the
    // list makes no cycle.
    CComPtr<IUnknown> object;
    // Only in process: the classes come from the providers the machine
    // allows, and a local server could not be aggregated anyway.
    const HRESULT hr =
        CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
    // A success code that comes with a null object counts as a failure too, and is noted as
    // E_NOINTERFACE.
    if (FAILED(hr) || !object) {
      NoteUnmade(*registry, clsid, kind, FAILED(hr) ? hr : E_NOINTERFACE);
      continue;
    }
    AddExtension(object.get());
    extensions_.push_back(object);
  }
}

HRESULT ExtensionsAggregator::NotifyExtensions(CRemApiLinkXPtr& link, bool isVirtual, bool isNew,
                                               bool hasVirtualFather, const VARIANT& id) {
  CComPtr<IUnknown> services;
  link.GetExtensionServiceProvider(&services);
  // VARIANT_TRUE is -1, so a plain bool would arrive as 1 and fail a comparison with it.
  const auto flag = [](bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; };
  for (const CComPtr<IUnknown>& object : extensions_) {
    CComPtr<IEntityExtension> extension;
    // This interface counts its references on the owner; the smart pointer gives the reference
    // back at the end of each turn.
    if (FAILED(object->QueryInterface(IEntityExtension::kIid, reinterpret_cast<void**>(&extension))) ||
        !extension) {
      continue;
    }
    extension->Initialize(services.get(), flag(isVirtual), flag(isNew), flag(hasVirtualFather), id);
  }
  return S_OK;
}

HRESULT ExtensionsAggregator::QueryInterfaceOnExtensions(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const CComPtr<IUnknown>& extension : extensions_) {
    // The first loaded extension that answers wins. The extension's own IUnknown would answer
    // IID_IUnknown with its own identity, so an owner has to answer that one itself.
    if (SUCCEEDED(extension->QueryInterface(riid, object)) && *object) return S_OK;
    *object = nullptr;
  }
  // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK or look at the pointer.
  return S_FALSE;
}

std::vector<GUID> EntityBaseExtensionsAggregator::GetExtensionClsids(const CExtensionRegistry& registry, LONG kind) {
  return qv::extensions::GetExtensionClsids(registry, ExtensionTarget::kEntity, kind);
}

std::vector<GUID> FactoryExtensionsAggregator::GetExtensionClsids(const CExtensionRegistry& registry, LONG kind) {
  return qv::extensions::GetExtensionClsids(registry, ExtensionTarget::kFactory, kind);
}

std::vector<GUID> EntityExtensionsAggregator::GetExtensionClsids(const CExtensionRegistry& registry, LONG kind) {
  return qv::extensions::GetExtensionClsids(registry, ExtensionTarget::kEntityWrapper, kind);
}

void EntityExtensionsAggregator::AddExtension(IUnknown* object) {
  // A raw pointer on purpose: a smart one would release at the end of the scope, on top of the
  // release below.
  IDispatch* dispatch = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch) return;
  GetControllingUnknown()->Release();
  dispatches_.push_back(dispatch);
}

HRESULT EntityExtensionsAggregator::NotifyWrapperExtensions(CRemApiLinkXPtr& link, IUnknown* entity) {
  CComPtr<IQvBaseFieldServices> item;
  if (!entity || FAILED(entity->QueryInterface(IQvBaseFieldServices::kIid, reinterpret_cast<void**>(&item))) ||
      !item) {
    return E_FAIL;
  }
  CComPtr<IUnknown> services;
  link.GetExtensionServiceProvider(&services);
  for (const CComPtr<IUnknown>& object : Extensions()) {
    CComPtr<IEntityWrapperExtension> extension;
    if (FAILED(object->QueryInterface(IEntityWrapperExtension::kIid, reinterpret_cast<void**>(&extension))) ||
        !extension) {
      continue;
    }
    extension->Initialize(services.get(), item.get());
  }
  return S_OK;
}
