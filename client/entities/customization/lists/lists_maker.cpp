/*
 * Ties the section name "Lists" to the collection's MakeSection, so the section registry can make
 * the collection.
 */
#include "client/entities/customization/lists/lists_maker.h"

#include "client/entities/customization/lists/customization_lists.h"
#include "client/entities/customization/section_registry.h"

namespace qv::customization {

void InstallListsSection() { RegisterSectionMaker(u"Lists", &CCustomizationLists::MakeSection); }

}  // namespace qv::customization
