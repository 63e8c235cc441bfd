#pragma once
// Copying the deliverables into their folders and registering them.
#include <string>
#include <string_view>
#include <vector>

namespace qv::setup {

// Installs a COM server library from the source folder into `folder`
// (created with its parents): copied with the files it needs beside it
// and registered when its version differs from the copy there. With equal
// versions only what is missing or damaged (another size or version
// stamp) goes back, the library itself registered again when it did, and
// each file put back is noted (MessageKind::kNote). Raises ESetupError: -10 for a missing source
// file (the transport's copy already in the folder is registered again
// first), -19 for a failed copy (with the reason when the file is in use).
void InstallLibrary(std::string_view source_folder, std::string_view file, std::string_view folder);

// Copies the flat API's libraries (deliverables.h) into the client folder
// below the shared folder, each only over an older copy or one of its own
// version that is not whole, and registers those that are servers once
// copied. A library left in place gets its missing files back (all of its
// set that differ, when it is the source's version); each file put back
// that way is noted (MessageKind::kNote). Raises ESetupError (-10, -18, -19)
// when the first cannot be copied; a later one's failure is shown by the
// copy and passed over.
void InstallClientLibraries(std::string_view source_folder, std::string_view shared_folder);

// Copies the files a deliverable needs beside it (CompanionFiles) into
// `folder`: each one missing or older there, and with `match_source` each
// one of another size or version stamp (the deliverable in place is of the
// source's build, and loads nothing else). Answers the names copied.
// Raises ESetupError -10 for a missing one and -19 for a failed copy.
std::vector<std::string> CopyCompanions(std::string_view source_folder, std::string_view deliverable,
                                        std::string_view folder, bool match_source);

}  // namespace qv::setup
