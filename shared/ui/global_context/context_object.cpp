/*
 * Puts COM faces over the in-process UI context: each member checks its out pointer where it has
 * one, converts COM types to the context's own, and forwards the call. Work run through Guarded
 * has its exceptions turned into an HRESULT plus error information for the thread; the remaining
 * members call the context directly. In the other direction, small adapters wrap COM listeners and
 * help providers so that the context can call them through its C++ interfaces. Out values are set
 * to a neutral value before guarded work starts, so a failure leaves the caller with null, zero or
 * false.
 */
#include "shared/ui/global_context/context_object.h"

#include <exception>
#include <string>
#include <utility>

#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"

namespace qv::ui {
namespace {

// VARIANT_TRUE is -1, not 1, so a C++ bool must be mapped rather than cast. On the way in, the
// members compare with VARIANT_FALSE, which takes any other value as true.
VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The failure of a member, with its text as the thread's error information.
HRESULT Failed(HRESULT hr, const std::string& text) {
  // Building the error information is best effort: if any step fails, the caller still gets hr,
  // only without the text.
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
    const std::u16string description = qv::text::Utf8ToUtf16(text);
    create->SetSource(const_cast<LPOLESTR>(u"TGlobalNBContext"));
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
      // SetErrorInfo takes its own reference on the object, so both local references are released
      // here and below.
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return hr;
}

// Runs a member's work: what it raises becomes its HRESULT.
template <class Work>
HRESULT Guarded(Work&& work) {
  // The order of the handlers matters: a standard exception keeps its message and gives E_FAIL,
  // anything else has no text to read and gives E_UNEXPECTED with a fixed one. The work returns
  // nothing, so results travel through what the lambda captures.
  try {
    work();
    return S_OK;
  } catch (const std::exception& error) {
    return Failed(E_FAIL, error.what());
  } catch (...) {
    return Failed(E_UNEXPECTED, "Unknown error.");
  }
}

// Hands out a borrowed pointer: no reference is counted and the caller must not delete it.
template <class T>
HRESULT Out(T** slot, T* value) {
  if (!slot) return E_POINTER;
  *slot = value;
  return S_OK;
}

// Unlike Out, this follows the COM rule for returned interfaces: the caller receives a reference
// of its own and must release it. A null value is a valid answer and still gives S_OK.
template <class I>
HRESULT OutInterface(I** slot, I* value) {
  if (!slot) return E_POINTER;
  *slot = value;
  if (value) value->AddRef();
  return S_OK;
}

// A listener given as a component object: told through its listener face
// when it has one.
class ComListener final : public IContextListener {
 public:
  // held_ counts a reference, so the listener lives at least as long as this adapter, even when it
  // lacks the listener face.
  explicit ComListener(IUnknown* held) : held_(held) {}
  void ContextReset() override {
    // The listener's own HRESULT is dropped, so one that fails does not disturb the context's
    // notification.
    if (const CComPtr<IGlobalNBContextListener> face = Face()) face->ContextReset();
  }
  void Released() override {
    if (const CComPtr<IGlobalNBContextListener> face = Face()) face->Released();
  }

 private:
  // Asks the object anew at each notification instead of storing the face. A refused query leaves
  // the pointer null, and the callers above then do nothing.
  CComPtr<IGlobalNBContextListener> Face() const {
    CComPtr<IGlobalNBContextListener> face;
    if (held_) held_->QueryInterface(IGlobalNBContextListener::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  CComPtr<IUnknown> held_;
};

// A help provider given as a component object.
class ComHelpProvider final : public IHelpProvider {
 public:
  // The pointer is used without a null check later, so it must not be null; ProviderOf ensures
  // that before it makes one.
  explicit ComHelpProvider(CComPtr<IGlobalNBHelpProvider> provider) : provider_(std::move(provider)) {}
  std::u16string HelpLink(std::u16string_view topic, std::u16string_view number) override {
    BSTR topicText = qv::AllocBstr(topic);
    BSTR numberText = qv::AllocBstr(number);
    BSTR link = nullptr;
    const HRESULT hr = provider_->HelpLink(topicText, numberText, &link);
    // Strings passed in stay the caller's under COM rules, so they are freed here whether or not
    // the provider succeeded.
    SysFreeString(topicText);
    SysFreeString(numberText);
    return Taken(hr, link);
  }
  std::u16string HelpForText(std::u16string_view text) override {
    BSTR asked = qv::AllocBstr(text);
    BSTR help = nullptr;
    const HRESULT hr = provider_->HelpForText(asked, &help);
    SysFreeString(asked);
    return Taken(hr, help);
  }
  IUnknown* Unknown() const { return provider_.get(); }

 private:
  // A provider that fails gives no text.
  static std::u16string Taken(HRESULT hr, BSTR text) {
    // Copies the text before freeing it, as the view points into the BSTR. The provider's string
    // is freed after a failure too, and SysFreeString accepts null.
    std::u16string held = SUCCEEDED(hr) ? std::u16string(qv::BstrView(text)) : std::u16string();
    SysFreeString(text);
    return held;
  }
  CComPtr<IGlobalNBHelpProvider> provider_;
};

// The provider to keep for `given`: null clears; one without the provider
// face is refused.
HRESULT ProviderOf(IUnknown* given, std::shared_ptr<IHelpProvider>& provider) {
  // Emptied first, so both the null case and the refusal leave the caller's pointer clear. The two
  // outcomes differ only in the HRESULT, which the setters test before they touch the context.
  provider.reset();
  if (!given) return S_OK;
  CComPtr<IGlobalNBHelpProvider> face;
  const HRESULT hr = given->QueryInterface(IGlobalNBHelpProvider::kIid, reinterpret_cast<void**>(&face));
  // Whatever code the query failed with, the caller sees E_NOINTERFACE; a success that delivers no
  // pointer is treated alike.
  if (FAILED(hr) || !face) return E_NOINTERFACE;
  provider = std::make_shared<ComHelpProvider>(std::move(face));
  return S_OK;
}

// Only a provider that came in through COM can go back out as an IUnknown. For one set from C++
// with another implementation the cast fails, and the caller gets null with S_OK, just as when no
// provider is set.
HRESULT ProviderOut(const std::shared_ptr<IHelpProvider>& held, IUnknown** provider) {
  const auto* com = dynamic_cast<const ComHelpProvider*>(held.get());
  return OutInterface(provider, com ? com->Unknown() : nullptr);
}

}  // namespace

// The context is created first and then given this object's services face. The cast picks that one
// base among the three interface bases, so the pointer has the right method table.
CGlobalNBContextObject::CGlobalNBContextObject() : context_(TUIGlobalNBContext::Create()) {
  context_->SetComFace(static_cast<IGlobalNBContextFace*>(this));
}

HRESULT CGlobalNBContextObject::AddListener(IUnknown* listener) {
  if (!listener) return E_INVALIDARG;
  // The wrapper is made inside the guard, so a failed allocation is also reported as an HRESULT.
  return Guarded([&] { context_->AddListener(std::make_shared<ComListener>(listener)); });
}

HRESULT CGlobalNBContextObject::SetSiteAdminMode(VARIANT_BOOL on) {
  context_->SetSiteAdminMode(on != VARIANT_FALSE);
  return S_OK;
}

HRESULT CGlobalNBContextObject::GetActive(VARIANT_BOOL* active) {
  if (!active) return E_POINTER;
  *active = Bool(context_->GetActive());
  return S_OK;
}

HRESULT CGlobalNBContextObject::SetActive(VARIANT_BOOL on) {
  return Guarded([&] { context_->SetActive(on != VARIANT_FALSE); });
}

HRESULT CGlobalNBContextObject::GetText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // The context holds UTF-8 and a BSTR holds UTF-16, hence the conversion here and its reverse in
  // SetText. The caller owns the new string and frees it with SysFreeString.
  return Guarded([&] { *text = qv::AllocBstr(qv::text::Utf8ToUtf16(context_->GetText())); });
}

HRESULT CGlobalNBContextObject::SetText(BSTR text) {
  return Guarded([&] { context_->SetText(qv::text::Utf16ToUtf8(qv::BstrView(text))); });
}

HRESULT CGlobalNBContextObject::RegisterKeyTarget(QWidget* window, LONG message, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  // If registering raises, the assignment never happens and count keeps the 0 set above.
  return Guarded([&] { *count = context_->RegisterKeyTarget(window, static_cast<int>(message)); });
}

HRESULT CGlobalNBContextObject::UnregisterKeyTargets(LONG number) {
  return Guarded([&] { context_->UnregisterKeyTargets(static_cast<int>(number)); });
}

HRESULT CGlobalNBContextObject::GetTopKeyTarget(TKeyTargetRecord* record) {
  if (!record) return E_POINTER;
  *record = context_->GetTopKeyTarget();
  return S_OK;
}

HRESULT CGlobalNBContextObject::GetFirstKeyTarget(TKeyTargetRecord* record) {
  if (!record) return E_POINTER;
  *record = context_->GetFirstKeyTarget();
  return S_OK;
}

HRESULT CGlobalNBContextObject::BindApplication() {
  return Guarded([&] { context_->BindApplication(); });
}

HRESULT CGlobalNBContextObject::SendMessageCatching(QObject* receiver, LONG message, WPARAM wparam, LPARAM lparam,
                                                    VARIANT_BOOL* taken) {
  if (!taken) return E_POINTER;
  *taken = VARIANT_FALSE;
  // Two results are kept apart: the HRESULT tells whether handling raised an exception, and taken
  // holds the context's answer, which stays false after a failure.
  return Guarded(
      [&] { *taken = Bool(context_->SendMessageCatching(receiver, static_cast<int>(message), wparam, lparam)); });
}

HRESULT CGlobalNBContextObject::ExitActiveControl(QWidget* form) {
  return Guarded([&] { context_->ExitActiveControl(form); });
}

HRESULT CGlobalNBContextObject::IsSiteAdminMode(VARIANT_BOOL* on) {
  if (!on) return E_POINTER;
  *on = Bool(context_->IsSiteAdminMode());
  return S_OK;
}

HRESULT CGlobalNBContextObject::GetContextNumber(LONG* number) {
  if (!number) return E_POINTER;
  *number = context_->GetContextNumber();
  return S_OK;
}

HRESULT CGlobalNBContextObject::SetContextNumber(LONG number) {
  context_->SetContextNumber(static_cast<int>(number));
  return S_OK;
}

HRESULT CGlobalNBContextObject::GetContextInterfaceA(IDispatch** value) {
  // The context's pointer is passed on with an added reference, so the caller's copy stays valid
  // after the context changes its values.
  return OutInterface(value, context_->GetContextInterfaceA());
}

HRESULT CGlobalNBContextObject::GetContextInterfaceB(IDispatch** value) {
  return OutInterface(value, context_->GetContextInterfaceB());
}

HRESULT CGlobalNBContextObject::BeginBusy() {
  return Guarded([&] { context_->BeginBusy(); });
}

HRESULT CGlobalNBContextObject::EndBusy() {
  return Guarded([&] { context_->EndBusy(); });
}

HRESULT CGlobalNBContextObject::AddActivation() {
  context_->AddActivation();
  return S_OK;
}

HRESULT CGlobalNBContextObject::ReleaseActivation(VARIANT_BOOL* released) {
  if (!released) return E_POINTER;
  *released = VARIANT_FALSE;
  return Guarded([&] { *released = Bool(context_->ReleaseActivation()); });
}

HRESULT CGlobalNBContextObject::SetContextValues(LONG number, IDispatch* a, IDispatch* b) {
  context_->SetContextValues(static_cast<int>(number), a, b);
  return S_OK;
}

HRESULT CGlobalNBContextObject::SetConnection(IDispatch* connection) {
  return Guarded([&] { context_->SetConnection(connection); });
}

HRESULT CGlobalNBContextObject::GetUsers(TUserList** users) {
  if (!users) return E_POINTER;
  *users = nullptr;
  // Gives the address of the context's own list, not a copy; the guard covers the call because
  // obtaining the list can raise.
  return Guarded([&] { *users = &context_->GetUsers(); });
}

HRESULT CGlobalNBContextObject::GetGroupUsers(TUserList** users) {
  if (!users) return E_POINTER;
  *users = nullptr;
  return Guarded([&] { *users = &context_->GetGroupUsers(); });
}

HRESULT CGlobalNBContextObject::GetSettingsContainer(TSettingsContainer** container) {
  return Out(container, &context_->GetSettingsContainer());
}

HRESULT CGlobalNBContextObject::GetFlagA(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = Bool(context_->GetFlagA());
  return S_OK;
}

HRESULT CGlobalNBContextObject::GetEnabledExtensions(TEnabledExtensionsList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  return Guarded([&] { *list = &context_->GetEnabledExtensions(); });
}

HRESULT CGlobalNBContextObject::DropUserCaches() {
  return Guarded([&] { context_->DropUserCaches(); });
}

HRESULT CGlobalNBContextObject::SetFlagA(VARIANT_BOOL value) {
  context_->SetFlagA(value != VARIANT_FALSE);
  return S_OK;
}

HRESULT CGlobalNBContextObject::GetFlagB(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = Bool(context_->GetFlagB());
  return S_OK;
}

HRESULT CGlobalNBContextObject::SetFlagB(VARIANT_BOOL value) {
  context_->SetFlagB(value != VARIANT_FALSE);
  return S_OK;
}

HRESULT CGlobalNBContextObject::SetHelpProvider(IUnknown* provider) {
  std::shared_ptr<IHelpProvider> kept;
  const HRESULT hr = ProviderOf(provider, kept);
  // A refused provider returns before the context is touched, so the one set earlier stays in
  // force. Null passes this test with an empty pointer and so clears it.
  if (FAILED(hr)) return hr;
  context_->SetHelpProvider(std::move(kept));
  return S_OK;
}

HRESULT CGlobalNBContextObject::GetHelpProvider(IUnknown** provider) {
  return ProviderOut(context_->GetHelpProvider(), provider);
}

HRESULT CGlobalNBContextObject::SetSecondProvider(IUnknown* provider) {
  std::shared_ptr<IHelpProvider> kept;
  const HRESULT hr = ProviderOf(provider, kept);
  if (FAILED(hr)) return hr;
  context_->SetSecondProvider(std::move(kept));
  return S_OK;
}

HRESULT CGlobalNBContextObject::GetSecondProvider(IUnknown** provider) {
  return ProviderOut(context_->GetSecondProvider(), provider);
}

HRESULT CGlobalNBContextObject::GetMailUsers(TMailUsersList** users) {
  if (!users) return E_POINTER;
  *users = nullptr;
  return Guarded([&] { *users = &context_->GetMailUsers(); });
}

HRESULT CGlobalNBContextObject::GetHelpLink(LONG helpContext, BSTR* link) {
  if (!link) return E_POINTER;
  *link = nullptr;
  // The provider behind this may be a ComHelpProvider, which turns a failed COM call into empty
  // text; such a failure therefore does not show up in this HRESULT.
  return Guarded([&] { *link = qv::AllocBstr(context_->GetHelpLink(static_cast<int>(helpContext))); });
}

HRESULT CGlobalNBContextObject::GetHelpForText(BSTR text, BSTR* help) {
  if (!help) return E_POINTER;
  *help = nullptr;
  return Guarded([&] { *help = qv::AllocBstr(context_->GetHelpForText(qv::BstrView(text))); });
}

HRESULT CGlobalNBContextObject::SaveMailUsers() {
  return Guarded([&] { context_->SaveMailUsers(); });
}

}  // namespace qv::ui
