#pragma once
// The picture of a component by its status, as the component tree indexes
// the component images: one column for components with a script, one for
// those without.
#include <string_view>

namespace qv::dialogs {

// The image index of a component of that status. `raised` adds 12 to the
// pictures 20 to 24 (their raised forms); the tree never asks for them.
int ComponentStatusImage(std::string_view status, bool no_script, bool raised);

// The picture of every folder.
inline constexpr int kComponentFolderImage = 0;

}  // namespace qv::dialogs
