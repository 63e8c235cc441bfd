#pragma once
// Secrets a caller may store instead of a clear password or key: the
// text protected with the user's data protection, written as upper-case
// hexadecimal digits followed by kProtectedMarker. Only the same user with
// the same key can undo it.
#include <string_view>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

inline constexpr std::u16string_view kProtectedMarker = u"@@encrypted@@";

// Protects the text (its UTF-16 units and the terminating NUL). S_OK with
// the text replaced by its protected form; S_FALSE with the text unchanged
// when protection fails.
HRESULT EncryptToMarkedHex(CBstr& text);

// Undoes EncryptToMarkedHex when the marker stands after the start of the
// text: S_OK with the clear text, S_FALSE with the text unchanged when it
// cannot be undone (another user's or machine's text, damaged digits).
// Without the marker, or with the marker first, nothing happens and the
// result is S_OK. Never a failure: callers go on with the text as it is.
HRESULT DecryptIfEncrypted(CBstr& text);
