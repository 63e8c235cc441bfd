/*
 * Registers a creator under each policy object's name, so that the connection can make the objects
 * without knowing their classes. Each creator makes a new object, hands it the connection's link
 * and the connection itself, and returns it as IDispatch.
 */
#include "client/entities/customization/policy/policy_install.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/entities/customization/policy/policy_status.h"
#include "client/entities/customization/policy/template_manager.h"

namespace qv::customization {

void InstallPolicyObjects() {
  RegisterConnectionObjectCreator(u"CPolicyStatus", [](const CConnectionObjectArgs& args, IDispatch** object) {
    // Loaded by the connection's refresh, which follows at once.
    CComPtr<CComObject<CPolicyStatus>> status;
    const HRESULT hr = CPolicyStatus::Create(args.link, args.connection, status);
    if (FAILED(hr)) return hr;
    return status->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  });
  RegisterConnectionObjectCreator(u"CTemplateManager", [](const CConnectionObjectArgs& args, IDispatch** object) {
    CComObject<CTemplateManager>* manager = nullptr;
    const HRESULT hr = CComObject<CTemplateManager>::CreateInstance(&manager);
    if (FAILED(hr)) return hr;
    // Held before Initialize, so that an exception there releases the object; QueryInterface then
    // adds the caller's own reference.
    CComPtr<CComObject<CTemplateManager>> held(manager);
    held->Initialize(args.link, args.connection);
    return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  });
}

}  // namespace qv::customization
