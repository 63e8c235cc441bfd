#pragma once
// The sections of a project's customization: the names the server and the
// cache files know them by, the label a getter reports when one is
// missing, and the order in which requests list them and answers are
// applied.
#include <span>
#include <string_view>

#include "client/core/text/cbstr.h"

namespace qv::customization {

// How the first DATA record of a section text names its columns. One
// convention per section, shared by the client's readers and the test
// gateway's writers.
enum class HeaderConvention {
  kNamed,       // column name -> the entry name under which rows carry it
  kPositional,  // column name -> its 1-based position in the rows
  kReversed,    // short row key -> column name
};

struct SectionInfo {
  std::u16string_view name;
  // The label of message 266 ("%s are not initialized.").
  std::u16string_view label;
  HeaderConvention header;
};

// The digest of a section the client never loaded.
inline constexpr std::u16string_view kNeverLoadedDigest = u"@$@";
// The "Users" request value that asks for the logged-in user alone.
inline constexpr std::u16string_view kLoggedInUserOnly = u"LOAD_LOGGED_IN_USER";

// The loadable sections: the foreground ones in request order, then
// "Lists" and "Users", which load on the worker when background loading
// is on.
std::span<const SectionInfo> LoadableSections();
// The order in which an answer is applied; "Users" comes last, after the
// groups it refers to.
std::span<const std::u16string_view> ApplyOrder();
// The sections the worker loads when background loading is on.
bool IsBackgroundCapable(std::u16string_view name);
// The sections whose text the customization keeps whole for the
// permissions object rather than loading a section object.
bool IsKeptWhole(std::u16string_view name);
// The section of a name (letter case ignored); null when none.
const SectionInfo* FindSection(std::u16string_view name);

}  // namespace qv::customization
