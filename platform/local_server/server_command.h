#pragma once
// How the registry says a class runs as a local server: a program of its
// own (LocalServer32), or an in-process library hosted by a surrogate
// program (an AppID naming a DllSurrogate).
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

namespace qv::local_server {

// The program and its arguments, never a text for a shell.
struct ServerCommand {
  std::vector<std::string> arguments;  // the program first
};

// LocalServer32's default value is split by the usual command-line rule
// (the program may be quoted and followed by arguments of its own); an
// empty DllSurrogate value means `default_surrogate`, another value names
// the surrogate program. "-Embedding" is appended, and a surrogate is told
// the class it is to host. REGDB_E_CLASSNOTREG when neither is registered.
HRESULT FindServerCommand(REFCLSID clsid, const std::string& default_surrogate, ServerCommand* command);

// A text value of a key under HKEY_CLASSES_ROOT; nothing when the key or
// value is missing or holds no text.
std::optional<std::u16string> ReadText(const std::u16string& key, const char16_t* name);

// True when the class's registration asks to be hosted in a surrogate.
bool WantsSurrogate(REFCLSID clsid);

// The arguments of a command line, split as QuoteCommandLineArgument
// quotes them.
std::vector<std::string> SplitCommandLine(const std::string& line);

}  // namespace qv::local_server
