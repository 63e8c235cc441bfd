#pragma once
// The two reversible scramblers of credentials that the server undoes with
// the same key: the one for the password sent at login, and the
// time-seeded one behind the Encrypt method of the utility object. They
// only keep a password out of plain sight on the wire; neither is
// encryption. Their texts must never reach the trace.
#include <string>
#include <string_view>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

// With `on`: "OBFUSCATED" followed, for each UTF-8 byte of the text, by the
// byte's value plus the code of the key character at its position modulo
// the key's length, in decimal, and "!". Without it, out becomes empty.
// The key is the module setting (the server's key).
void ObfuscatePassword(WideArg text, CBstr& out, bool on);
std::u16string ObfuscatePassword(std::u16string_view text, std::string_view key);

// The time-seeded scrambler over the current time of the system clock and
// the module's feedback constant: lower-case hexadecimal digits, 8 for the
// seed and 2 per byte of the text, then "e" for an empty text (none for a
// null one).
std::string ScramblePassword(const char* text);
std::string ScramblePassword(const char* text, DWORD seconds, DWORD feedback);
