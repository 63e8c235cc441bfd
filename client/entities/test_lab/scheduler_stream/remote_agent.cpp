/*
 * Finds the class id of a test type's remote agent, by two separate roads that the caller picks
 * between. The subtype road searches the project's subtypes and takes the agent's class directly
 * or, failing that, asks an object of another class for it through RemoteAgentClsidFromComObject
 * and GetDispatchProperty. The registry road follows two values of the machine hive. Each lookup
 * clears its output first, so a caller never sees an earlier answer, and S_FALSE means "not found
 * here" as opposed to a failed read.
 */
#include "client/entities/test_lab/scheduler_stream/remote_agent.h"

#include <algorithm>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/scheduler_stream/late_calls.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch_driver.h"
#include "platform/registry/registry.h"
#include "shared/settings/provider_allow_list.h"

namespace qv::test_lab {
namespace {

using stream::LateCall;
using stream::LateGet;
using stream::TextArg;
using stream::Var;

// Registry strings the controller's settings hold: 260 bytes at most,
// the terminating null included.
constexpr DWORD kMaxValueBytes = 260;

bool NoSuchMember(HRESULT hr) { return hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND; }

// Class ids are compared as parsed values, so the case of the hex digits does not matter. An empty
// list allows nothing.
bool AllowedOnThisMachine(const GUID& clsid) {
  const std::vector<GUID> allowed = qv::extensions::ReadAllowedClasses(qv::extensions::kAllowedRemoteAgentClassesValue);
  return std::find(allowed.begin(), allowed.end(), clsid) != allowed.end();
}

}  // namespace

HRESULT RemoteAgentClsidFromSubtype(const CRemApiLinkXPtr& link, std::u16string_view type, std::u16string& clsid) {
  clsid.clear();
  CRemApiLinkXPtr copy = link;
  CComPtr<IDispatch> tests;
  HRESULT hr = copy.GetTestFactory(&tests);
  if (FAILED(hr)) return hr;
  Var subtypes;
  hr = LateGet(tests.get(), u"Subtypes", &subtypes);
  // A factory without this member is an ordinary case, so it ends as "not found" and leaves the
  // caller free to try the registry; other failures are returned.
  if (NoSuchMember(hr)) return S_FALSE;
  if (FAILED(hr)) return hr;
  if (!subtypes.Object()) return S_FALSE;
  Var count;
  if (FAILED(hr = LateGet(subtypes.Object(), u"Count", &count))) return hr;
  // The last of equal ids stands: the list is walked from its end.
  for (LONG i = StrToLong(count.Text()); i >= 1; --i) {
    // Positions count from 1. A VT_I4 owns no memory, so this VARIANT needs no clearing.
    VARIANT position;
    VariantInit(&position);
    position.vt = VT_I4;
    position.lVal = i;
    const VARIANT index[] = {position};
    Var subtype;
    if (FAILED(hr = LateGet(subtypes.Object(), u"Item", &subtype, index))) return hr;
    Var id;
    if (FAILED(hr = LateGet(subtype.Object(), u"ID", &id))) return hr;
    if (id.Text() != type) continue;
    Var agent;
    TextArg agentName(u"REMOTE_AGENT_CLSID");
    const VARIANT agentArgs[] = {agentName.get()};
    // A failure or an empty text here is not returned; it leads on to the CLSID attribute below,
    // whose failure is.
    if (LateCall(subtype.Object(), u"GetAttributeValueByName", agentArgs, &agent) == S_OK && !agent.Text().empty()) {
      clsid = u"{" + agent.Text() + u"}";
      return S_OK;
    }
    Var named;
    TextArg className(u"CLSID");
    const VARIANT classArgs[] = {className.get()};
    if (FAILED(hr = LateCall(subtype.Object(), u"GetAttributeValueByName", classArgs, &named))) return hr;
    return RemoteAgentClsidFromComObject(u"{" + named.Text() + u"}", clsid);
  }
  return S_FALSE;
}

HRESULT RemoteAgentClsidFromComObject(std::u16string_view classText, std::u16string& clsid) {
  clsid.clear();
  const std::u16string text(classText);
  GUID classId{};
  HRESULT hr = CLSIDFromString(text.c_str(), &classId);
  if (FAILED(hr)) return hr;
  // This test has to stay ahead of CoCreateInstance, because creating an in-process server already
  // loads and runs its code.
  if (!AllowedOnThisMachine(classId)) {
    const std::u16string reason = u"The remote agent class " + text + u" is not allowed on this machine.";
    return stream::StreamError(E_ACCESSDENIED, reason.c_str());
  }
  CComPtr<IDispatch> object;
  hr = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  return GetDispatchProperty(object.get(), u"RemoteAgentCLSID", clsid);
}

bool ReadMachineRegistryString(std::u16string_view key, std::u16string_view name, std::u16string& value) {
  value.clear();
  HKEY opened = nullptr;
  const std::u16string path(key);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  const std::u16string valueName(name);
  DWORD type = 0;
  DWORD size = 0;
  // The first query passes no buffer and learns only type and size. The size is in bytes, so the
  // limit of 260 means 130 UTF-16 units.
  bool found = RegQueryValueExW(opened, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
               type == REG_SZ && size <= kMaxValueBytes;
  if (found) {
    // One unit more than reported: a size of 20 bytes gives 11 units. The value may change between
    // the two queries, so type and size are tested again, and one that has outgrown the buffer
    // fails the second query.
    std::u16string text(size / sizeof(char16_t) + 1, u'\0');
    DWORD got = static_cast<DWORD>(text.size() * sizeof(char16_t));
    found = RegQueryValueExW(opened, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) ==
                ERROR_SUCCESS &&
            type == REG_SZ && got <= kMaxValueBytes;
    if (found) {
      // The registry does not guarantee a terminating null and may hold several, so the text is
      // cut to the bytes received and then stripped of trailing nulls.
      text.resize(got / sizeof(char16_t));
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      value = std::move(text);
    }
  }
  RegCloseKey(opened);
  return found;
}

// The value named after the type holds a server's name, which is appended to the servers key; that
// key's "ClassId" is the answer. The key constant must therefore keep its closing backslash.
HRESULT RemoteAgentClsidFromRegistry(std::u16string_view type, std::u16string& clsid) {
  clsid.clear();
  std::u16string server;
  if (!ReadMachineRegistryString(kTestTypesKey, type, server)) return S_FALSE;
  return ReadMachineRegistryString(kAgentServersKey + server, u"ClassId", clsid) ? S_OK : S_FALSE;
}

HRESULT GetDispatchProperty(IDispatch* object, std::u16string_view name, std::u16string& value) {
  value.clear();
  if (!object) return S_FALSE;
  DISPID id = 0;
  HRESULT hr = qv::com::GetDispId(object, name, &id);
  if (FAILED(hr)) return hr;
  Var result;
  hr = qv::com::InvokeById(object, id, DISPATCH_PROPERTYGET, {}, &result);
  // Only a name that exists but is no readable property is tried again as a method. An unknown
  // name has already failed at GetDispId.
  if (hr == DISP_E_MEMBERNOTFOUND) hr = qv::com::InvokeById(object, id, DISPATCH_METHOD, {}, &result);
  if (FAILED(hr)) return hr;
  value = result.Text();
  return S_OK;
}

}  // namespace qv::test_lab
