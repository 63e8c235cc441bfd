/*
 * Asks a connection for its extensions, creates those whose class is on the machine's allow-list
 * and collects them with their descriptors. For each entry the path is: read the class id, check
 * it against the list, create the object in process, call Init, offer the context, then add it.
 * One entry's failure is reported through the callback and the loop goes on, whereas failing to
 * get or walk the extensions ends the load.
 */
#include "shared/ui/global_context/enabled_extensions.h"

#include <algorithm>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch_driver.h"
#include "platform/system/debug_output.h"
#include "platform/text/utf.h"
#include "shared/settings/provider_allow_list.h"
#include "shared/ui/global_context/context_faces.h"
#include "shared/ui/user_lists/late_reads.h"

namespace qv::ui {
namespace {

// Title of each reported failure, including those where the list itself could not be fetched; the
// second argument carries the detail.
constexpr char kFailedToCreate[] = "Extensibility: Failed to Create Extension";

// Returns null when the call succeeds but yields no object, and throws when the call itself fails.
CComPtr<IDispatch> ExtensionsOf(IDispatch* connection) {
  VARIANT mode;
  VariantInit(&mode);
  mode.vt = VT_I4;
  mode.lVal = 1;
  VARIANT result;
  VariantInit(&result);
  qv::com::DispatchError error;
  const HRESULT hr = qv::com::CallMethod(connection, u"GetExtensions", {&mode, 1}, &result, {}, &error);
  CComPtr<IDispatch> list;
  // The smart pointer must take its reference before VariantClear drops the one in the result, or
  // the list could be gone on return. Clearing also comes before the throw, so a failed call leaks
  // nothing.
  if (SUCCEEDED(hr) && result.vt == VT_DISPATCH && result.pdispVal) list = result.pdispVal;
  VariantClear(&result);
  if (FAILED(hr)) throw EUserListError(qv::text::Utf16ToUtf8(error.description.empty() ? u"GetExtensions failed" : error.description));
  return list;
}

void CallInit(IDispatch* handler, IDispatch* connection) {
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_DISPATCH;
  // The variant only borrows the connection: no reference is added, so it must not be cleared
  // afterwards.
  arg.pdispVal = connection;
  qv::com::DispatchError error;
  const HRESULT hr = qv::com::CallMethod(handler, u"Init", {&arg, 1}, nullptr, {}, &error);
  if (FAILED(hr)) throw EUserListError(qv::text::Utf16ToUtf8(error.description.empty() ? u"Init failed" : error.description));
}

}  // namespace

// Holds a counted reference to both objects for as long as the entry exists. They are stored as a
// pair, so one index serves both getters.
void TEnabledExtensionsList::Add(IDispatch* descriptor, IDispatch* handler) {
  entries_.push_back({CComPtr<IDispatch>(descriptor), CComPtr<IDispatch>(handler)});
}

// The pointer is borrowed from the list; an index past the end gives null instead of failing.
IDispatch* TEnabledExtensionsList::GetHandler(std::size_t index) const {
  return index < entries_.size() ? entries_[index].handler.get() : nullptr;
}

IDispatch* TEnabledExtensionsList::GetDescriptor(std::size_t index) const {
  return index < entries_.size() ? entries_[index].descriptor.get() : nullptr;
}

void LoadEnabledExtensions(IDispatch* connection, TEnabledExtensionsList& list, TExtensionFailure failed,
                           IGlobalNBContextFace* context) {
  // No connection means nothing to load, and is not reported as a failure.
  if (!connection) return;
  CComPtr<IDispatch> extensions;
  try {
    extensions = ExtensionsOf(connection);
  } catch (const std::exception& e) {
    if (failed) failed(kFailedToCreate, e.what());
    return;
  }
  if (!extensions) return;
  // The connection's answer comes from the server; only classes the
  // machine's administrator listed run in this process.
  const std::vector<GUID> allowed = qv::extensions::ReadAllowedProviders();
  std::vector<CComPtr<IDispatch>> entries;
  try {
    entries = ListObjects(extensions.get());
  } catch (const std::exception& e) {
    if (failed) failed(kFailedToCreate, e.what());
    return;
  }
  for (const CComPtr<IDispatch>& entry : entries) {
    std::u16string id;
    try {
      id = ReadText(entry.get(), u"UIDataProviderId");
    } catch (const std::exception&) {
      // An entry whose id cannot be read is passed over without a report, as is one whose id has
      // the wrong shape.
      continue;
    }
    // A class id in braces has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all. This
    // is a cheap first test; CLSIDFromString below does the real parsing.
    if (id.size() != 38 || id.front() != u'{') continue;
    try {
      CLSID clsid{};
      if (FAILED(CLSIDFromString(id.c_str(), &clsid))) {
        throw EUserListError("Not a class id: " + qv::text::Utf16ToUtf8(id));
      }
      // Must stay ahead of CoCreateInstance, since creating an in-process object already runs code
      // from its library. A skipped class goes to the debugger output only, not to the callback.
      if (std::find(allowed.begin(), allowed.end(), clsid) == allowed.end()) {
        OutputDebugStringA(("Extensibility: provider not on the allow-list skipped: " + qv::text::Utf16ToUtf8(id)).c_str());
        continue;
      }
      IDispatch* raw = nullptr;
      const HRESULT hr =
          CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&raw));
      if (FAILED(hr) || !raw) throw EUserListError("Cannot create " + qv::text::Utf16ToUtf8(id));
      CComPtr<IDispatch> handler;
      // Attach takes over the reference that creation returned without adding another; from here
      // on a throw releases the object.
      handler.Attach(raw);
      CallInit(handler.get(), connection);
      CComPtr<IGlobalNBContextClient> client;
      // Being a context client is optional: an extension without that face is still added, but one
      // that has it and refuses the context is not.
      if (context && SUCCEEDED(handler->QueryInterface(IGlobalNBContextClient::kIid, reinterpret_cast<void**>(&client))) &&
          client) {
        const HRESULT handed = client->SetGlobalContext(context);
        if (FAILED(handed)) throw EUserListError("The extension refused the context: " + qv::text::Utf16ToUtf8(id));
      }
      // Reached only after Init and the context step succeeded, so a half-prepared extension never
      // enters the list.
      list.Add(entry.get(), handler.get());
    } catch (const std::exception& e) {
      // The callback may be empty, in which case the failure is dropped and the next entry is
      // tried.
      if (failed) failed(kFailedToCreate, e.what());
    }
  }
}

}  // namespace qv::ui
