#pragma once
// The one rule by which a text from outside (the server, an archive, an
// extension) may name a place below a folder the client chose. Every join
// of such a text to a local folder goes through here, beside the path
// conversion of path_conversion.h.
//
// A relative path is contained when, read with either separator, it has no
// root ("\x", "\\server"), no drive ("C:"), no stream ("a:b"), no step of
// dots only (".." and longer runs, which some file systems read as ".."),
// and no control character. A single name must in addition hold no
// separator and be neither empty nor ".". A join also refuses an existing
// component below the folder that is a symbolic link: links are never
// followed out of the folder.
#include <string>
#include <string_view>

namespace qv::sys {

enum class PathRefusal {
  kNone,              // contained
  kEmpty,             // no name at all where one is needed
  kParentStep,        // ".." (or a longer run of dots) as a component
  kAbsolute,          // a leading separator
  kSecondRoot,        // a leading pair of separators ("\\server")
  kDrive,             // a drive prefix ("C:")
  kStream,            // a colon anywhere else
  kSeparatorInName,   // a separator where a single name is meant
  kControlCharacter,  // a character below 32
  kReservedCharacter, // a wildcard or other character no folder of ours holds
  kNotAbsolute,       // a local folder that is not absolute
  kSymlink,           // an existing component below the folder is a link
};

// A path of one or more components below a folder; empty and "." name the
// folder itself and are contained.
PathRefusal CheckRelativePath(std::u16string_view path);
PathRefusal CheckRelativePath(std::string_view path);

// One component: a file or folder name.
PathRefusal CheckSingleName(std::u16string_view name);
PathRefusal CheckSingleName(std::string_view name);

// A local folder the client itself chose (absolute, native or in server
// form, a drive allowed): below its root no parent step, stream, control
// character or the characters * ? < > | ".
PathRefusal CheckLocalFolder(std::u16string_view path);

// A folder the server names in its own repository (a run's result
// location): relative, or absolute with a drive ("C:\x") or a network
// root ("\\host\share\x"); below that root the components of a relative
// path. A root without drive or host ("\x") names no repository folder.
// Characters the server itself uses in its names (a marker such as
// "<[EXP]>") are its own business and pass.
PathRefusal CheckServerFolder(std::u16string_view path);

// Joins a contained relative path (server form or native) to a native
// folder; the result is native. Refused (and `joined` left alone) when the
// text is not contained or when an existing component below the folder is
// a symbolic link.
PathRefusal JoinBelow(std::string_view nativeFolder, std::u16string_view relative, std::string& joined);

// A short English phrase for logs and error texts.
const char* DescribeRefusal(PathRefusal refusal);

}  // namespace qv::sys
