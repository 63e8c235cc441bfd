/*
 * Exercises the real context object through a fixture that makes one context per test and drops it
 * afterwards. Recording windows stand in for the application's forms and note the messages that
 * shortcuts, sends and exit requests bring them. The extension tests go further: they write an
 * allow list to the registry, register class factories in this process and script a connection
 * whose list leads the context to those classes. COM references are counted by hand there, so the
 * order of the teardown at the end of those tests matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "shared/settings/provider_allow_list.h"
#include "shared/text/exception.h"
#include "shared/ui/context/application_errors.h"
#include "shared/ui/context/messages.h"
#include "shared/ui/global_context/context_object.h"
#include "shared/ui/global_context/global_nb_context.h"
#include "shared/ui/global_context/main_form.h"
#include "client/core/text/cbstr.h"
#include "tests/client/support/scripted_object.h"
#include "tests/shared/settings/registry_fixture.h"
#include "tests/shared/ui/modal_script.h"

namespace qv::ui {
namespace {

// A window that records the UI messages it receives.
class Receiver : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<std::pair<int, WPARAM>> got;
  std::function<void()> on_message;

 protected:
  // The two named messages are accepted whatever their numbers, in case they lie below
  // QEvent::User. The cast then sorts out foreign events that merely share the number range; those
  // go on to QWidget.
  bool event(QEvent* event) override {
    if (event->type() >= QEvent::User || event->type() == QEvent::Type(kMainFormKeyMessage) ||
        event->type() == QEvent::Type(kExitControlMessage)) {
      if (auto* message = dynamic_cast<TMessageEvent*>(event)) {
        // Recorded before the callback runs, so a callback that throws still leaves its entry; the
        // exception test counts on finding exactly one.
        got.emplace_back(message->Message(), message->WParam());
        // Qt does not support exceptions leaving an event handler, so whatever the callback throws
        // has to be stopped here.
        if (on_message) GuardEvent([this] { on_message(); });
        return true;
      }
    }
    return QWidget::event(event);
  }
};

// A recording window that is also an IMainForm. The activation test expects it on the key target
// stack without having registered it itself.
class MainForm : public Receiver, public IMainForm {};

class GlobalNBContext : public ::testing::Test {
 protected:
  void SetUp() override { context_ = TUIGlobalNBContext::Create(); }
  // The context goes first, because its end puts the application's own error handler back. That
  // handler may refer to a local of the finished test, so it is cleared afterwards.
  void TearDown() override {
    context_.reset();
    SetApplicationErrorHandler({});
  }
  std::shared_ptr<TUIGlobalNBContext> context_;
};

TEST_F(GlobalNBContext, InstalledWhileItLives) {
  EXPECT_EQ(GetGlobalNBContext().get(), context_.get());
  context_->SetText("project text");
  EXPECT_EQ(GetGlobalNBContext()->GetText(), "project text");
  // Dropping the fixture's pointer is enough to empty the global slot, so the slot does not keep
  // the context alive.
  context_.reset();
  EXPECT_EQ(GetGlobalNBContext(), nullptr);
}

// RegisterKeyTarget returns the new depth, counted from 1, while a record's Index counts from 0:
// the second entry has position 2 and Index 1. UnregisterKeyTargets takes such a position and
// removes that entry with everything above it, so 2 leaves the first entry and 1 leaves nothing.
TEST_F(GlobalNBContext, KeyTargetStack) {
  Receiver a, b;
  EXPECT_EQ(context_->GetTopKeyTarget().Window, nullptr);
  EXPECT_EQ(context_->RegisterKeyTarget(&a, 1300), 1);
  EXPECT_EQ(context_->RegisterKeyTarget(&b, 1301), 2);
  const TKeyTargetRecord top = context_->GetTopKeyTarget();
  EXPECT_NE(top.Hook, nullptr);
  EXPECT_EQ(top.Window, &b);
  EXPECT_EQ(top.Message, 1301);
  EXPECT_EQ(top.Index, 1);
  EXPECT_EQ(context_->GetFirstKeyTarget().Window, &a);
  // Position 3 lies above both entries, so nothing is removed.
  context_->UnregisterKeyTargets(3);
  EXPECT_EQ(context_->GetTopKeyTarget().Window, &b);
  context_->UnregisterKeyTargets(2);
  EXPECT_EQ(context_->GetTopKeyTarget().Window, &a);
  context_->RegisterKeyTarget(&b, 1301);
  context_->UnregisterKeyTargets(1);
  const TKeyTargetRecord empty = context_->GetTopKeyTarget();
  EXPECT_EQ(empty.Hook, nullptr);
  EXPECT_EQ(empty.Window, nullptr);
  EXPECT_EQ(empty.Message, 0);
  // The filter went with the last entry: keys reach no one.
  QLineEdit edit;
  QTest::keyClick(&edit, Qt::Key_F1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(a.got.empty());
}

// Two routes leave the same stack of two. Plain F1 goes to the first entry with 112, the Windows
// key code of F1; Ctrl+Shift with a digit goes to the top entry with the digit's character code,
// so 5 gives 53 and 0 gives 48. A modifier too many or too few sends nothing.
TEST_F(GlobalNBContext, ShortcutsGoToTheirTargets) {
  Receiver first, top;
  // The field is a child of the top window, so a press it does not use is offered to the parent as
  // well. That second delivery must not post the shortcut again.
  QLineEdit edit(&top);
  context_->RegisterKeyTarget(&first, 1300);
  context_->RegisterKeyTarget(&top, 1301);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::pair<int, WPARAM>> first, top;
  } cases[] = {
      {Qt::Key_F1, Qt::NoModifier, {{1300, 112}}, {}},
      {Qt::Key_F1, Qt::ShiftModifier, {}, {}},
      {Qt::Key_5, Qt::ShiftModifier | Qt::ControlModifier, {}, {{1301, 53}}},
      {Qt::Key_0, Qt::ShiftModifier | Qt::ControlModifier, {}, {{1301, 48}}},
      {Qt::Key_5, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, {}, {}},
      {Qt::Key_5, Qt::ControlModifier, {}, {}},
  };
  for (const auto& c : cases) {
    first.got.clear();
    top.got.clear();
    // Press and release: each shortcut is posted once.
    QTest::keyClick(&edit, c.key, c.modifiers);
    // Shortcuts are posted, not sent: nothing is recorded until the event queue has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(first.got, c.first) << c.key;
    EXPECT_EQ(top.got, c.top) << c.key;
  }
  // Two presses in a row (one event object after the other) are two
  // requests; one press travelling up to the parents is one.
  first.got.clear();
  QTest::keyPress(&edit, Qt::Key_F1);
  QTest::keyPress(&edit, Qt::Key_F1);
  QTest::keyRelease(&edit, Qt::Key_F1);
  QCoreApplication::processEvents();
  EXPECT_EQ(first.got.size(), 2u);
  // F1 goes to the first entry only while the stack holds exactly two.
  Receiver third;
  context_->RegisterKeyTarget(&third, 1302);
  first.got.clear();
  QTest::keyClick(&edit, Qt::Key_F1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(first.got.empty());
}

TEST_F(GlobalNBContext, NestedBusyCursor) {
  context_->BeginBusy();
  context_->BeginBusy();
  context_->EndBusy();
  // Two begins and one end leave one level open, so the wait cursor must still be there.
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  context_->EndBusy();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  context_->EndBusy();  // unbalanced: nothing to restore
  // The level stops at 0 instead of falling to -1, so an end too many cannot cancel out the next
  // begin.
  EXPECT_EQ(context_->BusyLevel(), 0);
}

// Marks its answers with its own prefixes, so a test can tell them from what the context answers
// without a provider.
class Provider : public IHelpProvider {
 public:
  std::u16string HelpLink(std::u16string_view topic, std::u16string_view number) override {
    return u"link:" + std::u16string(topic) + u"#" + std::u16string(number);
  }
  std::u16string HelpForText(std::u16string_view text) override { return u"for:" + std::u16string(text); }
};

TEST_F(GlobalNBContext, HelpLinks) {
  EXPECT_EQ(context_->GetHelpLink(1234), u"LegacyHelp:1234");
  EXPECT_EQ(context_->GetHelpForText(u"x"), u"");
  context_->SetHelpProvider(std::make_shared<Provider>());
  // Just the two ends of the link are compared, since the topic between them is chosen by the
  // context.
  EXPECT_EQ(context_->GetHelpLink(1234).substr(0, 5), u"link:");
  EXPECT_TRUE(context_->GetHelpLink(1234).ends_with(u"#1234"));
  EXPECT_EQ(context_->GetHelpForText(u"x"), u"for:x");
  context_->Reset();
  EXPECT_EQ(context_->GetHelpProvider(), nullptr);
}

TEST_F(GlobalNBContext, ActivationAndReset) {
  MainForm main;
  main.show();
  // Set before the activation, whose up event name follows the mode: the site admin name here, the
  // client name at the end of the test, when the mode has been cleared.
  context_->SetSiteAdminMode(true);
  context_->SetActive(true);
  EXPECT_STREQ(context_->UpEventName(), kSiteAdminUpEvent);
  EXPECT_EQ(context_->GetTopKeyTarget().Window, &main);
  EXPECT_EQ(context_->GetTopKeyTarget().Message, kMainFormKeyMessage);
  // The flag and the text are moved away from the values expected after the last release, so the
  // checks below show a real reset and not values that were never touched.
  context_->SetFlagA(false);
  context_->SetText("t");
  // SetActive(true) already counts as one activation and this makes two. The first release
  // therefore returns false and leaves the context active; the second is the last one, returns
  // true and resets the state.
  context_->AddActivation();
  EXPECT_FALSE(context_->ReleaseActivation());
  EXPECT_TRUE(context_->GetActive());
  EXPECT_TRUE(context_->ReleaseActivation());
  EXPECT_FALSE(context_->GetActive());
  EXPECT_STREQ(context_->UpEventName(), "");
  EXPECT_FALSE(context_->IsSiteAdminMode());
  EXPECT_TRUE(context_->GetFlagA());
  EXPECT_EQ(context_->GetText(), "");
  EXPECT_EQ(context_->GetTopKeyTarget().Window, nullptr);
  context_->SetActive(true);
  EXPECT_STREQ(context_->UpEventName(), kClientUpEvent);
}

TEST_F(GlobalNBContext, ListenersToldAndReleased) {
  struct Listener : IContextListener {
    int resets = 0, released = 0;
    void ContextReset() override { ++resets; }
    void Released() override { ++released; }
  };
  auto listener = std::make_shared<Listener>();
  context_->AddListener(listener);
  context_->Reset();
  EXPECT_EQ(listener->resets, 1);
  // This activation is the only one, so its release is the last and the listener hears Released.
  context_->AddActivation();
  context_->ReleaseActivation();
  EXPECT_EQ(listener->released, 1);
  // The last release also let the listener go, so this reset no longer reaches it and the count
  // stays at 1.
  context_->Reset();
  EXPECT_EQ(listener->resets, 1);
}

// The throw happens inside event delivery, where it cannot travel up to the sender. The guard in
// Receiver stops it, and SendMessageCatching raises it from its own call once the send is over, so
// the caller can catch it as usual.
TEST_F(GlobalNBContext, CaughtExceptionRaisedAfterTheSend) {
  context_->BindApplication();
  Receiver target;
  target.on_message = [] { throw qv::shared::Exception("handler failed"); };
  try {
    context_->SendMessageCatching(&target, 1300, 0, 0);
    ADD_FAILURE() << "nothing raised";
  } catch (const qv::shared::Exception& e) {
    EXPECT_STREQ(e.what(), "handler failed");
  }
  EXPECT_EQ(target.got.size(), 1u);
  // Outside a capture the error dialog shows it.
  QString shown;
  // Must exist before the exception is handled: it answers the modal dialog, which would otherwise
  // wait for a person.
  test::ModalScript script({[&](QDialog& dialog) { shown = dialog.windowTitle(); }});
  HandleApplicationException(std::make_exception_ptr(qv::shared::Exception("outside")));
  EXPECT_EQ(script.Remaining(), 0u);
  // Once the context goes, the application's own handler is back.
  int before = 0;
  // Installed first and then bound over: the bind takes this handler's place and the end of the
  // context puts it back. The last exception is therefore counted here and not shown in a dialog.
  SetApplicationErrorHandler([&before](std::exception_ptr) { ++before; });
  context_->BindApplication();
  context_.reset();
  HandleApplicationException(std::make_exception_ptr(qv::shared::Exception("after")));
  EXPECT_EQ(before, 1);
}

TEST_F(GlobalNBContext, ExitActiveControlOnceWhenNested) {
  Receiver form;
  auto* edit = new Receiver(&form);
  edit->setFocusPolicy(Qt::StrongFocus);
  form.show();
  // Keyboard focus goes to a widget in the active window, so the form is made active before the
  // field asks for it.
  QApplication::setActiveWindow(&form);
  edit->setFocus();
  // Asks for the exit again while the first request is still being handled. If the nested call
  // were delivered too, it would run this callback again, and so on without end.
  edit->on_message = [this, &form] { context_->ExitActiveControl(&form); };
  context_->ExitActiveControl(&form);
  ASSERT_EQ(edit->got.size(), 1u);
  EXPECT_EQ(edit->got[0].first, kExitControlMessage);
}

// Extensions: fake classes registered in this process, the connection's
// list scripted.
class FakeClass : public qv::testing::CountedObject<IClassFactory> {
 public:
  explicit FakeClass(bool fails) : CountedObject(1), fails_(fails) {}
  int created = 0;
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override {
    // Counted before the failure is returned, so an attempt on the failing class shows up as 1.
    ++created;
    if (fails_) return E_FAIL;
    auto* handler = new qv::testing::ScriptedObject();
    handler->members[u"Init"] = [](const std::vector<VARIANT>& args, VARIANT*) {
      // Accepts exactly one argument, and that must be an object; a loader that passes anything
      // else gets a failure back.
      return args.size() == 1 && args[0].vt == VT_DISPATCH ? S_OK : E_INVALIDARG;
    };
    // Holds the new object during QueryInterface. On success the caller's reference survives the
    // Release below; on failure that Release is the last one and destroys the object.
    handler->AddRef();
    const HRESULT hr = handler->QueryInterface(riid, object);
    handler->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  bool fails_;
};

// Makes a list entry whose UIDataProviderId is the given text. The variant owns the string, which
// VariantClear frees; the entry's reference passes to the caller, who releases it at the end of
// the test.
IDispatch* Entry(const std::u16string& id) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = AllocBstr(id);
  IDispatch* entry = qv::testing::NewPropertyObject(u"UIDataProviderId", value);
  VariantClear(&value);
  return entry;
}

// COM is started in the constructor and ended in the destructor, so it is up before the test body
// looks up and registers classes and stays up until the body's locals are gone.
class Extensions : public SettingsTest {
 protected:
  Extensions() { CoInitialize(nullptr); }
  ~Extensions() override { CoUninitialize(); }
};

TEST_F(Extensions, OnlyAllowedWellFormedClassesAreCreated) {
  const char16_t kGood[] = u"{6A1F0C5E-0000-4000-8000-0000000000A1}";
  const char16_t kFailing[] = u"{6A1F0C5E-0000-4000-8000-0000000000A2}";
  const char16_t kNotAllowed[] = u"{6A1F0C5E-0000-4000-8000-0000000000A3}";
  SetString(HKEY_LOCAL_MACHINE, "Software\\Pellanor Interactive\\Zeph\\Extensions", "AllowedDataProviders",
            "{6A1F0C5E-0000-4000-8000-0000000000A2};{6A1F0C5E-0000-4000-8000-0000000000A1}");
  FakeClass good(false), failing(true), notAllowed(false);
  std::vector<DWORD> cookies;
  // All three classes are registered, so one that is not created was turned down by the allow list
  // and was not merely missing.
  for (auto [id, factory] : {std::pair{kGood, &good}, {kFailing, &failing}, {kNotAllowed, &notAllowed}}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(id, &clsid), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    cookies.push_back(cookie);
  }
  // Entries: malformed ids, the failing class, one not allowed, the good one.
  std::vector<IDispatch*> entries = {Entry(u"not-a-class"), Entry(u"6A1F0C5E-0000-4000-8000-0000000000A1"),
                                     Entry(kFailing), Entry(kNotAllowed), Entry(kGood)};
  auto* list = new qv::testing::ScriptedObject();
  list->AddRef();
  list->members[u"Count"] = [&](const std::vector<VARIANT>&, VARIANT* result) {
    result->vt = VT_I4;
    result->lVal = LONG(entries.size());
    return S_OK;
  };
  list->members[u"Item"] = [&](const std::vector<VARIANT>& args, VARIANT* result) {
    result->vt = VT_DISPATCH;
    // Item counts from 1, as COM collections do, so index 1 gives the first entry. The result
    // carries a reference of its own for the caller, hence the AddRef.
    result->pdispVal = entries.at(std::size_t(args.at(0).lVal - 1));
    result->pdispVal->AddRef();
    return S_OK;
  };
  auto* connection = new qv::testing::ScriptedObject();
  connection->AddRef();
  LONG mode = 0;
  connection->members[u"GetExtensions"] = [&](const std::vector<VARIANT>& args, VARIANT* result) {
    mode = args.at(0).lVal;
    result->vt = VT_DISPATCH;
    result->pdispVal = list;
    list->AddRef();
    return S_OK;
  };

  auto context = TUIGlobalNBContext::Create();
  context->SetConnection(connection);
  QString failure;
  // One step only, for the failing class. A dialog for a malformed or disallowed entry would be a
  // second one and show up in Unexpected.
  test::ModalScript script({[&](QDialog& dialog) {
    if (auto* label = dialog.findChild<QLabel*>("Message")) failure = label->text();
  }});
  TEnabledExtensionsList& loaded = context->GetEnabledExtensions();
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(failure, "Extensibility: Failed to Create Extension.");
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(failing.created, 1);
  EXPECT_EQ(notAllowed.created, 0);
  EXPECT_EQ(good.created, 1);
  ASSERT_EQ(loaded.Count(), 1u);
  // Positions count the loaded extensions, not the entries of the list: the good class stands
  // fifth there and first here. A position past the end gives a null handler.
  EXPECT_EQ(loaded.GetDescriptor(0), entries[4]);
  EXPECT_NE(loaded.GetHandler(0), nullptr);
  EXPECT_EQ(loaded.GetHandler(1), nullptr);
  // Loaded once per connection.
  context->GetEnabledExtensions();
  EXPECT_EQ(good.created, 1);

  // The context goes first, as it may still use the handlers and entries it loaded. The
  // registrations follow while the factories on the stack are alive, and this test's own
  // references come last.
  context.reset();
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
  connection->Release();
  list->Release();
  for (IDispatch* entry : entries) entry->Release();
}

// An extension's object that takes the context it was loaded for.
class ContextClient final : public qv::testing::ScriptedDispatch<IGlobalNBContextClient> {
 public:
  ContextClient() {
    members[u"Init"] = [](const std::vector<VARIANT>&, VARIANT*) { return S_OK; };
  }
  HRESULT SetGlobalContext(IGlobalNBContextFace* context) override {
    // Kept without a reference, because it is only compared, never called, and so does not prolong
    // the context's life.
    handed = context;
    return S_OK;
  }
  IGlobalNBContextFace* handed = nullptr;
};

class ContextClientClass : public qv::testing::CountedObject<IClassFactory> {
 public:
  ContextClientClass() : CountedObject(1) {}
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override {
    made = new ContextClient();
    made->AddRef();
    const HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  // The object made last, held without a reference. It is read only while the context that loaded
  // it is alive.
  ContextClient* made = nullptr;
};

// The context made as a component object hands its face to the extensions
// that take it; one made in C++ alone has none to hand.
TEST_F(Extensions, AnExtensionIsHandedTheContextItWasLoadedFor) {
  const char16_t kClient[] = u"{6A1F0C5E-0000-4000-8000-0000000000B1}";
  SetString(HKEY_LOCAL_MACHINE, "Software\\Pellanor Interactive\\Zeph\\Extensions", "AllowedDataProviders",
            "{6A1F0C5E-0000-4000-8000-0000000000B1}");
  ContextClientClass factory;
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromString(kClient, &clsid), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  IDispatch* entry = Entry(kClient);
  auto* list = new qv::testing::ScriptedObject();
  list->AddRef();
  list->members[u"Count"] = [](const std::vector<VARIANT>&, VARIANT* result) {
    result->vt = VT_I4;
    result->lVal = 1;
    return S_OK;
  };
  // The index is ignored, since Count announces a single entry.
  list->members[u"Item"] = [&](const std::vector<VARIANT>&, VARIANT* result) {
    result->vt = VT_DISPATCH;
    result->pdispVal = entry;
    entry->AddRef();
    return S_OK;
  };
  auto* connection = new qv::testing::ScriptedObject();
  connection->AddRef();
  connection->members[u"GetExtensions"] = [&](const std::vector<VARIANT>&, VARIANT* result) {
    result->vt = VT_DISPATCH;
    result->pdispVal = list;
    list->AddRef();
    return S_OK;
  };

  {
    // CreateInstance hands the object out with a count of zero. The CComPtr below takes the first
    // reference, and its end at the close of this block destroys the object together with its
    // context.
    CComObject<CGlobalNBContextObject>* made = nullptr;
    ASSERT_EQ(CComObject<CGlobalNBContextObject>::CreateInstance(&made), S_OK);
    CComPtr<IGlobalNBContextFace> face(static_cast<IGlobalNBContextFace*>(made));
    made->Context().SetConnection(connection);
    ASSERT_EQ(made->Context().GetEnabledExtensions().Count(), 1u);
    ASSERT_NE(factory.made, nullptr);
    EXPECT_EQ(factory.made->handed, face.get());
  }
  // The first object belonged to the context that has just gone. Clearing the pointer also makes
  // the later check prove that the second context loaded one of its own.
  factory.made = nullptr;
  auto context = TUIGlobalNBContext::Create();
  context->SetConnection(connection);
  ASSERT_EQ(context->GetEnabledExtensions().Count(), 1u);
  ASSERT_NE(factory.made, nullptr);
  EXPECT_EQ(factory.made->handed, nullptr);

  context.reset();
  CoRevokeClassObject(cookie);
  connection->Release();
  list->Release();
  entry->Release();
}

}  // namespace
}  // namespace qv::ui
