#pragma once
// A second connection object of the session: made and logged into the
// project with the session texts of the process state, trying the
// connection's current class first, then the two older ones (which this
// system does not deliver, so that their creation normally fails).
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi {

// The connection class ids, the current one first.
inline constexpr GUID kCurrentConnectionClass = qv::GuidFrom("C5CBD7B2-490C-45F5-8C40-B8C3D108E6D7");
inline constexpr GUID kConnectionClass76 = qv::GuidFrom("F4E856AC-FCD7-11D4-9D8A-0001029DEAF5");
inline constexpr GUID kConnectionClass72 = qv::GuidFrom("4F5C33EA-62AD-11D2-AF47-00600855298D");

// The project name the oldest class is handed: the project alone, or the
// domain, a full stop and the project when the session has a domain.
enum class OldestProjectName { kProjectOnly, kWithDomain };

// The current class: InitConnectionEx, ConnectProjectEx and KeepConnection
// set; the 7.6 class: InitConnectionEx and ConnectProjectEx; the 7.2 class:
// InitConnection and ConnectProject. The first that succeeds is answered.
// When none does, raises qv::shared::Exception with "Qv8.0: <reason>",
// then after a blank line "Qv7.6: <reason>" and "Qv7.2: <reason>".
CComPtr<IDispatch> OpenSessionConnection(OldestProjectName oldest);

// A method called with texts and, last, the password, whose wide copy is
// overwritten before it is freed.
void CallWithPassword(IDispatch* object, std::u16string_view name, const std::vector<std::string>& texts,
                      std::string_view password);

// Closes the project and lets go of the server when they are open;
// failures are ignored (the server side may already be gone).
void LetGoConnection(CComPtr<IDispatch> connection) noexcept;

}  // namespace qv::flatapi
