#pragma once
// The set-up that follows the creation of the resource folder that holds
// the application areas ("FLC Resources", directly below the root): the
// business components' own once they install it
// (client/framework/factory/application_area_folder_setup.h), else the
// one the resource tree can do alone: the "Application Areas" folder found
// directly below the root moves below the new folder. Finding the
// application areas' folders elsewhere, or making them, is the business
// components'.
#include "client/framework/factory/application_area_folder_setup.h"

inline constexpr char16_t kApplicationAreasHolderName[] = u"FLC Resources";
inline constexpr char16_t kApplicationAreasFolderName[] = u"Application Areas";

// The installed set-up, else the resource tree's own; never null.
std::shared_ptr<IApplicationAreaFolderSetup> ResourceFolderSetupInEffect();
