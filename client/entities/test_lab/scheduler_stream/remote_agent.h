#pragma once
// Where the remote agent of a test type is found: the project's test
// subtypes (the agent's class named by "REMOTE_AGENT_CLSID", or a class
// named by "CLSID" that is asked for it), else this machine's registry.
//
// A class the subtype names is code the server chooses to run in the
// client's process: it is created only when this machine's allow-list of
// remote-agent classes (shared/settings/provider_allow_list.h, value
// "AllowedRemoteAgentClasses") holds it; otherwise nothing is created and
// the type is unsupported here (E_ACCESSDENIED, with a text that says so).
#include <string>
#include <string_view>

#include "client/core/link/server_link.h"
#include "platform/automation/dispatch.h"

namespace qv::test_lab {

// Machine hive keys of the controller's settings, read only.
inline constexpr char16_t kTestTypesKey[] = u"Software\\Pellanor Interactive\\Quorvane\\RemoteExecController\\QvTestTypes";
inline constexpr char16_t kAgentServersKey[] = u"Software\\Pellanor Interactive\\Quorvane\\RemoteExecController\\Servers\\";

// S_OK with the class in braces; S_FALSE when the factory has no subtypes
// or none has the type's id (compared with case); a read's failure.
HRESULT RemoteAgentClsidFromSubtype(const CRemApiLinkXPtr& link, std::u16string_view type, std::u16string& clsid);
// The class's automation property "RemoteAgentCLSID", as text.
HRESULT RemoteAgentClsidFromComObject(std::u16string_view classText, std::u16string& clsid);
// S_OK with the "ClassId" of the agent server the type names; S_FALSE
// when a key or value is missing.
HRESULT RemoteAgentClsidFromRegistry(std::u16string_view type, std::u16string& clsid);
// A string value (REG_SZ of at most 260 bytes with its terminating null)
// of a machine-hive key; false for anything else.
bool ReadMachineRegistryString(std::u16string_view key, std::u16string_view name, std::u16string& value);
// A property read, or the method of the name called when the object has
// no such property; its value as text. S_FALSE for a null object.
HRESULT GetDispatchProperty(IDispatch* object, std::u16string_view name, std::u16string& value);

}  // namespace qv::test_lab
