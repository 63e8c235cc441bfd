#pragma once
// What the installation puts where: the class ids it looks up, the files
// it copies and the folders below the shared folder. The one list of the
// flat API's libraries and of the files each deliverable needs beside it.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::setup {

// The class ids as the registry is asked for them.
inline constexpr char kConnectionClassId[] = "{C5CBD7B2-490C-45f5-8C40-B8C3D108E6D7}";
inline constexpr char kTransportClassId[] = "{52596835-C6ED-41A1-8713-E2F7CD2EBE8B}";
inline constexpr char kLegacyServerClassId[] = "{B8B2BF02-6380-11D3-9DC9-00104B7AE428}";

inline constexpr char kObjectModelFile[] = "libZephClient.so";
inline constexpr char kTransportFile[] = "libWirespan.so";
inline constexpr char kFlatApiFile[] = "libqvclient.so";

// Below the shared folder.
inline constexpr char kClientFolder[] = "QvAPIClient";
inline constexpr char kTransportFolder[] = "Nimbrel";

// The flat API's libraries, copied side by side into the client folder in
// this order. The first must be there; a later one is copied when the
// source folder has it (the dialogs library joins the build later).
struct ClientLibrary {
  const char* file;
  bool required;   // missing: the installation fails
  bool registers;  // a COM server: registered once copied
};
std::span<const ClientLibrary> ClientLibraries();

// The files a deliverable needs in its own folder, as found in the source
// folder: the platform's service libraries (its RUNPATH is its own folder)
// and the helper program it starts from beside itself.
std::vector<std::string> CompanionFiles(std::string_view source_folder, std::string_view deliverable);

}  // namespace qv::setup
