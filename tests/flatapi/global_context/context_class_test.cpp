// The global UI context as a host makes it: by its class id through the
// component runtime, from qvclient registered in this program's own
// registry, and given a real connection of the object model.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "shared/ui/global_context/context_faces.h"
#include "shared/ui/user_lists/build_lists.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/client/support/scripted_object.h"
#include "tests/test_paths.h"

namespace qv::ui {
namespace {

using qv::testing::CountedObject;

// Told what the context tells its listeners.
class CountingListener final : public CountedObject<IGlobalNBContextListener> {
 public:
  // The count starts at one. That first reference belongs to the test, which gives it back with
  // Release at its end.
  CountingListener() : CountedObject(1) {}
  HRESULT ContextReset() override {
    ++resets;
    return S_OK;
  }
  HRESULT Released() override {
    ++releases;
    return S_OK;
  }
  int resets = 0;
  int releases = 0;
};

class NamedHelp final : public CountedObject<IGlobalNBHelpProvider> {
 public:
  NamedHelp() : CountedObject(1) {}
  HRESULT HelpLink(BSTR topic, BSTR number, BSTR* link) override {
    *link = qv::AllocBstr(u"help://" + std::u16string(qv::BstrView(topic)) + u"#" + std::u16string(qv::BstrView(number)));
    return S_OK;
  }
  HRESULT HelpForText(BSTR text, BSTR* help) override {
    *help = qv::AllocBstr(u"about " + std::u16string(qv::BstrView(text)));
    return S_OK;
  }
};

// Takes over the BSTR: it copies the text out and then frees it, so the caller must not use or
// free the argument afterwards. This lets a string returned by the context be compared and
// released in one expression.
std::u16string Taken(BSTR text) {
  std::u16string held(qv::BstrView(text));
  SysFreeString(text);
  return held;
}

class ContextByClassId : public qv::testing::ConnectionSession {
 protected:
  void SetUp() override {
    // A function-local static runs its initialiser once per process, so the library registers
    // itself for the first test only. A failure is remembered too, and then every test of this
    // fixture stops at the assertion below.
    static const bool registered = [] {
      // The handle is not closed, so the library stays loaded for the rest of the process, and a
      // later RTLD_NOLOAD lookup can find it.
      void* library = dlopen(QV_QVCLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
      if (!library) return false;
      auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
      return entry && entry() == S_OK;
    }();
    ASSERT_TRUE(registered) << dlerror();
  }

  // Uses EXPECT because a fatal ASSERT needs a function that returns void. When creation fails the
  // pointer comes back null, so each caller has to check it before use.
  static CComPtr<IGlobalNBContextServices> Made() {
    CComPtr<IGlobalNBContextServices> context;
    EXPECT_EQ(CoCreateInstance(CLSID_TGlobalNBContext, nullptr, CLSCTX_INPROC_SERVER, IGlobalNBContextServices::kIid,
                               reinterpret_cast<void**>(&context)),
              S_OK);
    return context;
  }
};

TEST_F(ContextByClassId, AHostMakesTheContextAndListsTheProjectsUsers) {
  const CComPtr<IGlobalNBContextServices> context = Made();
  ASSERT_TRUE(context);
  // Its four faces; one table serves the last two.
  CComPtr<IGlobalNBContextListeners> listeners;
  ASSERT_EQ(context->QueryInterface(IGlobalNBContextListeners::kIid, reinterpret_cast<void**>(&listeners)), S_OK);
  CComPtr<IGlobalNBContextMode> mode;
  ASSERT_EQ(context->QueryInterface(IGlobalNBContextMode::kIid, reinterpret_cast<void**>(&mode)), S_OK);
  CComPtr<IGlobalNBContextFace> face;
  ASSERT_EQ(context->QueryInterface(IGlobalNBContextFace::kIid, reinterpret_cast<void**>(&face)), S_OK);
  // The face interface derives from the services one. Equal addresses after the upcast show that
  // both queries were answered with the same table of the same object.
  EXPECT_EQ(static_cast<IGlobalNBContextServices*>(face.get()), context.get());

  CComPtr<IQvConnection13> connection = Opened();
  ASSERT_TRUE(connection);
  CountingListener* listener = new CountingListener();
  // Added before the connection is set, so that the very first SetConnection already has someone
  // to tell: one reset and one release are expected from it.
  ASSERT_EQ(listeners->AddListener(listener), S_OK);
  ASSERT_EQ(context->SetConnection(static_cast<IDispatch*>(connection.get())), S_OK);
  // A new connection drops the cached users (the listeners are told) and
  // lets the listeners go.
  EXPECT_EQ(listener->resets, 1);
  EXPECT_EQ(listener->releases, 1);
  // SetConnection has let the listener go, so it is added once more. Without this the
  // DropUserCaches call further down would leave resets at 1 instead of 2.
  ASSERT_EQ(listeners->AddListener(listener), S_OK);

  TUserList* users = nullptr;
  ASSERT_EQ(context->GetUsers(&users), S_OK);
  ASSERT_NE(users, nullptr);
  // The count of four includes the current-user entry, which stands at index 0 ahead of the login
  // names.
  ASSERT_EQ(users->Count(), 4u);
  EXPECT_EQ(users->Get(0)->LoginName(), kCurrentUserEntry);
  EXPECT_EQ(users->Get(1)->LoginName(), u"alice");
  TUserList* again = nullptr;
  ASSERT_EQ(context->GetUsers(&again), S_OK);
  EXPECT_EQ(again, users);  // cached
  // The list belongs to the context's cache: the test never frees it and does not touch either
  // pointer after this call.
  ASSERT_EQ(context->DropUserCaches(), S_OK);
  EXPECT_EQ(listener->resets, 2);

  // The site-administration mode and the text.
  ASSERT_EQ(mode->SetSiteAdminMode(VARIANT_TRUE), S_OK);
  VARIANT_BOOL admin = VARIANT_FALSE;
  ASSERT_EQ(context->IsSiteAdminMode(&admin), S_OK);
  EXPECT_EQ(admin, VARIANT_TRUE);
  BSTR text = qv::AllocBstr(u"Grüße");
  ASSERT_EQ(context->SetText(text), S_OK);
  // Freed before the text is read back, so GetText can only succeed if the context kept a copy of
  // its own. The same variable then receives a new string, which Taken frees.
  SysFreeString(text);
  ASSERT_EQ(context->GetText(&text), S_OK);
  EXPECT_EQ(Taken(text), u"Grüße");

  listener->Release();
  face.Release();
  mode.Release();
  listeners.Release();
}

TEST_F(ContextByClassId, KeyTargetsBusyCursorAndHelp) {
  const CComPtr<IGlobalNBContextServices> context = Made();
  ASSERT_TRUE(context);
  QWidget first;
  QWidget second;
  LONG count = 0;
  // The count that comes back is the number of targets now registered, 1 and then 2. It also
  // serves as the number to unregister by.
  ASSERT_EQ(context->RegisterKeyTarget(&first, 1267, &count), S_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(context->RegisterKeyTarget(&second, 1300, &count), S_OK);
  EXPECT_EQ(count, 2);
  TKeyTargetRecord top;
  // The top is the target registered last, so the second widget hides the first.
  ASSERT_EQ(context->GetTopKeyTarget(&top), S_OK);
  EXPECT_EQ(top.Window, &second);
  EXPECT_EQ(top.Message, 1300);
  EXPECT_NE(top.Hook, nullptr);
  // With two targets registered, 3 is beyond the last one: the call still succeeds and changes
  // nothing. The 1 used next is the count given for the first target, and it takes out that target
  // together with the one above it.
  ASSERT_EQ(context->UnregisterKeyTargets(3), S_OK);
  ASSERT_EQ(context->GetTopKeyTarget(&top), S_OK);
  EXPECT_EQ(top.Window, &second);
  ASSERT_EQ(context->UnregisterKeyTargets(1), S_OK);
  // An empty stack is not an error. The record still holds the second widget from the call before,
  // so the nulls below prove that it was overwritten.
  ASSERT_EQ(context->GetTopKeyTarget(&top), S_OK);
  EXPECT_EQ(top.Window, nullptr);
  EXPECT_EQ(top.Hook, nullptr);

  // Busy calls nest. Two begins and one end leave a depth of 1, so the wait cursor has to be still
  // in place; only the second end brings the override cursor back to none.
  ASSERT_EQ(context->BeginBusy(), S_OK);
  ASSERT_EQ(context->BeginBusy(), S_OK);
  ASSERT_EQ(context->EndBusy(), S_OK);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  ASSERT_EQ(context->EndBusy(), S_OK);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  BSTR link = nullptr;
  // No provider has been set yet, so the context builds the link itself from the number.
  ASSERT_EQ(context->GetHelpLink(1234, &link), S_OK);
  EXPECT_EQ(Taken(link), u"LegacyHelp:1234");
  NamedHelp* help = new NamedHelp();
  ASSERT_EQ(context->SetHelpProvider(help), S_OK);
  CComPtr<IUnknown> kept;
  ASSERT_EQ(context->GetHelpProvider(&kept), S_OK);
  // Compared as IUnknown pointers: the context must hand back the very object it was given.
  EXPECT_EQ(kept.get(), static_cast<IUnknown*>(help));
  BSTR asked = qv::AllocBstr(u"Run");
  BSTR answer = nullptr;
  ASSERT_EQ(context->GetHelpForText(asked, &answer), S_OK);
  SysFreeString(asked);
  EXPECT_EQ(Taken(answer), u"about Run");
  // Something that is no help provider is refused, and the one kept stays.
  CountingListener* other = new CountingListener();
  EXPECT_EQ(context->SetHelpProvider(other), E_NOINTERFACE);
  // Emptied before its address is handed out again, because the call overwrites the pointer and a
  // reference still held there would be lost.
  kept.Release();
  ASSERT_EQ(context->GetHelpProvider(&kept), S_OK);
  EXPECT_EQ(kept.get(), static_cast<IUnknown*>(help));
  // Null is accepted, unlike an object of the wrong kind, and clears the provider that was kept.
  ASSERT_EQ(context->SetHelpProvider(nullptr), S_OK);
  kept.Release();
  ASSERT_EQ(context->GetHelpProvider(&kept), S_OK);
  EXPECT_EQ(kept.get(), nullptr);
  other->Release();
  help->Release();
}

// Once the host lets its last reference go, the library may be unloaded.
TEST_F(ContextByClassId, TheLastReferenceEndsTheContext) {
  CComPtr<IGlobalNBContextServices> context = Made();
  ASSERT_TRUE(context);
  // RTLD_NOLOAD loads nothing: it yields a handle only if the library is already in the process.
  // The handle still counts as a reference to the library, which the dlclose at the end gives
  // back.
  void* library = dlopen(QV_QVCLIENT_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  // The answer covers the whole library, not just this context. An object left alive by an earlier
  // test in the same process would turn the S_OK expected after the release into S_FALSE.
  EXPECT_EQ(canUnload(), S_FALSE);
  context.Release();
  EXPECT_EQ(canUnload(), S_OK);
  dlclose(library);
}

}  // namespace
}  // namespace qv::ui
