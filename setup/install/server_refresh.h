#pragma once
#include <string>
#include <string_view>

namespace qv::setup {

// On a machine that also runs the legacy server (its folder named as
// "QvPhysical_Dir" in section "Qv-General" of the shared ini file, its
// local server registered), refreshes the server's client-download folder
// ("Install" below that folder) with the file from the source folder:
// copied under its disguised name when newer, and its version and size
// written into the sections of the server's set-up files that name it.
// Does nothing elsewhere.
void RefreshServerFiles(std::string_view source_folder, std::string_view file);

// The name the download folder keeps a file under, so that the web server
// does not hand it out as a program: ".dll" becomes ".lld", ".exe"
// ".xxx", ".ocx" ".xco" and ".so" ".os", wherever they occur in the name.
std::string DisguisedName(std::string_view file);

}  // namespace qv::setup
