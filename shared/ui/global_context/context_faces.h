#pragma once
// The faces through which a host that made the global UI context by its
// class id reaches it. They are in-process faces: their arguments are the
// user-interface library's own objects (windows, user lists, the settings
// container), so no proxy carries them to another process or apartment.
// Every member answers S_OK, or an HRESULT with the error information of a
// failure; nothing raised inside comes out of a member.
#include <QObject>
#include <QWidget>

#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"
#include "shared/ui/context/messages.h"
#include "shared/ui/global_context/enabled_extensions.h"
#include "shared/ui/global_context/key_targets.h"
#include "shared/ui/user_lists/mailed_users.h"
#include "shared/ui/user_lists/user_list.h"

namespace qv::ui {

struct TSettingsContainer;

// The class of the context, "TGlobalNBContext".
inline constexpr CLSID CLSID_TGlobalNBContext = qv::GuidFrom("013E3ACF-E362-4B08-9526-08CC67B04011");

// Objects told about the context's resets.
struct IGlobalNBContextListeners : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("16151412-96C2-4195-8A18-6CF935EFBF25");
  // Appends the listener; a listener that answers IGlobalNBContextListener
  // is told its resets and its release, others are only held.
  virtual HRESULT AddListener(IUnknown* listener) = 0;
};

// Site administration or client.
struct IGlobalNBContextMode : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("BFAADF16-242E-461E-BB73-AE9172A3BFC9");
  virtual HRESULT SetSiteAdminMode(VARIANT_BOOL on) = 0;
};

// Everything else the context offers, in this order. The same table
// answers IGlobalNBContextFace, the face extensions are handed.
struct IGlobalNBContextServices : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("0935F7CA-F211-4F7E-8980-F1E38EA3BDDF");
  virtual HRESULT GetActive(VARIANT_BOOL* active) = 0;
  virtual HRESULT SetActive(VARIANT_BOOL on) = 0;
  virtual HRESULT GetText(BSTR* text) = 0;
  virtual HRESULT SetText(BSTR text) = 0;
  virtual HRESULT RegisterKeyTarget(QWidget* window, LONG message, LONG* count) = 0;
  virtual HRESULT UnregisterKeyTargets(LONG number) = 0;
  virtual HRESULT GetTopKeyTarget(TKeyTargetRecord* record) = 0;
  virtual HRESULT GetFirstKeyTarget(TKeyTargetRecord* record) = 0;
  virtual HRESULT BindApplication() = 0;
  // An exception raised while the message is handled is the member's
  // failure, with its text.
  virtual HRESULT SendMessageCatching(QObject* receiver, LONG message, WPARAM wparam, LPARAM lparam,
                                      VARIANT_BOOL* taken) = 0;
  virtual HRESULT ExitActiveControl(QWidget* form) = 0;
  virtual HRESULT IsSiteAdminMode(VARIANT_BOOL* on) = 0;
  virtual HRESULT GetContextNumber(LONG* number) = 0;
  virtual HRESULT SetContextNumber(LONG number) = 0;
  virtual HRESULT GetContextInterfaceA(IDispatch** value) = 0;
  virtual HRESULT GetContextInterfaceB(IDispatch** value) = 0;
  virtual HRESULT BeginBusy() = 0;
  virtual HRESULT EndBusy() = 0;
  virtual HRESULT AddActivation() = 0;
  virtual HRESULT ReleaseActivation(VARIANT_BOOL* released) = 0;
  virtual HRESULT SetContextValues(LONG number, IDispatch* a, IDispatch* b) = 0;
  virtual HRESULT SetConnection(IDispatch* connection) = 0;
  // The lists and the container stay the context's: valid until the
  // context drops them (a reset, a new connection) or goes.
  virtual HRESULT GetUsers(TUserList** users) = 0;
  virtual HRESULT GetGroupUsers(TUserList** users) = 0;
  virtual HRESULT GetSettingsContainer(TSettingsContainer** container) = 0;
  virtual HRESULT GetFlagA(VARIANT_BOOL* value) = 0;
  virtual HRESULT GetEnabledExtensions(TEnabledExtensionsList** list) = 0;
  virtual HRESULT DropUserCaches() = 0;
  virtual HRESULT SetFlagA(VARIANT_BOOL value) = 0;
  virtual HRESULT GetFlagB(VARIANT_BOOL* value) = 0;
  virtual HRESULT SetFlagB(VARIANT_BOOL value) = 0;
  // A provider answers IGlobalNBHelpProvider (else E_NOINTERFACE and
  // nothing changes); null clears it.
  virtual HRESULT SetHelpProvider(IUnknown* provider) = 0;
  virtual HRESULT GetHelpProvider(IUnknown** provider) = 0;
  virtual HRESULT SetSecondProvider(IUnknown* provider) = 0;
  virtual HRESULT GetSecondProvider(IUnknown** provider) = 0;
  virtual HRESULT GetMailUsers(TMailUsersList** users) = 0;
  virtual HRESULT GetHelpLink(LONG helpContext, BSTR* link) = 0;
  virtual HRESULT GetHelpForText(BSTR text, BSTR* help) = 0;
  virtual HRESULT SaveMailUsers() = 0;
};

// The same table under the identity extensions know the context by.
struct IGlobalNBContextFace : IGlobalNBContextServices {
  static constexpr IID kIid = qv::GuidFrom("FAAFCB34-9120-4783-9683-0B5CDE49B246");
};

// What an extension's object answers to be handed the context it was
// loaded for. The context is lent, not given: the context holds its
// extensions until it goes, so one that kept a reference would keep the
// context alive for good.
struct IGlobalNBContextClient : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("FB85B5FF-3298-46FD-BC25-728B8551B8F6");
  virtual HRESULT SetGlobalContext(IGlobalNBContextFace* context) = 0;
};

// What a listener answers to be told.
struct IGlobalNBContextListener : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("EEACBC14-1948-43CD-A910-0B8D5FEA406D");
  virtual HRESULT ContextReset() = 0;
  virtual HRESULT Released() = 0;
};

// What a help provider answers.
struct IGlobalNBHelpProvider : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("5B7E0C2A-8D14-4C61-9E3F-2A6B71D40C95");
  // The link of a topic: its text and its number in decimal.
  virtual HRESULT HelpLink(BSTR topic, BSTR number, BSTR* link) = 0;
  virtual HRESULT HelpForText(BSTR text, BSTR* help) = 0;
};

}  // namespace qv::ui
