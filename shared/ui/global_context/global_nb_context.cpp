/*
 * Holds what the running client shares on behalf of its user-interface modules, and fills most of
 * it on demand. The user lists and the extensions are built from the connection at first use and
 * kept until the connection changes or the context is reset, so a reference a getter hands out
 * does not outlive either. Listeners are told when cached data is dropped, which can call back
 * into the context, so the order of steps in these methods matters. Errors raised inside a sent
 * message take a detour: the bound handler stores them and the sender raises them again.
 */
#include "shared/ui/global_context/global_nb_context.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include "platform/system/debug_output.h"
#include "shared/ui/context/application_errors.h"
#include "shared/ui/context/messages.h"
#include "shared/ui/error_dialog/error_dialog.h"
#include "shared/ui/form/utilities.h"
#include "shared/ui/global_context/main_form.h"
#include "shared/ui/user_lists/build_lists.h"

namespace qv::ui {
namespace {

constexpr char kProductName[] = "Nimbrel";

void Debug(const std::string& text) { OutputDebugStringA(text.c_str()); }

// A plain function, since the loader takes its failure callback as a bare function pointer.
void ShowExtensionFailure(const char* message, const char* details) {
  ShowDetailedError(QString::fromUtf8(message), QString::fromUtf8(details));
}

}  // namespace

std::shared_ptr<TUIGlobalNBContext> TUIGlobalNBContext::Create() {
  std::shared_ptr<TUIGlobalNBContext> context(new TUIGlobalNBContext());
  // The process's reference does not own the context: it is cleared when
  // the context goes, which its owners decide.
  SetGlobalNBContext(std::shared_ptr<IUIGlobalNBContext>(std::shared_ptr<void>(), context.get()));
  return context;
}

TUIGlobalNBContext::TUIGlobalNBContext() { Debug(std::string(kProductName) + ": Global NB Context initialization"); }

TUIGlobalNBContext::~TUIGlobalNBContext() {
  Debug(std::string(kProductName) + ": Global NB Context destruction");
  if (active_) SetActive(false);
  ReleaseListeners();
  // The application's handler must not reach a context that is gone.
  if (bound_) SetApplicationErrorHandler(std::move(unbound_));
  // Another context may have been installed since; taking the process's reference out is how that
  // is found out, and a foreign one is put back.
  if (auto current = SetGlobalNBContext(nullptr); current && current.get() != this) SetGlobalNBContext(current);
}

std::string TUIGlobalNBContext::GetText() const { return text_; }

void TUIGlobalNBContext::SetActive(bool on) {
  if (on == active_) return;
  // Read before Reset, which clears the site-admin flag.
  const char* mode = siteAdmin_ ? "SA" : "NB";
  if (on) {
    Debug(std::string(kProductName) + ": Global " + mode + " Context activation");
    active_ = true;
    RegisterMainForms();
  } else {
    Debug(std::string(kProductName) + ": Global " + mode + " Context deactivation");
    Reset();
    active_ = false;
  }
}

const char* TUIGlobalNBContext::UpEventName() const {
  if (!active_) return "";
  return siteAdmin_ ? kSiteAdminUpEvent : kClientUpEvent;
}

// The count starts at 1 for the creator. After one AddActivation it is 2: the first release
// answers false and the second reaches 0, deactivates and answers true. Listeners go at each call,
// even while activations remain.
bool TUIGlobalNBContext::ReleaseActivation() {
  ReleaseListeners();
  if (activations_ > 0) --activations_;
  if (activations_ == 0) SetActive(false);
  return activations_ == 0;
}

// Takes only the forms visible at this moment; one shown later has to be registered by its own
// call.
void TUIGlobalNBContext::RegisterMainForms() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (dynamic_cast<IMainForm*>(widget) != nullptr && widget->isVisible()) {
      RegisterKeyTarget(widget, kMainFormKeyMessage);
    }
  }
}

void TUIGlobalNBContext::ReleaseListeners() {
  while (!listeners_.empty()) {
    // Moved out and popped before the call, so a listener that adds or releases others from
    // Released does not disturb the loop, and it stays alive until its call returns.
    std::shared_ptr<IContextListener> listener = std::move(listeners_.back());
    listeners_.pop_back();
    listener->Released();
  }
}

void TUIGlobalNBContext::TellListeners() {
  // A listener may add or release others while it is told.
  const auto listeners = listeners_;
  for (const auto& listener : listeners) listener->ContextReset();
}

void TUIGlobalNBContext::SetConnection(IDispatch* connection) {
  // Set before the listeners are told, so lists they ask for in ContextReset come from the new
  // connection.
  connection_ = connection;
  DropUserCaches();
  ReleaseListeners();
  extensions_.Clear();
  extensionsLoaded_ = false;
  mailUsers_.reset();
}

void TUIGlobalNBContext::DropUserCaches() {
  if (!connection_) return;
  users_.reset();
  groupUsers_.reset();
  TellListeners();
  // Dropped after the telling, so a listener can still call SaveMailUsers on the list from
  // ContextReset.
  mailUsers_.reset();
}

void TUIGlobalNBContext::Reset() {
  // Cleared first: a listener that asks for users while it is told gets an empty list instead of
  // reading the old connection. The listeners themselves stay registered here, unlike in
  // SetConnection.
  connection_ = nullptr;
  text_.clear();
  siteAdmin_ = false;
  flagA_ = flagB_ = true;
  users_.reset();
  groupUsers_.reset();
  TellListeners();
  mailUsers_.reset();
  settings_.Clear();
  extensions_.Clear();
  extensionsLoaded_ = false;
  keys_.Clear();
  help_.reset();
}

TUserList& TUIGlobalNBContext::GetUsers() {
  if (!users_) {
    // Filled in a local and stored only when complete, so a build that throws leaves no cache and
    // the next call tries again.
    auto users = std::make_unique<TUserList>();
    if (connection_) BuildUserList(connection_.get(), *users);
    users_ = std::move(users);
  }
  return *users_;
}

TUserList& TUIGlobalNBContext::GetGroupUsers() {
  if (!groupUsers_) {
    auto users = std::make_unique<TUserList>();
    // Goes through GetUsers, so this also builds and caches the main user list when it is not
    // there yet.
    if (connection_) BuildGroupMembershipList(connection_.get(), GetUsers(), *users);
    groupUsers_ = std::move(users);
  }
  return *groupUsers_;
}

TMailUsersList& TUIGlobalNBContext::GetMailUsers() {
  if (!mailUsers_) {
    mailUsers_ = std::make_unique<TMailUsersList>();
    if (connection_) ReadMailedUsers(*mailUsers_, connection_.get());
  }
  return *mailUsers_;
}

void TUIGlobalNBContext::SaveMailUsers() {
  if (mailUsers_ && connection_) WriteMailedUsers(*mailUsers_, connection_.get());
}

void TUIGlobalNBContext::BindApplication() {
  TApplicationErrorHandler previous = SetApplicationErrorHandler(ContextErrorHandler{this});
  // Binding again keeps the application's own handler, not this one.
  if (previous.target<ContextErrorHandler>() == nullptr) unbound_ = std::move(previous);
  // Kept apart from `unbound_`, because the handler that was replaced may itself be empty.
  bound_ = true;
}

void TUIGlobalNBContext::ContextErrorHandler::operator()(std::exception_ptr error) const {
  if (self->capturing_) {
    // The first exception wins; later ones during the same send are dropped.
    if (!self->captured_) self->captured_ = error;
    return;
  }
  ShowZephException(error);
}

bool TUIGlobalNBContext::SendMessageCatching(QObject* receiver, int message, WPARAM wparam, LPARAM lparam) {
  const bool outer = capturing_;
  capturing_ = true;
  // Sends can nest. An inner send starts with an empty slot and puts the outer one's exception
  // back when it ends, so each raises only what happened during its own run.
  std::exception_ptr before = std::exchange(captured_, nullptr);
  bool taken = false;
  try {
    taken = SendUIMessage(receiver, message, wparam, lparam);
  } catch (...) {
    if (!captured_) captured_ = std::current_exception();
  }
  capturing_ = outer;
  std::exception_ptr raised = std::exchange(captured_, before);
  // Raised last, once the outer send's state is back in place.
  if (raised) std::rethrow_exception(raised);
  return taken;
}

void TUIGlobalNBContext::ExitActiveControl(QWidget* form) {
  if (inExitActiveControl_) {
    Debug("Recursive call to ExitActiveControl\n");
    return;
  }
  inExitActiveControl_ = true;
  // Clears the flag on every way out, including when the send below raises; otherwise all later
  // calls would be refused as recursive.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{inExitActiveControl_};
  QWidget* target = form ? form->focusWidget() : QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  if (target) SendMessageCatching(target, kExitControlMessage, 0, 0);
}

// Calls nest and only the outermost pair touches the cursor: Begin, Begin, End, End takes the
// level through 1, 2, 1, 0 with one set and one restore.
void TUIGlobalNBContext::BeginBusy() {
  if (busy_++ == 0) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void TUIGlobalNBContext::EndBusy() {
  // An unmatched call is ignored; it would otherwise take the level below 0.
  if (busy_ == 0) return;
  if (--busy_ == 0) QGuiApplication::restoreOverrideCursor();
}

void TUIGlobalNBContext::SetContextValues(int number, IDispatch* a, IDispatch* b) {
  number_ = number;
  interfaceA_ = a;
  interfaceB_ = b;
}

std::u16string TUIGlobalNBContext::GetHelpLink(int help_context) {
  const std::string number = std::to_string(help_context);
  // Widening char by char is enough, as a decimal number holds only ASCII; 1205 gives
  // "LegacyHelp:1205" without a provider.
  const std::u16string number16(number.begin(), number.end());
  if (!help_) return u"LegacyHelp:" + number16;
  const std::string topic = HelpFilePrefix(help_context);
  return help_->HelpLink(QString::fromStdString(topic).toStdU16String(), number16);
}

std::u16string TUIGlobalNBContext::GetHelpForText(std::u16string_view text) {
  return help_ ? help_->HelpForText(text) : std::u16string();
}

TEnabledExtensionsList& TUIGlobalNBContext::GetEnabledExtensions() {
  if (!extensionsLoaded_ && connection_) {
    // Set before loading, so an extension that asks for the list during its Init gets what is
    // there so far instead of starting a second load.
    extensionsLoaded_ = true;
    LoadEnabledExtensions(connection_.get(), extensions_, &ShowExtensionFailure, face_);
  }
  return extensions_;
}

}  // namespace qv::ui
