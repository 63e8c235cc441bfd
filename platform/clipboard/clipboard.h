#pragma once
// The system clipboard as this process sees it: formats registered by name
// (the same name, in any case, gives the same number for the life of the
// process; numbers start at 0xC000, where registered formats begin) and
// one text per format. A copy empties the clipboard and then places its
// formats, so what it leaves replaces what any earlier copy left. Every
// call may come from any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/types.h"

namespace qv::clip {

inline constexpr UINT kFirstRegisteredFormat = 0xC000;

// The number of a format name; 0 for an empty name.
UINT RegisterClipboardFormat(std::u16string_view name);
// The name a number was registered under, as first spelled; empty for a
// number nobody registered.
std::u16string GetClipboardFormatName(UINT format);

// Drops every format the clipboard holds.
void EmptyClipboard();
// Places a text under a registered format, beside the formats already
// there (one text per format: a second one replaces the first). False for
// a number nobody registered.
bool SetClipboardText(UINT format, std::u16string_view text);
// Empties the clipboard and places one text, in one step, so that copies
// on two threads never leave a mix of both: what a copy of one format
// does. False, and nothing changed, for a number nobody registered.
bool ReplaceClipboardText(UINT format, std::u16string_view text);
// The text held under a format; none when the clipboard holds no such
// format.
std::optional<std::u16string> GetClipboardText(UINT format);

}  // namespace qv::clip
