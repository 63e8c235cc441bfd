#pragma once
// The application areas' answers to the rest of the client, installed when
// the module loads (test programs install them themselves):
//  - the components' application-area service (offsets, query and record
//    translation, the adapter, the template resource);
//  - the resource tree's set-up of a new "FLC Resources" folder (the
//    "Application Areas" folder moves below it);
//  - the asset relations' records, posts and removals that name an
//    application area;
//  - the framework's question whether an entity is an application area's
//    adapter (its baseline and asset questions then go to the resource).
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/entities/business_components/components/application_areas.h"

namespace qv::areas {

std::shared_ptr<IApplicationAreaService> MakeApplicationAreaService();

// The "Application Areas" folder goes below the folder of the id.
HRESULT AttachFolderToParent(const CRemApiLinkXPtr& link, LONG folderId);

// The template resource "BusinessComponentTemplate10" in the "System
// Application Areas" folder; S_FALSE and 0 when the project has none.
HRESULT FindTemplateResourceId(const CRemApiLinkXPtr& link, LONG* id);

// Installs them all over what is installed now.
void InstallApplicationAreas();

}  // namespace qv::areas
