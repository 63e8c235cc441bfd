#pragma once
// The process-wide object through which the client's user-interface
// modules share what belongs to the running client rather than to one
// window: the object model's connection, cached user lists, the stack of
// windows that receive keyboard shortcuts, the busy cursor, the help
// provider and the extensions. It installs itself as the process's context
// (SetGlobalNBContext) when made and clears that when it goes. Everything
// here runs on the user-interface thread.
//
// The named "up" event of an active context ("SA_UP_EVENT_NAME_..." or
// "NB_UP_EVENT_NAME_...") is local to this process: nothing signals it
// across processes, so no other process can tell that a client is up by it.
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "shared/ui/context/application_errors.h"
#include "shared/ui/context/global_context.h"
#include "shared/ui/context/messages.h"
#include "shared/ui/global_context/enabled_extensions.h"
#include "shared/ui/global_context/key_targets.h"
#include "shared/ui/user_lists/mailed_users.h"
#include "shared/ui/user_lists/user_list.h"

namespace qv::ui {

// Answers help topics for the context.
class IHelpProvider {
 public:
  virtual ~IHelpProvider() = default;
  // The link of a topic: its text and its number in decimal.
  virtual std::u16string HelpLink(std::u16string_view topic, std::u16string_view number) = 0;
  virtual std::u16string HelpForText(std::u16string_view text) = 0;
};

// Told when the context drops what it cached or lets its listeners go.
class IContextListener {
 public:
  virtual ~IContextListener() = default;
  virtual void ContextReset() = 0;
  virtual void Released() {}
};

// What the context's settings container holds: two string lists, an
// object and a count, emptied together.
struct TSettingsContainer {
  std::vector<std::u16string> First;
  std::vector<std::u16string> Second;
  CComPtr<IDispatch> Object;
  int Count = 0;
  void Clear() { *this = {}; }
};

inline constexpr char kSiteAdminUpEvent[] = "SA_UP_EVENT_NAME_{A61CF537-23B9-4300-96D3-FD8BF0521F81}";
inline constexpr char kClientUpEvent[] = "NB_UP_EVENT_NAME_{A61CF537-23B9-4300-96D3-FD8BF0521F81}";
// The message the main forms receive shortcuts with.
inline constexpr int kMainFormKeyMessage = 1267;

class TUIGlobalNBContext : public IUIGlobalNBContext {
 public:
  // A new context, installed as the process's one.
  static std::shared_ptr<TUIGlobalNBContext> Create();
  ~TUIGlobalNBContext() override;
  TUIGlobalNBContext(const TUIGlobalNBContext&) = delete;
  TUIGlobalNBContext& operator=(const TUIGlobalNBContext&) = delete;

  // IUIGlobalNBContext
  std::string GetText() const override;
  void ExitActiveControl(QWidget* form) override;

  void SetText(std::string text) { text_ = std::move(text); }
  void SetSiteAdminMode(bool on) { siteAdmin_ = on; }
  bool IsSiteAdminMode() const { return siteAdmin_; }
  bool GetActive() const { return active_; }
  // On: the up event of the mode exists and the open main forms are key
  // targets. Off: Reset, and the event goes.
  void SetActive(bool on);
  // The up event's name while active, else empty.
  const char* UpEventName() const;
  void AddActivation() { ++activations_; }
  // Releases the listeners; true when the count reached 0 (which
  // deactivates).
  bool ReleaseActivation();
  int Activations() const { return activations_; }

  void SetConnection(IDispatch* connection);
  IDispatch* Connection() const { return connection_.get(); }
  void DropUserCaches();
  void Reset();

  // Built once from the connection and cached; empty without one.
  TUserList& GetUsers();
  TUserList& GetGroupUsers();
  TMailUsersList& GetMailUsers();
  void SaveMailUsers();

  TSettingsContainer& GetSettingsContainer() { return settings_; }
  void AddListener(std::shared_ptr<IContextListener> listener) { listeners_.push_back(std::move(listener)); }

  int RegisterKeyTarget(QWidget* window, int message) { return keys_.Register(window, message); }
  void UnregisterKeyTargets(int number) { keys_.Unregister(number); }
  TKeyTargetRecord GetTopKeyTarget() const { return keys_.Top(); }
  TKeyTargetRecord GetFirstKeyTarget() const { return keys_.First(); }

  // Routes the application's unhandled exceptions to this context: kept
  // while SendMessageCatching runs, else shown in the error dialog. The
  // handler it replaced comes back when the context goes.
  void BindApplication();
  // Sends the message; an exception raised while it is handled is raised
  // again once the send returns.
  bool SendMessageCatching(QObject* receiver, int message, WPARAM wparam, LPARAM lparam);

  void BeginBusy();
  void EndBusy();
  int BusyLevel() const { return busy_; }

  bool GetFlagA() const { return flagA_; }
  void SetFlagA(bool value) { flagA_ = value; }
  bool GetFlagB() const { return flagB_; }
  void SetFlagB(bool value) { flagB_ = value; }
  int GetContextNumber() const { return number_; }
  void SetContextNumber(int number) { number_ = number; }
  void SetContextValues(int number, IDispatch* a, IDispatch* b);
  IDispatch* GetContextInterfaceA() const { return interfaceA_.get(); }
  IDispatch* GetContextInterfaceB() const { return interfaceB_.get(); }

  void SetHelpProvider(std::shared_ptr<IHelpProvider> provider) { help_ = std::move(provider); }
  std::shared_ptr<IHelpProvider> GetHelpProvider() const { return help_; }
  void SetSecondProvider(std::shared_ptr<IHelpProvider> provider) { second_ = std::move(provider); }
  std::shared_ptr<IHelpProvider> GetSecondProvider() const { return second_; }
  // The provider's link for the topic of the number; "LegacyHelp:<number>"
  // without a provider.
  std::u16string GetHelpLink(int help_context);
  std::u16string GetHelpForText(std::u16string_view text);

  // Loads the extensions once per connection.
  TEnabledExtensionsList& GetEnabledExtensions();
  // The component object the context was made as, which extensions are
  // handed; it owns the context, so it outlives it. Null for a context
  // made in C++ alone.
  void SetComFace(IGlobalNBContextFace* face) { face_ = face; }

 private:
  struct ContextErrorHandler {
    TUIGlobalNBContext* self;
    void operator()(std::exception_ptr error) const;
  };

  TUIGlobalNBContext();
  void ReleaseListeners();
  void TellListeners();
  void RegisterMainForms();

  int activations_ = 1;
  bool active_ = false;
  bool siteAdmin_ = false;
  CComPtr<IDispatch> connection_;
  std::string text_;
  std::unique_ptr<TUserList> users_;
  std::unique_ptr<TUserList> groupUsers_;
  std::unique_ptr<TMailUsersList> mailUsers_;
  TSettingsContainer settings_;
  TEnabledExtensionsList extensions_;
  bool extensionsLoaded_ = false;
  IGlobalNBContextFace* face_ = nullptr;
  TKeyTargetStack keys_;
  int busy_ = 0;
  std::shared_ptr<IHelpProvider> help_;
  std::shared_ptr<IHelpProvider> second_;
  bool flagA_ = true;
  bool flagB_ = true;
  int number_ = 0;
  CComPtr<IDispatch> interfaceA_;
  CComPtr<IDispatch> interfaceB_;
  std::vector<std::shared_ptr<IContextListener>> listeners_;
  bool capturing_ = false;
  std::exception_ptr captured_;
  bool inExitActiveControl_ = false;
  bool bound_ = false;
  TApplicationErrorHandler unbound_;
};

}  // namespace qv::ui
