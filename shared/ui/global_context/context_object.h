/*
 * Declares the COM object that owns one TUIGlobalNBContext and exposes it through three interface
 * branches. COM callers reach it by QueryInterface through the map below, while C++ code holding
 * the object can use Context() and bypass the HRESULT layer. The members share a single piece of
 * state, the context pointer, which the constructor fills before any of them can run.
 */
#pragma once
// The global UI context as a component class: a host makes it by its class
// id (CLSID_TGlobalNBContext) from the library that registers it, and the
// object made is the process's context until its last reference goes.
#include <memory>

#include "platform/com/object.h"
#include "shared/ui/global_context/context_faces.h"
#include "shared/ui/global_context/global_nb_context.h"

namespace qv::ui {

// The multithreaded model makes the reference count atomic; it does not serialise the members
// themselves. Each interface branch brings its own IUnknown base, so converting this object to
// IUnknown needs a cast through one named face.
class CGlobalNBContextObject : public CComObjectRootEx<CComMultiThreadModel>,
                               public CComCoClass<CGlobalNBContextObject, &CLSID_TGlobalNBContext>,
                               public IGlobalNBContextListeners,
                               public IGlobalNBContextMode,
                               public IGlobalNBContextFace {
 public:
  // Marks the class as one that is not to be made part of an outer object.
  static constexpr bool kAggregatable = false;

  // IGlobalNBContextServices is no direct base: it is reached through IGlobalNBContextFace, which
  // derives from it and adds no methods. Both ids therefore lead to the same method table, and a
  // method added to only one of them would break that.
  QV_INTERFACE_MAP_BEGIN(CGlobalNBContextObject)
    QV_INTERFACE(IGlobalNBContextListeners)
    QV_INTERFACE(IGlobalNBContextMode)
    QV_INTERFACE_AS(IGlobalNBContextServices, IGlobalNBContextFace)
    QV_INTERFACE(IGlobalNBContextFace)
  QV_INTERFACE_MAP_END()

  CGlobalNBContextObject();

  // The context behind the faces.
  TUIGlobalNBContext& Context() { return *context_; }

  // IGlobalNBContextListeners
  HRESULT AddListener(IUnknown* listener) override;
  // IGlobalNBContextMode
  HRESULT SetSiteAdminMode(VARIANT_BOOL on) override;
  // IGlobalNBContextServices
  HRESULT GetActive(VARIANT_BOOL* active) override;
  HRESULT SetActive(VARIANT_BOOL on) override;
  HRESULT GetText(BSTR* text) override;
  HRESULT SetText(BSTR text) override;
  HRESULT RegisterKeyTarget(QWidget* window, LONG message, LONG* count) override;
  HRESULT UnregisterKeyTargets(LONG number) override;
  HRESULT GetTopKeyTarget(TKeyTargetRecord* record) override;
  HRESULT GetFirstKeyTarget(TKeyTargetRecord* record) override;
  HRESULT BindApplication() override;
  HRESULT SendMessageCatching(QObject* receiver, LONG message, WPARAM wparam, LPARAM lparam,
                              VARIANT_BOOL* taken) override;
  HRESULT ExitActiveControl(QWidget* form) override;
  HRESULT IsSiteAdminMode(VARIANT_BOOL* on) override;
  HRESULT GetContextNumber(LONG* number) override;
  HRESULT SetContextNumber(LONG number) override;
  HRESULT GetContextInterfaceA(IDispatch** value) override;
  HRESULT GetContextInterfaceB(IDispatch** value) override;
  HRESULT BeginBusy() override;
  HRESULT EndBusy() override;
  HRESULT AddActivation() override;
  HRESULT ReleaseActivation(VARIANT_BOOL* released) override;
  HRESULT SetContextValues(LONG number, IDispatch* a, IDispatch* b) override;
  HRESULT SetConnection(IDispatch* connection) override;
  // This and the other members that return lists or the container lend pointers without a
  // reference count, unlike the IDispatch and IUnknown getters, whose results must be released.
  HRESULT GetUsers(TUserList** users) override;
  HRESULT GetGroupUsers(TUserList** users) override;
  HRESULT GetSettingsContainer(TSettingsContainer** container) override;
  HRESULT GetFlagA(VARIANT_BOOL* value) override;
  HRESULT GetEnabledExtensions(TEnabledExtensionsList** list) override;
  HRESULT DropUserCaches() override;
  HRESULT SetFlagA(VARIANT_BOOL value) override;
  HRESULT GetFlagB(VARIANT_BOOL* value) override;
  HRESULT SetFlagB(VARIANT_BOOL value) override;
  // Accepts only an object with the provider face, or null to clear; the second provider follows
  // the same rule.
  HRESULT SetHelpProvider(IUnknown* provider) override;
  HRESULT GetHelpProvider(IUnknown** provider) override;
  HRESULT SetSecondProvider(IUnknown* provider) override;
  HRESULT GetSecondProvider(IUnknown** provider) override;
  HRESULT GetMailUsers(TMailUsersList** users) override;
  HRESULT GetHelpLink(LONG helpContext, BSTR* link) override;
  HRESULT GetHelpForText(BSTR text, BSTR* help) override;
  HRESULT SaveMailUsers() override;

 private:
  // Set once in the constructor and not replaced afterwards, so the members use it without a null
  // check.
  std::shared_ptr<TUIGlobalNBContext> context_;
};

}  // namespace qv::ui
